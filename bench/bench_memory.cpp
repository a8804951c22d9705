// The periodic release of the allocator's free pages over a heap as a long live run leaves it:
// 64 MiB of 64-KiB blocks (the GL driver's scene blocks) freed between small objects that stay.
// Counters: what one release costs (the UI loop runs it every 10 s) and the resident anonymous
// memory before and after it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "korvid/util/memory_release.h"

namespace {

using namespace korvid;
using Clock = std::chrono::steady_clock;

double rss_anon_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
  }
  return 0;
}

void BM_memory_release(benchmark::State& state) {
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 1024;
  std::vector<void*> kept(kBlocks), blocks(kBlocks);
  double release_ms = 0, before = 0, after = 0;
  MemoryRelease r;
  Instant at{};
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks[i] = std::malloc(kBlock);
      std::memset(blocks[i], 0x5a, kBlock);
      kept[i] = std::malloc(32);
    }
    for (void* b : blocks) std::free(b);
    before += rss_anon_mib();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    memory_release_maybe(r, at);
    release_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    at += kMemoryReleaseEvery;
    state.PauseTiming();
    after += rss_anon_mib();
    for (void* k : kept) std::free(k);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_per_release"] = release_ms / n;
  state.counters["anon_mib_before"] = before / n;
  state.counters["anon_mib_after"] = after / n;
}
BENCHMARK(BM_memory_release)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
