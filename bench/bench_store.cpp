// Print store speed on one synthetic trading day of 2 million prints: the block codec against
// zstd level 3 on the same raw records (same run, same chunks of 4096), and a whole stored
// day read back from disk with a warm page cache.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "korvid/core/print_codec.h"
#include "korvid/core/print_store.h"
#include "support/temp_dir.h"

namespace {

using namespace korvid::core;

// Every rate and size below is divided by this count. Cut into chunks of 4096 it gives 489 blocks,
// the last holding only 1152 prints, so the short tail block is exercised too.
constexpr size_t kDayPrints = 2'000'000;
// In seconds, and an exact multiple of 86400, so adding 86400 lands on the next day boundary.
constexpr uint64_t kDayStart = 1709596800;

// A busy futures day: bursts of prints in one second, price walking in ticks of 0.1 around
// 42000, quantities of a few lots with a long tail, sides balanced.
const std::vector<Print>& synthetic_day() {
  // Built on the first call and shared by all the benchmarks. Each of them asks for it before its
  // timing loop, so the generation is not measured.
  static const std::vector<Print> day = [] {
    std::mt19937_64 rng(42);
    std::geometric_distribution<int> gap(0.96);
    std::geometric_distribution<int> lots(0.15);
    std::uniform_int_distribution<int> step(-3, 3);
    std::vector<Print> out(kDayPrints);
    // Prices are whole numbers of 0.00001: 42000 is 4'200'000'000, too big for a signed 32-bit
    // integer, and a tick of 0.1 is 10'000.
    int64_t price = 4'200'000'000;
    for (size_t i = 0; i < kDayPrints; ++i) {
      // Multiplying before the division spreads the prints evenly and keeps time from going
      // backwards. Prints 0 to 23 fall in second 0, print 24 in second 1, and the last in second
      // 86398, still inside the day.
      int64_t t = static_cast<int64_t>(kDayStart + (i * 86399) / kDayPrints);
      if (gap(rng) > 40) price += step(rng) * 10'000;
      // The leading 1 keeps the quantity above zero: factors of 3 and 1 + 2 give 10, and a first
      // factor of 0 gives 1.
      out[i] = {t, price, static_cast<uint32_t>(1 + lots(rng) * (1 + lots(rng))), static_cast<uint8_t>(rng() & 1)};
    }
    return out;
  }();
  return day;
}

template <class F>
double seconds_of(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<std::string> encode_day(std::span<const Print> day) {
  std::vector<std::string> blocks;
  // The spans only view the day, so no print is copied before encoding. An empty day gives no
  // blocks.
  for (size_t i = 0; i < day.size(); i += kPrintsPerBlock) {
    blocks.push_back(encode_print_block(day.subspan(i, std::min(kPrintsPerBlock, day.size() - i))));
  }
  return blocks;
}

std::vector<std::string> zstd_day(std::span<const Print> day, ZSTD_CCtx* cctx) {
  std::vector<std::string> blocks;
  for (size_t i = 0; i < day.size(); i += kPrintsPerBlock) {
    size_t n = std::min(kPrintsPerBlock, day.size() - i) * sizeof(Print);
    // Room for the worst case, so that data which does not compress still fits; the string is cut
    // to the real length afterwards.
    std::string out(ZSTD_compressBound(n), '\0');
    size_t got = ZSTD_compressCCtx(cctx, out.data(), out.size(), day.data() + i, n, 3);
    // zstd returns errors in the same size_t as lengths, so the value must be tested before it is
    // used as a size. A failed chunk stays in the list as an empty string.
    out.resize(ZSTD_isError(got) ? 0 : got);
    blocks.push_back(std::move(out));
  }
  return blocks;
}

size_t total_size(const std::vector<std::string>& blocks) {
  size_t n = 0;
  for (const auto& b : blocks) n += b.size();
  return n;
}

void report(benchmark::State& state, double ours_s, double zstd_s, size_t ours_bytes, size_t zstd_bytes) {
  // The times passed in are sums over all iterations, so the prints are too, while the byte totals
  // are those of one day. With 10 iterations, 1 s against 4 s gives 5 million zstd prints per
  // second and a ratio of 0.25; below 1 the block codec is faster.
  const double prints = static_cast<double>(kDayPrints) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(prints));
  state.counters["bytes_per_print"] = static_cast<double>(ours_bytes) / kDayPrints;
  state.counters["zstd_bytes_per_print"] = static_cast<double>(zstd_bytes) / kDayPrints;
  state.counters["zstd_prints_per_second"] = prints / zstd_s;
  state.counters["ratio"] = ours_s / zstd_s;
}

void BM_print_encode(benchmark::State& state) {
  const auto& day = synthetic_day();
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  double ours = 0, zstd = 0;
  size_t ours_bytes = 0, zstd_bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto blocks = encode_day(day);
    benchmark::DoNotOptimize(blocks.data());
    // Stopped before the sizes are added up, so the ratio compares the compression work alone.
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ours_bytes = total_size(blocks);
    // zstd runs in the same iteration but with the library's timer paused: it counts in the ratio
    // and not in the reported time.
    state.PauseTiming();
    std::vector<std::string> z;
    zstd += seconds_of([&] { z = zstd_day(day, cctx); });
    zstd_bytes = total_size(z);
    state.ResumeTiming();
  }
  ZSTD_freeCCtx(cctx);
  report(state, ours, zstd, ours_bytes, zstd_bytes);
}
BENCHMARK(BM_print_encode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_print_decode(benchmark::State& state) {
  const auto& day = synthetic_day();
  const auto blocks = encode_day(day);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  const auto z = zstd_day(day, cctx);
  ZSTD_freeCCtx(cctx);
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  // Room for one block, reused for every zstd chunk, as scratch is for the block codec.
  std::vector<Print> out(kPrintsPerBlock);
  std::vector<Print> scratch;
  double ours = 0, zstd = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    size_t n = 0;
    for (const auto& b : blocks) {
      if (decode_print_block_into(b, scratch)) n += scratch.size();
    }
    benchmark::DoNotOptimize(n);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A rejected block adds nothing to n, so it shows up here as a short count. Only the number of
    // prints is checked, not their values.
    if (n != kDayPrints) state.SkipWithError("decode lost prints");
    state.PauseTiming();
    zstd += seconds_of([&] {
      for (const auto& b : z) {
        size_t got = ZSTD_decompressDCtx(dctx, out.data(), out.size() * sizeof(Print), b.data(), b.size());
        benchmark::DoNotOptimize(got);
      }
    });
    state.ResumeTiming();
  }
  ZSTD_freeDCtx(dctx);
  report(state, ours, zstd, total_size(blocks), total_size(z));
}
BENCHMARK(BM_print_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sealed day of 2 million prints read back from its file: decode, range filter and the
// time order check included. Goal: under 50 ms.
void BM_day_read(benchmark::State& state) {
  korvid::testing::TempDir tmp;
  const auto dir = tmp.path() / "binance_futures" / "BTCUSDT";
  const auto& day = synthetic_day();
  if (!print_store_write(dir, "binance:futures", "BTCUSDT", 10000, day, {})) {
    state.SkipWithError("cannot write the day");
    return;
  }
  // The bound is the start of the next day, which puts the day just written before it.
  seal_days_before(dir, kDayStart + 86400);
  (void)print_store_read(dir, kDayStart, kDayStart + 86400);  // warm the page cache
  for (auto _ : state) {
    PrintRead r = print_store_read(dir, kDayStart, kDayStart + 86400);
    // All the synthetic times lie inside the requested range, so the filter has nothing to drop
    // and any shortfall is an error.
    if (r.prints.size() != kDayPrints) state.SkipWithError("read lost prints");
    benchmark::DoNotOptimize(r.prints.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(kDayPrints) * static_cast<int64_t>(state.iterations()));
  state.counters["file_bytes_per_print"] =
      static_cast<double>(std::filesystem::file_size(day_file_path(dir, kDayStart))) / kDayPrints;
}
BENCHMARK(BM_day_read)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
