// One frame of a 1200 x 800 bubble DOM: the dispatch with its model build, the layout, the
// pushes and the text preparation on a measuring text layer. The book holds 1000 levels a
// side, 3000 second buckets of 15 cells feed ten 300-s footprint columns, 500 prints lie in
// the bubbles' window, and every frame a print lands and the book changes (the model is
// rebuilt). The baseline pushes the same frame's instances and runs from a ready list and
// prepares them alike, in the same run.
//   ratio         bubble frame / baseline frame (goal <= 2.5)
//   bubbles       bubbles in the model (500)
//   model_builds  builds per frame (idle: goal 0)
// Goal: median CPU time below 1 ms, also when the newest column spans 999,999 keys.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "korvid/core/bars.h"
#include "korvid/core/price.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/ui/panels/bubble/dispatch.h"
#include "korvid/ui/panels/text_measure.h"
#include "ui/panels/support.h"
#include "support/second_buckets.h"

using namespace korvid;
using namespace korvid::ui;
using namespace korvid::ui::panels::bubble;
using korvid::ui::panels::DrawList;
using korvid::ui::panels::UiMetrics;

namespace {

constexpr uint64_t kNow = 1'800'000'000;  // a bucket start of 300 s
constexpr uint64_t kBuckets = 3000;
constexpr uint64_t kCells = 15;
constexpr uint64_t kPrints = 500;
const panels::Rect kContent{6, 28, 1188, 766};

double tick_price(int64_t ticks) { return std::round((100.0 + 0.01 * static_cast<double>(ticks)) * 100) / 100; }

core::TradePrint print_at(uint64_t t, int64_t ticks, uint32_t qty, uint8_t side) {
  return core::TradePrint{t, tick_price(ticks), qty, side};
}

// The book 1000 levels a side around 100.00 / 100.01, the footprint's seconds and the prints.
core::MarketState bench_market(bool wide) {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  for (int64_t i = 0; i < 1000; ++i) {
    m.partial_book.bids[core::price_key(tick_price(-i))] = static_cast<uint32_t>(10 + i % 90);
    m.partial_book.asks[core::price_key(tick_price(1 + i))] = static_cast<uint32_t>(20 + i % 70);
  }
  const uint64_t first = kNow - kBuckets;
  for (uint64_t s = 0; s < kBuckets; ++s)
    for (uint64_t c = 0; c < kCells; ++c)
      korvid::testing::second_buckets_push_print(
          m.second_buckets,
          print_at(first + s, static_cast<int64_t>((s * 7 + c * 3) % 40) - 20, static_cast<uint32_t>(1 + c), c % 2));
  if (wide) {
    korvid::testing::second_buckets_push_print(m.second_buckets, print_at(kNow, -20, 3, 1));
    korvid::testing::second_buckets_push_print(m.second_buckets, print_at(kNow, 999'979, 2, 0));
  }
  // A ring of 500: the print of every frame pushes the oldest out, so 500 stay in the window.
  m.prints = core::PrintRing(kPrints);
  for (uint64_t i = 0; i < kPrints; ++i)
    core::print_ring_push(m.prints, print_at(kNow - 170 + i * 170 / kPrints, static_cast<int64_t>(i % 30) - 15,
                                             static_cast<uint32_t>(1 + (i * 37) % 50), i % 2),
                          static_cast<uint16_t>((i * 131) % 1000));
  m.bars.current = core::Bar{kNow - kNow % 60, 100.0, 100.2, 99.8, 100.0, 10, 50};
  m.revision = 1;
  return m;
}

// A print a millisecond after the last and a changed book level: the market moved, the model
// is rebuilt. The ring holds 500 prints, so the oldest leaves as each new one lands.
void market_step(core::MarketState& m, uint64_t frame) {
  const core::TradePrint p = print_at(kNow + frame / 1000, static_cast<int64_t>(frame % 20) - 10, 1 + frame % 9, frame % 2);
  core::print_ring_push(m.prints, p, static_cast<uint16_t>(frame % 1000));
  korvid::testing::second_buckets_push_print(m.second_buckets, p);
  m.partial_book.bids[core::price_key(tick_price(-static_cast<int64_t>(frame % 50)))] =
      static_cast<uint32_t>(1 + frame % 500);
  ++m.revision;
}

struct Scene {
  settings::BubbleDomPanelSettings s;
  settings::DomPanelSettings dom;
  settings::TapeSettings tape;
  UiMetrics theme = panels::testing::factory_theme();
  BubbleInputState st;
  core::MarketState market;
  DrawList main, overlay;
  uint64_t builds = 0;
  uint64_t now_ms = kNow * 1000 + 500;  // follows the prints

  explicit Scene(bool wide) : market(bench_market(wide)) {
    s.bubble_dom.footprint_sec = 300;
    s.bubble_dom.auto_center_delay_sec = 3600;
    s.style.row_height = 11;  // about 60 rows in the panel
  }
  void frame(render::TextContext& text) {
    main.reset(1200, 800);
    overlay.reset(1200, 800);
    BubbleLayoutInputs li;
    li.work_block_h = 120;
    BubbleDomFrame f{1, "BTCUSDT", 1, kContent, s, dom, tape, &market, theme, li};
    f.now_ms = now_ms;
    const panels::TextMeasure measure = panels::text_measure_of(text);
    const BubbleDomFrameResult r = bubble_dom_panel_dispatch(f, st, main, overlay, panels::PanelText{text, measure});
    builds += r.built ? 1 : 0;
  }
  const BubbleDomModel* model() const {
    const auto* held = st.view.model ? &*st.view.model : nullptr;
    return held ? &held->dom : nullptr;
  }
};

struct Ready {
  std::vector<render::RectInstance> main, overlay;
  std::vector<render::TextRun> runs, overlay_runs;
};

// The preparation empties the text queues: the runs are taken before it.
Ready capture(Scene& sc) {
  auto text = render::text_measure_context_new();
  sc.frame(*text);
  Ready r{sc.main.rects, sc.overlay.rects, text->queues.main, text->queues.overlay};
  render::text_prepare_frame(*text, 1200, 800);
  return r;
}

void baseline_frame(const Ready& r, DrawList& main, DrawList& overlay, render::TextContext& text) {
  main.reset(1200, 800);
  overlay.reset(1200, 800);
  for (const auto& x : r.main) main.rects.push_back(x);
  for (const auto& x : r.overlay) overlay.rects.push_back(x);
  for (const auto& x : r.runs) text.queues.main.push_back(x);
  for (const auto& x : r.overlay_runs) text.queues.overlay.push_back(x);
  render::text_prepare_frame(text, 1200, 800);
}

void run_frames(benchmark::State& state, bool wide, bool moving) {
  Scene sc(wide);
  Scene ref(wide);
  Ready ready = capture(ref);
  auto text = render::text_measure_context_new();
  auto base_text = render::text_measure_context_new();
  DrawList base_main, base_overlay;
  sc.frame(*text);
  render::text_prepare_frame(*text, 1200, 800);
  baseline_frame(ready, base_main, base_overlay, *base_text);
  if (!sc.model() || sc.model()->rows.rows.empty() || ready.runs.empty()) std::abort();
  sc.builds = 0;
  uint64_t frame = 0;
  double ns = 0, base_ns = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    ++frame;
    if (moving) {
      market_step(sc.market, frame);
      sc.now_ms = kNow * 1000 + 500 + frame;
    }
    const auto t0 = clock::now();
    sc.frame(*text);
    ns += std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    benchmark::DoNotOptimize(sc.main.rects.data());
    state.PauseTiming();
    // The baseline pushes this frame's own instances and runs, taken before the preparation
    // empties the queues.
    ready.main = sc.main.rects;
    ready.overlay = sc.overlay.rects;
    ready.runs = text->queues.main;
    ready.overlay_runs = text->queues.overlay;
    state.ResumeTiming();
    const auto t1 = clock::now();
    render::text_prepare_frame(*text, 1200, 800);
    ns += std::chrono::duration<double, std::nano>(clock::now() - t1).count();
    state.PauseTiming();
    const auto b0 = clock::now();
    baseline_frame(ready, base_main, base_overlay, *base_text);
    base_ns += std::chrono::duration<double, std::nano>(clock::now() - b0).count();
    state.ResumeTiming();
  }
  const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ratio"] = base_ns > 0 ? ns / base_ns : 0;
  state.counters["bubbles"] = static_cast<double>(sc.model() ? sc.model()->bubbles.size() : 0);
  state.counters["rows"] = static_cast<double>(sc.model() ? sc.model()->rows.rows.size() : 0);
  state.counters["model_builds"] = static_cast<double>(sc.builds) / frames;
}

void BM_bubble_frame(benchmark::State& state) { run_frames(state, false, true); }
void BM_bubble_frame_idle(benchmark::State& state) { run_frames(state, false, false); }
void BM_bubble_frame_wide(benchmark::State& state) { run_frames(state, true, true); }

BENCHMARK(BM_bubble_frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_bubble_frame_idle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_bubble_frame_wide)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
