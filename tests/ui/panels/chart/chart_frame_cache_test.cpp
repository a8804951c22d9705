// The chart body drawn frame after frame through one view (its footprint cells kept between
// frames) pushes exactly what a fresh view pushes, whatever moved in between.
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/core/market.h"
#include "korvid/ui/panels/chart/dispatch.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"
#include "support/second_buckets.h"
#include "support/footprint_line.h"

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
    korvid::testing::second_buckets_push_print(m.second_buckets, {t, p + 0.1 * static_cast<double>(rng() % 100) - 5,
                                                       1 + static_cast<uint32_t>(rng() % 9), static_cast<uint8_t>(rng() % 2)});
  m.chart_revision = 1;
  return m;
}

struct Frame {
  render::DrawList list;
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  TextMeasure measure = text_measure_of(*text);
  Frame() { list.reset(1400, 800); }
  void draw(const core::MarketState& m, const settings::ChartPanelSettings& s, ChartViewState& v,
            std::optional<ChartPrintWindow> window = std::nullopt) {
    static const UiMetrics theme = render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
    static const std::string symbol = "BTCUSDT";
    list.rects.clear();
    text->queues.main.clear();
    ChartDispatchInput in{1, symbol, {0, 0, 1200, 700}, s, &m, 1, window, uint8_t{3}, std::nullopt, std::nullopt,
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

// The text runs queued, with where, how large and in which colour.
void expect_same_texts(const render::TextContext& a, const render::TextContext& b, const std::string& step) {
  ASSERT_EQ(a.queues.main.size(), b.queues.main.size()) << step;
  for (size_t i = 0; i < a.queues.main.size(); ++i) {
    const render::TextRun& x = a.queues.main[i];
    const render::TextRun& y = b.queues.main[i];
    ASSERT_TRUE(x.text == y.text && x.x == y.x && x.y == y.y && x.size == y.size && x.color == y.color &&
                x.clip.has_value() == y.clip.has_value())
        << step << ": text " << i << " " << x.text << " / " << y.text;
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
      {"heatmap of deltas, delta profile", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState&) {
         s.chart.footprint.color_scheme = settings::FootprintColorScheme::HeatmapDelta;
         s.chart.footprint.mode = settings::FootprintMode::DeltaProfile;
       }},
      {"bid/ask scheme, ladder, imbalances", [](core::MarketState&, settings::ChartPanelSettings& s, ChartViewState& v) {
         s.chart.footprint.color_scheme = settings::FootprintColorScheme::BidAskVolumeProportion;
         s.chart.footprint.mode = settings::FootprintMode::BidAskLadder;
         s.chart.footprint.imbalance_percent = 110;
         v.offset = 3;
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

// Pans and wheel steps on a footprint of automatic row size over a held print window (the row
// size moves with the price range at nearly every step): each frame of the kept view equals a
// fresh view's of the same scroll and zoom, cells and cell texts alike, narrow columns and wide.
TEST(ChartFrameCache, PannedFootprintMatchesAFreshView) {
  core::MarketState m = market(600, 120);
  std::vector<core::TradePrint> prints;
  for (const core::Bar& bar : m.bars.closed)
    for (uint64_t t = bar.time; t < bar.time + 60; t += 10)
      prints.push_back({t, bar.close + 0.1 * static_cast<double>(t / 10 % 7), 2 + static_cast<uint32_t>(t % 3),
                        static_cast<uint8_t>(t / 10 % 2)});
  const std::vector<core::FootprintBar> line = korvid::testing::footprint_line(prints, kStart, 60, m.tick_size);
  const ChartPrintWindow window{&line, kStart, 1, 0, 2};
  settings::ChartPanelSettings s;
  s.chart.chart_type = settings::ChartType::Footprint;
  s.chart.visible_candles = 150;
  s.chart.footprint.scale = 0;
  ChartViewState kept;
  Frame a, b;
  a.draw(m, s, kept, window);
  struct Step {
    const char* what;
    int kind;  // 0 a drag of `amount` slots (+ toward older bars) and `dy` px down, 1 wheel notches
               // (+ zoom in), 2 the price scale `amount` (a PriceScale), 3 the scale inverted or
               // upright again, 4 the automatic price range
    float amount;
    float dy = 0;
  } steps[] = {
      {"pan 3 back", 0, 3},     {"pan 7 back", 0, 7},    {"pan 1 back", 0, 1},   {"zoom in", 1, 1},
      {"pan 5 back", 0, 5},     {"zoom out", 1, -1},     {"pan 40 back", 0, 40}, {"pan 2 forward", 0, -2},
      {"zoom in 3", 1, 3},      {"zoom in 3 more", 1, 3}, {"pan 4 back", 0, 4},  {"pan 6 forward", 0, -6},
      {"zoom out 2", 1, -2},    {"pan 200 back", 0, 200}, {"pan 9 forward", 0, -9},
      {"pan 300 forward", 0, -300},
      // Back over the ring's bars, whose columns are kept: row sizes they were not built at.
      {"zoom in 2 over the ring", 1, 2}, {"pan 8 back over the ring", 0, 8}, {"zoom out 4 over the ring", 1, -4},
      {"pan 30 back over the ring", 0, 30}, {"pan 25 forward over the ring", 0, -25},
      // Fractions of a slot, and a drag that moves the price range: the range then stays while
      // the pans and wheel steps after it move the kept columns sideways.
      {"pan 2.5 back", 0, 2.5f}, {"pan 0.4 back", 0, 0.4f}, {"pan 1.6 forward", 0, -1.6f},
      {"pan 3 back and 37 px down", 0, 3, 37}, {"pan 4 back in the range", 0, 4},
      {"pan 1 forward in the range", 0, -1}, {"zoom in 3 in the range", 1, 3}, {"pan 5 back in the range", 0, 5},
      {"pan 2 back and 11 px up", 0, 2, -11}, {"pan 6 forward in the range", 0, -6},
      {"zoom out 1 in the range", 1, -1}, {"pan 3 back in the range", 0, 3},
      // Back to the automatic price range, and a wheel step there and back: the rows of a
      // recent range are taken again.
      {"automatic prices", 4, 0}, {"zoom in 1 at automatic prices", 1, 1}, {"zoom out 1 at automatic prices", 1, -1},
      {"pan 3 back at automatic prices", 0, 3}, {"pan 3 forward at automatic prices", 0, -3},
      // The percent scale rows follow the view's first close.
      {"percent scale", 2, static_cast<float>(settings::PriceScale::Percent)}, {"pan 2 back in percent", 0, 2},
      {"pan 7 forward in percent", 0, -7}, {"zoom in 1 in percent", 1, 1},
      {"inverted", 3, 0}, {"pan 3 back inverted", 0, 3}, {"zoom out 2 inverted", 1, -2},
  };
  std::set<uint32_t> row_sizes;
  size_t sideways = 0;  // steps that moved the bars in view and kept the price range
  uint64_t ms = 1000;
  for (const Step& step : steps) {
    const std::pair<double, double> range{kept.model.price_lo, kept.model.price_hi};
    const uint64_t first = kept.model.bars.empty() ? 0 : kept.model.bars.front().time;
    const ChartLayout l = chart_layout_from_settings(kept.model, s.chart, {0, 0, 1200, 700});
    const float x = l.plot.x + l.plot.w / 2, y = l.plot.y + l.plot.h / 2;
    if (step.kind == 0) {
      (void)chart_view_press(kept, l, s.chart, x, y, ms += 1000, false);
      (void)chart_view_drag_move(kept, x + step.amount * l.slot_width, y + step.dy);
      (void)chart_view_release(kept);
    } else if (step.kind == 1) {
      (void)chart_view_wheel(kept, l, s.chart, x, y, step.amount);
    } else if (step.kind == 2) {
      s.chart.price_scale = static_cast<settings::PriceScale>(step.amount);
    } else if (step.kind == 3) {
      s.chart.invert_scale = !s.chart.invert_scale;
    } else {
      kept.zoom_range.reset();
    }
    a.draw(m, s, kept, window);
    ChartViewState fresh;
    fresh.symbol = kept.symbol;
    fresh.offset = kept.offset;
    fresh.future = kept.future;
    fresh.follow = kept.follow;
    fresh.visible_override = kept.visible_override;
    fresh.zoom_range = kept.zoom_range;
    b.draw(m, s, fresh, window);
    const std::string what = std::string(step.what) + " (offset " + std::to_string(kept.offset) + ", " +
                             std::to_string(kept.model.bars.size()) + " bars, row size " +
                             std::to_string(kept.model.footprint_scale) + ")";
    expect_same(a.list, b.list, what.c_str());
    expect_same_texts(*a.text, *b.text, what);
    row_sizes.insert(kept.model.footprint_scale);
    if (step.kind < 2 && range == std::pair{kept.model.price_lo, kept.model.price_hi} && !kept.model.bars.empty() &&
        kept.model.bars.front().time != first)
      ++sideways;
  }
  EXPECT_GE(row_sizes.size(), 3u) << "the steps must move the automatic row size";
  EXPECT_GE(sideways, 4u) << "the steps must move kept columns sideways at one price range";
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
