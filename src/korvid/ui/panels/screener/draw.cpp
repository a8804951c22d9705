/*
 * Draws the instrument list panel from a state, its rows and a layout, and names the same layout's
 * parts for lookup by text. A frame fetches the cached rows, lays them out by their count, then
 * paints the controls, header band, rows or a message, the open section list and the scrollbar.
 * Shapes go to the draw list and labels to the text context, so cells under the open list or a
 * popup are skipped instead of being painted over. Drawing and naming share the cell text helper
 * and hold no state of their own.
 */
#include "korvid/ui/panels/screener/draw.h"

#include <algorithm>
#include <fmt/format.h>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::screener {

namespace {

using kit::with_alpha;
using render::PackedRgba;

// Strict comparisons: rectangles that only share an edge do not meet, so a cell starting at x 110
// is kept beside a block that ends at 110.
bool meets(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Titles and values both align through this, so a column's heading stays over its numbers.
bool right_aligned(ScreenerColumn c) {
  return c == ScreenerColumn::Price || c == ScreenerColumn::ChangePct || c == ScreenerColumn::Volume;
}

std::string cell_text(ScreenerColumn c, const ScreenerRow& r) {
  return texts::screener_cell_text(static_cast<uint8_t>(c), r.cells);
}

// A text cut to the cell and aligned as the column reads (numbers right, texts left).
void cell_push(render::TextContext& text, std::string_view s, ScreenerColumn c, const Rect& cell, float avail, float y,
               float size, PackedRgba color) {
  // The 6 is the 4 px inset on the aligned side plus 2 px spare on the other; the floor of 1 keeps
  // the width positive in a very narrow cell.
  const std::string cut = kit::truncate_text_to_width(text, s, std::max(avail - 6, 1.0f), size);
  if (cut.empty()) return;
  float x = cell.x + 4;
  // With avail 80 and a text 30 wide, x is cell.x + 46 and the text ends 4 px before the limit.
  // The floor of 2 stops a narrow cell from pushing its text out to the left.
  if (right_aligned(c)) x = cell.x + std::max(avail - render::text_width_cached(text, cut, size) - 4, 2.0f);
  kit::label_push(text, cut, x, y, size, color);
}

std::string_view empty_text(ScreenerSection s) {
  switch (s) {
    case ScreenerSection::Moex: return "Московская биржа — раздел в разработке";
    case ScreenerSection::Favorites: return "В избранном пусто — нажмите ☆ в строке";
    default: return "Нет инструментов — подключите Binance";
  }
}

void centred_line(render::TextContext& text, std::string_view s, const Rect& area, float y, float size,
                  PackedRgba color) {
  kit::draw_text_centered_in_width(area.x, area.w, s, y, size, color, text);
}

// The band takes its y from the first header cell, so a layout without headers draws no band,
// handles or star. The fills span the whole list width regardless of `blocked`; only texts,
// arrows, handles and the star are skipped.
template <class Blocked>
void draw_header_band(const ScreenerState& st, const ScreenerLayout& l, const render::UiMetrics& m, render::DrawList& list,
                      render::TextContext& text, float s, const Blocked& blocked) {
  const Rect& la = l.list_area;
  if (!l.headers.empty()) {
    const float hy = l.headers.front().second.y;
    kit::draw_list_push_rect(list, Rect{la.x, hy, la.w, 20}, m.header_fill);
    kit::draw_list_push_rect(list, Rect{la.x, hy + 19, la.w, 1}, m.border);
    for (const auto& [col, cell] : l.headers) {
      if (blocked(cell)) continue;
      const bool sorted = col == st.sort;
      // The sorted column gives up 12 px for its arrow: in a cell 80 wide the title gets 68 and
      // the arrow covers 68 to 78.
      const float avail = std::max(cell.w - (sorted ? 12.0f : 0.0f), 1.0f);
      cell_push(text, column_title(col), col, cell, avail, hy + (20 - s) / 2, s, sorted ? m.text_primary : m.text_muted);
      if (sorted) {
        const Rect arrow{cell.x + cell.w - 12, hy + 5, 10, 10};
        if (st.ascending) render::draw_icon_chevron_up(list, arrow, m.accent);
        else render::draw_icon_chevron_down(list, arrow, m.accent);
      }
    }
    for (const auto& [col, h] : l.handles)
      if (!blocked(h)) kit::draw_list_push_rect(list, Rect{h.x + h.w / 2, hy + 3, 1, 14}, with_alpha(m.border, 140));
    const Rect star{la.x, hy, 22, 20};
    if (!blocked(star)) render::draw_icon_star(list, star, m.text_muted);
  }
}

// Here `k` is the position in the layout and `i` the index into `rows`; stars pair with `k`, data
// and striping with `i`.
template <class Blocked>
void draw_rows(const ScreenerState& st, const std::vector<ScreenerRow>& rows, const ScreenerLayout& l,
               const render::UiMetrics& m, render::DrawList& list, render::TextContext& text, float s,
               const Blocked& blocked) {
  for (size_t k = 0; k < l.rows.size(); ++k) {
    const auto& [i, rr] = l.rows[k];
    // An index past the current rows is skipped, not read.
    if (i >= rows.size()) continue;
    const ScreenerRow& row = rows[i];
    // Matched by source and symbol, not by index, so the highlight stays with the instrument when
    // sorting or filtering moves it. A selected row takes the accent fill in place of the stripe.
    if (st.selection && st.selection->source == row.source() && st.selection->symbol == row.symbol()) {
      kit::draw_list_push_rect(list, rr, with_alpha(m.accent, 26));
      kit::draw_list_push_rect(list, Rect{rr.x, rr.y + 2, 2, std::max(rr.h - 4, 1.0f)}, m.accent);
    } else if (i % 2 == 1) {
      kit::draw_list_push_rect(list, rr, with_alpha(m.border, 36));
    }
    const Rect star = k < l.stars.size() ? l.stars[k].second : Rect{rr.x, rr.y, 22, 20};
    if (!blocked(star)) render::draw_icon_star(list, star, row.favorite ? m.warning : m.text_muted);
    const float ty = rr.y + (rr.h - s) / 2;
    for (const auto& [col, hc] : l.headers) {
      // The header supplies x and width, the row y and height, which keeps values under their
      // titles after a column is resized.
      const Rect cell{hc.x, rr.y, hc.w, rr.h};
      if (blocked(cell)) continue;
      PackedRgba color = m.text_muted;
      if (col == ScreenerColumn::Ticker) color = m.text_primary;
      else if (col == ScreenerColumn::Price) color = m.text_secondary;
      else if (col == ScreenerColumn::ChangePct) {
        const auto c = row.cells.change_pct;
        // A missing change and an exact zero both take the neutral colour: 1.5 gives `connected`,
        // -0.3 gives `disconnected`.
        color = c && *c > 0 ? m.connected : c && *c < 0 ? m.disconnected : m.text_secondary;
      }
      cell_push(text, cell_text(col, row), col, cell, cell.w, ty, s, color);
    }
  }
}

// Centres the message in what is left of the list area below the block. For an area from 100 to
// 400 and a block ending at 180, 220 px remain and a 14 px line starts at 283. With less than 1 px
// left nothing is drawn.
void draw_message(const ScreenerState& st, const ScreenerLayout& l, const std::optional<Rect>& block,
                  const render::UiMetrics& m, render::TextContext& text) {
  const Rect& la = l.list_area;
  const float top = block ? std::max(la.y, block->y + block->h) : la.y;
  const float free_h = la.y + la.h - top;
  if (free_h >= 1) {
    const float size = m.font_size_normal;
    // Only valid UTF-8 is trimmed; other bytes are kept as they are. A query of blanks alone
    // becomes empty and falls through to the section's own message.
    const std::string query(utf8::is_valid(st.search) ? utf8::trim(st.search) : std::string_view(st.search));
    if (!query.empty()) {
      centred_line(text, fmt::format("Ничего не найдено по запросу «{}»", query), la, top + (free_h - size) / 2, size,
                   m.text_muted);
    } else if (st.section == ScreenerSection::Moex) {
      // Two lines around the middle: with size 14 and the middle at 200 they start at 186 and 208.
      const float y = top + free_h / 2 - size;
      centred_line(text, empty_text(st.section), la, y, size, m.text_secondary);
      centred_line(text, "Данные QUIK появятся позже", la, y + size + 8, size, m.text_muted);
    } else {
      centred_line(text, empty_text(st.section), la, top + (free_h - size) / 2, size, m.text_muted);
    }
  }
}

void draw_rows_view(const ScreenerState& st, const std::vector<ScreenerRow>& rows, const ScreenerLayout& l,
                    const std::optional<Rect>& popup, const render::UiMetrics& m, render::DrawList& list,
                    render::TextContext& text) {
  const float s = std::max(m.font_size_small, 9.0f);
  const float r = kit::radius_five_sixths(m);
  const auto grown = [](const Rect& b) { return Rect{b.x - 1, b.y - 1, b.w + 2, b.h + 2}; };
  // 1. section button
  const Rect& sb = l.section_button;
  render::rounded_rect_push_inner_border(list, grown(sb), r, with_alpha(m.control_fill, 140),
                                         l.list_open ? m.accent : m.border);
  const float ly = sb.y + (20 - s) / 2;
  // The clip ends 2 px before the chevron: for a button 120 wide and s of 10, the label stops at
  // 98 and the chevron starts at 100.
  kit::label_push(text, section_label(st.section), sb.x + 8, ly, s, m.text_primary,
                  render::ClipRect{sb.x, sb.y, sb.x + std::max(sb.w - s - 12, 0.0f), sb.y + sb.h});
  const Rect chev{sb.x + sb.w - s - 10, ly, s, s};
  if (l.list_open) render::draw_icon_chevron_up(list, chev, m.text_muted);
  else render::draw_icon_chevron_down(list, chev, m.text_muted);
  // 2. search field
  const Rect& sf = l.search;
  if (sf.w >= 2 && sf.h >= 2) {
    render::rounded_rect_push_inner_border(list, grown(sf), r, with_alpha(m.control_fill, 140),
                                           st.search_focused ? m.accent : m.border);
    // The right limit for text and caret: 2 px before the clear button when there is one,
    // otherwise 4 px inside the field.
    const float limit = l.clear ? l.clear->x - 2 : sf.x + sf.w - 4;
    const float room = std::max(limit - sf.x - 6, 1.0f);
    const bool empty = st.search.empty();
    const std::string shown =
        kit::truncate_text_to_width(text, empty ? std::string_view("Поиск: тикер") : st.search, room, s);
    if (st.search_focused && st.search_selected && !empty && sf.h > 6)
      kit::box_push(list, sf.x + 5, sf.y + 3, std::min(render::text_width_cached(text, shown, s) + 2, room), sf.h - 6,
                    kit::with_alpha(m.accent, 0x66));
    kit::label_push(text, shown, sf.x + 6, sf.y + (sf.h - s) / 2, s, empty ? m.text_muted : m.text_primary);
    if (st.search_focused && sf.h > 6) {
      // The caret stands after the shown, possibly cut, text. The placeholder counts as zero
      // width, so in an empty field the caret stays at the start, and the limit keeps it off the
      // clear button.
      const float tw = empty ? 0 : render::text_width_cached(text, shown, s);
      kit::box_push(list, std::min(sf.x + 6 + tw + 2, limit - 1), sf.y + 3, 1, sf.h - 6, m.text_primary);
    }
    if (l.clear) render::draw_icon_close_x(list, *l.clear, m.text_muted);
  }
  // 3. what no text shows through
  std::optional<Rect> block;
  if (l.list_open) block = l.section_list;
  if (popup) {
    if (!block) block = *popup;
    else {
      // One rectangle enclosing both: a list over x 10 to 110 and a popup over 200 to 300 block 10
      // to 300, so cells in the gap between them are skipped too.
      const float x0 = std::min(block->x, popup->x), y0 = std::min(block->y, popup->y);
      const float x1 = std::max(block->x + block->w, popup->x + popup->w);
      const float y1 = std::max(block->y + block->h, popup->y + popup->h);
      block = Rect{x0, y0, x1 - x0, y1 - y0};
    }
  }
  const auto blocked = [&](const Rect& a) { return block && meets(a, *block); };
  // 4. header band
  draw_header_band(st, l, m, list, text, s, blocked);
  // 5. rows, or 6. the message
  if (!rows.empty() && st.section != ScreenerSection::Moex) {
    draw_rows(st, rows, l, m, list, text, s, blocked);
  } else {
    // The Moex section comes here even when rows exist.
    draw_message(st, l, block, m, text);
  }
  // 7. the open section list
  if (l.list_open) {
    const Rect& sl = l.section_list;
    const float half = std::min(sl.w, sl.h) / 2;
    const uint8_t alphas[3] = {5, 8, 12};
    const float drops[3] = {6, 4, 2};
    // The shadow goes from the lowest, faintest layer to the nearest, strongest one, and before
    // the list's own fills so that they cover its middle.
    for (int i = 0; i < 3; ++i)
      render::rounded_rect_push(list, Rect{sl.x, sl.y + drops[i], sl.w, sl.h}, std::min(half, r + 1),
                                with_alpha(0, alphas[i]));
    // The border is a filled shape 1 px larger on each side; the background painted next leaves
    // only its rim visible.
    render::rounded_rect_push(list, grown(sl), std::min(half, r + 1), m.border);
    render::rounded_rect_push(list, sl, std::min(half, r), m.panel_background);
    for (const auto& [sec, cr] : l.sections) {
      const bool current = sec == st.section;
      if (current) {
        render::rounded_rect_push(list, cr, std::min(12.0f, m.corner_radius * 2 / 3), with_alpha(m.accent, 26));
        render::rounded_rect_push(list, Rect{cr.x, cr.y + 2, 2, std::max(cr.h - 4, 1.0f)}, 1, m.accent);
      }
      kit::label_push(text, section_entry(sec), cr.x + 8, cr.y + (22 - s) / 2, s,
                      current ? m.text_primary : m.text_secondary);
    }
  }
  // 8. scrollbar
  if (l.scrollbar) {
    const auto& [track, thumb] = *l.scrollbar;
    // Half the track's shorter side, so a track 8 wide gets 4; the thumb is capped again by its
    // own size, since a short thumb may need less.
    const float rad = std::min(std::min(track.w, track.h) / 2, std::max(track.w / 2, 1.0f));
    render::rounded_rect_push(list, track, rad, with_alpha(m.border, 120));
    render::rounded_rect_push(list, thumb, std::min(rad, std::min(thumb.w, thumb.h) / 2), with_alpha(m.text_muted, 230));
  }
}

}  // namespace

// Rows come first because the layout needs their count; drawing with that same list keeps the
// layout's indices matched to it.
void screener_frame(const ScreenerState& state, ScreenerRowsCache& cache, const core::InstrumentRowsTable& table,
                    const std::vector<std::string>& favorites, const Rect& content, const std::optional<Rect>& popup,
                    const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  const std::vector<ScreenerRow>& rows = screener_rows_cached(cache, state, table, favorites);
  draw_rows_view(state, rows, screener_layout(content, state, rows.size()), popup, m, list, text);
}

// Pairs each visible name with its rectangle. Names are uncut, unlike the drawn labels, and parts
// beneath an open list or popup are still listed.
std::vector<std::pair<std::string, Rect>> screener_nodes(const ScreenerView& v) {
  const ScreenerLayout& l = v.layout;
  std::vector<std::pair<std::string, Rect>> out;
  out.emplace_back(fmt::format("Раздел: {}", section_label(v.state.section)), l.section_button);
  out.emplace_back(v.state.search.empty() ? std::string("Поиск: тикер") : fmt::format("Поиск: {}", v.state.search),
                   l.search);
  if (l.clear) out.emplace_back("Очистить поиск", *l.clear);
  for (const auto& [sec, r] : l.sections) out.emplace_back(std::string(section_entry(sec)), r);
  for (const auto& [col, r] : l.headers) out.emplace_back(std::string(column_title(col)), r);
  for (size_t k = 0; k < l.rows.size(); ++k) {
    const auto& [i, rr] = l.rows[k];
    if (i >= v.rows.size()) continue;
    const ScreenerRow& row = v.rows[i];
    // Unlike the drawing, there is no fallback rectangle: a row without a laid-out star gets no
    // star entry.
    if (k < l.stars.size())
      out.emplace_back(fmt::format("{} {}", row.favorite ? "★" : "☆", row.symbol()), l.stars[k].second);
    std::string name;
    for (const auto& [col, hc] : l.headers) {
      if (!name.empty()) name += ' ';
      name += cell_text(col, row);
    }
    // Starts 22 px in, past the star's strip, so that a press aimed at the row's middle or left
    // end does not land on the star.
    out.emplace_back(std::move(name), Rect{rr.x + 22, rr.y, std::max(rr.w - 22, 1.0f), rr.h});
  }
  return out;
}

}  // namespace korvid::ui::panels::screener
