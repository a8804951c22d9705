// One clock frame with 20 exchange dials: each exchange's state computed, laid out and drawn
// into the lists. The ratio is against the same frame drawn from states computed beforehand.
#include <benchmark/benchmark.h>

#include <chrono>

#include "korvid/ui/panels/clock/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"

namespace {

namespace ck = korvid::ui::panels::clock;
using namespace korvid;
namespace render = korvid::ui::render;
using Clock = std::chrono::steady_clock;

// The loop times each draw by hand into frame_us. The baseline then draws 500 times from one set
// of states. Both sides lay out the cells, so the ratio shows mainly what computing the states
// adds: 30 us against 20 gives 1.5.
void BM_clock_frame(benchmark::State& state) {
  settings::ClockSettings s;
  s.mode = settings::ClockMode::Sessions;
  s.look = settings::ClockLook::Dials;
  s.exchanges.clear();
  // The list is cleared first, so exactly the values 0 to 19 get a dial.
  for (uint8_t i = 0; i < 20; ++i) s.exchanges.push_back(static_cast<settings::Exchange>(i));
  const render::Rect content{0, 22, 1200, 800};
  const render::UiMetrics m = render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
  render::DrawList list;
  auto text = render::text_measure_context_new();
  // A fixed time gives every frame the same states to compute, and the baseline's states are taken
  // at it too.
  const int64_t now = 1765962000;  // 2025-12-17 09:00 UTC
  double frame_us = 0;
  for (auto _ : state) {
    list.reset(1280, 900);
    text->queues.main.clear();
    const auto t0 = Clock::now();
    ck::clock_panel_render(s, content, m, now, list, *text);
    frame_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(list.rects.size());
  }
  // The same frame from the states computed beforehand.
  const size_t rects = list.rects.size();
  // These cells only serve to compute the states; the baseline's loop lays the cells out again in
  // each round, as part of its cost.
  const ck::ClockCells cells = ck::clock_cells(s, content);
  const std::vector<korvid::ui::panels::common::ExchangeStatus> states = ck::clock_states(s, cells, now);
  constexpr int kBare = 500;
  const auto t0 = Clock::now();
  for (int i = 0; i < kBare; ++i) {
    list.reset(1280, 900);
    text->queues.main.clear();
    ck::clock_sessions_render(s, ck::clock_cells(s, content), m, now, states, list, *text);
    benchmark::DoNotOptimize(list.rects.data());
  }
  const double bare_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kBare;
  const double per = frame_us / static_cast<double>(state.iterations());
  state.counters["us_per_frame"] = per;
  state.counters["ratio"] = per / bare_us;
  state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_clock_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
