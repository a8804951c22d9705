// One ladder row: hover, then per column its background, cell hover, bar and text. The DOM and
// the bubble DOM draw their ladder rows through this one routine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/core/level_rows.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::common {

struct CellText {
  std::string text;
  PackedRgba color = 0;
  friend bool operator==(const CellText&, const CellText&) = default;
};

// Text and colour of column `index` in `row`; a column's own text colour wins.
CellText dom_cell_text(const core::PriceLevelRow& row, const core::PriceLevelRows& rows,
                       const settings::ColumnConfig& column, size_t index, const settings::DomPanelSettings& s,
                       const UiMetrics& theme);

// Length (0..1 of the cell) and colour of a column's bar in a row; none when no bar is drawn.
struct CellBar {
  float fraction = 0;
  PackedRgba color = 0;  // alpha set
};
std::optional<CellBar> dom_row_bar(const core::PriceLevelRow& row, const core::PriceLevelRows& rows,
                                   const settings::ColumnConfig& column, size_t index,
                                   const settings::DomPanelSettings& s, const UiMetrics& theme,
                                   std::optional<PackedRgba> book_bar_override);

// A ladder's finished cells (text, colour, width, ink) kept from frame to frame, by visible row
// and column: a cell whose row inputs are unchanged is neither formatted nor measured again.
// What all cells share (the settings, the rows' decimals, the font, the text layer) is checked
// by dom_cell_cache_begin, which the owner calls each frame before the rows.
struct DomCellCache {
  struct Key {
    double price = 0;
    uint32_t bid_qty = 0, ask_qty = 0;
    uint64_t total = 0, sell = 0, buy = 0;  // the column's traded volumes
    uint32_t sell_count = 0, buy_count = 0;
    int8_t mid_side = 2;  // -1 below, 0 at, 1 above the mid, 2 no mid
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Cell {
    bool valid = false;
    bool measured = false;  // width and ink are set
    Key key;
    CellText text;
    float width = 0;
    InkSpan ink;
  };
  settings::DomPanelSettings settings;
  uint8_t price_digits = 0, qty_decimals = 0;
  float font = 0;
  const void* context = nullptr;
  bool inked = false;       // the measure had an ink function
  std::vector<Cell> cells;  // visible row * columns + column
};

struct DomRowDraw {
  const core::PriceLevelRows& rows;
  const DomLadderLayout& layout;
  const settings::DomPanelSettings& settings;
  const UiMetrics& theme;
  float pointer_x = -1e9f;
  float pointer_y = -1e9f;
  bool edited_found = false;
  uint64_t edited_index = 0;
  std::optional<PackedRgba> book_bar_override = std::nullopt;
  bool hide_volumes = false;      // only the price column is drawn (a book below the visible minimum)
  DomCellCache* cells = nullptr;  // begun for this frame's rows, settings and font
};

// Empties the cache when what every cell shares differs from its last frame.
void dom_cell_cache_begin(DomCellCache& c, const DomRowDraw& d, PanelText text);

// Row `k` of the rows at visible position `v` with hover intensity `hover` (0..1).
void dom_row_render(const DomRowDraw& d, uint64_t k, uint64_t v, float hover, DrawList& list, PanelText text);

}  // namespace korvid::ui::panels::common
