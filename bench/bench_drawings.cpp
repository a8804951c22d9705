// The chart drawings' frame and the indicator calculations, each against a baseline in the
// same run. BM_drawings_frame: 200 drawings of every kind over 600 bars at 1600 x 900 with
// the rail, the toolbar and the list; its baseline pushes the same rects through the same kit
// routines from ready geometry and colours and queues the same runs. BM_indicators_20k: the
// eleven computed kinds at their defaults over 20,000 bars; its baseline is eleven running-sum
// averages over the same closes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "frame_baseline.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/drawing_controls.h"
#include "korvid/ui/panels/chart/drawings_render.h"
#include "korvid/ui/panels/chart/indicators.h"

namespace {

using namespace korvid;
using namespace korvid::ui::panels::chart;

// A multiple of 60, so the bars built from it open on whole minutes.
constexpr int64_t kT0 = 1700000040;

// The areas share their edges: the plot ends at x 1510 and y 850, where the price axis and the
// time axis begin. 600 slots fill the plot's width of 1480, about 2.47 pixels each.
ChartGeometry frame_geometry() {
  ChartGeometry g;
  g.content = {0, 0, 1600, 878};
  g.plot = {30, 30, 1480, 820};
  g.price_axis = {1510, 30, 90, 820};
  g.time_axis = {30, 850, 1480, 18};
  g.has_bars = true;
  g.origin = kT0;
  g.interval = 60;
  g.slots = 600;
  g.bars = 600;
  g.slot_width = 1480.0f / 600;
  // Linear, with y growing downwards: price 200 is at the plot's top, 30, price 150 at 440 and
  // price 100 at its bottom, 850.
  g.price_to_y = [](double p) { return static_cast<float>(30 + 820 * (200 - p) / 100); };
  g.rail = ui::render::Rect{0, 30, 26, 848};
  return g;
}

// The kinds cycle through the drawings, and each drawing gets three points whatever its kind. The
// result depends on the index alone, so every run draws the same scene.
std::vector<ChartDrawing> frame_drawings() {
  std::vector<ChartDrawing> out;
  for (int i = 0; i < 200; ++i) {
    DrawingKind k = static_cast<DrawingKind>(i % kDrawingKindCount);
    ChartDrawing d = chart_drawing_new(k);
    // The anchor is at most bar 549 and the third point 45 bars later, at most 594, so all points
    // stay within the 600 slots. Prices run from 105 to 197, inside the plot's 100 to 200. For i =
    // 100 the points are bar 150 at 130, bar 180 at 138 and bar 195 at 125.
    const int64_t a = kT0 + 60 * ((i * 7) % 550);
    const double p = 110 + (i * 13) % 80;
    d.points = {{a, p}, {a + 60 * 30, p + 8}, {a + 60 * 45, p - 5}};
    out.push_back(std::move(d));
  }
  return out;
}

// Everything one frame needs, kept between frames. The text member refers to the context and its
// width function captures this, so the context must be declared before it and the object must stay
// where it was built.
struct DrawingsFrame {
  std::unique_ptr<ui::render::TextContext> ctx = ui::render::text_measure_context_new();
  DrawingText text{*ctx, [this](std::string_view s, float f) { return ui::render::text_width_cached(*ctx, s, f); }, {}};
  ui::render::DrawList list;
  ui::render::UiMetrics theme{};
  korvid::settings::ChartColors colors;
  ChartGeometry g = frame_geometry();
  std::vector<ChartDrawing> drawings = frame_drawings();
  DrawingsViewInputs view;
  DrawingControlsView controls;
  DrawingsFrame() {
    theme.warning = ui::render::packed_rgba(255, 170, 0, 255);
    theme.border = ui::render::packed_rgba(60, 60, 60, 255);
    // The view and the controls each hold the selection; both name drawing 3, so that the drawings
    // and the toolbar agree on it.
    view.selected = 3;
    view.pointer = std::pair{700.0f, 400.0f};
    controls.selected = 3;
    controls.objects_open = true;
    controls.toolbar_hover = 2;
    controls.undo_depth = 1;
  }
  // Draws one whole frame into the same list and text queue. Both are emptied first, or each frame
  // would add to the last and the cost would grow with the iterations. Clearing a vector keeps its
  // capacity, so later frames seldom allocate for it.
  void run() {
    list.rects.clear();
    ctx->queues.main.clear();
    draw_chart_drawings(g, drawings, view, theme, colors, list, text);
    draw_drawing_rail(g, controls, theme, list);
    draw_drawing_toolbar(g, drawings, controls, theme, 13, list, text);
    draw_drawings_list(g, drawings, controls, theme, 13, list, text);
    drawing_rail_tooltip(g, controls, 10, 80, 13, theme, list, text);
  }
};

void BM_drawings_frame(benchmark::State& state) {
  DrawingsFrame f;
  // One frame before the loop fills the list and the queue that the baseline captures, and lets
  // the text widths be cached before timing starts.
  f.run();
  // The baseline's input: the same rects and runs, ready.
  korvid::bench::FrameBaseline baseline;
  baseline.capture(f.list, *f.ctx);
  double ours = 0, base = 0;
  for (auto _ : state) {
    // The frame and its baseline are timed in turn within each iteration, so a change in the
    // machine's speed during the run touches both sums alike.
    auto t0 = std::chrono::steady_clock::now();
    f.run();
    auto t1 = std::chrono::steady_clock::now();
    baseline.replay(f.list, *f.ctx);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.list.rects.data());
    ours += std::chrono::duration<double>(t1 - t0).count();
    base += std::chrono::duration<double>(t2 - t1).count();
    // Only the frame's time is reported to the framework; the replay counts in the ratio alone.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  state.counters["rects"] = static_cast<double>(baseline.rects.size());
  state.counters["runs"] = static_cast<double>(baseline.runs.size());
}
BENCHMARK(BM_drawings_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A slow sine of about 628 bars per turn with a small sawtooth of seven bars on top, so the closes
// keep moving between about 90 and 110.6. No random numbers are used, so every run computes over
// the same bars.
std::vector<core::Bar> bars_20k() {
  std::vector<core::Bar> out;
  out.reserve(20000);
  for (int i = 0; i < 20000; ++i) {
    const double c = 100 + 10 * std::sin(i * 0.01) + (i % 7) * 0.1;
    out.push_back(core::Bar{static_cast<uint64_t>(kT0 + 60 * i), c, c + 0.5, c - 0.5, c, uint64_t(10 + i % 5), 0});
  }
  return out;
}

void BM_indicators_20k(benchmark::State& state) {
  const std::vector<core::Bar> bars = bars_20k();
  static constexpr korvid::settings::IndicatorKind kKinds[] = {
      korvid::settings::IndicatorKind::Sma,    korvid::settings::IndicatorKind::Ema,
      korvid::settings::IndicatorKind::Wma,    korvid::settings::IndicatorKind::Vwap,
      korvid::settings::IndicatorKind::Bollinger, korvid::settings::IndicatorKind::Donchian,
      korvid::settings::IndicatorKind::Rsi,    korvid::settings::IndicatorKind::Macd,
      korvid::settings::IndicatorKind::Atr,    korvid::settings::IndicatorKind::Stochastic,
      korvid::settings::IndicatorKind::Volume};
  // One output per kind, kept across iterations so that its storage can be reused.
  std::vector<IndicatorSeries> series(std::size(kKinds));
  // The closes are copied out before the timing, so the baseline reads a plain array and pays
  // nothing for picking them from the bars.
  std::vector<double> closes(bars.size());
  for (size_t i = 0; i < bars.size(); ++i) closes[i] = bars[i].close;
  std::vector<std::vector<double>> sums(std::size(kKinds));
  const korvid::settings::IndicatorParams params;
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < std::size(kKinds); ++k) compute_indicator(kKinds[k], params, bars, series[k]);
    auto t1 = std::chrono::steady_clock::now();
    for (auto& out : sums) {  // a plain 20-bar running sum, written out
      out.clear();
      out.reserve(closes.size());
      double sum = 0;
      for (size_t i = 0; i < closes.size(); ++i) {
        sum += closes[i];
        // From bar 20 on, the close that leaves the window is taken off: at i = 20 closes[0] goes,
        // and the sum holds closes 1 to 20.
        if (i >= 20) sum -= closes[i - 20];
        // The first 19 entries have no full window and are NAN; i = 19 gives the first average.
        out.push_back(i + 1 < 20 ? NAN : sum / 20);
      }
    }
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(series.data());
    benchmark::DoNotOptimize(sums.data());
    ours += std::chrono::duration<double>(t1 - t0).count();
    base += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // Total over total, so long iterations weigh more than they would in a mean of single ratios.
  state.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_indicators_20k)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
