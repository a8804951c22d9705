// The panels' frame work on the CPU: a live DOM frame (rows rebuilt every time, as in trading)
// and one simulated second of a heatmap over a full history. Goals: BM_dom_frame median CPU
// below 200 us; BM_heatmap_second counters cpu_ms_per_s <= 50 and pane_bytes <= 20 MiB.
#include <malloc.h>
#include <time.h>

#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>

#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/settings/theme.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/theme_values.h"

namespace {

using namespace korvid;
using namespace korvid::ui;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 1000 levels a side around 100.00 and traded volumes on every price near the top.
core::MarketState dom_market() {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  std::mt19937 rng(3);
  for (int i = 0; i < 1000; ++i) {
    m.partial_book.bids[core::price_key(100.00 - 0.01 * i)] = 1 + rng() % 500;
    m.partial_book.asks[core::price_key(100.01 + 0.01 * i)] = 1 + rng() % 500;
  }
  for (int i = 0; i < 20000; ++i)
    core::market_push_print(m, 1700000000 + i / 20, 0, 99.70 + 0.01 * (rng() % 60), 1 + rng() % 9, rng() % 2);
  return m;
}

void BM_dom_frame(benchmark::State& state) {
  core::MarketState m = dom_market();
  const render::UiMetrics theme = render::derive_header_style(theme_values(settings::ThemeSettings{}));
  settings::DomPanelSettings s;  // the default columns
  const panels::DomRenderContext ctx{theme};
  panels::DomPanelData data;
  panels::DomRowCache cache;
  render::DrawList list;
  render::TextQueues queues;
  panels::TextMeasure measure;
  const panels::DomPanelFrame f{1, "BTCUSDT", 1, core::MarketSource::BinanceFutures, {0, 0, 400, 42 + 60 * 18}, s, &m, std::nullopt, 0, ctx};
  for (auto _ : state) {
    ++m.revision;
    list.reset(1920, 1200);
    queues.main.clear();
    const auto r = panels::dom_panel_render(f, data, cache, list, panels::PanelText{queues, measure});
    benchmark::DoNotOptimize(r.rebuilt);
  }
  state.counters["rects"] = static_cast<double>(list.rects.size());
  state.counters["texts"] = static_cast<double>(queues.main.size());
}
BENCHMARK(BM_dom_frame)->Unit(benchmark::kMicrosecond);

core::BookRecord book_second(std::mt19937& rng, uint64_t t) {
  core::BookRecord r{100.0, {}, t, 0};
  for (int i = 0; i < 20; ++i) {
    r.changes.push_back({core::price_key(99.99 - 0.01 * i), 1 + rng() % 300, 0});
    r.changes.push_back({core::price_key(100.00 + 0.01 * i), 0, 1 + rng() % 300});
  }
  return r;
}

// A full history: 300 records of the top 20 levels per side, a 2000-level base.
core::MarketState heatmap_market(std::mt19937& rng) {
  core::MarketState m("BTCUSDT", "");
  m.tick_size = 0.01;
  auto& h = m.level_history;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t b = core::price_key(99.99 - 0.01 * i), a = core::price_key(100.00 + 0.01 * i);
    h.base_levels[b] = {b, 1 + rng() % 300, 0};
    h.base_levels[a] = {a, 0, 1 + rng() % 300};
  }
  for (uint64_t t = 0; t < core::kLevelHistoryRecords; ++t) {
    h.records.push_back(book_second(rng, 1700000000 + t));
    h.last_price_points.push_back({1700000000 + t, 100.0 + 0.01 * (rng() % 5)});
  }
  h.mid_price = 100.0;
  h.history_revision = 1;
  return m;
}

void BM_heatmap_second(benchmark::State& state) {
  std::mt19937 rng(5);
  core::MarketState m = heatmap_market(rng);
  auto& h = m.level_history;
  const render::UiMetrics theme = render::derive_header_style(theme_values(settings::ThemeSettings{}));
  settings::HeatmapPanelSettings s;
  s.heatmap.visible_buckets = 300;
  const size_t heap_before = mallinfo2().uordblks;
  model::HeatmapView view;
  panels::HeatmapRenderCache cache;
  render::DrawList list;
  render::TextQueues queues;
  panels::TextMeasure measure;
  size_t pane_bytes = 0;
  uint64_t t = h.records.back().time;
  double cpu = 0;
  for (auto _ : state) {
    // The next second: a new record folds the oldest into the base, then 60 frames each with a
    // changed level merged into it.
    ++t;
    for (const auto& c : h.records.front().changes) h.base_levels[c.price] = c;
    h.records.pop_front();
    h.records.push_back(book_second(rng, t));
    h.last_price_points.pop_front();
    h.last_price_points.push_back({t, 100.0});
    const double c0 = cpu_seconds();
    for (int frame = 0; frame < 60; ++frame) {
      auto& change = h.records.back().changes[rng() % 40];
      (change.bid != 0 ? change.bid : change.ask) = 1 + rng() % 300;
      ++h.history_revision;
      list.reset(1920, 1200);
      queues.main.clear();
      const unsigned __int128 now = static_cast<unsigned __int128>(t) * 1000 + static_cast<uint64_t>(frame) * 16;
      const panels::HeatmapPanelFrame f{1, "BTCUSDT", {0, 0, 900 + 76, 600 + 26}, s, &m, theme, now, nullptr};
      panels::heatmap_dispatch(f, view, cache, list, panels::PanelText{queues, measure});
    }
    cpu += cpu_seconds() - c0;
    pane_bytes = std::max(pane_bytes, mallinfo2().uordblks - heap_before);
  }
  state.counters["cpu_ms_per_s"] = benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
  state.counters["pane_bytes"] = static_cast<double>(pane_bytes);
  state.counters["incremental"] = static_cast<double>(view.model.incremental_rebuilds);
}
BENCHMARK(BM_heatmap_second)->Unit(benchmark::kMillisecond);

}  // namespace

