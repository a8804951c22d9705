// Geometry of the DOM ladder, shared by its drawing and by every hit test of the input layer:
// zoom, column widths by the fixed character advance, the fitted font, rows that fit, the
// anchor that puts the best ask on the middle row, and the visible row range.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/dom.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels {

// The zoomed sizes of one frame (the stored settings are not changed).
settings::PanelStyle dom_zoomed_style(const settings::DomPanelSettings& s);

struct DomColumnWidths {
  std::vector<float> widths;
  float font = 13.0f;  // fitted
};
// Widths of the columns in `available` px and the font they fit at, from `base_font`.
DomColumnWidths dom_column_widths(float available, float base_font, const std::vector<settings::ColumnConfig>& columns);

// What hit tests read back per panel.
struct DomLadderMetrics {
  float font = 13.0f;
  float small_font = 11.0f;
  float row_height = 18.0f;
  float header_height = 18.0f;
  float pad_x = 6.0f;
  float pad_y = 4.0f;
  float scale = 1.0f;
  friend bool operator==(const DomLadderMetrics&, const DomLadderMetrics&) = default;
};
DomLadderMetrics dom_ladder_metrics(float width, const settings::DomPanelSettings& s);

// Rows that fit and rows built (max(max_levels, fit)) in a content rect.
struct DomRowCount {
  uint64_t fit = 1;
  uint64_t n = 1;
};
DomRowCount dom_row_count(const render::Rect& content, const settings::DomPanelSettings& s);

struct DomLadderLayout {
  render::Rect content;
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
DomLadderLayout dom_ladder_layout(const render::Rect& content, const settings::DomPanelSettings& s, uint64_t n,
                                  float scroll, bool clear_bar);

// Hit codes of the ladder.
// The clear bar's height under the rows, in unscaled px (the ladder's rows and its layout agree).
inline constexpr float kDomClearBarHeight = 16.0f;

inline constexpr uint8_t kDomHitHeader = 0;
inline constexpr uint8_t kDomHitRow = 1;
inline constexpr uint8_t kDomHitClearBar = 2;
inline constexpr uint8_t kDomHitNone = 255;
uint8_t dom_ladder_hit(const DomLadderLayout& l, float x, float y);
// Index of the built row under y (in the visible range), none elsewhere.
std::optional<uint64_t> dom_row_at(const DomLadderLayout& l, float y);

// Price keys (1e-5 units) per row: round(tick * 100000) (1000 without a tick, at least 1) times
// the tick group, saturating.
uint64_t dom_price_step(double tick_size, uint32_t tick_group);

}  // namespace korvid::ui::panels
