/*
 * Loads the journal's fills into the shared store, draws them through a per-panel view, and turns
 * presses into changes of that view or a CSV export. journal_load fills the store;
 * journal_panel_body rebuilds the view from it and draws; journal_click edits the view's inputs
 * and asks for a redraw, so the new rows appear with the next body call. Drawing, pressing and the
 * accessibility list derive the layout from the content rectangle separately, so a change to the
 * fit or layout calls has to reach them together. A view must exist before a press or an
 * accessibility query finds anything.
 */
#include "korvid/ui/panels/journal/panel.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "korvid/texts/date_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/panels/journal/draw.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::journal {

namespace tr = core::trading;

namespace {

spdlog::logger& journal_log() {
  static spdlog::logger& l = log::get("korvid::ui::render::app::journal");
  return l;
}

// The length check keeps the fixed substr positions inside the text. "2024-05-06 07:08:09" becomes
// "export-2024-05-06-070809.csv", without the colons that Windows refuses in file names.
std::string export_name(uint64_t now) {
  const std::string t = tr::journal_time_text(now);  // "YYYY-MM-DD HH:MM:SS"
  if (t.size() != 19) return "export-unknown.csv";
  return fmt::format("export-{}-{}{}{}.csv", t.substr(0, 10), t.substr(11, 2), t.substr(14, 2), t.substr(17, 2));
}

}  // namespace

std::filesystem::path journal_dir(const std::filesystem::path& config_path) {
  // The directory of the settings files, whatever its bytes: never the working directory.
  return config_path.parent_path() / "journal";
}

// The store is const here because `views` is mutable: drawing may create a view. The returned
// reference survives later insertions, since an unordered_map does not move its elements when it
// grows.
JournalView& journal_view_mut(const UiContext& ui, const JournalStore& j, uint64_t panel_id) {
  auto& views = j.views;
  auto it = views.find(panel_id);
  if (it == views.end()) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(ui.time_source().system_now().time_since_epoch());
    // A clock before 1970 counts as second 0, since the cast to unsigned would otherwise turn it
    // into a huge time.
    it = views.emplace(panel_id, journal_view_at(static_cast<uint64_t>(std::max<int64_t>(now.count(), 0)))).first;
  }
  return it->second;
}

bool journal_load(UiContext& ui, JournalStore& j, const std::filesystem::path& dir, const tr::JournalStamp& stamp) {
  tr::JournalLoad l = j.reader.load(dir);
  if (!l.skipped.empty() && j.skipped_warned != stamp) {
    // One warning per stamp: the poll comes back every 0.5 s while the file stays unreadable.
    j.skipped_warned = stamp;
    for (const std::string& name : l.skipped) journal_log().warn("journal: skipped {}: unreadable or not UTF-8", name);
    // The ids come from the map being walked, so journal_set_status finds each view and inserts
    // nothing, which keeps the loop's iterators valid.
    for (const auto& [id, v] : j.views) journal_set_status(ui, j, id, fmt::format("Файл журнала пропущен: {}", l.skipped[0]));
  }
  // Compared before the entries are moved in below; afterwards there would be no old list left to
  // compare. The first load counts as changed even when it finds no fills.
  const bool changed = !(j.loaded && j.stamp == stamp && j.entries == l.entries);
  j.entries = std::move(l.entries);
  j.files_read = l.files_read;
  j.lines_parsed = l.lines_parsed;
  j.lines_rejected = l.lines_rejected;
  j.stamp = stamp;
  j.loaded = true;
  if (changed)
    journal_log().info("journal: {} trades from {} file(s) in {}", j.entries.size(), j.files_read, dir.string());
  return changed;
}

// The text lives in the panel's view, which is created if the panel has none yet. It stays until a
// later status replaces it or a press clears it.
void journal_set_status(UiContext& ui, const JournalStore& j, uint64_t panel_id, std::string text) {
  journal_view_mut(ui, j, panel_id).status = std::move(text);
  ui.redraw_all();
}

void journal_panel_body(const PanelBody& b, const UiContext& ui, const JournalStore& j) {
  const render::UiMetrics& m = *b.frame.ui_metrics;
  JournalView& v = journal_view_mut(ui, j, b.panel.id);
  // Until the first load the view is drawn with whatever it already holds.
  if (j.loaded) journal_build_view(v, j.entries, j.stamp);
  const JournalFit fit = journal_fit(b.content.w, m);
  draw_journal_panel(v, b.content, fit, m, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

// False means that no part was hit and the view is unchanged; true means that the press was used
// and a redraw was asked for.
bool journal_click(UiContext& ui, JournalStore& j, const std::optional<kit::PointerPanel>& under, float x, float y) {
  if (!under || under->kind != model::PanelKind::Journal) return false;
  const render::Rect& content = under->content;
  if (y < content.y) return false;
  const uint64_t id = under->panel_id;
  auto vit = j.views.find(id);
  if (vit == j.views.end()) return false;  // never drawn
  JournalView& v = vit->second;
  const JournalFit fit = journal_fit(content.w, ui.theme_metrics());
  const auto lay = journal_layout(content, journal_month_grid(v), fit);
  if (!lay) return false;
  const auto h = journal_hit_test(*lay, x, y);
  if (!h) return false;
  journal_log().info("journal: click panel={} hit={}", id, journal_hit_text(*h));
  using K = JournalHit::Kind;
  // A changed filter gives another list of rows, so the scroll goes back to the top and the old
  // status goes away.
  const auto filters = [&] {
    v.status.clear();
    v.row_scroll = 0;
  };
  switch (h->kind) {
    case K::PrevMonth:
    case K::NextMonth: {
      auto [yy, mm] = texts::shift_month(v.year, v.month, h->kind == K::PrevMonth ? -1 : 1);
      v.year = yy;
      v.month = mm;
      // The selected day belongs to the month being left, so it is dropped with it.
      v.selected_day.reset();
      v.row_scroll = 0;
      v.status.clear();
      break;
    }
    case K::Day:
      journal_toggle_day(v, h->day);
      v.status.clear();
      break;
    case K::Account:
      filters();
      // The choices come from the whole journal and not from the filtered rows; otherwise the
      // current filter would hide the other accounts.
      v.account_filter = journal_next_choice(v.account_filter, journal_accounts(j.entries));
      break;
    case K::Symbol:
      filters();
      v.symbol_filter = journal_next_choice(v.symbol_filter, journal_symbols(j.entries));
      break;
    case K::Side:
      filters();
      // Steps 2 (no filter), 0, 1 and back to 2; the result filter below does the same.
      v.side_filter = v.side_filter == kAny ? 0 : v.side_filter == 0 ? 1 : kAny;
      break;
    case K::Result:
      filters();
      v.result_filter = v.result_filter == kAny ? 0 : v.result_filter == 0 ? 1 : kAny;
      break;
    // Clears the filters and the day but stays on the shown month.
    case K::Reset:
      filters();
      v.account_filter.reset();
      v.symbol_filter.reset();
      v.side_filter = v.result_filter = kAny;
      v.selected_day.reset();
      break;
    case K::Export: journal_export_selection(ui, j, id); break;
  }
  ui.redraw_all();
  return true;
}

bool journal_click_link(UiContext& ui, JournalStore& j, const PressContext& p) {
  return journal_click(ui, j, p.panel, p.x, p.y);
}

// Reloads first, so the file holds fills that arrived after the last draw. The outcome, good or
// bad, is told through the panel's status.
void journal_export_selection(UiContext& ui, JournalStore& j, uint64_t panel_id) {
  (void)j.reload();
  // The rows the panel shows, rebuilt from the journal as it is now.
  JournalView& v = journal_view_mut(ui, j, panel_id);
  if (j.loaded) journal_build_view(v, j.entries, j.stamp);
  // Checked before a name or path is made, so an empty selection leaves no file behind.
  if (!v.computed || v.computed->rows.empty()) {
    journal_set_status(ui, j, panel_id, "Экспорт: нечего выгружать: в выборке нет сделок");
    return;
  }
  const std::vector<tr::JournalEntry> rows = v.computed->rows;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(ui.time_source().system_now().time_since_epoch());
  const std::string name = export_name(static_cast<uint64_t>(std::max<int64_t>(now.count(), 0)));
  const std::filesystem::path path = journal_dir(ui.config_directory()) / name;
  auto n = tr::journal_export_csv(path, rows);
  if (n) {
    journal_log().info("journal: exported {} trade(s) to {}", *n, path.string());
    // The whole path: the log is not where a trader looks for the file.
    const std::string_view rows_word = texts::russian_plural(*n, "строка", "строки", "строк");
    journal_set_status(ui, j, panel_id, fmt::format("Экспорт: {} ({} {})", path.string(), *n, rows_word));
  } else {
    journal_log().warn("journal: export {} failed: {}", path.string(), n.error().message);
    journal_set_status(ui, j, panel_id, fmt::format("Ошибка экспорта: {}", n.error().message));
  }
}

// Looks the view up without creating it: a panel that has not been drawn, or whose content gets no
// layout, gives an empty list.
std::vector<std::pair<std::string, render::Rect>> journal_a11y_items(UiContext& ui, const JournalStore& j,
                                                                      uint64_t panel_id, const render::Rect& content) {
  std::vector<std::pair<std::string, render::Rect>> out;
  auto it = j.views.find(panel_id);
  if (it == j.views.end()) return out;
  const JournalFit fit = journal_fit(content.w, ui.theme_metrics());
  const auto lay = journal_layout(content, journal_month_grid(it->second), fit);
  if (!lay) return out;
  for (auto& n : journal_nodes(it->second, *lay)) out.emplace_back(std::move(n.name), n.rect);
  return out;
}

}  // namespace korvid::ui::panels::journal
