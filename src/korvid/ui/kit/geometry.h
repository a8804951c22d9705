// Where windows go and how the chart view follows a drag: the monitor work area under a
// point or the pointer, the chart's pan by dragging, a pixel's value along a chart axis and
// the edit snapshot of a drawing. Pure: callers pass what the App and the chart hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvid::ui::kit {

// Any work-area record with `contains(x, y)` (right and bottom edges inside).
// The first area holding the point; else the primary; else the first known area.
template <class Area>
std::optional<Area> work_area_at_point(const std::vector<Area>& areas, const std::optional<Area>& primary, double x,
                                       double y) {
  for (const Area& a : areas)
    if (a.contains(x, y)) return a;
  if (primary) return primary;
  if (!areas.empty()) return areas.front();
  return std::nullopt;
}

// The OS window that last had the pointer, when it is open and its outer position reads.
struct PointerWindow {
  double outer_x = 0, outer_y = 0;      // screen px
  float pointer_x = 0, pointer_y = 0;  // logical px inside the window
  double scale = 1;
};

template <class Area>
std::optional<Area> work_area_under_pointer(const std::vector<Area>& areas, const std::optional<Area>& primary,
                                            const std::optional<PointerWindow>& w) {
  if (w)
    return work_area_at_point(areas, primary, w->outer_x + w->pointer_x * w->scale,
                              w->outer_y + w->pointer_y * w->scale);
  if (primary) return primary;
  if (!areas.empty()) return areas.front();
  return std::nullopt;
}

// The chart view's fields a drag reads and moves.
struct ChartDragView {
  std::uint8_t drag_state = 2;  // 2 no drag; 0 dragging, vertical pan not engaged; 1 engaged
  std::pair<double, double> start_range{0, 0};
  float start_offset = 0;  // bars, signed
  float start_x = 0, start_y = 0;
  float bar_width = 0;  // px per bar
  std::uint32_t offset_limit = 0;  // largest magnitude of a negative offset
  float plot_height = 0;
  bool pan_lock = false;
  std::uint32_t bar_offset[2] = {0, 0};  // positive part, negative part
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

// The chart's copy of drawing `i` before a keyboard edit; false (nothing changed) when `i`
// is outside the list.
template <class Drawing>
bool drawing_edit_snapshot(std::optional<Drawing>& snapshot, std::size_t i, const std::vector<Drawing>& list) {
  if (i >= list.size()) return false;
  snapshot = list[i];
  return true;
}

}  // namespace korvid::ui::kit
