// The chart body drawn frame after frame through one view (its footprint cells kept between
// frames) pushes exactly what a fresh view pushes, whatever moved in between.
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/core/market.h"
#include "korvid/ui/panels/chart/dispatch.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"

namespace korvid::ui::panels::chart {
namespace {

constexpr uint64_t kStart = 1'700'000'000 / 60 * 60;

// `bars` one-minute bars, prints every two seconds over the last `ring` minutes.
core::MarketState market(size_t bars, size_t ring) {
  std::mt19937 rng(5);
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.1;
  m.price_precision = 1;
  double p = 50000;
  for (size_t i = 0; i + 1 < bars; ++i) {
    const double o = p;
    p += static_cast<double>(static_cast<int>(rng() % 21) - 10) * 0.5;
    m.bars.closed.push_back({kStart + i * 60, o, std::max(o, p) + 2, std::min(o, p) - 2, p, 10 + rng() % 90, 30});
  }
  m.bars.current = core::Bar{kStart + (bars - 1) * 60, p, p + 1, p - 1, p, 5, 3};
  m.second_buckets.max_buckets = 1u << 16;
  for (uint64_t t = kStart + (bars - ring) * 60; t < kStart + bars * 60; t += 2)
    core::second_buckets_push_print(m.second_buckets, {t, p + 0.1 * static_cast<double>(rng() % 100) - 5,
                                                       1 + static_cast<uint32_t>(rng() % 9), static_cast<uint8_t>(rng() % 2)});
  m.chart_revision = 1;
  return m;
}

struct Frame {
  render::DrawList list;
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  TextMeasure measure = text_measure_of(*text);
  Frame() { list.reset(1400, 800); }
  void draw(const core::MarketState& m, const settings::ChartPanelSettings& s, ChartViewState& v) {
    static const UiMetrics theme = render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
    static const std::string symbol = "BTCUSDT";
    list.rects.clear();
    text->queues.main.clear();
    ChartDispatchInput in{1, symbol, {0, 0, 1200, 700}, s, &m, 1, std::nullopt, uint8_t{3}, std::nullopt, std::nullopt,
                          false, theme, {600, 300}, kStart};
    chart_panel_dispatch(in, v, list, PanelText{*text, measure});
  }
};

void expect_same(const render::DrawList& a, const render::DrawList& b, const char* step) {
  ASSERT_EQ(a.rects.size(), b.rects.size()) << step;
  for (size_t i = 0; i < a.rects.size(); ++i) {
    const auto& x = a.rects[i];
    const auto& y = b.rects[i];
    const bool same = std::equal(std::begin(x.pos), std::end(x.pos), std::begin(y.pos)) &&
                      std::equal(std::begin(x.size), std::end(x.size), std::begin(y.size)) &&
                      std::equal(std::begin(x.color), std::end(x.color), std::begin(y.color)) &&
                      std::equal(std::begin(x.shape), std::end(x.shape), std::begin(y.shape));
    ASSERT_TRUE(same) << step << ": rect " << i;
  }
}

// Frames through one kept view against a fresh view's, step by step.
void frames_match(settings::ChartPanelSettings s) {
  core::MarketState m = market(300, 120);
  ChartViewState kept;
  Frame a, b;
  struct Step {
    const char* what;
    void (*change)(core::MarketState&, settings::ChartPanelSettings&, ChartViewState&);
  } steps[] = {
      {"first", [](core::MarketState&, settings::ChartPanelSettings&, ChartViewState&) {}},
      {"rebuilt, nothing moved", [](core::MarketState& m, settings::ChartPanelSettings&, ChartViewState&) {
         ++m.chart_revision;
       }},
      {"a print in the live bar", [](core::MarketState& m, settings::ChartPanelSettings&, ChartViewState&) {
         core::market_push_print(m, m.bars.current->time + 5, 0, m.bars.current->close + 0.3, 7, 1);
       }},
      {"a print far outside the range", [](core::MarketState& m, settings::ChartPanelSettings&, ChartViewState&) {
         core::market_push_print(m, m.bars.current->time + 6, 0, m.bars.current->close + 80, 1, 0);
       }},
      {"a new bar", [](core::MarketState& m, settings::ChartPanelSettings&, ChartViewState&) {
         core::market_push_print(m, m.bars.current->time + 60, 0, m.bars.current->close, 2, 0);
       }},
      {"scrolled back", [](core::MarketState&, settings::ChartPanelSettings&, ChartViewState& v) { v.offset = 7; }},
      {"zoomed in", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState&) {
         s.chart.visible_candles = 40;
       }},
      {"another scale", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState&) {
         s.chart.footprint.scale = 3;
       }},
      {"another period", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState&) {
         if (!s.chart.indicators.empty()) s.chart.indicators[0].params.period = 9;
       }},
      {"log prices", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState&) {
         s.chart.price_scale = settings::PriceScale::Log;
       }},
  };
  for (const Step& step : steps) {
    ChartViewState fresh;
    step.change(m, s, kept);
    fresh.symbol = kept.symbol;
    fresh.offset = kept.offset;
    fresh.follow = kept.follow;
    a.draw(m, s, kept);
    b.draw(m, s, fresh);
    expect_same(a.list, b.list, step.what);
    std::vector<std::string> ta, tb;
    for (const auto& r : a.text->queues.main) ta.push_back(r.text);
    for (const auto& r : b.text->queues.main) tb.push_back(r.text);
    EXPECT_EQ(ta, tb) << step.what;
  }
}

TEST(ChartFrameCache, KeptFootprintCellsMatchAFreshView) {
  settings::ChartPanelSettings s;
  s.chart.chart_type = settings::ChartType::Footprint;
  s.chart.visible_candles = 80;
  s.chart.footprint.scale = 5;
  frames_match(s);
}

// Candles with averages and an RSI pane: the kept indicator series follow every bar change.
TEST(ChartFrameCache, KeptIndicatorsMatchAFreshView) {
  settings::ChartPanelSettings s;
  s.chart.chart_type = settings::ChartType::Candles;
  s.chart.visible_candles = 80;
  using K = settings::IndicatorKind;
  for (auto [kind, period] : {std::pair{K::Sma, 20u}, {K::Ema, 50u}, {K::Rsi, 14u}}) {
    settings::IndicatorConfig c;
    c.kind = kind;
    c.params.period = period;
    if (kind == K::Rsi) c.pane = settings::IndicatorPane::Pane;
    s.chart.indicators.push_back(c);
  }
  frames_match(s);
}

}  // namespace
}  // namespace korvid::ui::panels::chart
