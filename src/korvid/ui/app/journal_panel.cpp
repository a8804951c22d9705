/*
 * Loads the trade journal from its directory into app.journal and serves the panels that show it.
 * The entries are shared by all journal panels, while each panel has its own view with month,
 * filters, scroll and status. Reloading takes a fingerprint of the directory, then loads through
 * app.roll_hooks. The body rebuilds a panel's view from the entries as it draws; presses only
 * change the view's choices and ask for a redraw. Hit testing and accessibility names work out the
 * layout again from that same view, and export reloads first so that it writes current rows.
 */
#include "korvid/ui/app/journal_panel.h"

#include <fmt/format.h>

#include "korvid/texts/date_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/roll_steps.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/panels/journal/draw.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

using namespace trade_entry;

namespace tr = core::trading;
namespace jp = panels::journal;

namespace {

spdlog::logger& journal_log() {
  static spdlog::logger& l = log::get("korvid::ui::render::app::journal");
  return l;
}

// The last field marks the fingerprint as valid; stamp_of drops it again, since a stamp has no
// such flag.
JournalFingerprint fingerprint_of(const tr::JournalStamp& s) { return {s.files, s.bytes, s.newest, true}; }
tr::JournalStamp stamp_of(const JournalFingerprint& f) { return {f.files, f.bytes, f.latest}; }

// For example "2024-03-05 14:07:09" gives "export-2024-03-05-140709.csv". A text of any other
// length cannot be cut at these positions, so it gets a fixed name.
std::string export_name(uint64_t now) {
  const std::string t = tr::journal_time_text(now);  // "YYYY-MM-DD HH:MM:SS"
  if (t.size() != 19) return "export-unknown.csv";
  return fmt::format("export-{}-{}{}{}.csv", t.substr(0, 10), t.substr(11, 2), t.substr(14, 2), t.substr(17, 2));
}

}  // namespace

// Creates the view on first use, opened at the current time; a clock before the epoch counts as 0.
// It takes a const App because drawing needs it, which the mutable views map allows. The reference
// stays valid when views for other panels are added, since unordered_map does not move its
// elements.
jp::JournalView& journal_view_mut(const App& app, uint64_t panel_id) {
  auto& views = app.journal.views;
  auto it = views.find(panel_id);
  if (it == views.end()) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(app.clock->system_now().time_since_epoch());
    it = views.emplace(panel_id, jp::journal_view_at(static_cast<uint64_t>(std::max<int64_t>(now.count(), 0)))).first;
  }
  return it->second;
}

Result<JournalFingerprint> journal_fingerprint_at(const std::filesystem::path& dir) {
  auto s = tr::journal_dir_stamp(dir);
  if (!s) return s.error();
  return fingerprint_of(*s);
}

bool journal_load_into_view(App& app, const std::filesystem::path& dir, const JournalFingerprint& f) {
  JournalStore& j = app.journal;
  tr::JournalLoad l = j.reader.load(dir);
  const tr::JournalStamp stamp = stamp_of(f);
  if (!l.skipped.empty() && j.skipped_warned != stamp) {
    // One warning per stamp: the poll comes back every 0.5 s while the file stays unreadable.
    j.skipped_warned = stamp;
    for (const std::string& name : l.skipped) journal_log().warn("journal: skipped {}: unreadable or not UTF-8", name);
    // The ids come from the views map itself, so journal_set_status finds each view and inserts
    // nothing while this loop iterates.
    for (const auto& [id, v] : j.views) journal_set_status(app, id, fmt::format("Файл журнала пропущен: {}", l.skipped[0]));
  }
  // Compared before the entries are moved into the store. A first load counts as a change even
  // when it brings no trades.
  const bool changed = !(j.loaded && j.stamp == stamp && j.entries == l.entries);
  j.entries = std::move(l.entries);
  j.files_read = l.files_read;
  j.lines_parsed = l.lines_parsed;
  j.lines_rejected = l.lines_rejected;
  j.stamp = stamp;
  j.loaded = true;
  app.journal_fingerprint = f;
  app.journal_fingerprint.valid = true;
  if (changed)
    journal_log().info("journal: {} trades from {} file(s) in {}", j.entries.size(), j.files_read, dir.string());
  return changed;
}

bool journal_reload(App& app) {
  const std::filesystem::path dir = journal_dir(app.config_dir);
  // The fingerprint is taken before the load. A file written between the two steps then shows up
  // as a different stamp at the next poll, whereas the other order would record the new stamp with
  // old entries.
  auto got = app.roll_hooks.journal_fingerprint_of(dir);
  // A directory that cannot be stamped counts as a valid, empty fingerprint, and the load is still
  // tried.
  const JournalFingerprint f = got ? *got : JournalFingerprint{0, 0, 0, true};
  app.journal_polled_at = app.clock->now();
  return app.roll_hooks.journal_load_into_view(app, dir, f);
}

void journal_reload_hook(App& app) { (void)journal_reload(app); }

void journal_set_status(App& app, uint64_t panel_id, std::string text) {
  journal_view_mut(app, panel_id).status = std::move(text);
  request_redraw_all_windows(app);
}

void journal_panel_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics) return panel_placeholder_body(b);
  const render::UiMetrics& m = *b.frame.ui_metrics;
  panel_body_fill(b.content, m, b.main);
  jp::JournalView& v = journal_view_mut(*app, b.panel.id);
  if (app->journal.loaded) jp::journal_build_view(v, app->journal.entries, app->journal.stamp);
  const jp::JournalFit fit = jp::journal_fit(b.content.w, m);
  jp::draw_journal_panel(v, b.content, fit, m, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

bool journal_click(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  auto hit = panel_leaf_at(app, os, os_id, x, y);
  if (!hit || hit->panel.kind != model::PanelKind::Journal) return false;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  if (y < content.y) return false;
  const uint64_t id = hit->panel.id;
  auto vit = app.journal.views.find(id);
  if (vit == app.journal.views.end()) return false;  // never drawn
  jp::JournalView& v = vit->second;
  const jp::JournalFit fit = jp::journal_fit(content.w, app.ui_metrics);
  // Nothing is remembered from the last drawing: the layout is computed again from the content
  // width and the view's month, so it has to use the same journal_fit as the body.
  const auto lay = jp::journal_layout(content, jp::journal_month_grid(v), fit);
  if (!lay) return false;
  const auto h = jp::journal_hit_test(*lay, x, y);
  if (!h) return false;
  journal_log().info("journal: click panel={} hit={}", id, jp::journal_hit_text(*h));
  using K = jp::JournalHit::Kind;
  // A changed filter changes the list, so the old scroll position and status text no longer apply.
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
      v.selected_day.reset();
      v.row_scroll = 0;
      v.status.clear();
      break;
    }
    case K::Day:
      jp::journal_toggle_day(v, h->day);
      v.status.clear();
      break;
    case K::Account:
      filters();
      v.account_filter = jp::journal_next_choice(v.account_filter, jp::journal_accounts(app.journal.entries));
      break;
    case K::Symbol:
      filters();
      v.symbol_filter = jp::journal_next_choice(v.symbol_filter, jp::journal_symbols(app.journal.entries));
      break;
    case K::Side:
      filters();
      // Cycles from kAny to 0, then 1, then back to kAny; the result filter steps the same way.
      v.side_filter = v.side_filter == jp::kAny ? 0 : v.side_filter == 0 ? 1 : jp::kAny;
      break;
    case K::Result:
      filters();
      v.result_filter = v.result_filter == jp::kAny ? 0 : v.result_filter == 0 ? 1 : jp::kAny;
      break;
    case K::Reset:
      filters();
      v.account_filter.reset();
      v.symbol_filter.reset();
      v.side_filter = v.result_filter = jp::kAny;
      v.selected_day.reset();
      break;
    // The status is not cleared here because the export leaves its outcome in it.
    case K::Export: journal_export_selection(app, id); break;
  }
  // The rows are not rebuilt here; the body does that from the new choices when it next draws.
  request_redraw_all_windows(app);
  return true;
}

bool journal_click_link(App& app, const PressContext& p) { return p.os && journal_click(app, *p.os, p.x, p.y, p.window); }

void journal_export_selection(App& app, uint64_t panel_id) {
  (void)journal_reload(app);
  // The rows the panel shows, rebuilt from the journal as it is now.
  jp::JournalView& v = journal_view_mut(app, panel_id);
  if (app.journal.loaded) jp::journal_build_view(v, app.journal.entries, app.journal.stamp);
  // An empty selection writes no file and only tells the user so.
  if (!v.computed || v.computed->rows.empty()) {
    journal_set_status(app, panel_id, "Экспорт: нечего выгружать: в выборке нет сделок");
    return;
  }
  const std::vector<tr::JournalEntry> rows = v.computed->rows;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(app.clock->system_now().time_since_epoch());
  const std::string name = export_name(static_cast<uint64_t>(std::max<int64_t>(now.count(), 0)));
  const std::filesystem::path path = journal_dir(app.config_dir) / name;
  auto n = tr::journal_export_csv(path, rows);
  if (n) {
    journal_log().info("journal: exported {} trade(s) to {}", *n, path.string());
    journal_set_status(app, panel_id, fmt::format("Экспорт: {} ({} строк)", name, *n));
  } else {
    journal_log().warn("journal: export {} failed: {}", path.string(), n.error().message);
    journal_set_status(app, panel_id, fmt::format("Ошибка экспорта: {}", n.error().message));
  }
}

std::vector<std::pair<std::string, render::Rect>> journal_a11y_items(const App& app, uint64_t panel_id,
                                                                      const render::Rect& content) {
  std::vector<std::pair<std::string, render::Rect>> out;
  auto it = app.journal.views.find(panel_id);
  // A panel that was never drawn has no view and gives no items. The lookup does not create one,
  // unlike journal_view_mut.
  if (it == app.journal.views.end()) return out;
  const jp::JournalFit fit = jp::journal_fit(content.w, app.ui_metrics);
  const auto lay = jp::journal_layout(content, jp::journal_month_grid(it->second), fit);
  if (!lay) return out;
  for (auto& n : jp::journal_nodes(it->second, *lay)) out.emplace_back(std::move(n.name), n.rect);
  return out;
}

}  // namespace korvid::ui::app
