// The REST walk over aggregated-trade pages: paging by id, covers, the page budget, the
// throttle wait and the replacement of uncovered stored prints.
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "window_fixture.h"

namespace h = korvid::history_load;
using korvid::testing::agg_rows;
using korvid::testing::day_rows;
using korvid::testing::kDay0;
using korvid::testing::WindowFixture;

namespace {

struct RestFixture : WindowFixture {
  const uint64_t from = kDay0 + 3600;
  const uint64_t to = kDay0 + 7200;
  RestFixture() {
    in.from = from;
    in.to = to;
    in.now = kDay0 + 7200;
  }
  std::unique_ptr<h::WindowWork> run() {
    auto w = std::make_unique<h::WindowWork>(in);
    h::fetch_recent_trades(*w, {from, to});
    return w;
  }
};

}  // namespace

TEST(RecentTrades, PagesTakeEveryTradeOnceAndCoverTheRange) {
  struct Case {
    size_t trades;
    uint64_t pages;
  };
  // Rows begin before the range, so the walk ends by reaching its start or on a short page.
  for (const Case c : {Case{300, 1}, Case{2500, 3}, Case{1000, 1}}) {
    SCOPED_TRACE(c.trades);
    RestFixture f;
    auto rows = day_rows(f.from - 600, c.trades, 4200);
    korvid::test::serve_agg_trades(f.rest, agg_rows(rows));
    auto w = f.run();
    size_t expect = 0;
    for (const auto& r : rows) expect += (r.time_ms / 1000 >= f.from && r.time_ms / 1000 < f.to) ? 1 : 0;
    EXPECT_EQ(w->failed_parts, 0u);
    EXPECT_EQ(w->rest_pages, c.pages);
    EXPECT_EQ(w->prints, expect);
    EXPECT_EQ(f.stored(f.from, f.to).size(), expect);
    EXPECT_TRUE(f.gaps(f.from, f.to).empty());
    EXPECT_EQ(f.sleeper.slept.size(), c.pages - 1);  // 1 s between pages, nothing else
    auto bars = korvid::core::footprint_finish(std::move(w->acc), 70);
    uint64_t trades = 0;
    for (const auto& b : bars) trades += b.trades;
    EXPECT_EQ(trades, expect);
  }
}

TEST(RecentTrades, PageBudgetLeavesTheStartAGap) {
  RestFixture f;
  korvid::test::serve_agg_trades(f.rest, agg_rows(day_rows(f.from, 41000, 3600)));
  auto w = f.run();
  EXPECT_TRUE(w->live_day_cut);
  EXPECT_EQ(w->rest_pages, 40u);
  auto gaps = f.gaps(f.from, f.to);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].start, f.from);
  // Every stored print lies in or before the first covered second: nothing covered is missing.
  auto covers = f.covers();
  ASSERT_FALSE(covers.empty());
  EXPECT_EQ(covers.back().end, f.to);
  EXPECT_GT(gaps[0].end, f.from);
}

TEST(RecentTrades, ThrottleIsWaitedOutWithinItsBudget) {
  RestFixture f;
  korvid::testing::LogCapture log;
  f.rest.script("GET", "/fapi/v1/aggTrades", korvid::test::FakeResponse{429, "", {{"Retry-After", "700"}}});
  korvid::test::serve_agg_trades(f.rest, agg_rows(day_rows(f.from, 10, 3600)));
  auto w = f.run();
  EXPECT_EQ(w->failed_parts, 1u);
  EXPECT_EQ(w->rest_pages, 0u);
  ASSERT_EQ(f.sleeper.slept.size(), 1u);
  EXPECT_EQ(f.sleeper.slept[0], std::chrono::seconds(600));
  EXPECT_TRUE(log.contains("window: binance:futures BTCUSDT rest: binance-throttle:0:100:"));

  RestFixture g;
  g.rest.script("GET", "/fapi/v1/aggTrades", korvid::test::FakeResponse{429, "", {{"Retry-After", "5"}}});
  korvid::test::serve_agg_trades(g.rest, agg_rows(day_rows(g.from, 10, 3600)));
  auto ok = g.run();
  EXPECT_EQ(ok->failed_parts, 0u);
  EXPECT_EQ(ok->prints, 10u);
}

TEST(RecentTrades, UncoveredStoredPrintsAreReplaced) {
  RestFixture f;
  auto rows = day_rows(f.from, 200, 3600);
  korvid::test::serve_agg_trades(f.rest, agg_rows(rows));
  // A walk cut short earlier left prints of the range without a cover.
  std::vector<korvid::core::Print> left;
  for (size_t i = 100; i < 200; ++i) left.push_back({static_cast<int64_t>(rows[i].time_ms / 1000), 4200000000, 5, 1});
  ASSERT_TRUE(korvid::core::print_store_write(*f.in.store_dir, f.in.source, f.in.symbol, 10000, left, {}).ok());
  auto w = f.run();
  EXPECT_EQ(w->prints, 200u);
  EXPECT_EQ(f.stored(f.from, f.to).size(), 200u);
}
