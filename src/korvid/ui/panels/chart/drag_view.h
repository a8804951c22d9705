// How the chart view follows a drag: its pan by dragging (the bar offset, and past a few
// pixels the price range) and a pixel's value along a chart axis. Pure: the view's fields are
// copied in and out by the chart's input.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace korvid::ui::panels::chart {

// The chart view's fields a drag reads and moves.
struct ChartDragView {
  uint8_t drag_state = 2;  // 2 no drag; 0 dragging, vertical pan not engaged; 1 engaged
  std::pair<double, double> start_range{0, 0};
  float start_offset = 0;  // bars, signed
  float start_x = 0, start_y = 0;
  float bar_width = 0;        // px per bar
  uint32_t offset_limit = 0;  // largest magnitude of a negative offset
  float plot_height = 0;
  bool pan_lock = false;
  uint32_t bar_offset[2] = {0, 0};  // positive part, negative part
  bool at_live_edge = true;
  std::optional<std::pair<double, double>> manual_range;
};

// The pointer moved during a drag: the bar offset follows x; past 4 px of vertical travel
// (unless locked) the price range follows y. Whether the view changed.
bool chart_drag_move(ChartDragView& v, float x, float y);

// An axis: value at the start pixel, value at the end pixel, start pixel, length.
struct ChartAxis {
  double start_value = 0, end_value = 0;
  float start_px = 0, length = 0;
};
// (value at pixel p, position t along the axis before clamping); a degenerate axis gives
// (end value, p).
std::pair<double, double> axis_value_at(const ChartAxis& axis, float p);

}  // namespace korvid::ui::panels::chart
