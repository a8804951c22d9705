// One screener frame over 3,000 instrument rows, searching "btc", sorted by volume: the panel's
// rows (built from the table, searched and sorted when the table, favourites, search or order
// changed), laid out and drawn into the lists. The ratio is against the bare work on rows
// prepared beforehand (already upper-cased): the search's `find` and a stable sort by volume.
// `/rebuilt` raises the table's revision before every frame, as a row update does; `/updated`
// also writes a new volume into one entry (another each frame), so the kept order moves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "korvid/ui/panels/screener/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"

namespace {

namespace sc = korvid::ui::panels::screener;
using namespace korvid;
namespace render = korvid::ui::render;
using Clock = std::chrono::steady_clock;

core::InstrumentRowsTable table_of(size_t n) {
  core::InstrumentRowsTable t;
  std::mt19937 rng(7);
  static constexpr const char* kBases[] = {"BTC", "ETH", "SOL", "XRP", "DOGE", "ADA", "WBTC", "LINK", "AVAX", "DOT"};
  for (size_t i = 0; i < n; ++i) {
    core::CatalogEntry e;
    e.symbol = std::string(kBases[i % std::size(kBases)]) + std::to_string(i) + (i % 3 ? "USDT" : "BTC");
    e.source = core::MarketSource::BinanceFutures;
    e.values[0] = 1 + rng() % 50000;
    e.values[1] = static_cast<double>(rng() % 2000) / 100 - 10;
    e.values[2] = static_cast<double>(rng() % 100000000);
    e.display_name = e.symbol + " perpetual";
    t.catalog.push_back(std::move(e));
  }
  return t;
}

enum class Change { None, Revision, Volume };

void screener_frames(benchmark::State& state, Change change) {
  core::InstrumentRowsTable table = table_of(3000);
  const std::vector<std::string> favorites = {"binance:futures/BTC0BTC", "binance:futures/ETH1USDT"};
  sc::ScreenerState st;
  st.search = "btc";
  const render::Rect content{0, 22, 640, 800};
  const render::UiMetrics m = render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
  render::DrawList list;
  auto text = render::text_measure_context_new();
  sc::ScreenerRowsCache cache;  // the panel's, kept between frames as the program keeps it
  double frame_us = 0;
  std::mt19937 rng(11);
  for (auto _ : state) {
    list.reset(1280, 900);
    text->queues.main.clear();
    if (change == Change::Volume) table.catalog[rng() % table.catalog.size()].values[2] = static_cast<double>(rng() % 100000000);
    if (change != Change::None) ++table.rows_revision;
    const auto t0 = Clock::now();
    sc::screener_frame(st, cache, table, favorites, content, std::nullopt, m, list, *text);
    frame_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(list.rects.size());
  }
  // The bare work: prepared rows, `find` on their upper-cased symbols, a stable sort.
  std::vector<sc::ScreenerRow> prepared = sc::screener_rows_by_market(table, favorites, sc::ScreenerSection::Futures, "");
  constexpr int kBare = 200;
  const auto t0 = Clock::now();
  for (int i = 0; i < kBare; ++i) {
    std::vector<const sc::ScreenerRow*> kept;
    for (const auto& r : prepared)
      if (r.upper.find("BTC") != std::string::npos) kept.push_back(&r);
    std::stable_sort(kept.begin(), kept.end(), [](const sc::ScreenerRow* a, const sc::ScreenerRow* b) {
      return a->cells.volume.value_or(-1) > b->cells.volume.value_or(-1);
    });
    benchmark::DoNotOptimize(kept.data());
  }
  const double bare_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kBare;
  const double per = frame_us / static_cast<double>(state.iterations());
  state.counters["us_per_frame"] = per;
  state.counters["ratio"] = per / bare_us;
}
void BM_screener_frame(benchmark::State& state) { screener_frames(state, Change::None); }
BENCHMARK(BM_screener_frame)->Unit(benchmark::kMicrosecond);
void BM_screener_frame_rebuilt(benchmark::State& state) { screener_frames(state, Change::Revision); }
BENCHMARK(BM_screener_frame_rebuilt)->Name("BM_screener_frame/rebuilt")->Unit(benchmark::kMicrosecond);
void BM_screener_frame_updated(benchmark::State& state) { screener_frames(state, Change::Volume); }
BENCHMARK(BM_screener_frame_updated)->Name("BM_screener_frame/updated")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
