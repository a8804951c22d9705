// A small table panel built the kit's way; panels copy its shape.
//
//   example_table_layout(rect, metrics, state)  -> ExampleTableLayout   (pure)
//   draw_example_table(layout, state, pointer, metrics, list, text)      (only pushes)
//   example_table_hit(layout, state, x, y)      -> ExampleHit            (fixed order)
//
// The press handler calls the same layout the drawing used and acts on the hit; the table
// keeps no state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/kit/layout.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit::example {

struct ExampleRow {
  double price = 0;
  std::uint64_t volume = 0, bid = 0, ask = 0, trades = 0;
};

// The panel's own state (in a real panel: its PanelRuntime and settings).
struct ExampleTableState {
  std::vector<ExampleRow> rows;
  float scroll_px = 0;
  std::optional<std::size_t> selected;
  std::uint8_t filter = 0;  // chip 0..2
  std::uint8_t price_decimals = 2;
};

inline constexpr std::size_t kColumns = 5;
inline constexpr std::size_t kChips = 3;

// The list body under the header, as the tape's list layout gives it.
struct ExampleBody {
  std::vector<float> column_widths, column_lefts;
  std::uint64_t first_row = 0, end_row = 0;  // end exclusive
  float row_height = 0;
  Rect body;
};

struct ExampleTableLayout {
  Rect panel;
  Rect chips[kChips];
  Rect header;
  Rect header_cells[kColumns];
  ExampleBody body;  // column lefts and widths, visible rows
};

ExampleTableLayout example_table_layout(const Rect& r, const render::UiMetrics& m, const ExampleTableState& s);

void draw_example_table(const ExampleTableLayout& l, const ExampleTableState& s, float px, float py,
                        const render::UiMetrics& m, render::DrawList& list, render::TextContext& text);

struct ExampleHit {
  enum class Kind : std::uint8_t { Chip = 0, Header = 1, Row = 2, None = 255 };
  Kind kind = Kind::None;
  std::size_t index = 0;
  friend bool operator==(const ExampleHit&, const ExampleHit&) = default;
};
// Chips, then header cells, then visible rows.
ExampleHit example_table_hit(const ExampleTableLayout& l, const ExampleTableState& s, float x, float y);

// The press handler: a row hit selects the row, a chip hit sets the filter.
bool example_table_press(ExampleTableState& s, const Rect& r, const render::UiMetrics& m, float x, float y);

}  // namespace korvid::ui::kit::example
