// The chart view's pan by dragging and a pixel's value along a chart axis.
#include "korvid/ui/panels/chart/drag_view.h"

#include <gtest/gtest.h>

namespace korvid::ui::panels::chart {
namespace {

ChartDragView dragging() {
  ChartDragView v;
  v.drag_state = 0;
  v.start_range = {100, 200};
  v.start_offset = 0;
  v.start_x = 50;
  v.start_y = 50;
  v.bar_width = 10;
  v.offset_limit = 5;
  v.plot_height = 400;
  return v;
}

TEST(ChartDragView, DragMovesBarsThenPricesPastFourPixels) {
  ChartDragView v = dragging();
  v.drag_state = 2;
  EXPECT_FALSE(chart_drag_move(v, 500, 500));

  v = dragging();
  EXPECT_TRUE(chart_drag_move(v, 75, 53));  // 2.5 bars rounds away from zero; 3 px: no pan
  EXPECT_EQ(v.bar_offset[0], 3u);
  EXPECT_FALSE(v.at_live_edge);
  EXPECT_EQ(v.drag_state, 0);
  EXPECT_EQ(v.manual_range, std::nullopt);
  EXPECT_FALSE(chart_drag_move(v, 75, 47));

  EXPECT_TRUE(chart_drag_move(v, 75, 54));  // 4 px engages: span 100 x 4 / 400 = 1
  EXPECT_EQ(v.drag_state, 1);
  EXPECT_EQ(v.manual_range, (std::pair<double, double>{101, 201}));
  EXPECT_FALSE(chart_drag_move(v, 75, 54));  // the same range again: no change
  EXPECT_TRUE(chart_drag_move(v, 75, 51));   // engaged: any vertical move pans
  EXPECT_EQ(v.manual_range, (std::pair<double, double>{100.25, 200.25}));

  // Left beyond the limit stops there; back to the start is the live edge.
  EXPECT_TRUE(chart_drag_move(v, -950, 51));
  EXPECT_EQ(v.bar_offset[0], 0u);
  EXPECT_EQ(v.bar_offset[1], 5u);
  EXPECT_TRUE(chart_drag_move(v, 50, 51));
  EXPECT_TRUE(v.at_live_edge);

  v.pan_lock = true;  // engaged but locked: the range stays
  EXPECT_FALSE(chart_drag_move(v, 50, 300));
  EXPECT_EQ(v.manual_range, (std::pair<double, double>{100.25, 200.25}));
}

TEST(ChartDragView, DragWithoutBarWidthOrSpanKeepsTheStart) {
  ChartDragView v = dragging();
  v.bar_width = 0;
  v.start_offset = -2.4f;
  EXPECT_TRUE(chart_drag_move(v, 900, 50));  // the start offset, whatever the movement
  EXPECT_EQ(v.bar_offset[1], 2u);
  EXPECT_FALSE(chart_drag_move(v, -900, 50));

  v = dragging();
  v.start_range = {200, 200};  // no span: engaging pins the start range
  EXPECT_TRUE(chart_drag_move(v, 50, 90));
  EXPECT_EQ(v.manual_range, (std::pair<double, double>{200, 200}));
  v = dragging();
  v.plot_height = 0;
  EXPECT_FALSE(chart_drag_move(v, 50, 300));
  EXPECT_EQ(v.drag_state, 0);
}

TEST(ChartDragView, AxisValues) {
  struct Case {
    ChartAxis axis;
    float p;
    double value, t;
  } cases[] = {
      {{200, 100, 10, 100}, 10, 200, 0},  {{200, 100, 10, 100}, 35, 175, 0.25},
      {{200, 100, 10, 100}, 210, 100, 2},  // clamped value, unclamped position
      {{200, 100, 10, 0}, 42, 100, 42},    // zero length: the end value
      {{150, 150, 0, 100}, 42, 150, 42},   // no span
  };
  for (const auto& c : cases) {
    auto [value, t] = axis_value_at(c.axis, c.p);
    EXPECT_DOUBLE_EQ(value, c.value) << c.p;
    EXPECT_DOUBLE_EQ(t, c.t) << c.p;
  }
}

}  // namespace
}  // namespace korvid::ui::panels::chart
