// The fixture chart of the drawings' tests: a plot 800 x 400 at (50, 20), 100 one-minute bars
// of 8 px, prices 100 (bottom) to 200 (top) on a linear scale.
#pragma once

#include <vector>

#include "korvid/ui/panels/chart/drawing_geometry.h"

namespace korvid::ui::panels::chart::testing {

inline constexpr int64_t kT0 = 1700000040;  // open time of the first bar

inline ChartGeometry fixture_geometry(uint64_t interval = 60) {
  ChartGeometry g;
  g.content = {0, 0, 900, 460};
  g.plot = {50, 20, 800, 400};
  g.price_axis = {850, 20, 50, 400};
  g.time_axis = {50, 420, 800, 18};
  g.has_bars = true;
  g.origin = kT0;
  g.interval = interval;
  g.slots = 100;
  g.bars = 100;
  g.slot_width = 8;
  g.price_to_y = [](double p) { return static_cast<float>(20 + 4 * (200 - p)); };
  g.rail = Rect{0, 20, 26, 420};
  return g;
}

// Bar k's open time and its centre x (54 + 8k).
inline int64_t bar_time(int64_t k, uint64_t interval = 60) { return kT0 + k * static_cast<int64_t>(interval); }
inline float bar_x(int64_t k) { return 54.0f + 8.0f * static_cast<float>(k); }
inline float price_y(double p) { return static_cast<float>(20 + 4 * (200 - p)); }

inline ChartDrawing drawing(DrawingKind k, std::vector<DrawingPoint> pts) {
  ChartDrawing d = chart_drawing_new(k);
  d.points = std::move(pts);
  return d;
}

}  // namespace korvid::ui::panels::chart::testing
