// Geometry of the ladder the DOM and the bubble DOM share: zoom, column widths by the fixed
// character advance, the fitted font, rows that fit and rows built, and the visible row range.
// The drawing, the hovered row, the anchors, the wheel and every press read the same
// `dom_ladder_layout`.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::common {

// The zoomed sizes of one frame (the stored settings are not changed).
settings::PanelStyle dom_zoomed_style(const settings::DomPanelSettings& s);

struct DomColumnWidths {
  std::vector<float> widths;
  float font = 13.0f;  // fitted
};
// Widths of the columns in `available` px and the font they fit at, from `base_font`.
DomColumnWidths dom_column_widths(float available, float base_font, const std::vector<settings::ColumnConfig>& columns);

// What hit tests read back per panel: the ladder's row metrics at `width`.
render::PanelLayoutMetrics dom_ladder_metrics(float width, const settings::DomPanelSettings& s);

// Rows that fit and rows built (max(max_levels, fit)) in a content rect.
struct DomRowCount {
  uint64_t fit = 1;
  uint64_t n = 1;
};
DomRowCount dom_row_count(const render::Rect& content, const settings::DomPanelSettings& s);

struct DomLadderLayout {
  render::Rect content;
  DomRowCount count;      // from `dom_row_count`
  std::vector<float> widths;
  std::vector<float> xs;  // column left edges
  float first_x = 0;
  float rows_top = 0;
  float visible_w = 1;
  float visible_h = 1;
  float row_h = 1;
  float font = 13;
  float small_font = 11;
  float scale = 1;
  float header_h = 18;
  float pad_y = 4;
  uint64_t first = 0;  // visible rows [first, end)
  uint64_t end = 0;
  bool clip = false;
  float clip_x0 = 0, clip_x1 = 0;
  float rows_bottom = 0;
  float clear_bar_h = 0;
};
// The ladder in `content` (the panel below its header) scrolled by `scroll` px: `count.n` rows
// built, the clear bar as the settings show it.
DomLadderLayout dom_ladder_layout(const render::Rect& content, const settings::DomPanelSettings& s, float scroll);

// The clear bar's height under the rows, in unscaled px.
inline constexpr float kDomClearBarHeight = 16.0f;

// Index of the built row under y (in the visible range), none elsewhere.
std::optional<uint64_t> dom_row_at(const DomLadderLayout& l, float y);
// The row under (x, y): within the content's width, both edges included, and on a visible row.
std::optional<uint64_t> dom_row_under(const DomLadderLayout& l, float x, float y);

// Price keys (1e-5 units) per row: round(tick * 100000) (1000 without a tick, at least 1) times
// the tick group, saturating.
uint64_t dom_price_step(double tick_size, uint32_t tick_group);

}  // namespace korvid::ui::panels::common
