// A start of the market feed to a synced full book, on the real clock and the runtime wired as
// main wires it (supervisor, adapter task, Binance session, core loop), against the loopback
// fake futures exchange: a book moving every 100 ms, its diffs on the depth socket once asked
// for, and REST depth snapshots standing the argument's milliseconds behind the stream, as an
// exchange's replica does. The symbol is subscribed as the UI does at a start.
//   BM_start_to_synced/LAG: start_ms (runtime start to the full book in sync; goal <= 500 at
//   LAG 250), first_diff_ms (the first diff sent to the book in sync) and snapshots (asked for
//   per start), medians over the starts.
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/live_feed.h"

namespace {

using namespace korvid;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_start_to_synced(benchmark::State& state) {
  std::vector<double> start_ms, first_diff_ms, snapshots;
  for (auto _ : state) {
    test::LiveFeed feed{std::chrono::milliseconds(state.range(0))};
    const int64_t started = test::steady_ms();
    test::WiredRuntime runtime("BTCUSDT");
    if (!test::wait_real([&] { return runtime.in_sync("BTCUSDT"); }, std::chrono::seconds(10))) {
      state.SkipWithError("the full book never came in sync");
      return;
    }
    const int64_t synced = test::steady_ms();
    start_ms.push_back(static_cast<double>(synced - started));
    first_diff_ms.push_back(static_cast<double>(synced - feed.first_diff_at()));
    snapshots.push_back(feed.snapshots_asked.load());
  }
  state.counters["start_ms"] = median(start_ms);
  state.counters["first_diff_ms"] = median(first_diff_ms);
  state.counters["snapshots"] = median(snapshots);
}
BENCHMARK(BM_start_to_synced)->Arg(0)->Arg(250)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
