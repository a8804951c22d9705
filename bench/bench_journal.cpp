// The journal's reload after one fill against a full load of the same directory, same run.
// 60 day files of one connection, 270,000 lines; one fill's three lines appended, then the
// roll's stamp check and the reload. Counters: ms_per_reload, ratio = reload / full load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "korvid/core/trading/journal.h"
#include "korvid/core/trading/journal_read.h"

namespace {

namespace tr = korvid::core::trading;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kStart = 1735689600;  // 2025-01-01
constexpr int kDays = 60, kLinesPerDay = 4500;

// Appends the newline here, so each call yields one complete line and calls can be joined
// directly.
std::string record(const tr::JournalLine& l) { return tr::journal_record_text(l) + "\n"; }

// One fill as three lines in order: order, fill, position. `id` links the order to its fill, and
// `q` becomes the position's quantity.
std::string fill_lines(uint64_t t, uint32_t id, double q) {
  tr::JournalOrder o;
  o.time = t;
  o.connection_id = 1;
  o.account = "A1";
  o.symbol = "BTCUSDT";
  o.local_id = id;
  o.quantity = 1;
  o.filled = 1;
  o.status = "FILLED";
  return record(o) + record(tr::JournalFill{t, 1, "A1", "BTCUSDT", id, tr::OrderSide::Buy, 1, 100, 0.01}) +
         record(tr::JournalPosition{t, 1, "A1", "BTCUSDT", q, 100, 0, 0.01});
}

std::filesystem::path make_dir() {
  const auto dir = std::filesystem::temp_directory_path() / "korvid-bench-journal";
  // Clears what an interrupted run may have left, as the reader is given the whole directory.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  uint32_t id = 0;
  for (int d = 0; d < kDays; ++d) {
    const uint64_t day = kStart + static_cast<uint64_t>(d) * 86400;
    std::ofstream f(dir / tr::journal_file_name(1, "A1", tr::journal_day_text(day)), std::ios::binary);
    f << tr::journal_header_line() << "\n";
    // Each `fill_lines` call writes three lines, so 4500 / 3 = 1500 fills a day, one second apart,
    // which keeps every time within the file's own day.
    for (int i = 0; i < kLinesPerDay / 3; ++i) {
      ++id;
      f << fill_lines(day + static_cast<uint64_t>(i), id, id);
    }
  }
  return dir;
}

void BM_journal_reload_after_fill(benchmark::State& state) {
  const auto dir = make_dir();
  const auto last = dir / tr::journal_file_name(1, "A1", tr::journal_day_text(kStart + (kDays - 1) * 86400ULL));
  tr::JournalReader reader;
  (void)reader.load(dir);
  // Above the 90,000 ids (60 x 1500) that `make_dir` used, so no appended fill repeats one.
  uint32_t id = 1000000;
  double reload = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++id;
    { std::ofstream(last, std::ios::binary | std::ios::app) << fill_lines(kStart + kDays * 86400ULL, id, id); }
    // The temporary stream above is already destroyed, so its lines are flushed to the file before
    // the clock starts.
    state.ResumeTiming();
    const auto t0 = Clock::now();
    auto stamp = tr::journal_dir_stamp(dir);
    benchmark::DoNotOptimize(stamp);
    auto l = reader.load(dir);
    benchmark::DoNotOptimize(l);
    reload += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  // Runs after the loop, so the full loads also read the appended fills. A new reader each time
  // carries nothing over from the previous load.
  const auto t0 = Clock::now();
  constexpr int kFull = 3;
  for (int i = 0; i < kFull; ++i) benchmark::DoNotOptimize(tr::JournalReader().load(dir));
  const double full = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFull;
  const double per = reload / static_cast<double>(state.iterations());
  state.counters["ms_per_reload"] = per;
  // This and `bytes_read` come from the looped reader's last reload; they are not averages.
  state.counters["records_rebuilt"] = static_cast<double>(reader.records_rebuilt_last());
  state.counters["bytes_read"] = static_cast<double>(reader.bytes_read_last());
  state.counters["ratio"] = per / full;
  std::filesystem::remove_all(dir);
}
// The count is fixed because every iteration lengthens the last file: 20 iterations add 60 lines.
BENCHMARK(BM_journal_reload_after_fill)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
