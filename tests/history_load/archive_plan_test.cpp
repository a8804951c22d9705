// Series keys, archive periods and their ranges, cache paths and the window progress.
#include <gtest/gtest.h>

#include "korvid/history_load/archive_plan.h"
#include "korvid/history_load/keys.h"

namespace h = korvid::history_load;

namespace {
// Returns Unix seconds of a UTC date plus whole hours, so at(2024, 3, 15, 10) is ten hours past
// that day's midnight. The expected bounds come from the library's own date_to_unix_seconds.
uint64_t at(int64_t y, unsigned m, unsigned d, uint64_t hour = 0) {
  return h::date_to_unix_seconds(y, m, d).first + hour * 3600;
}
}  // namespace

TEST(HistoryKeys, SourcesLabelsAndInstrument) {
  EXPECT_EQ(h::history_market_of_text("binance:futures"), 0);
  EXPECT_EQ(h::history_market_of_text("binance:spot"), 1);
  EXPECT_EQ(h::history_market_of_text("quik"), 2);
  // The source text must match exactly: one trailing space already gives no market.
  EXPECT_FALSE(h::history_market_of_text("binance:futures ").has_value());
  EXPECT_FALSE(h::source_text_of(255).has_value());
  // An interval of 0 is raised to 1 second.
  EXPECT_EQ(h::series_key_new("quik", "SiZ5", 0).interval_sec, 1u);
  // An interval between two labels takes the nearest one below it: 2700 s lies between 30 and 60
  // minutes and reads as 30м. Past a day the label stays 1Д.
  const std::pair<uint64_t, const char*> labels[] = {{120, "1м"}, {60, "1м"}, {300, "5м"}, {2700, "30м"},
                                                     {3600, "1ч"}, {14400, "4ч"}, {86400, "1Д"}, {999999, "1Д"}};
  for (auto [secs, label] : labels) EXPECT_EQ(h::history_tf_label(secs), label) << secs;

  auto store = korvid::core::market_store_new();
  {
    // The inner block ends the write access before the store is looked up below.
    auto w = store->write();
    auto& m = korvid::core::market_store_entry(*w, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
    m.qty_decimals = 3;
  }
  // The entry exists and has its quantity decimals, but a bare entry is not enough for a
  // reference: spec_received and the tick size are still unset.
  EXPECT_FALSE(h::market_instrument_ref(*store, korvid::core::MarketSource::BinanceFutures, "BTCUSDT"));
  {
    auto w = store->write();
    auto* m = korvid::core::market_store_find(*w, korvid::core::MarketSource::BinanceFutures, "BTCUSDT");
    m->spec_received = true;
    m->tick_size = 0.1;
  }
  auto ref = h::market_instrument_ref(*store, korvid::core::MarketSource::BinanceFutures, "BTCUSDT");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->venue_symbol, "BTCUSDT");
  EXPECT_EQ(ref->qty_decimals, 3);
  EXPECT_DOUBLE_EQ(ref->tick_size, 0.1);
  // The same symbol under another source is a different instrument.
  EXPECT_FALSE(h::market_instrument_ref(*store, korvid::core::MarketSource::BinanceSpot, "BTCUSDT"));
}

TEST(ArchivePlan, PeriodRanges) {
  struct Case {
    const char* text;
    std::optional<h::TimeSpan> range;
  };
  // Ranges are half open: the end is the first second of the next period, so 2023-12 rolls into
  // the next year. Dates that don't exist and years before 1970 give no range.
  const Case cases[] = {
      {"2024-02", h::TimeSpan{at(2024, 2, 1), at(2024, 3, 1)}},
      {"2023-12", h::TimeSpan{at(2023, 12, 1), at(2024, 1, 1)}},
      {"2024-02-29", h::TimeSpan{at(2024, 2, 29), at(2024, 3, 1)}},
      {"2023-02-29", std::nullopt},
      {"1969-12", std::nullopt},
      {"2024-13", std::nullopt},
      {"20x4-01", std::nullopt},
      {"2024", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(h::period_range(c.text), c.range) << c.text;
  EXPECT_EQ(h::day_text(at(2024, 3, 5, 13)), "2024-03-05");
}

TEST(ArchivePlan, GoToDates) {
  // The epoch day is a valid answer of 0, so callers must test for a value and not for a nonzero
  // number.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"2024-03-05", at(2024, 3, 5)},  {" 05.03.2024\n", at(2024, 3, 5)}, {"1970-01-01", 0},
      {"2024-02-30", std::nullopt},    {"1969-12-31", std::nullopt},    {"2024-3-5", std::nullopt},
      {"2024/03/05", std::nullopt},    {"+024-03-05", std::nullopt},     {"2024-+3-05", at(2024, 3, 5)},
      {"+5.03.2024", at(2024, 3, 5)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(h::chart_parse_date(text), want) << text;
}

TEST(ArchivePlan, MonthsDaysAndRecent) {
  const uint64_t start = at(2024, 1, 10, 12), now = at(2024, 3, 15, 10);
  // January is only partly wanted, so it is taken by days, the 10th to the 31st (22 files).
  // February is whole and needs one monthly file. March is still running and gives its 14 finished
  // days.
  auto plan = h::plan_archive_periods(start, h::kOpenEnd, now, nullptr);
  EXPECT_EQ(plan.months, std::vector<std::string>{"2024-02"});
  ASSERT_EQ(plan.days.size(), 22u + 14u);
  EXPECT_EQ(plan.days.front(), "2024-01-10");
  EXPECT_EQ(plan.days[21], "2024-01-31");
  EXPECT_EQ(plan.days[22], "2024-03-01");
  EXPECT_EQ(plan.days.back(), "2024-03-14");
  // Today has no daily file yet, so the stretch from its midnight up to now is left to recent.
  EXPECT_EQ(plan.recent, (h::TimeSpan{at(2024, 3, 15), now}));

  // A monthly file already cached serves the rest of its month.
  auto cached = h::plan_archive_periods(start, h::kOpenEnd, now, [](std::string_view m) { return m == "2024-01"; });
  // The cached January replaces its 22 daily files, which leaves the 14 of March.
  EXPECT_EQ(cached.months, (std::vector<std::string>{"2024-01", "2024-02"}));
  EXPECT_EQ(cached.days.size(), 14u);

  auto today_only = h::plan_archive_periods(at(2024, 3, 15, 2), h::kOpenEnd, now, nullptr);
  EXPECT_TRUE(today_only.months.empty() && today_only.days.empty());
  // A start later than today's midnight is kept as the start of recent.
  EXPECT_EQ(today_only.recent, (h::TimeSpan{at(2024, 3, 15, 2), now}));

  // The end is exclusive, so March 3 is not planned, and a window that ended before today has no
  // recent part.
  auto past = h::plan_archive_periods(at(2024, 3, 1), at(2024, 3, 3), now, nullptr);
  EXPECT_EQ(past.days, (std::vector<std::string>{"2024-03-01", "2024-03-02"}));
  EXPECT_FALSE(past.recent);

  auto empty = h::plan_archive_periods(now, now, now, nullptr);
  EXPECT_TRUE(empty.months.empty() && empty.days.empty() && !empty.recent);
}

TEST(ArchivePlan, CachePaths) {
  EXPECT_EQ(h::archive_cache_path("C", "binance:futures", "BTCUSDT", 0, "2024-01"),
            std::filesystem::path("C/binance_futures/BTCUSDT/trades-2024-01.zip"));
  // An empty symbol becomes "_", which keeps the directory level in the path.
  EXPECT_EQ(h::archive_cache_path("C", "binance:spot", "", 1, "2024-01-02"),
            std::filesystem::path("C/binance_spot/_/aggTrades-2024-01-02.zip"));
  // The slash is replaced, so the symbol stays a single path component and can't climb out of its
  // source directory.
  EXPECT_EQ(h::archive_cache_path("C", "binance:spot", "../x", 1, "2024-01-02"),
            std::filesystem::path("C/binance_spot/.._x/aggTrades-2024-01-02.zip"));
  EXPECT_EQ(h::archive_partial_path("C/a/trades-2024-01.zip"), std::filesystem::path("C/a/trades-2024-01.zip.part"));
}

TEST(ArchivePlan, Progress) {
  // Starts at a nonzero value to show that progress_start itself writes the 0.
  std::atomic<uint8_t> shared{77};
  auto p = h::progress_start(1000, 2000, &shared);
  EXPECT_EQ(shared.load(), 0);
  // A file of [500, 1500) half read: its overlap 500 x 50 % = 250 of 1000.
  h::progress_show_file(p, {500, 1500}, 50);
  EXPECT_EQ(shared.load(), 25);
  // A file outside the window never becomes current and adds nothing when finished.
  h::progress_show_file(p, {3000, 4000}, 90);
  EXPECT_EQ(shared.load(), 25);
  h::progress_finish_period(p, h::TimeSpan{3000, 4000});
  EXPECT_EQ(shared.load(), 25);
  // Finishing puts the full overlap in place of the half-read share: 500 of 1000 is 50 %, not 25 +
  // 50.
  h::progress_finish_period(p, h::TimeSpan{500, 1500});
  EXPECT_EQ(shared.load(), 50);
  EXPECT_FALSE(p.current);
  h::FileProgress f{h::TimeSpan{1500, 2000}, 50, 50, &p};
  h::file_progress_download(f, 100, 0);  // unknown length: nothing shown
  EXPECT_EQ(shared.load(), 50);
  h::file_progress_read(f, 50, 100);  // 50 + 50 x 50 / 100 = 75 % of 500
  // 75 % of 500 is 375; with the 500 already finished that makes 875 of 1000, and 87.5 is cut to
  // 87.
  EXPECT_EQ(shared.load(), 87);
  (void)h::progress_start(5, 5, &shared);
  // A window of zero length counts as complete at once.
  EXPECT_EQ(shared.load(), 100);
}
