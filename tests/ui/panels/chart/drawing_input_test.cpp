// The anchor under the pointer: the bar grid of the layout, extrapolated beyond the bars, and
// the magnet onto the bar's prices.
#include <gtest/gtest.h>

#include "korvid/ui/panels/chart/drawing_input.h"

namespace korvid::ui::panels::chart {
namespace {

struct Fixture {
  ChartViewState v;
  settings::ChartSettings s;
  ChartLayout l;
  Fixture() {
    for (uint64_t i = 0; i < 10; ++i) v.model.bars.push_back({600 + 60 * i, 10, 12, 9, 10, 1, 1});
    l = build_chart_layout({0, 0, 900, 400}, {0, 20}, 10, 10, 0, {}, 0, false, 64);
    l.bar_origin = std::pair<uint64_t, uint64_t>{600, 60};
    s.drawing_magnet = false;
  }
  float x_of_slot(double slot) const { return l.plot.x + static_cast<float>(slot) * l.slot_width; }
};

TEST(ChartPointAt, TimeOnTheBarGridAndBeyond) {
  Fixture f;
  struct Case {
    double slot;
    int64_t time;
  } cases[] = {{0.5, 600}, {3.4, 780}, {9.9, 1140}, {-1.5, 480}, {12.5, 1320}};
  for (const Case& c : cases)
    EXPECT_EQ(chart_point_at(f.v, f.l, f.s, f.x_of_slot(c.slot), 200, false).time, c.time) << c.slot;
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, f.x_of_slot(2.5), f.l.plot.y + f.l.plot.h / 2, false).price, 10, 1e-6);
  ChartLayout flat = f.l;
  flat.slot_width = 0;
  EXPECT_EQ(chart_point_at(f.v, flat, f.s, f.x_of_slot(2.5), 200, false).time, 0);
}

TEST(ChartPointAt, MagnetTakesTheNearestPriceOpenFirst) {
  Fixture f;
  const float x = f.x_of_slot(4.5);
  const auto y_of = [&](double p) { return chart_price_to_y(f.l, p); };
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, x, y_of(11.7), false).price, 11.7, 1e-3);  // magnet off
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(11.7), true).price, 12);     // Ctrl: the high
  f.s.drawing_magnet = true;
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(10.0), false).price, 10);  // open and close tie: open
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(9.2), false).price, 9);
  // Outside the plot the magnet does nothing.
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, f.l.plot.x + f.l.plot.w + 3, y_of(11.7), false).price, 11.7, 1e-3);
}

}  // namespace
}  // namespace korvid::ui::panels::chart
