// The chart panel's frame without a GPU: the model refresh and the frame's pushes, texts
// queued on a measuring context.
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "frame_baseline.h"
#include "korvid/ui/panels/chart/indicators.h"

#include "korvid/core/market.h"
#include "korvid/ui/panels/chart/dispatch.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"
#include "support/second_buckets.h"
#include "support/footprint_line.h"

namespace korvid {
namespace {

using namespace ui::panels::chart;

constexpr uint64_t kStart = 1'700'000'000 / 60 * 60;

// `bars` one-minute bars with prints in the ring for the newest `ring_minutes`.
core::MarketState chart_market(size_t bars, size_t ring_minutes) {
  std::mt19937 rng(3);
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.1;
  m.price_precision = 1;
  double p = 50000;
  for (size_t i = 0; i + 1 < bars; ++i) {
    const double o = p;
    p += static_cast<double>(static_cast<int>(rng() % 41) - 20) * 0.5;
    m.bars.closed.push_back({kStart + i * 60, o, std::max(o, p) + 3, std::min(o, p) - 3, p, 10 + rng() % 90, 30});
  }
  m.bars.current = core::Bar{kStart + (bars - 1) * 60, p, p + 1, p - 1, p, 5, 3};
  const uint64_t from = kStart + (bars - ring_minutes) * 60;
  m.second_buckets.max_buckets = 1u << 20;
  for (uint64_t t = from; t < kStart + bars * 60; t += 2)
    for (int k = 0; k < 3; ++k)
      korvid::testing::second_buckets_push_print(m.second_buckets,
                                      {t, p + 0.1 * static_cast<double>(rng() % 400) - 20, 1 + static_cast<uint32_t>(rng() % 9),
                                       static_cast<uint8_t>(rng() % 2)});
  m.chart_revision = 1;
  return m;
}

settings::ChartPanelSettings chart_settings(settings::ChartType type, uint32_t visible) {
  settings::ChartPanelSettings s;
  s.chart.chart_type = type;
  s.chart.visible_candles = visible;
  s.chart.footprint.scale = 0;
  return s;
}

// Volume (the default), SMA 20 and EMA 50 over the candles, RSI 14 in its pane.
void with_indicators(settings::ChartPanelSettings& s) {
  using K = settings::IndicatorKind;
  auto add = [&](K kind, uint32_t period) {
    settings::IndicatorConfig c;
    c.kind = kind;
    c.params.period = period;
    if (kind == K::Rsi) c.pane = settings::IndicatorPane::Pane;
    s.chart.indicators.push_back(c);
  };
  add(K::Sma, 20);
  add(K::Ema, 50);
  add(K::Rsi, 14);
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Bench {
  core::MarketState market;
  settings::ChartPanelSettings settings;
  ui::render::UiMetrics theme = ui::render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
  ChartViewState view;
  ui::render::DrawList list;
  std::unique_ptr<ui::render::TextContext> text = ui::render::text_measure_context_new();
  ui::panels::TextMeasure measure = ui::panels::text_measure_of(*text);
  std::string symbol = "BTCUSDT";
  float pointer[2] = {900, 500};
  std::vector<core::FootprintBar> line;  // a print window held by the history loading, if any
  std::optional<ChartPrintWindow> window;

  Bench(size_t bars, size_t ring, settings::ChartType type, uint32_t visible)
      : market(chart_market(bars, ring)), settings(chart_settings(type, visible)) {}

  void frame() {
    list.reset(1920, 1080);
    text->queues.main.clear();
    ChartDispatchInput in{1, symbol, {0, 0, 1600, 900}, settings, &market, 1, window, uint8_t{3}, std::nullopt,
                          std::nullopt, false, theme, {pointer[0], pointer[1]}, kStart};
    view.hover = std::pair{pointer[0], pointer[1]};
    chart_panel_dispatch(in, view, list, ui::panels::PanelText{*text, measure});
  }
};

// A print window over every bar of the market: a print each 10 s at the bar's close.
void hold_line(Bench& b) {
  std::vector<core::TradePrint> prints;
  for (const core::Bar& bar : b.market.bars.closed)
    for (uint64_t t = bar.time; t < bar.time + 60; t += 10) prints.push_back({t, bar.close, 2, static_cast<uint8_t>(t / 10 % 2)});
  b.line = korvid::testing::footprint_line(prints, kStart, 60, b.market.tick_size);
  b.window = ChartPrintWindow{&b.line, kStart, 1, 0, 2};
}

void report(benchmark::State& state, const Bench& b) {
  state.counters["rects"] = static_cast<double>(b.list.rects.size());
  state.counters["texts"] = static_cast<double>(b.text->queues.main.size());
  state.counters["columns"] = static_cast<double>(b.view.model.footprint_columns.size());
}

// Frames with the model rebuilt each time (the market's chart revision moves); `ratio` over the
// same rects and runs replayed.
void rebuilt_frames(benchmark::State& state, Bench& b) {
  b.frame();
  korvid::bench::FrameBaseline base;
  base.capture(b.list, *b.text);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ++b.market.chart_revision;
    const auto t0 = Clock::now();
    b.frame();
    const auto t1 = Clock::now();
    base.replay(b.list, *b.text);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(b.list.rects.data());
    ours += seconds(t0, t1);
    theirs += seconds(t1, t2);
    state.SetIterationTime(seconds(t0, t1));
  }
  b.frame();
  report(state, b);
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// 600 of 5000 bars with volume and a crosshair; the model rebuilt every frame.
void BM_chart_frame_candles(benchmark::State& state) {
  Bench b(5000, 10, settings::ChartType::Candles, 600);
  with_indicators(b.settings);
  rebuilt_frames(state, b);
}
BENCHMARK(BM_chart_frame_candles)->Name("BM_chart_frame/candles")->UseManualTime()->Unit(benchmark::kMicrosecond);

// 600 footprint columns of about 40 cells, rebuilt every frame.
void BM_chart_frame_footprint(benchmark::State& state) {
  Bench b(5000, 600, settings::ChartType::Footprint, 600);
  b.settings.chart.footprint.scale = 10;
  rebuilt_frames(state, b);
}
BENCHMARK(BM_chart_frame_footprint)->Name("BM_chart_frame/footprint")->UseManualTime()->Unit(benchmark::kMicrosecond);

// 60 columns wide enough for their cell texts.
void BM_chart_frame_footprint_texts(benchmark::State& state) {
  Bench b(5000, 60, settings::ChartType::Footprint, 60);
  b.settings.chart.footprint.scale = 10;
  rebuilt_frames(state, b);
}
BENCHMARK(BM_chart_frame_footprint_texts)
    ->Name("BM_chart_frame/footprint_texts")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One live print, the refresh it causes and the frame, on 20,000 bars.
void BM_chart_live_print(benchmark::State& state) {
  Bench b(20000, 10, settings::ChartType::Candles, 80);
  with_indicators(b.settings);
  uint64_t n = 0;
  const uint64_t t = b.market.bars.current->time;
  // The baseline: the four indicators computed over the same bars.
  std::vector<core::Bar> bars(b.market.bars.closed.begin(), b.market.bars.closed.end());
  bars.push_back(*b.market.bars.current);
  std::vector<IndicatorSeries> out(b.settings.chart.indicators.size());
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ++n;
    const auto t0 = Clock::now();
    core::market_push_print(b.market, t + n % 50, 0, 50000 + static_cast<double>(n % 7), 1, n % 2);
    b.frame();
    const auto t1 = Clock::now();
    for (size_t k = 0; k < out.size(); ++k) {
      const settings::IndicatorConfig& c = b.settings.chart.indicators[k];
      compute_indicator(c.kind, c.params, bars, out[k]);
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    ours += seconds(t0, t1);
    theirs += seconds(t1, t2);
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, b);
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_chart_live_print)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Pan and wheel steps on a 200-bar footprint view of a two-day line. The pans sweep the line
// from the newest bar to the oldest and back (a pan at either end would move nothing); the
// baseline is the view's own idle frame, drawn right after each step with nothing changed.
// `history_jobs` counts the steps after which the history loading would ask for prints: the
// footprint's first visible second (as the loading reads it from the view's model) lies before
// the print window's start: a pan or zoom over the line held starts no job.
void BM_chart_pan_zoom(benchmark::State& state) {
  Bench b(2 * 1440, 600, settings::ChartType::Footprint, 200);
  hold_line(b);
  b.frame();
  const ChartLayout l = chart_layout_from_settings(b.view.model, b.settings.chart, {0, 0, 1600, 900});
  const float x = l.plot.x + l.plot.w / 2, y = l.plot.y + l.plot.h / 2;
  uint64_t k = 0;
  float back = 1;  // +1 pans toward older bars, -1 toward the newest
  const uint64_t held_from = b.window->start;
  uint64_t jobs = 0;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const uint32_t before = b.view.offset;
    const bool pan = k % 2 == 0;
    const auto t0 = Clock::now();
    if (pan) {
      const float slots = static_cast<float>(1 + k % 7);
      (void)chart_view_press(b.view, l, b.settings.chart, x, y, 1000 * (k + 1), false);
      (void)chart_view_drag_move(b.view, x + back * slots * l.slot_width, y);
      (void)chart_view_release(b.view);
    } else {
      (void)chart_view_wheel(b.view, l, b.settings.chart, x, y, (k % 4 == 1) ? 1.0f : -1.0f);
    }
    ++k;
    b.frame();
    const auto t1 = Clock::now();
    if (pan && (b.view.offset == before || (back < 0 && b.view.offset == 0))) back = -back;
    const auto& bars = b.view.model.bars;
    if (!bars.empty() && bars.front().time - bars.front().time % 60 < held_from) ++jobs;
    b.frame();
    const auto t2 = Clock::now();
    ours += seconds(t0, t1);
    theirs += seconds(t1, t2);
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, b);
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["history_jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_chart_pan_zoom)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The idle frame: nothing changed, nothing rebuilt.
void BM_chart_idle(benchmark::State& state) {
  Bench b(2 * 1440, 600, settings::ChartType::Footprint, 200);
  for (auto _ : state) b.frame();
  report(state, b);
}
BENCHMARK(BM_chart_idle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvid

