/*
 * Paints the dialog from its state and tells which rows are on screen. Nothing is kept between
 * calls: rows and layout are rebuilt each time by the model's functions, and the hit test takes
 * its layout and first row from the same ones. columns_add_render draws the list, hands the
 * selected row to either the exchange or the catalogue details pane, and ends with the footer
 * buttons.
 */
#include "korvid/ui/dialogs/columns_add/draw.h"

#include <algorithm>
#include <fmt/format.h>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::columns_add {

namespace ck = panels::common;

namespace {

bool on_clock(const settings::ClockSettings& clock, settings::Exchange e) {
  return std::find(clock.exchanges.begin(), clock.exchanges.end(), e) != clock.exchanges.end();
}

}  // namespace

// Stacks text downward from the top of the list, adding the font size to a gap where lines need
// it. With a small font of 10 and y0 = 22, the first three lines sit at 22, 46 and 62, and the
// description starts at 82, or at 100 when the on-clock note comes before it.
void draw_exchange_details(const ColumnsAddLayout& l, const std::vector<ColumnsAddRow>& rows,
                           std::optional<size_t> selected, const settings::ClockSettings& clock,
                           const render::UiMetrics& m, render::TextContext& text) {
  const float x = l.details.x + 12, y0 = l.list.y + 12;
  const float n = m.font_size_normal, s = m.font_size_small;
  // The index may be unset or left over from a longer list; both cases show the hint instead of
  // reading past the end.
  if (!selected || *selected >= rows.size()) {
    kit::label_push(text, "выберите биржу слева", x, y0, n, m.text_muted);
    return;
  }
  // A caption row or an unknown id yields no exchange, and the pane then stays blank.
  const auto e = rows[*selected].flag == 0 ? columns_add_exchange(rows[*selected].id) : std::nullopt;
  if (!e) return;
  const ck::ExchangeInfo& info = ck::exchange_info(*e);
  kit::label_push(text, info.name, x, y0, n, m.text_primary);
  kit::label_push(text, fmt::format("{} · {}", info.country, info.city), x, y0 + 24, n, m.text_muted);
  const float y3 = y0 + 24 + 6 + s;
  kit::label_push(text, fmt::format("{} · {}", ck::exchange_kind_label(info.kind), info.hours), x, y3, n, m.text_muted);
  float y = y3 + 10 + s;
  if (on_clock(clock, *e)) {
    kit::label_push(text, "уже на панели часов", x, y, s, m.connected);
    y += 8 + s;
  }
  // Wraps to the pane less 12 px on each side; the floor of 40 keeps a squeezed pane from asking
  // for a zero or negative width.
  for (const std::string& line : kit::wrap_text_lines(info.description, std::max(l.details.w - 24, 40.0f), s, text)) {
    kit::label_push(text, line, x, y, s, m.text_muted);
    y += 3 + s;
  }
}

namespace {

// The chosen catalogue entry's title and help text, or the catalogue's hint while none is chosen.
void draw_catalog_details(const ColumnsAddLayout& l, const std::vector<ColumnsAddRow>& rows,
                          std::optional<size_t> selected, const AddCatalog& catalog, const render::UiMetrics& m,
                          render::TextContext& text) {
  const float x = l.details.x + 12, y0 = l.list.y + 12;
  const float n = m.font_size_normal, s = m.font_size_small;
  // Here a caption counts as no choice and brings up the hint, where the exchange pane stays
  // blank.
  if (!selected || *selected >= rows.size() || rows[*selected].flag != 0) {
    kit::label_push(text, catalog.hint_text(), x, y0, n, m.text_muted);
    return;
  }
  const CatalogText d = catalog.describe({rows[*selected].id, rows[*selected].title, false});
  kit::label_push(text, d.title, x, y0, n, m.text_primary);
  float y = y0 + 12 + n;
  for (const std::string& line : kit::wrap_text_lines(d.help, std::max(l.details.w - 24, 40.0f), s, text)) {
    kit::label_push(text, line, x, y, s, m.text_muted);
    y += 3 + s;
  }
}

}  // namespace

void columns_add_render(const ColumnsAddState& s, const settings::ClockSettings& clock, const Rect& c,
                        const render::UiMetrics& m, float px, float py, render::DrawList& list,
                        render::TextContext& text) {
  render::draw_panel_background(list, c, m);
  const std::vector<ColumnsAddRow> rows = columns_add_rows(s);
  const ColumnsAddLayout l = columns_add_layout(c);
  const bool exchanges = s.mode == ColumnsAddMode::Exchanges;
  const float n = m.font_size_normal;
  const size_t first = columns_add_first(s, l, rows.size());
  for (size_t k = 0; k < l.visible && first + k < rows.size(); ++k) {
    const size_t i = first + k;
    const ColumnsAddRow& row = rows[i];
    // The row height of 22 is repeated in the layout's visible count, the hit test and
    // columns_add_row_nodes, so all must change together.
    const Rect r{l.list.x, l.list.y + 22.0f * static_cast<float>(k), l.list.w, 22};
    const float ty = r.y + (22 - n) / 2;
    // Captions get a rule on their last pixel row and skip the hover fill, since they cannot be
    // chosen.
    if (row.flag != 0) {
      kit::draw_list_push_rect(list, Rect{r.x, r.y + 21, r.w, 1}, m.border);
      kit::label_push(text, row.title, r.x + 8, ty, n, m.text_muted);
      continue;
    }
    const bool selected = s.selected == i;
    if (selected || (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + 22)) kit::draw_list_push_rect(list, r, m.border);
    const auto e = exchanges ? columns_add_exchange(row.id) : std::nullopt;
    // Selection wins over the on-clock colour, which only exchange rows can get because e is empty
    // in the other modes.
    const render::PackedRgba color = selected ? m.text_primary : e && on_clock(clock, *e) ? m.connected : m.text_secondary;
    kit::label_push(text, row.title, r.x + 8, ty, n, color);
  }
  // Drawn only when rows overflow, which also keeps the divisor above zero. With 40 rows, 15
  // visible and a 344 px list, the track is 340 and the thumb 127.5; at first = 25 the thumb is
  // moved down by 212.5 and ends exactly where the track does.
  if (rows.size() > l.visible && l.visible > 0 && l.list.h > 4) {
    const float track = l.list.h - 4;
    const float th = std::max(static_cast<float>(l.visible) * track / static_cast<float>(rows.size()), 20.0f);
    const float f = std::min(static_cast<float>(first) / static_cast<float>(rows.size() - l.visible), 1.0f);
    kit::draw_scrollbar_thumb(l.list.x + l.list.w - 3, l.list.y + 2 + (track - th) * f, th, m, list);
  }
  if (rows.empty())
    kit::label_push(text, exchanges ? std::string_view("Нет элементов для добавления") : columns_add_catalog(s).empty_text(),
                    l.list.x + 8, l.list.y + 8, n, m.text_muted);
  // Takes the height of the details pane, so the divider runs on past the list and beside the
  // footer.
  kit::draw_list_push_rect(list, Rect{l.list.x + l.list.w, l.list.y, 1, l.details.h}, m.border);
  if (exchanges) draw_exchange_details(l, rows, s.selected, clock, m, text);
  else draw_catalog_details(l, rows, s.selected, columns_add_catalog(s), m, text);
  kit::draw_list_push_rect(list, Rect{l.footer.x + 1, l.footer.y, std::max(l.footer.w - 2, 1.0f), 1}, m.border);
  kit::draw_themed_button(list, text, l.add, columns_add_primary_label(s, rows, clock), kit::ButtonStyle::Primary, m, px, py);
  kit::draw_themed_button(list, text, l.cancel, "Отмена", kit::ButtonStyle::Flat, m, px, py);
}

// Repeats the render loop's range and geometry. Captions are included, as the flag is not looked
// at.
std::vector<std::pair<std::string, Rect>> columns_add_row_nodes(const ColumnsAddState& s, const Rect& c) {
  std::vector<std::pair<std::string, Rect>> out;
  const std::vector<ColumnsAddRow> rows = columns_add_rows(s);
  const ColumnsAddLayout l = columns_add_layout(c);
  const size_t first = columns_add_first(s, l, rows.size());
  for (size_t k = 0; k < l.visible && first + k < rows.size(); ++k)
    out.emplace_back(rows[first + k].title, Rect{l.list.x, l.list.y + 22.0f * static_cast<float>(k), l.list.w, 22});
  return out;
}

}  // namespace korvid::ui::dialogs::columns_add
