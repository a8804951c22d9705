// One ladder row: hover, then per column its background, cell hover, bar and text. The DOM and
// the bubble DOM draw their ladder rows through this one routine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/core/level_rows.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/dom/layout.h"

namespace korvid::ui::panels {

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
  bool hide_volumes = false;  // only the price column is drawn (a book below the visible minimum)
};

// Row `k` of the rows at visible position `v` with hover intensity `hover` (0..1).
void dom_row_render(const DomRowDraw& d, uint64_t k, uint64_t v, float hover, DrawList& list, PanelText text);

}  // namespace korvid::ui::panels
