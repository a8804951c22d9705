// A futures footprint window over a fake archive and a fake REST service on loopback, with a
// print store in a temporary directory and a manual clock: nothing here sleeps.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "korvid/adapters/binance/limit.h"
#include "korvid/history_load/window_state.h"
#include "korvid/core/print_store.h"
#include "support/fake_archive.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

namespace korvid::testing {

// Supplies the inputs of a footprint window load and reads back what the load left in the print
// store. day_rows makes repeatable trades, which agg_rows turns into REST rows and
// WindowFixture::put serves as a zipped archive file. The fixture points the window inputs at its
// own fakes, clock and flags, so a test sets the range and the time, runs the load, and then looks
// at stored, covers and gaps.
inline constexpr uint64_t kDay0 = 1704153600;  // 2024-01-02 00:00 UTC

// Rows spread over [start, start + span) with prices and sizes that do not repeat.
inline std::vector<test::CsvTrade> day_rows(uint64_t start, size_t n, uint64_t span = 86400, uint32_t seed = 7) {
  std::vector<test::CsvTrade> rows;
  // Unsigned arithmetic wraps modulo 2^32, so one seed gives the same rows on every run.
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525 + 1013904223;
    // The millisecond part stays below 1000, so a row keeps the second start + i * span / n: 300
    // rows over 4200 s stand 14 s apart. When several rows share a second, their milliseconds may
    // run backwards. Prices go from 42000.0 to 42049.9 in steps of 0.1 and sizes from 0.001 to
    // 0.900, which fits the tick size and the three decimals set in the fixture.
    rows.push_back({(start + i * span / n) * 1000 + x % 1000, 42000.0 + (x >> 20) % 500 * 0.1,
                    0.001 * (1 + (x >> 8) % 900), (x & 1) != 0});
  }
  return rows;
}

inline std::vector<test::FakeAggTrade> agg_rows(const std::vector<test::CsvTrade>& rows, uint64_t first_id = 1) {
  std::vector<test::FakeAggTrade> out;
  for (const auto& r : rows) out.push_back({first_id++, r.time_ms, r.price, r.qty, r.buyer_maker});
  return out;
}

struct WindowFixture {
  TempDir dir;
  test::FakeArchive archive;
  test::FakeHttpServer rest;
  // Declared before the sleeper and the gate, which are built from it.
  ManualClock clock;
  history_load::ManualSleeper sleeper{clock};
  adapters::binance::RateLimitGate gate{clock};
  history_load::RestBudget budget{1200};
  std::atomic<uint8_t> progress{0};
  std::atomic<bool> cancel{false};
  // Holds pointers to the members above, so it must not outlive the fixture.
  history_load::WindowInputs in;
  std::vector<size_t> partials;

  WindowFixture() {
    in.scratch_dir = dir.path() / "scratch";
    in.source = "binance:futures";
    in.symbol = "BTCUSDT";
    in.market = 0;
    in.instrument.venue_symbol = "BTCUSDT";
    in.instrument.tick_size = 0.1;
    in.instrument.qty_decimals = 3;
    in.bucket = 60;
    in.progress = &progress;
    in.cancel = &cancel;
    in.store_dir = dir.path() / "history" / "binance_futures" / "BTCUSDT";
    in.endpoints.archive = archive.base();
    in.endpoints.archive_mirror = archive.base();
    in.endpoints.futures_rest = rest.base();
    in.clock = &clock;
    in.sleeper = &sleeper;
    in.gate = &gate;
    in.budget = &budget;
    in.on_partial = [this](const std::vector<core::FootprintBar>& bars) { partials.push_back(bars.size()); };
  }
  void put(const std::string& period, const std::vector<test::CsvTrade>& rows,
           test::Checksum sum = test::Checksum::Right) {
    archive.put(test::archive_path(0, "BTCUSDT", period),
                test::make_zip({{"BTCUSDT-trades-" + period + ".csv", test::futures_trades_csv(rows)}}), sum);
  }
  std::vector<core::CoverRange> covers() const {
    auto c = core::read_cover_ranges(*in.store_dir);
    // Sorted by start here, so that back() is the latest cover whatever order the store returns.
    std::sort(c.begin(), c.end(), [](auto& a, auto& b) { return a.start < b.start; });
    return c;
  }
  std::vector<core::Print> stored(uint64_t from, uint64_t to) const {
    return core::print_store_read(*in.store_dir, from, to).prints;
  }
  std::vector<core::CoverRange> gaps(uint64_t from, uint64_t to) const {
    return core::print_store_gaps(*in.store_dir, from, to);
  }
};

}  // namespace korvid::testing
