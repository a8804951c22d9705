// Importing one cached futures day of archive trades (3.6 M rows, a busy day's 2500 a minute)
// through the reader, the footprint accumulator (60 s bars) and the print store, against an
// inflate-only pass over the same zip in the same run: `ratio` is ours over that baseline, in
// CPU time. Argument 1 is the whole import; argument 0 leaves the store out, to show what the
// store's appends cost.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <time.h>

#include <filesystem>
#include <random>

#include "korvid/history_load/archive_plan.h"
#include "korvid/history_load/window_state.h"
#include "korvid/util/fileio.h"
#include "support/fake_archive.h"
#include "support/temp_dir.h"

namespace h = korvid::history_load;

namespace {

constexpr size_t kRows = 3'600'000;
constexpr uint64_t kDay = 1704153600;  // 2024-01-02

struct Fixture {
  korvid::testing::TempDir dir;
  std::filesystem::path cache = dir.path() / "archive";
  std::filesystem::path zip_path;

  Fixture() {
    std::mt19937_64 rng(7);
    std::geometric_distribution<int> lots(0.2);
    std::uniform_int_distribution<int> step(-3, 3);
    std::string csv = "id,price,qty,quote_qty,time,is_buyer_maker\n";
    csv.reserve(kRows * 60);
    int64_t price = 420000;  // tenths
    for (size_t i = 0; i < kRows; ++i) {
      if (rng() % 8 == 0) price += step(rng);
      const uint64_t ms = kDay * 1000 + i * 86'400'000 / kRows + rng() % (86'400'000 / kRows);
      const double qty = 0.001 * (1 + lots(rng) * (1 + lots(rng)));
      fmt::format_to(std::back_inserter(csv), "{},{}.{},{:.3f},{:.4f},{},{}\n", 3'000'000'000 + i, price / 10,
                     price % 10, qty, qty * static_cast<double>(price) / 10, ms, (rng() & 1) ? "true" : "false");
    }
    zip_path = h::archive_cache_path(cache, "binance:futures", "BTCUSDT", 0, "2024-01-02");
    std::filesystem::create_directories(zip_path.parent_path());
    auto zip = korvid::test::make_zip({{"BTCUSDT-trades-2024-01-02.csv", csv}});
    if (!korvid::fs::write_file_atomic(zip_path, zip).ok()) std::abort();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// CPU seconds of the process: the store's fsync waits are not work of the import.
double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The least any import does: inflate the entry in the same 64 KiB steps.
double inflate_only_seconds() {
  const double t0 = cpu_now();
  zip_t* za = zip_open(fixture().zip_path.c_str(), ZIP_RDONLY, nullptr);
  zip_file_t* f = zip_fopen_index(za, 0, 0);
  std::vector<char> buf(65536);
  uint64_t n = 0;
  zip_int64_t got;
  while ((got = zip_fread(f, buf.data(), buf.size())) > 0) n += static_cast<uint64_t>(got);
  zip_fclose(f);
  zip_discard(za);
  benchmark::DoNotOptimize(n);
  return cpu_now() - t0;
}

void BM_archive_import_day(benchmark::State& state) {
  Fixture& f = fixture();
  double ours = 0, base = 0;
  uint64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(f.dir.path() / "history");
    base += inflate_only_seconds();
    std::atomic<uint8_t> progress{0};
    std::atomic<bool> cancel{false};
    h::WindowInputs in;
    in.scratch_dir = f.dir.path() / "scratch";
    in.cache_dir = f.cache;
    in.source = "binance:futures";
    in.symbol = "BTCUSDT";
    in.instrument.venue_symbol = "BTCUSDT";
    in.instrument.tick_size = 0.1;
    in.instrument.qty_decimals = 3;
    in.bucket = 60;
    in.from = kDay;
    in.to = kDay + 86400;
    in.now = kDay + 10 * 86400;
    in.progress = &progress;
    in.cancel = &cancel;
    if (state.range(0)) in.store_dir = f.dir.path() / "history" / "binance_futures" / "BTCUSDT";
    h::ArchivePlan plan;
    plan.days = {"2024-01-02"};
    state.ResumeTiming();
    const double t0 = cpu_now();
    h::WindowWork work(in);
    h::import_archive_periods(work, plan);
    auto bars = korvid::core::footprint_finish(std::move(work.acc), h::kValueAreaPercent);
    ours += cpu_now() - t0;
    if (work.prints != kRows || bars.size() != 1440) state.SkipWithError("the day did not import whole");
    ++runs;
  }
  state.SetLabel(state.range(0) ? "reader, bars and store" : "reader and bars only");
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(kRows * runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_archive_import_day)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);

}  // namespace
