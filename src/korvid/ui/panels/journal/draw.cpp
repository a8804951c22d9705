/*
 * Drawing starts from scratch on each call: the month grid and layout are worked out from the view
 * and the fit, then rectangles go to the draw list and text runs to the text context, from the
 * month header down to the summary. The view is only read. The figures come from `v.computed`;
 * while that is empty, the calendar shows bare days, the table a loading text and the summary just
 * its line. The accessibility nodes reuse the same text helpers on a layout the caller passes in,
 * so that layout has to match the one drawn.
 */
#include "korvid/ui/panels/journal/draw.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "korvid/texts/date_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::journal {

namespace {

using render::PackedRgba;

// Red goes in the lowest byte and alpha in the highest, so (0x50, 0xdc, 0x82, 0x28) packs to
// 0x2882dc50. Channels are widened before the shift.
constexpr PackedRgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return PackedRgba{r} | PackedRgba{g} << 8 | PackedRgba{b} << 16 | PackedRgba{a} << 24;
}

// All four edges count as inside, so a point on an edge shared by two rectangles is in both.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

void centred(render::TextContext& text, std::string_view s, const Rect& r, float size, PackedRgba color) {
  // Written as a negated comparison so that a NaN width or height is turned away along with zero
  // and negative ones.
  if (s.empty() || !(r.w > 0) || !(r.h > 0)) return;
  render::TextRun run = render::text_run_ink_centered(text, s, r, size, 0);
  run.color = color;
  run.clip = render::ClipRect{r.x, r.y, r.x + r.w, r.y + r.h};
  text.queues.main.push_back(std::move(run));
}

// Any value but 0 and 1, the unset filter included, reads as "all"; the result text works the same
// way.
std::string side_text(uint8_t side) { return side == 0 ? "покупка" : side == 1 ? "продажа" : "все"; }
std::string result_text(uint8_t r) { return r == 0 ? "прибыль" : r == 1 ? "убыток" : "все"; }

// Days 3 to 9 give "03–09". A week that the month's edge cuts to a single day gives just that day,
// and no week gives a dash.
std::string week_text(const std::optional<std::pair<uint32_t, uint32_t>>& w) {
  if (!w) return "—";
  if (w->first == w->second) return fmt::format("{:02}", w->first);
  return fmt::format("{:02}–{:02}", w->first, w->second);
}

// One cell's text in a column (hx, hw) of a band; the last column right-aligned.
void column_text(render::TextContext& text, std::string_view s, size_t col, std::pair<float, float> c, const Rect& band,
                 float size, PackedRgba color) {
  // Four pixels of the column stay free, which keeps neighbouring texts apart.
  const float hx = c.first, iw = c.second - 4;
  if (iw <= 1 || s.empty()) return;
  const float right = band.x + band.w;
  // Left-aligned columns start 2 pixels in: a column at 100 of width 60 shows its text between 102
  // and 158, cut earlier if the band ends first.
  if (col < 7) {
    const float x = hx + 2;
    const float x1 = std::min(hx + 2 + iw, right);
    render::push_text_ink_centered(text, s, x, Rect{x, band.y, std::max(x1 - x, 0.0f), band.h}, size, 0, color);
    return;
  }
  const float t = render::text_width_cached(text, s, size);
  // The text ends where the usable width ends: at hx 500 with 76 usable, a text 40 wide starts at
  // 536. One wider than the column starts at hx instead, so it loses its tail and not its sign or
  // first digits.
  const float x = std::max(hx + iw - t, hx);
  if (hx + iw - x <= 1) return;
  const float x1 = std::min(hx + iw, right);
  render::push_text_ink_centered(text, s, x, Rect{x, band.y, std::max(x1 - x, 0.0f), band.h}, size, 0, color);
}

}  // namespace

std::string_view journal_month_name(uint32_t month) {
  static constexpr std::string_view kNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  // The clamp keeps the index within 0..11 whatever month the view holds.
  return kNames[std::clamp<uint32_t>(month, 1, 12) - 1];
}

std::array<std::string, 5> journal_chip_texts(const JournalView& v) {
  // The order is shared with the layout's chip rectangles, the `active` flags in
  // draw_journal_panel and the kinds in journal_hit_test; change them together.
  return {fmt::format("Счёт: {}", v.account_filter.value_or("все")),
          fmt::format("Символ: {}", v.symbol_filter.value_or("все")), fmt::format("Сторона: {}", side_text(v.side_filter)),
          fmt::format("Результат: {}", result_text(v.result_filter)), "Сброс"};
}

// The steps of draw_journal_panel: the month's day cells, then the table's rows.

static void draw_calendar(const JournalView& v, const JournalLayout& l, const JournalComputed* c, const render::UiMetrics& m,
                          float px, float py, float sf, render::DrawList& list, render::TextContext& text) {
  std::optional<uint32_t> selected;
  // The day number sits at characters 8 and 9 of a YYYY-MM-DD text, so "2024-03-15" selects 15. A
  // shorter text or one without digits there selects nothing.
  if (v.selected_day && v.selected_day->size() >= 10) {
    const std::string& s = *v.selected_day;
    if (std::isdigit(static_cast<unsigned char>(s[8])) && std::isdigit(static_cast<unsigned char>(s[9])))
      selected = static_cast<uint32_t>((s[8] - '0') * 10 + (s[9] - '0'));
  }
  // Both sizes bound the loop because the layout makes a full week of rectangles even for an empty
  // grid.
  for (size_t k = 0; k < l.cells.size() && k < l.cell_rects.size(); ++k) {
    // Cells without a day pad the first and last weeks and stay blank.
    if (!l.cells[k]) continue;
    const uint32_t d = *l.cells[k];
    const Rect& r = l.cell_rects[k];
    // Stays null for a day with no matching trades, which then gets no tint, a muted number and no
    // amount.
    const DayTotals* t = nullptr;
    if (c)
      if (auto it = c->calendar.find(d); it != c->calendar.end()) t = &it->second;
    kit::draw_list_push_rect(list, r, kit::with_alpha(m.control_fill, 0x5a));
    if (t) {
      // The tint is translucent over the fill just pushed, so the order of the two matters. A net
      // of exactly zero, or NaN, fails both comparisons and takes the third, fainter colour.
      const PackedRgba tint = t->net > 0   ? rgba(0x50, 0xdc, 0x82, 0x28)
                              : t->net < 0 ? rgba(0xff, 0x5a, 0x5a, 0x28)
                                           : rgba(0xff, 0xc8, 0x50, 0x1a);
      kit::draw_list_push_rect(list, r, tint);
    }
    // Selection wins over hover. An empty `selected` compares unequal to every day, so no extra
    // check is needed.
    std::optional<PackedRgba> outline;
    if (selected == d) outline = m.warning;
    else if (inside(r, px, py)) outline = m.border;
    if (outline) {
      // The outline is four one-pixel bars kept within the cell, so it does not spill into the gap
      // between cells.
      kit::draw_list_push_rect(list, {r.x, r.y, r.w, 1}, *outline);
      kit::draw_list_push_rect(list, {r.x, r.y + r.h - 1, r.w, 1}, *outline);
      kit::draw_list_push_rect(list, {r.x, r.y, 1, r.h}, *outline);
      kit::draw_list_push_rect(list, {r.x + r.w - 1, r.y, 1, r.h}, *outline);
    }
    kit::push_text_clipped(text, std::to_string(d), r.x + 3, r.y + 1, 26, sf, t ? m.text_primary : m.text_muted);
    if (t) {
      const std::string net = texts::format_signed_amount(t->net);
      const float tw = render::text_width_cached(text, net, sf);
      // Right-aligned 3 pixels from the edge, but never further left than 20 pixels in. In a cell
      // at 100 of width 70, an amount 60 wide would start at 107; it starts at 120 and the clip
      // cuts it at 170.
      const float x = std::max(r.x + r.w - 3 - tw, r.x + 20);
      render::TextRun run;
      run.text = net;
      run.x = x;
      run.y = r.y + r.h - sf - 2;
      run.size = sf;
      run.color = t->net > 0 ? m.connected : t->net < 0 ? m.disconnected : m.text_secondary;
      run.clip = render::ClipRect{r.x + 20, r.y, r.x + r.w, r.y + r.h};
      text.queues.main.push_back(std::move(run));
    }
  }
}

// The rows in view, or what the empty table says.
static void draw_table_rows(const JournalView& v, const JournalLayout& l, const JournalComputed* c,
                            const render::UiMetrics& m, float f, render::DrawList& list, render::TextContext& text) {
  const Rect& band = l.table_header;
  if (c && !c->rows.empty()) {
    for (size_t j = 0; j < l.rows.size(); ++j) {
      // `row_scroll` counts whole entries, so slot j shows entry row_scroll + j; slots past the
      // last entry stay empty.
      const uint64_t i = v.row_scroll + j;
      if (i >= c->rows.size()) break;
      const Rect& row = l.rows[j];
      // The stripes belong to the slots on screen, not to the entries, so they stand still while
      // the table scrolls.
      if (j % 2 == 1) kit::draw_list_push_rect(list, row, m.background);
      const JournalEntry& e = c->rows[i];
      // Same net as in the model: a trade that realized 0 with a fee of 0.5 shows a net of -0.5 in
      // the loss colour, though the statistics do not count it as a loss.
      const double net = e.realized - e.fee;
      const std::string cells_text[8] = {texts::format_time_hms_utc(static_cast<int64_t>(e.ts)),
                                         fmt::format("{}:{}", e.conn, e.account),
                                         e.symbol,
                                         e.side == core::trading::OrderSide::Buy ? "Покупка" : "Продажа",
                                         texts::format_journal_number(e.qty),
                                         fmt::format("{:.2f}", e.price),
                                         fmt::format("{:.2f}", e.fee),
                                         texts::format_signed_amount(net)};
      const PackedRgba side = e.side == core::trading::OrderSide::Buy ? m.connected : m.disconnected;
      const PackedRgba pnl = net > 0 ? m.connected : net < 0 ? m.disconnected : m.text_secondary;
      for (size_t k = 0; k < 8; ++k)
        column_text(text, cells_text[k], k, l.columns[k], row, f, k == 3 ? side : k == 7 ? pnl : m.text_secondary);
    }
  } else {
    const float top = band.y + band.h;
    // The free space runs from the header to 6 pixels above the summary. If there is none the
    // height becomes 0 and `centred` draws nothing.
    const Rect area{band.x, top, band.w, std::max(l.summary.y - 6 - top, 0.0f)};
    // No computed data means the journal has not been built yet, which is told apart from a day or
    // month that has no matching trades.
    const char* empty = !c ? "Чтение журнала…" : v.selected_day ? "В этот день сделок нет" : "В этом месяце сделок нет";
    centred(text, empty, area, f, m.text_muted);
  }
}

void draw_journal_panel(const JournalView& v, const Rect& content, const JournalFit& fit, const render::UiMetrics& m,
                        float px, float py, render::DrawList& list, render::TextContext& text) {
  const auto cells = journal_month_grid(v);
  const auto lay = journal_layout(content, cells, fit);
  // Too small a panel gets one line of text instead of parts that overlap.
  if (!lay) {
    kit::label_push(text, "Мало места для панели Журнал", content.x + 8, content.y + 8, m.font_size_small, m.text_muted);
    return;
  }
  const JournalLayout& l = *lay;
  // Points into the view, which stays unchanged for the whole call.
  const JournalComputed* c = v.computed ? &*v.computed : nullptr;
  const float f = fit.font, sf = fit.small_font;

  kit::draw_chip_button(l.prev, "‹", f, true, inside(l.prev, px, py), m, list, text);
  centred(text, fmt::format("{} {}", journal_month_name(v.month), v.year), l.title, sf, m.text_primary);
  kit::draw_chip_button(l.next, "›", f, true, inside(l.next, px, py), m, list, text);
  kit::draw_chip_button(l.exportb, "Экспорт CSV", f, true, inside(l.exportb, px, py), m, list, text);

  const auto chips = journal_chip_texts(v);
  const JournalFilter filter = journal_view_filter(v);
  // The fifth flag lights the reset chip when anything at all is filtered. That includes a
  // selected day, which has no chip of its own.
  const bool active[5] = {v.account_filter.has_value(), v.symbol_filter.has_value(), v.side_filter != kAny,
                          v.result_filter != kAny,
                          filter.day || filter.account || filter.symbol || filter.side != kAny || filter.result != kAny};
  for (size_t i = 0; i < 5; ++i)
    kit::draw_chip_button(l.chips[i], chips[i], sf, true, inside(l.chips[i], px, py), m, list, text,
                          active[i] ? std::optional<PackedRgba>(m.warning) : std::nullopt);

  static constexpr std::string_view kDays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
  for (size_t i = 0; i < 7; ++i) centred(text, kDays[i], l.weekdays[i], sf, m.text_muted);

  draw_calendar(v, l, c, m, px, py, sf, list, text);

  static constexpr std::string_view kHeads[] = {"Время", "Счёт",   "Инструмент", "Сторона",
                                                "Кол-во", "Цена", "Комиссия",   "PnL"};
  // The headings go through the same function as the values, so each lines up with its column and
  // the last is right-aligned too.
  for (size_t i = 0; i < 8; ++i) column_text(text, kHeads[i], i, l.columns[i], l.table_header, f, m.text_muted);
  const Rect& band = l.table_header;
  kit::draw_list_push_rect(list, {band.x, band.y + band.h - 1, band.w, 1}, m.border);

  draw_table_rows(v, l, c, m, f, list, text);

  const Rect& s = l.summary;
  kit::draw_list_push_rect(list, {s.x, s.y, s.w, 1}, m.border);
  if (c) {
    // The day figure is the selected day or, with none selected, the last day of the month that
    // has trades. The month figure ignores the selected day.
    const std::string line1 = fmt::format(
        "День: {}   Неделя ({}): {}   Месяц: {}", c->focus_cell ? texts::format_signed_amount(c->focus_cell->net) : "—",
        week_text(c->week_range), c->week_totals ? texts::format_signed_amount(c->week_totals->net) : "—",
        texts::format_signed_amount(c->month_stats.net));
    // These statistics cover the entries listed in the table, so selecting a day narrows this line
    // while the month figure above stays. A win rate of 0.75 prints as 75%.
    const JournalStats& r = c->row_stats;
    const std::string line2 = fmt::format(
        "Сделок: {}   PnL: {}   Win rate: {:.0f}%   Средняя прибыль: {}   Средний убыток: {}   Комиссии: {:.2f}",
        r.trades, texts::format_signed_amount(r.net), r.win_rate * 100, texts::format_signed_amount(r.avg_win),
        texts::format_signed_amount(r.avg_loss), r.fees);
    kit::push_text_clipped(text, line1, s.x + 2, s.y + 2, s.w - 4, sf, m.text_secondary);
    kit::push_text_clipped(text, line2, s.x + 2, s.y + 2 + sf + 2, s.w - 4, sf, m.text_muted);
  }
  if (!v.status.empty() && l.status.w > 1)
    render::push_text_ink_centered(text, v.status, l.status.x, l.status, sf, 0, m.text_muted);
}

std::vector<JournalNode> journal_nodes(const JournalView& v, const JournalLayout& l) {
  std::vector<JournalNode> out;
  out.push_back({"‹", l.prev});
  out.push_back({fmt::format("{} {}", journal_month_name(v.month), v.year), l.title});
  out.push_back({"›", l.next});
  out.push_back({"Экспорт CSV", l.exportb});
  const auto chips = journal_chip_texts(v);
  for (size_t i = 0; i < 5; ++i) out.push_back({chips[i], l.chips[i]});
  // Days without trades get a node too, since they can be pressed; padding cells do not.
  for (size_t k = 0; k < l.cells.size() && k < l.cell_rects.size(); ++k)
    if (l.cells[k]) out.push_back({std::to_string(*l.cells[k]), l.cell_rects[k]});
  // Uses the same slot-to-entry mapping as the table, so a node's text and rectangle belong to the
  // row drawn there.
  if (v.computed)
    for (size_t j = 0; j < l.rows.size() && v.row_scroll + j < v.computed->rows.size(); ++j) {
      const JournalEntry& e = v.computed->rows[v.row_scroll + j];
      out.push_back({fmt::format("{} {}:{} {} {} {} {:.2f}", texts::format_time_hms_utc(static_cast<int64_t>(e.ts)),
                                 e.conn, e.account, e.symbol,
                                 e.side == core::trading::OrderSide::Buy ? "Покупка" : "Продажа",
                                 texts::shortest_decimal(e.qty), e.price),
                     l.rows[j]});
    }
  if (!v.status.empty()) out.push_back({v.status, l.status});
  return out;
}

}  // namespace korvid::ui::panels::journal
