/*
 * Turns pointer positions into view changes: horizontal travel into a bar offset, vertical travel
 * into a shifted price range. Both are worked out from the values stored when the drag began, so
 * repeated moves do not add up rounding errors.
 */
#include "korvid/ui/panels/chart/drag_view.h"

#include <algorithm>
#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

namespace {

struct OffsetParts {
  uint32_t pos = 0, neg = 0;
};

OffsetParts split_offset(double v, uint32_t limit) {
  // Only the negative side is capped: -7 with a limit of 5 gives {0, 5}.
  if (v < 0) return {0, std::min(saturating_round<uint32_t>(-v), limit)};
  return {saturating_round<uint32_t>(v), 0};  // NaN gives 0
}

bool positive_finite(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

bool chart_drag_move(ChartDragView& v, float x, float y) {
  if (v.drag_state == 2) return false;
  double want = v.start_offset;
  if (positive_finite(v.bar_width)) {
    const OffsetParts start = split_offset(v.start_offset, v.offset_limit);
    // From offset 3 with 8 px bars, 24 px to the right gives 3 + 24 / 8 = 6.
    want = (static_cast<double>(start.pos) - static_cast<double>(start.neg)) +
           (static_cast<double>(x) - v.start_x) / v.bar_width;
  }
  bool changed = false;
  const OffsetParts now = split_offset(want, v.offset_limit);
  if (now.pos != v.bar_offset[0] || now.neg != v.bar_offset[1]) {
    v.bar_offset[0] = now.pos;
    v.bar_offset[1] = now.neg;
    v.at_live_edge = now.pos == 0 && now.neg == 0;
    changed = true;
  }
  const float dy = y - v.start_y;
  // The 4 px threshold applies only before engagement; once in state 1, moving back near the start
  // still pans.
  if (v.drag_state == 0 && !(v.plot_height > 0 && !v.pan_lock && std::fabs(dy) >= 4.0f)) return changed;
  if (v.drag_state == 1 && (!(v.plot_height > 0) || v.pan_lock)) return changed;
  std::pair<double, double> range = v.start_range;
  if (positive_finite(v.plot_height) && std::isfinite(dy)) {
    const double span = v.start_range.second - v.start_range.first;
    if (positive_finite(span)) {
      // A span of 10 over 200 px with dy = 40 raises both ends by 2, keeping the span.
      const double shift = span * dy / v.plot_height;
      range = {v.start_range.first + shift, v.start_range.second + shift};
    }
  }
  v.drag_state = 1;
  if (v.manual_range == range) return changed;
  v.manual_range = range;
  return true;
}

std::pair<double, double> axis_value_at(const ChartAxis& a, float p) {
  const double d = a.start_value - a.end_value;
  if (!(std::isfinite(d) && d != 0 && a.length > 0)) return {a.end_value, p};
  const double t = (static_cast<double>(p) - a.start_px) / a.length;
  return {a.start_value - d * std::clamp(t, 0.0, 1.0), t};
}

}  // namespace korvid::ui::panels::chart
