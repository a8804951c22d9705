/*
 * Turns a rectangle and the table state into geometry, and uses that geometry both to draw the
 * table and to find what lies under a point. Drawing and hit testing read the same rectangles and
 * visible row range, so a press lands on the row the user sees as long as the scroll and the size
 * are unchanged. Row numbers in the layout index the state's rows directly, so a layout must be
 * used with the state it was computed from and made again after rows are removed.
 */
#include "panel_kit_example.h"

#include <array>
#include <string_view>

#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/tape/layout.h"

namespace korvid::ui::kit::example {
namespace {

// The order matches the column numbers in cell_text and in the drawing loop; moving a title alone
// would put it over the wrong values.
constexpr std::array<std::string_view, kColumns> kHeaders = {"Цена", "Объём", "Бид", "Аск", "Сделки"};
constexpr std::array<std::string_view, kChips> kChipLabels = {"Все", "Покупки", "Продажи"};
// The chip row leaves 4 px above and below its 20 px chips. With the header it takes 48 px before
// the first row.
constexpr float kChipRow = 28, kHeaderHeight = 20, kPad = 6;

std::string cell_text(const ExampleRow& r, std::size_t column, std::uint8_t decimals) {
  using settings::VolumeDisplayMode;
  switch (column) {
    case 0:
      return texts::format_price(r.price, decimals);
    case 1:
      return texts::format_volume(r.volume, VolumeDisplayMode::Minimize, 1, 0);
    case 2:
      return texts::format_volume(r.bid, VolumeDisplayMode::Spaced, 0, 0);
    case 3:
      return texts::format_volume(r.ask, VolumeDisplayMode::Spaced, 0, 0);
    default:
      return texts::format_count_short(r.trades);
  }
}

}  // namespace

// The body is computed before the header because the header borrows its width and column
// positions, which keeps titles and cells lined up. Widths are shares of what is left inside the
// padding: a 400 px panel leaves 388, of which price gets 1.4 / 5.4, about 100.6, and each other
// column about 71.9.
ExampleTableLayout example_table_layout(const Rect& r, const render::UiMetrics& m, const ExampleTableState& s) {
  ExampleTableLayout l;
  l.panel = r;
  for (std::size_t i = 0; i < kChips; ++i)
    l.chips[i] = {r.x + kPad + static_cast<float>(i) * 84, r.y + 4, 80, 20};
  // Price a little wider than the other four; everything shares the width left.
  FlexRow row{{FlexItem::share(1.4f), FlexItem::share(1), FlexItem::share(1), FlexItem::share(1), FlexItem::share(1)},
              0};
  panels::tape::TapeLayout in;
  for (const auto& [off, w] : flex_row_layout(row, r.w - 2 * kPad, m.font_size_normal)) in.widths.push_back(w);
  in.header_height = kChipRow + kHeaderHeight;
  in.pad_x = kPad;
  in.pad_y = 0;
  in.row_height = m.row_height;
  const panels::tape::TapeListLayout list = panels::tape::tape_list_layout(r, in, s.rows.size(), s.scroll_px);
  l.body = {in.widths, list.xs, list.first, list.end, in.row_height, {list.left, list.rows_top, list.inner_w, list.inner_h}};
  l.header = {r.x + kPad, r.y + kChipRow, l.body.body.w, kHeaderHeight};
  for (std::size_t c = 0; c < kColumns; ++c)
    l.header_cells[c] = {l.body.column_lefts[c], l.header.y, l.body.column_widths[c], kHeaderHeight};
  return l;
}

void draw_example_table(const ExampleTableLayout& l, const ExampleTableState& s, float px, float py,
                        const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  render::draw_panel_background(list, l.panel, m);
  for (std::size_t i = 0; i < kChips; ++i)
    draw_chip_button(l.chips[i], kChipLabels[i], m.font_size_small, true, s.filter == i, m, list, text);
  for (std::size_t c = 0; c < kColumns; ++c)
    draw_column_header_cell(l.header_cells[c], kHeaders[c], m.header_fill, std::nullopt,
                            c == 0 ? Align::Left : Align::Right, m.font_size_small, m.text_secondary, std::nullopt,
                            list, text);
  const Rect& b = l.body.body;
  // An empty table stops here, with chips and header drawn but no row lines, separators or
  // scrollbar.
  if (s.rows.empty()) {
    draw_centered_placeholder(b, m, text, "Нет данных");
    return;
  }
  // ClipRect holds edges, not a size, so the right and bottom are added up here.
  const ClipRect clip{b.x, b.y, b.x + b.w, b.y + b.h};
  const float rh = l.body.row_height;
  // Adds to the current size because the queue already holds the chip and header texts and perhaps
  // other panels' runs. Ten visible rows ask for room for 50 more.
  text.queues.main.reserve(text.queues.main.size() + (l.body.end_row - l.body.first_row) * kColumns);
  for (std::uint64_t i = l.body.first_row; i < l.body.end_row; ++i) {
    // Counted from the first visible row, so that row always sits flush with the top of the body,
    // even when the scroll stops partway through a row. The hit test relies on the same rule.
    const float y = b.y + static_cast<float>(i - l.body.first_row) * rh;
    const Rect row{b.x, y, b.w, rh};
    // An empty selection equals no index, so nothing is filled then. The hover tint is pushed
    // after this fill.
    if (s.selected == i) render::fill_rect_push(list, row, with_alpha(m.accent, 40));
    render::draw_hover_tint(list, row, 0, px, py);
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::string t = cell_text(s.rows[i], c, s.price_decimals);
      const float x0 = l.body.column_lefts[c], cw = l.body.column_widths[c];
      // Left-aligned prices need no width; the others align right by theirs.
      const float x = c == 0 ? x0 + 4 : x0 + cw - render::text_width_cached(text, t, m.font_size_normal) - 4;
      const PackedRgba color = c == 2 ? m.bid_color : c == 3 ? m.ask_color : m.text_primary;
      label_push(text, t, x, y + (rh - m.font_size_normal) / 2, m.font_size_normal, color, clip);
    }
  }
  draw_row_lines(b.y, l.body.end_row - l.body.first_row, rh, b.x, b.w, m, list);
  std::array<float, kColumns> xs{};
  for (std::size_t c = 0; c < kColumns; ++c) xs[c] = l.body.column_lefts[c];
  // Starts at the header and runs through the body in one line, since the body begins where the
  // header ends.
  draw_column_separators(xs, l.header.y, l.header.h + b.h, m, list);
  draw_list_scrollbar(b.x, b.w, b.y, b.h, rh, s.rows.size(), s.scroll_px, m, list);
}

// The row index returned is the position in the list, not on screen: with first_row 5 and 18 px
// rows, a point 57 px into the body gives 5 + 3 = 8.
ExampleHit example_table_hit(const ExampleTableLayout& l, const ExampleTableState& s, float x, float y) {
  for (std::size_t i = 0; i < kChips; ++i)
    if (l.chips[i].contains(x, y)) return {ExampleHit::Kind::Chip, i};
  for (std::size_t c = 0; c < kColumns; ++c)
    if (l.header_cells[c].contains(x, y)) return {ExampleHit::Kind::Header, c};
  const Rect& b = l.body.body;
  // The bounds test comes before the division so that the offset can't be negative when it is cast
  // to unsigned.
  if (!b.contains(x, y) || s.rows.empty()) return {};
  const auto row = l.body.first_row + static_cast<std::uint64_t>((y - b.y) / l.body.row_height);
  // A short list leaves blank space below its last row; a point there is inside the body but hits
  // nothing.
  if (row >= l.body.end_row) return {};
  return {ExampleHit::Kind::Row, static_cast<std::size_t>(row)};
}

// Returns true only when the state was set. A header hit returns false, like a miss, and leaves
// the state alone. Setting the filter changes which chip is lit, not which rows are laid out.
bool example_table_press(ExampleTableState& s, const Rect& r, const render::UiMetrics& m, float x, float y) {
  const ExampleHit hit = example_table_hit(example_table_layout(r, m, s), s, x, y);
  if (hit.kind == ExampleHit::Kind::Row) s.selected = hit.index;
  else if (hit.kind == ExampleHit::Kind::Chip) s.filter = static_cast<std::uint8_t>(hit.index);
  else return false;
  return true;
}

}  // namespace korvid::ui::kit::example
