// The chart's indicators in its frame: computed at the model's rebuild, drawn over the price
// pane or in panes of their own that the layout makes room for, and their captions.
#include <gtest/gtest.h>

#include "korvid/core/bars.h"
#include "korvid/ui/panels/chart/indicators_frame.h"

namespace korvid::ui::panels::chart {
namespace {

using settings::IndicatorConfig;
using K = settings::IndicatorKind;

IndicatorConfig config(K kind, uint32_t period = 3, settings::IndicatorPane pane = settings::IndicatorPane::Overlay) {
  IndicatorConfig c;
  c.kind = kind;
  c.params.period = period;
  c.pane = pane;
  return c;
}

// A model refreshed over 120 one-minute bars with the settings' indicators.
struct Fixture {
  core::BarSeries series;
  settings::ChartSettings s;
  ChartViewState v;
  explicit Fixture(std::vector<IndicatorConfig> indicators) {
    s.indicators = std::move(indicators);
    for (uint64_t i = 0; i < 120; ++i) {
      const double p = 100 + static_cast<double>(i % 7);
      series.closed.push_back({1'700'000'040 + i * 60, p, p + 1, p - 1, p + 0.5, 10, 1});
    }
    const std::string symbol = "BTCUSDT";
    ChartRefreshInput in;
    in.symbol = &symbol;
    in.series = &series;
    in.market_revision = 1;
    in.settings = &s;
    in.visible = 80;
    chart_model_refresh(v, in);
  }
};

TEST(IndicatorFrame, CaptionsTakeTheCalculationsLimits) {
  struct Case {
    IndicatorConfig c;
    std::string want;
  };
  IndicatorConfig bb = config(K::Bollinger, 20);
  bb.params.std_x10 = 3;
  IndicatorConfig vp = config(K::VolumeProfile);
  vp.params.profile_period = settings::ProfilePeriod::Week;
  vp.params.profile_width = 80;
  IndicatorConfig range = vp;
  range.params.profile_mode = settings::ProfileMode::Range;
  range.params.profile_width = 20;
  const Case cases[] = {{config(K::Sma, 1), "SMA 2"},      {config(K::Ema, 1000), "EMA 400"}, {bb, "BB 20 0.5"},
                        {config(K::Macd), "MACD 12 26 9"}, {vp, "VP Неделя 50%"},             {range, "VP 20%"},
                        {config(K::Vwap), "VWAP"}};
  for (const Case& c : cases) EXPECT_EQ(indicator_label(c.c), c.want);
}

TEST(IndicatorFrame, RebuildComputesOverTheSeriesAndTheViewSeesItsSlice) {
  Fixture f({config(K::Sma, 3), config(K::Rsi, 14)});
  const ChartModel& m = f.v.model;
  ASSERT_EQ(m.indicators.size(), 2u);
  ASSERT_EQ(m.indicators[0].main.size(), 120u);
  const std::span<const double> sma = indicator_visible(m, m.indicators[0].main);
  ASSERT_EQ(sma.size(), m.bars.size());
  // The first bar in view: the average of its close and the two before it.
  const double want = (m.all_bars[m.start].close + m.all_bars[m.start - 1].close + m.all_bars[m.start - 2].close) / 3;
  EXPECT_DOUBLE_EQ(sma[0], want);
  // The RSI has its pane below the plot; the overlay SMA has none.
  const std::vector<PaneRequest> panes = chart_indicator_pane_requests(m, f.s);
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0].indicator, 1u);
  EXPECT_EQ(panes[0].height, 72);
  const ChartLayout l = chart_layout_from_settings(m, f.s, Rect{0, 0, 900, 600});
  const auto pane = std::find_if(l.panes.begin(), l.panes.end(), [](const ChartPane& p) { return p.kind == 1; });
  ASSERT_NE(pane, l.panes.end());
  EXPECT_GT(pane->rect.y, l.plot.y + l.plot.h);
  // A disabled pane indicator gets no room.
  f.s.indicators[1].visible = false;
  EXPECT_TRUE(chart_indicator_pane_requests(m, f.s).empty());
}

TEST(IndicatorFrame, OverlayLinesJoinFiniteNeighbours) {
  Fixture f({config(K::Sma, 3)});
  const ChartModel& m = f.v.model;
  const ChartLayout l = chart_layout_from_settings(m, f.s, Rect{0, 0, 900, 600});
  DrawList list;
  draw_overlay_indicator_lines(m, f.s.indicators, l, render::UiMetrics{}, list);
  EXPECT_EQ(list.rects.size(), m.bars.size() - 1);  // every value in view is finite
  // Hidden: nothing drawn.
  f.s.indicators[0].visible = false;
  DrawList none;
  draw_overlay_indicator_lines(m, f.s.indicators, l, render::UiMetrics{}, none);
  EXPECT_TRUE(none.rects.empty());
}

}  // namespace
}  // namespace korvid::ui::panels::chart
