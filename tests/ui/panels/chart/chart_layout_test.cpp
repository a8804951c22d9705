#include <cmath>

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/drawing_controls.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/price_map.h"

namespace korvid::ui::panels::chart {
namespace {

ChartLayout layout_of(Rect body, double share = 0, std::vector<PaneRequest> panes = {}, float footer = 0) {
  return build_chart_layout(body, {100, 200}, 100, 100, share, panes, footer, false, 64);
}

TEST(ChartLayout, RailStripAndAxis) {
  struct Case {
    float w, h;
    bool rail, strip;
  } cases[] = {{239, 400, false, false}, {240, 400, true, false}, {359, 400, true, false},
               {360, 150, true, true}, {360, 149, true, false}};
  for (const Case& c : cases) {
    const ChartLayout l = layout_of({0, 0, c.w, c.h});
    EXPECT_EQ(l.rail_visible, c.rail) << c.w;
    EXPECT_EQ(l.strip_visible, c.strip) << c.w << "x" << c.h;
  }
  EXPECT_EQ(build_chart_layout({0, 0, 800, 400}, {0, 1}, 10, 10, 0, {}, 0, false, 0).price_axis.w, 64);
  EXPECT_EQ(build_chart_layout({0, 0, 800, 400}, {0, 1}, 10, 10, 0, {}, 0, false, NAN).price_axis.w, 64);
  const ChartLayout l = layout_of({10, 20, 800, 400});
  EXPECT_FLOAT_EQ(l.plot.x, 10 + 6 + 26);
  EXPECT_FLOAT_EQ(l.plot.y, 20 + 4 + 22);
  EXPECT_FLOAT_EQ(l.plot.w, 800 - 12 - 64 - 26);
  EXPECT_FLOAT_EQ(l.time_axis.y, 20 + 4 + 22 + (400 - 8 - 18 - 22));
  EXPECT_FLOAT_EQ(l.price_axis.x, l.plot.x + l.plot.w);
  EXPECT_TRUE(l.view_buttons_visible);
}

TEST(ChartLayout, VolumePaneAndSqueeze) {
  // Share 0.5 counts as 0.4.
  const ChartLayout a = layout_of({0, 0, 800, 400}, 0.5);
  ASSERT_EQ(a.panes.size(), 1u);
  const float T = 400 - 8 - 18 - 22;
  EXPECT_FLOAT_EQ(a.panes[0].rect.h, std::round(0.4f * T));
  EXPECT_FLOAT_EQ(a.panes[0].rect.y, a.plot.y + a.plot.h + 2);
  // The pane under a point; the 2-px gap above it is in no pane and outside the plot.
  const Rect& pr = a.panes[0].rect;
  EXPECT_EQ(chart_pane_at(a, pr.x + 1, pr.y), &a.panes[0]);
  EXPECT_EQ(chart_pane_at(a, pr.x + 1, pr.y - 1), nullptr);
  EXPECT_EQ(chart_pane_at(a, pr.x + 1, a.plot.y + 1), nullptr);
  EXPECT_TRUE(chart_layout_hit(a, pr.x + 1, pr.y + pr.h - 1));
  EXPECT_FALSE(chart_layout_hit(a, pr.x + 1, pr.y - 1));
  // A 7-px volume pane is left out.
  EXPECT_TRUE(layout_of({0, 0, 800, 160}, 0.02).panes.empty());
  // Squeezed under 60 px: the footer goes first, then the last pane, then the volume pane.
  const std::vector<PaneRequest> panes = {{1, 0, 100, 60}, {2, 0, 100, 60}};
  const ChartLayout s = layout_of({0, 0, 800, 260}, 0.2, panes, 26);
  EXPECT_FALSE(s.footer_visible);
  EXPECT_GE(s.plot.h, 60);
  const ChartLayout t = layout_of({0, 0, 800, 100}, 0.2, panes, 26);
  EXPECT_TRUE(t.panes.empty());
}

TEST(ChartLayout, Transforms) {
  ChartLayout l = layout_of({0, 0, 800, 400});
  EXPECT_FLOAT_EQ(chart_price_to_y(l, 200), l.plot.y);
  EXPECT_FLOAT_EQ(chart_price_to_y(l, 100), l.plot.y + l.plot.h);
  EXPECT_NEAR(chart_y_to_price(l, l.plot.y + l.plot.h / 2), 150, 1e-4);
  EXPECT_NEAR(chart_y_to_price(l, l.plot.y - 50), 200, 1e-9);  // above the plot: its top price
  l.invert = true;
  EXPECT_FLOAT_EQ(chart_price_to_y(l, 200), l.plot.y + l.plot.h);
  EXPECT_NEAR(chart_y_to_price(l, l.plot.y + l.plot.h / 4), 125, 1e-4);
  EXPECT_NEAR(chart_y_to_price(l, l.plot.y + l.plot.h), 200, 1e-9);
  l.invert = false;
  const float h = l.plot.h;
  l.plot.h = 0;  // no height: the low price, never a division by it
  EXPECT_EQ(chart_y_to_price(l, l.plot.y), 100);
  l.plot.h = h;
  l.scale = settings::PriceScale::Log;
  EXPECT_NEAR(chart_y_to_price(l, chart_price_to_y(l, 150)), 150, 1e-3);
  // Percent with base 0 behaves as regular.
  l.scale = settings::PriceScale::Percent;
  EXPECT_FLOAT_EQ(chart_price_to_y(l, 100), l.plot.y + l.plot.h);
  // A degenerate range puts every price in the middle.
  l.scale = settings::PriceScale::Regular;
  l.lo = l.hi = 5;
  EXPECT_FLOAT_EQ(chart_price_to_y(l, 7), l.plot.y + l.plot.h / 2);
}

TEST(ChartLayout, BarsAndCandles) {
  // 30 bars in 100 slots with 5 blank at the right: the oldest bar in slot 65.
  ChartLayout l = build_chart_layout({0, 0, 1000 + 12 + 64 + 26, 400}, {100, 200}, 100, 30, 0, {}, 0, false, 64);
  l.future = 5;
  EXPECT_EQ(chart_first_slot(l), 65u);
  EXPECT_FLOAT_EQ(l.slot_width, 10);
  EXPECT_FALSE(chart_bar_at_x(l, l.plot.x + 64 * 10 + 5));
  EXPECT_EQ(chart_bar_at_x(l, l.plot.x + 65 * 10 + 5), 0u);
  EXPECT_EQ(chart_bar_at_x(l, l.plot.x + 99 * 10 + 5), 29u);  // the future area gives the newest
  EXPECT_FALSE(chart_bar_at_x(l, l.plot.x - 1));
  // Bodies 7 px at a 10-px slot; a doji still gets 1 px; candle_body_px 25 gives 10.
  const CandleRects doji = chart_candle_rects(l, PriceToY(l), 0, {0, 150, 160, 140, 150, 1, 1});
  EXPECT_FLOAT_EQ(doji.body.w, 7);
  EXPECT_FLOAT_EQ(doji.body.h, 1);
  l.body_px = 25;
  EXPECT_FLOAT_EQ(chart_body_width(l), 10);
  // A body wholly above the range has no height.
  EXPECT_FLOAT_EQ(chart_candle_rects(l, PriceToY(l), 0, {0, 300, 310, 290, 305, 1, 1}).body.h, 0);
}

TEST(ChartLayout, TimeframeBar) {
  const Rect strip{0, 0, 364, 22};
  TimeframeBarLayout t = chart_timeframe_bar_layout(strip, false);
  EXPECT_EQ(t[1].value, 300);
  EXPECT_FLOAT_EQ(t[1].rect.x, 31);
  EXPECT_EQ(t[9].kind, ToolbarSlotKind::Indicators);
  EXPECT_EQ(chart_timeframe_bar_layout({0, 0, 363, 22}, false)[9].kind, ToolbarSlotKind::None);
  t = chart_timeframe_bar_layout({0, 0, 389, 22}, true);
  EXPECT_EQ(t[9].kind, ToolbarSlotKind::Indicators);
  EXPECT_EQ(t[10].kind, ToolbarSlotKind::JumpToLive);
  EXPECT_FLOAT_EQ(t[10].rect.x, 365);
  // The 1-px gap and the right edge hit nothing.
  EXPECT_FALSE(chart_timeframe_bar_hit(strip, false, 30.5f, 10));
  EXPECT_FALSE(chart_timeframe_bar_hit(strip, false, 10, 20));
  EXPECT_EQ(chart_timeframe_bar_hit(strip, false, 40, 10)->second.value, 300);
}

TEST(ChartAxes, Ticks) {
  ChartLayout l = layout_of({0, 0, 800, 400});
  l.lo = 100;
  l.hi = 111;
  std::vector<double> t = price_axis_ticks(l);
  ASSERT_EQ(t.size(), 12u);
  EXPECT_DOUBLE_EQ(t.front(), 100);
  EXPECT_DOUBLE_EQ(t.back(), 111);
  l.lo = 0.0123;
  l.hi = 0.0456;
  t = price_axis_ticks(l);
  EXPECT_NEAR(t.front(), 0.015, 1e-12);
  EXPECT_NEAR(t.back(), 0.045, 1e-12);
  l.scale = settings::PriceScale::Log;
  l.lo = 0.5;
  l.hi = 30;
  t = price_axis_ticks(l);
  EXPECT_EQ(t, (std::vector<double>{0.5, 1, 2, 5, 10, 20}));
  l.scale = settings::PriceScale::Percent;
  l.base_price = 100;
  l.lo = 98;
  l.hi = 103;
  t = price_axis_ticks(l);
  ASSERT_EQ(t.size(), 11u);
  EXPECT_NEAR(t.front(), 98, 1e-9);
  l.lo = l.hi = 5;
  EXPECT_TRUE(price_axis_ticks(l).empty());
  EXPECT_DOUBLE_EQ(nice_step(0.003), 0.005);
}

// On a range of a few ticks the scale's step is finer than the shown decimals: no label text is
// written twice, and each label states its own tick.
TEST(ChartAxes, PriceLabelsNeverRepeatOnAFewTicks) {
  const struct {
    double lo, hi;
    uint8_t decimals;
    settings::PriceScale scale;
    double base;
    bool exact;  // some tick in view is stated exactly by its text
  } cases[] = {{250.101, 250.149, 2, settings::PriceScale::Regular, 0, true},
               {250.1, 250.16, 2, settings::PriceScale::Regular, 0, true},
               {0.123401, 0.12345, 4, settings::PriceScale::Regular, 0, false},
               {100.001, 100.05, 2, settings::PriceScale::Percent, 100, true},
               {100, 111, 2, settings::PriceScale::Regular, 0, true}};
  for (const auto& c : cases) {
    ChartLayout l = build_chart_layout({0, 0, 800, 400}, {c.lo, c.hi}, 100, 100, 0, {}, 0, false, 64);
    l.scale = c.scale;
    l.base_price = c.base;
    render::TextContext text;
    TextMeasure measure;
    const UiMetrics theme{};
    draw_price_axis_labels(l, c.decimals, 11, settings::ChartColors{}, theme, PanelText{text, measure}, {});
    std::vector<std::string> labels;
    for (const auto& r : text.queues.main) labels.push_back(r.text);
    ASSERT_GE(labels.size(), c.exact ? 2u : 1u) << c.lo;
    auto sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.lo << ": " << labels.front();
    for (const auto& r : text.queues.main) {
      if (!c.exact) continue;
      // The label's price at its centre reads back as its text.
      const double at = chart_y_to_price(l, r.y + 11.0f / 2);
      const double shown = c.scale == settings::PriceScale::Percent ? (at / c.base - 1) * 100 : at;
      const std::string back = c.scale == settings::PriceScale::Percent ? fmt::format("{:+.2f}%", shown)
                                                                         : texts::format_price(at, c.decimals);
      EXPECT_EQ(r.text, back) << c.lo;
    }
  }
}

TEST(ChartAxes, VolumeScaleAndSpacing) {
  EXPECT_TRUE(volume_scale_ticks({0, 0, 100, 15}, 1000, 11).empty());
  EXPECT_EQ(volume_scale_ticks({0, 0, 100, 20}, 1000, 11).size(), 1u);
  const auto marks = volume_scale_ticks({0, 0, 100, 100}, 1000, 11);
  ASSERT_GE(marks.size(), 3u);
  EXPECT_EQ(marks.front().value, 0u);
  EXPECT_EQ(marks.back().value, 1000u);
  ChartLayout l = layout_of({0, 0, 800, 400});
  l.filled = 100;
  l.slot_width = 3;
  EXPECT_EQ(time_label_spacing(l), 20u);
  l.filled = 10;
  l.slot_width = 10;
  EXPECT_EQ(time_label_spacing(l), 5u);
}

// ---- input on the view ----

struct PressFixture {
  settings::ChartSettings s;
  ChartViewState v;
  ChartLayout l = layout_of({0, 0, 800, 400}, 0.2);
  float px() const { return l.plot.x + l.plot.w / 2; }
  float py() const { return l.plot.y + l.plot.h / 2; }
};

TEST(ChartInput, PressTable) {
  PressFixture f;
  struct Case {
    float x, y;
    ChartPressOutcome outcome;
  } cases[] = {
      {f.l.strip.x + 40, f.l.strip.y + 10, ChartPressOutcome::Toolbar},
      {f.l.price_axis.x + 5, f.l.price_axis.y + 50, ChartPressOutcome::PriceDrag},
      {f.l.time_axis.x + 50, f.l.time_axis.y + 5, ChartPressOutcome::TimeDrag},
      {f.px(), f.l.panes[0].rect.y + 1, ChartPressOutcome::VolumeSplit},
      {f.px(), f.py(), ChartPressOutcome::Pan},
      {f.l.body.x + 2, f.py(), ChartPressOutcome::None},
  };
  uint64_t t = 1'000'000;
  for (const Case& c : cases) {
    ChartViewState v;
    EXPECT_EQ(chart_view_press(v, f.l, f.s, c.x, c.y, t += 1000, false).outcome, c.outcome) << c.x << "," << c.y;
  }
  f.s.lock_price = true;
  EXPECT_EQ(chart_view_press(f.v, f.l, f.s, f.l.price_axis.x + 5, f.py(), 5000, false).outcome,
            ChartPressOutcome::PriceLocked);
}

// The band above the volume pane drags the share within 5..40 % and the release ends it.
TEST(ChartInput, VolumeSplitDrag) {
  PressFixture f;
  f.s.volume_share = 20;
  const ChartPane& vol = f.l.panes.front();
  EXPECT_EQ(chart_view_press(f.v, f.l, f.s, vol.rect.x + 10, vol.rect.y - 2, 1000, false).outcome,
            ChartPressOutcome::VolumeSplit);
  ASSERT_TRUE(f.v.volume_split.active);
  EXPECT_EQ(f.v.volume_split.share, 20u);
  const float top = f.v.volume_split.top, bottom = f.v.volume_split.bottom;
  EXPECT_TRUE(chart_view_drag_move(f.v, 0, bottom - 0.3f * (bottom - top)));
  EXPECT_EQ(f.v.volume_split.share, 30u);
  EXPECT_TRUE(chart_view_drag_move(f.v, 0, top));
  EXPECT_EQ(f.v.volume_split.share, 40u);
  EXPECT_TRUE(chart_view_drag_move(f.v, 0, bottom + 50));
  EXPECT_EQ(f.v.volume_split.share, 5u);
  EXPECT_FALSE(chart_view_drag_move(f.v, 0, bottom + 60));
  EXPECT_TRUE(chart_view_release(f.v));
  EXPECT_FALSE(f.v.volume_split.active);
  EXPECT_FALSE(chart_view_release(f.v));
}

// The band above an indicator pane drags the panes' one height within 32..240 px; the panes
// from it down share the travel, so the band stays under the pointer.
TEST(ChartInput, PaneSplitDrag) {
  PressFixture f;
  f.l = layout_of({0, 0, 800, 600}, 0.2, {{0, 0, 1, 72}, {1, 0, 1, 72}});
  ASSERT_EQ(f.l.panes.size(), 3u);
  const ChartPane upper = f.l.panes[1], lower = f.l.panes[2];
  EXPECT_EQ(chart_view_press(f.v, f.l, f.s, f.px(), upper.rect.y - 2, 1000, false).outcome,
            ChartPressOutcome::PaneSeparator);
  ASSERT_TRUE(f.v.pane_split.active);
  EXPECT_FALSE(chart_view_drag_move(f.v, f.px(), upper.rect.y - 2));
  EXPECT_TRUE(chart_view_drag_move(f.v, f.px(), upper.rect.y - 32));
  EXPECT_EQ(f.v.pane_split.height, 87u);
  EXPECT_FLOAT_EQ(layout_of({0, 0, 800, 600}, 0.2, {{0, 0, 1, 87}, {1, 0, 1, 87}}).panes[1].rect.y, upper.rect.y - 30);
  EXPECT_TRUE(chart_view_drag_move(f.v, 0, -1000));
  EXPECT_EQ(f.v.pane_split.height, 240u);
  EXPECT_TRUE(chart_view_drag_move(f.v, 0, 5000));
  EXPECT_EQ(f.v.pane_split.height, 32u);
  EXPECT_TRUE(chart_view_release(f.v));
  EXPECT_FALSE(f.v.pane_split.active);
  EXPECT_FALSE(chart_view_release(f.v));
  // The lowest pane's band moves that pane alone.
  ChartViewState v;
  EXPECT_EQ(chart_view_press(v, f.l, f.s, f.px(), lower.rect.y - 2, 1000, false).outcome,
            ChartPressOutcome::PaneSeparator);
  EXPECT_TRUE(chart_view_drag_move(v, f.px(), lower.rect.y - 32));
  EXPECT_EQ(v.pane_split.height, 102u);
}

TEST(ChartInput, DoublePress) {
  for (const auto& [gap, live] : {std::pair{399u, true}, std::pair{400u, false}}) {
    PressFixture f;
    chart_view_set_scroll(f.v, 10, 79);
    EXPECT_EQ(chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 10'000, false).outcome, ChartPressOutcome::Pan);
    chart_view_release(f.v);
    const ChartPress second = chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 10'000 + gap, false);
    EXPECT_EQ(second.outcome == ChartPressOutcome::Live, live) << gap;
    EXPECT_EQ(f.v.follow, live) << gap;
  }
  // The price axis then the plot: one shared press time.
  PressFixture f;
  chart_view_set_scroll(f.v, 10, 79);
  chart_view_press(f.v, f.l, f.s, f.l.price_axis.x + 5, f.py(), 20'000, false);
  chart_view_release(f.v);
  EXPECT_EQ(chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 20'100, false).outcome, ChartPressOutcome::Live);
}

TEST(ChartInput, PanAndRelease) {
  PressFixture f;
  f.v.model.price_lo = 100;
  f.v.model.price_hi = 200;
  chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 1000, false);
  // Three slots to the right: three bars back; follow off after the release.
  EXPECT_TRUE(chart_view_drag_move(f.v, f.px() + 3 * f.l.slot_width, f.py()));
  EXPECT_EQ(f.v.offset, 3u);
  EXPECT_TRUE(chart_view_release(f.v));
  EXPECT_FALSE(f.v.follow);
  EXPECT_FALSE(chart_view_release(f.v));
  // Back to the newest bar exactly: following again.
  chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 5000, false);
  chart_view_drag_move(f.v, f.px() - 3 * f.l.slot_width, f.py());
  chart_view_release(f.v);
  EXPECT_TRUE(f.v.follow);
  // Past 4 px vertically the price range moves.
  chart_view_press(f.v, f.l, f.s, f.px(), f.py(), 9000, false);
  chart_view_drag_move(f.v, f.px(), f.py() + f.l.plot.h / 10);
  ASSERT_TRUE(f.v.zoom_range);
  EXPECT_NEAR(f.v.zoom_range->first, 110, 1e-3);
}

TEST(ChartInput, WheelZoomsAtPointer) {
  PressFixture f;
  EXPECT_TRUE(chart_view_wheel(f.v, f.l, f.s, f.px(), f.py(), 1));
  EXPECT_EQ(chart_visible_count(f.v, f.s), 70u);
  f.v.model.price_lo = 100;
  f.v.model.price_hi = 200;
  EXPECT_TRUE(chart_view_wheel(f.v, f.l, f.s, f.l.price_axis.x + 3, f.py(), 1));
  EXPECT_TRUE(f.v.zoom_range);
  // Beside the plot and the axes the bar width zooms.
  EXPECT_TRUE(chart_view_wheel(f.v, f.l, f.s, f.l.body.x + 1, f.py(), 1));
  EXPECT_EQ(chart_visible_count(f.v, f.s), 61u);
}

}  // namespace
}  // namespace korvid::ui::panels::chart

namespace korvid::ui::panels::chart {
namespace {

TEST(ChartLayout, ViewButtons) {
  const Rect card{100, 50, 77, 16};
  EXPECT_EQ(chart_view_button_hit(card, 100, 55)->kind, 0);
  EXPECT_FALSE(chart_view_button_hit(card, 116.5f, 55));  // the 1-px gap
  EXPECT_EQ(chart_view_button_hit(card, 134, 55)->kind, 2);
  EXPECT_EQ(chart_view_button_hit(card, 176, 55)->kind, 3);
  EXPECT_FALSE(chart_view_button_hit(card, 177, 55));
  EXPECT_FALSE(chart_view_button_hit(card, 120, 66));
  // A press on "→" from history is live again.
  PressFixture f;
  chart_view_set_scroll(f.v, 20, 79);
  const Rect b = chart_view_buttons(f.l.view_buttons)[3].rect;
  EXPECT_EQ(chart_view_press(f.v, f.l, f.s, b.x + 2, b.y + 2, 1000, false).outcome, ChartPressOutcome::ViewButton);
  EXPECT_TRUE(f.v.follow);
}

// The frame's states: no bars, loading, and bars drawn.
struct FrameFixture {
  settings::ChartPanelSettings s;
  UiMetrics theme{};
  ChartViewState v;
  DrawList list;
  render::TextContext text;
  TextMeasure measure;
  ChartFrameStatus status;
  std::string symbol = "BTCUSDT";
  bool draws(std::string_view label) {
    list.reset(1200, 800);
    text.queues.main.clear();
    draw_chart_frame({v, symbol, s, theme, {0, 0, 800, 500}, 0, {-1, -1}, status}, list, PanelText{text, measure});
    for (const auto& r : text.queues.main)
      if (r.text == label) return true;
    return false;
  }
};

TEST(ChartFrame, EmptyLoadingAndDrawn) {
  FrameFixture f;
  f.status.history = 255;
  EXPECT_TRUE(f.draws("нет данных"));
  f.status.history = 0;
  EXPECT_TRUE(f.draws("загрузка данных…"));
  core::BarSeries s;
  for (uint64_t i = 0; i < 50; ++i) s.closed.push_back({60 * i, 100, 101, 99, 100.5, 5, 1});
  ChartBuildRequest r;
  r.series = &s;
  r.visible_slots = 120;
  chart_rebuild(f.v.model, r);
  f.status.load_running = true;
  EXPECT_TRUE(f.draws("загрузка данных…"));  // 50 of 120 while a history load runs
  f.status.load_running = false;
  EXPECT_FALSE(f.draws("загрузка данных…"));  // no load: the 50 bars are drawn, history status 0 or not
  f.status.history = 3;
  EXPECT_FALSE(f.draws("загрузка данных…"));
  EXPECT_TRUE(f.draws("Свечи"));
  // One wick and one body per candle at least, in the rising colour.
  size_t bodies = 0;
  for (const auto& rect : f.list.rects) bodies += rect.size[0] > 1.5f ? 1 : 0;
  EXPECT_GE(bodies, 50u);
}

// The profile tools' flyout at an 18-px panel font on a chart too narrow for it shrinks its
// font (not below 9 px); on a wide one it keeps 18 px.
TEST(ChartFrame, ToolFlyoutFitsItsFontToTheRoom) {
  for (const auto& [width, narrow] : {std::pair{240.0f, true}, std::pair{800.0f, false}}) {
    FrameFixture f;
    f.v.drawing_ui.popup_group = static_cast<uint8_t>(DrawingRailItem::Profile);
    f.v.drawing_ui.panel_font = 18;
    f.list.reset(1200, 800);
    f.text.queues.main.clear();
    draw_chart_frame({f.v, f.symbol, f.s, f.theme, {0, 0, width, 500}, 0, {-1, -1}, f.status}, f.list,
                     PanelText{f.text, f.measure});
    const auto run = std::find_if(f.text.queues.main.begin(), f.text.queues.main.end(),
                                  [](const render::TextRun& r) { return r.text == "Динамический профиль"; });
    ASSERT_NE(run, f.text.queues.main.end()) << width;
    if (narrow) {
      EXPECT_LT(run->size, 18.0f);
      EXPECT_GE(run->size, 9.0f);
    } else {
      EXPECT_EQ(run->size, 18.0f);
    }
  }
}

}  // namespace
}  // namespace korvid::ui::panels::chart
