/*
 * Paints the picker into its dialog panel from a const state: fields, filter tabs, column header,
 * table rows, footer and, last, the open source list. The rectangles come from the layout
 * functions that the hit test also calls, so a change of geometry belongs there and not here.
 * Hover is worked out at each draw from the pointer position in the draw target.
 * instrument_picker_body is the way in from the panel code and turns away panels that are not this
 * room's.
 */
#include "korvid/ui/dialogs/instrument_picker/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/dialogs/instrument_picker/hit.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::instrument_picker {

namespace {

using namespace common;  // the dialogs' drawing pieces

// The steps of instrument_picker_render: the instrument rows, then the open source list.

void draw_instrument_rows(const model::InstrumentPickerState& s, const InstrumentPickerLayout& l,
                          const std::array<float, 9>& e, float radius, const DrawTarget& t) {
  // Indexes into `s.rows.rows` of the rows that pass the filter. Row i on screen is
  // `visible[first_row + i]`, and that value picks the instrument.
  const auto& visible = model::instrument_picker_refilter(s);
  const uint64_t room = dialogs::instrument_picker::instrument_picker_room(l);
  if (visible.empty()) {
    text_clipped(t, "Нет инструментов", l.list.x + 6, l.list.y + (22 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                 t.m.text_muted, {l.list.x, l.list.y, l.list.w, 22});
  } else {
    // The sizes are unsigned, so the comparison must come before the subtraction, which would wrap
    // to a huge count. With 40 matches and room for 12, first_row 35 draws 5 rows and first_row 40
    // draws none.
    const uint64_t k = visible.size() > s.first_row ? std::min<uint64_t>(visible.size() - s.first_row, room) : 0;
    for (uint64_t i = 0; i < k; ++i) {
      const auto& row = s.rows.rows[visible[s.first_row + i]];
      const Rect band{l.list.x, l.list.y + 22 * static_cast<float>(i), l.list.w, 22};
      // The selection is kept as a symbol and not a row number, so the mark stays on its
      // instrument when sorting, filtering or scrolling moves it.
      const bool sel = s.selected && *s.selected == row.symbol, hov = inside(band, t.px, t.py);
      if (sel) {
        render::rounded_rect_push(t.list, band, radius, with_alpha(t.m.accent, 26));
        render::fill_rect_push(t.list, {band.x, band.y + 2, 2, 18}, t.m.accent);
      } else if (hov) {
        render::fill_rect_push(t.list, band, with_alpha(kWhite, 10));
      }
      texts::InstrumentPickerRow cells{row.symbol, row.name, row.price, row.change_pct, row.volume, row.volatility,
                                       row.expiry ? std::optional<int64_t>(static_cast<int64_t>(*row.expiry)) : std::nullopt,
                                       row.class_};
      // Nine edges bound eight cells. The last one, the class, gets its text from the kit's label;
      // the other seven are formatted by column number.
      for (uint8_t c = 0; c < 8; ++c) {
        const Rect cell{e[c], band.y, e[c + 1] - e[c], 22};
        std::string txt = c == 7 ? kit::instrument_kind_label(row.class_) : texts::instrument_picker_cell_text(c, cells);
        const PackedRgba color = sel || hov ? t.m.text_primary : t.m.text_secondary;
        const float ty = band.y + (22 - t.m.font_size_normal) / 2;
        // Leaves 6 px of padding on both sides; the floor of 1 keeps the width positive in a very
        // narrow column.
        const float room_w = std::max(cell.w - 12, 1.0f);
        // Symbol, name and class are set left; the number columns are set right. Text columns skip
        // the measuring here, as they go through the ellipsis fit whatever their width.
        const bool text_column = c == 0 || c == 1 || c == 7;
        const float w = text_column ? 0 : render::text_width_cached(t.text, txt, t.m.font_size_normal);
        if (text_column || w > room_w) {
          // A number too wide for its cell ends in "…" too: clipped, it would read as a shorter number.
          txt = fit_text_with_ellipsis(t.text, txt, t.m.font_size_normal, room_w);
          text_clipped(t, txt, cell.x + 6, ty, t.m.font_size_normal, color, cell);
        } else {
          // Ends the number 6 px before the cell's right edge: a 40 px text in a 90 px cell at x
          // 300 starts at 344.
          text_clipped(t, txt, cell.x + cell.w - 6 - w, ty, t.m.font_size_normal, color, cell);
        }
      }
      // The separator takes the last pixel line of the 22 px row, so rows stay exactly 22 px
      // apart, as the hit test expects.
      if (band.w - 12 > 0) line(t.list, band.x + 6, band.y + 21, band.w - 12, t.m.border);
    }
  }
}

// Goes to the overlay list when the target has one, otherwise on top of what is already in the
// window's own list. Draws nothing while the list is closed, has no sources or has no room for a
// single row.
void draw_source_list(const model::InstrumentPickerState& s, const InstrumentPickerLayout& l, float radius,
                      const DrawTarget& t) {
  if (s.source_list_open && !s.sources.empty()) {
    const auto rows = dialogs::instrument_picker::instrument_picker_source_list_rows(l, s.sources.size());
    if (!rows.empty()) {
      render::DrawList& pop = t.overlay ? *t.overlay : t.list;
      const float rp = std::clamp(t.m.corner_radius * 5 / 6, 0.0f, 12.0f);
      // One pixel larger than the rows on each side, for the frame: three rows give a height of
      // 68.
      const Rect P{l.source.x - 1, rows[0].y - 1, l.source.w + 2, 22 * static_cast<float>(rows.size()) + 2};
      // A soft shadow from three stacked shapes. The lowest is the faintest, and where they
      // overlap near the popup the alphas add up to a darker edge.
      for (auto [dy, a] : {std::pair{6.0f, 5}, {4.0f, 8}, {2.0f, 12}})
        render::rounded_rect_push(pop, {P.x, P.y + dy, P.w, P.h}, rp + 1, render::packed_rgba(0, 0, 0, a));
      // The border is a filled shape 1 px larger all round, and the background laid over it leaves
      // just the ring. Swapped, the border colour would cover the popup.
      render::rounded_rect_push(pop, {P.x - 1, P.y - 1, P.w + 2, P.h + 2}, rp + 1, t.m.border);
      render::rounded_rect_push(pop, P, rp, t.m.panel_background);
      for (size_t k = 0; k < rows.size(); ++k) {
        const auto& src = s.sources[k];
        const Rect& row = rows[k];
        const bool cur = s.source && src.id == *s.source, hov = inside(row, t.px, t.py);
        // Inset by 1 px at the left and right, so the highlight keeps off the frame.
        const Rect hl{row.x + 1, row.y, std::max(row.w - 2, 1.0f), 22};
        if (cur) {
          render::rounded_rect_push(pop, hl, radius, with_alpha(t.m.accent, 26));
          render::rounded_rect_push(pop, {row.x + 1, row.y + 2, 2, 18}, 1, t.m.accent);
        } else if (hov) {
          render::rounded_rect_push(pop, hl, radius, with_alpha(kWhite, 10));
        }
        const std::string label = fmt::format("{} → {}", src.connection_name, src.account_name);
        popup_text(t, label, row.x + 6, row.y + (22 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                   cur || hov ? t.m.text_primary : t.m.text_secondary, row);
        if (src.venue_label.empty()) continue;
        const float v = render::text_width_cached(t.text, src.venue_label, t.m.font_size_small);
        const float w = render::text_width_cached(t.text, label, t.m.font_size_normal);
        const float x3 = row.x + row.w - 6 - v;
        // The venue is shown at the right only if more than 6 px stay free after the label;
        // otherwise it is left out so the two never overlap. In a row 300 wide at x 0, a 40 px
        // venue starts at 254, so a label of 241 px leaves room for it and one of 242 does not.
        if (x3 > row.x + 6 + w + 6)
          popup_text(t, src.venue_label, x3, row.y + (22 - t.m.font_size_small) / 2, t.m.font_size_small,
                     t.m.text_muted, row);
      }
    }
  }
}

}  // namespace

// Later pushes paint over earlier ones, so each part lays its background before its text.
void instrument_picker_render(const model::InstrumentPickerState& s, const Rect& panel, const DrawTarget& t) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout(panel);
  const auto& tabs = model::instrument_picker_tabs(s);
  const InstrumentPickerLayout l = instrument_picker_layout(d.body, tabs.size());
  // Two thirds of the theme's radius, as these shapes are smaller than the panel: 6 gives 4, and
  // from 18 up it stays at 12.
  const float radius = std::clamp(t.m.corner_radius * 4 / 6, 0.0f, 12.0f);
  render::draw_panel_background(t.list, panel, t.m);
  render::fill_rect_push(t.list, l.search, t.m.panel_background);
  line(t.list, l.search.x, l.search.y + l.search.h - 1, l.search.w, t.m.border);
  // The text field is built anew from the model at each draw, so nothing done to it while drawing
  // reaches the state.
  texts::TextField search{.text = s.search.text, .char_limit = s.search.limit};
  search.focused = s.search.focused;
  search.selected = s.search.selected;
  draw_text_input(search,
                  {l.search.x + 6, l.search.y + 4, std::max(l.search.w - 12, 1.0f), std::max(l.search.h - 8, 1.0f)},
                  "Поиск…", t);
  render::fill_rect_push(t.list, l.source,
                         inside(l.source, t.px, t.py) ? mean(t.m.background, t.m.panel_background) : t.m.panel_background);
  line(t.list, l.source.x, l.source.y + l.source.h - 1, l.source.w, t.m.border);
  // Stays null when no source is set or the set id is not among the sources; the field then shows
  // a dash in the muted colour.
  const model::PickerSourceRow* chosen = nullptr;
  for (const auto& r : s.sources)
    if (s.source && r.id == *s.source) chosen = &r;
  text_clipped(t, chosen ? fmt::format("Источник: {} → {}", chosen->connection_name, chosen->account_name) : "Источник: —",
               l.source.x + 6, l.source.y + (l.source.h - t.m.font_size_normal) / 2, t.m.font_size_normal,
               chosen ? t.m.text_primary : t.m.text_muted, l.source);
  // The arrow appears only when there is a list to open, and points up while it is open.
  if (!s.sources.empty()) {
    const float side = std::max(t.m.font_size_small, 9.0f);
    const Rect sq{l.source.x + l.source.w - side - 6, l.source.y + (l.source.h - side) / 2, side, side};
    if (s.source_list_open) render::draw_icon_chevron_up(t.list, sq, t.m.text_secondary);
    else render::draw_icon_chevron_down(t.list, sq, t.m.text_secondary);
  }
  render::fill_rect_push(t.list, l.button_row, t.m.panel_background);
  // The layout makes one button even for zero tabs, so the second bound is what keeps `tabs[0]`
  // from being read on an empty list.
  for (size_t i = 0; i < l.buttons.size() && i < tabs.size(); ++i) {
    const Rect& b = l.buttons[i];
    const bool active = tabs[i] == s.filter, hov = inside(b, t.px, t.py);
    // Active wins over hover, so the current tab looks the same under the pointer.
    const PackedRgba fill = active ? with_alpha(t.m.accent, 41) : hov ? with_alpha(kWhite, 10) : with_alpha(t.m.control_fill, 90);
    render::rounded_rect_push_outer_border(t.list, b.x, b.y, b.w, b.h, radius, fill, active ? t.m.accent : t.m.border);
    const std::string label = dialogs::instrument_picker::instrument_filter_label(tabs[i]);
    const float w = render::text_width_cached(t.text, label, t.m.font_size_normal);
    text_clipped(t, label, b.x + (b.w - w) / 2, b.y + (b.h - t.m.font_size_normal) / 2, t.m.font_size_normal,
                 active || hov ? t.m.text_primary : t.m.text_secondary, b);
  }
  render::fill_rect_push(t.list, l.header, t.m.header_fill);
  line(t.list, l.header.x, l.header.y + l.header.h - 1, l.header.w, t.m.border);
  const auto e = dialogs::instrument_picker::instrument_picker_column_edges(l.header);
  const auto& titles = texts::INSTRUMENT_PICKER_HEADERS;
  for (size_t c = 0; c < 8; ++c) {
    const bool sorted = static_cast<size_t>(s.sort_column) == c;
    // The sorted column gives up 12 px on the right for its arrow: an 80 px column leaves 68 for
    // the title's clip and 62 for its text, so a long title ends before the mark.
    const float cw = e[c + 1] - e[c], A = sorted ? std::max(cw - 12, 1.0f) : cw;
    text_clipped(t, fit_text_with_ellipsis(t.text, titles[c], t.m.font_size_small, std::max(A - 6, 1.0f)), e[c] + 6,
                 l.header.y + (l.header.h - t.m.font_size_small) / 2, t.m.font_size_small,
                 sorted ? t.m.text_primary : t.m.text_secondary, {e[c], l.header.y, A, l.header.h});
    if (sorted) {
      const Rect mark{e[c + 1] - 12, l.header.y + (l.header.h - 10) / 2, 10, 10};
      if (s.ascending) render::draw_icon_chevron_up(t.list, mark, t.m.accent);
      else render::draw_icon_chevron_down(t.list, mark, t.m.accent);
    }
  }
  draw_instrument_rows(s, l, e, radius, t);
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, dialogs::common::dialog_secondary_button(d), "Отмена", true);
  // The confirm button is enabled by a selection alone, even one scrolled out of sight; Cancel is
  // enabled regardless.
  chip(t, d.confirm, dialogs::instrument_picker::instrument_picker_confirm_label(s), s.selected.has_value());
  // Must stay last: without an overlay it shares the list with the table and footer, which would
  // otherwise paint over it.
  draw_source_list(s, l, radius, t);
}

// The metrics, state and panel id are checked before anything is drawn, so on false the draw lists
// are untouched and the caller can draw something else there.
bool instrument_picker_body(const kit::PanelBody& body, const InstrumentPickerRoom& room) {
  if (!body.frame.ui_metrics || !room.state || room.panel != body.panel.id) return false;
  instrument_picker_render(*room.state, body.content, body_target(body));
  return true;
}

}  // namespace korvid::ui::dialogs::instrument_picker
