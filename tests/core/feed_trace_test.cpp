/*
 * Per-feed counters are filled through feed_trace_entry and the record calls, then turned into log
 * lines by feed_trace_report, at most once per second. The tests pin the exact text, the moment at
 * which counters are cleared, and the lag arithmetic.
 */
#include <gtest/gtest.h>

#include "korvid/core/feed_trace.h"

namespace korvid::core {
namespace {

FeedTrace on() {
  FeedTrace t;
  t.enabled = true;
  return t;
}

TEST(FeedTrace, Switch) {
  for (const char* v : {"true", "TRUE", "True", "1"}) EXPECT_TRUE(feed_log_switch(std::string_view(v))) << v;
  // Matching is exact: a trailing space or an unlisted mix of upper and lower case counts as off.
  for (const char* v : {"True ", "yes", "tRUE", "", "0"}) EXPECT_FALSE(feed_log_switch(std::string_view(v))) << v;
  EXPECT_FALSE(feed_log_switch(std::nullopt));
  EXPECT_FALSE(feed_log_switch(std::string_view("\xff")));
}

TEST(FeedTrace, OffNeverReports) {
  FeedTrace t;
  EXPECT_FALSE(feed_trace_report(t, 1));
  EXPECT_FALSE(feed_trace_report(t, 2));
}

TEST(FeedTrace, FirstRequestOnlyStartsTheClock) {
  FeedTrace t = on();
  feed_record_trade(feed_trace_entry(t, "Quik", "SiH5"), 10, 0, 10000);
  // The first call sets the reference second and keeps the counters, which is why the trade
  // recorded before it is still part of trades=2 below.
  EXPECT_FALSE(feed_trace_report(t, 100));
  feed_record_trade(feed_trace_entry(t, "Quik", "SiH5"), 10, 0, 10000);
  EXPECT_FALSE(feed_trace_report(t, 100));  // same second
  const auto lines = feed_trace_report(t, 101);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0],
            "feed SiH5 (Quik): depth pages=0 applied=0 skipped=0 u=0 lag_ms=- | trades=2 lag_ms=avg0.0/max0");
  const auto again = feed_trace_report(t, 102);
  ASSERT_TRUE(again);
  // A report clears the counters. With nothing new, the next second gives an empty list, not an
  // absent one.
  EXPECT_TRUE(again->empty());
}

TEST(FeedTrace, DepthCountersAndOrdering) {
  FeedTrace t = on();
  feed_trace_report(t, 1);
  FeedCounters& c = feed_trace_entry(t, "BinanceSpot", "BTCUSDT");
  // The lags are 10, 30 and 0, so the average is 40 / 3 = 13.3 over three samples, although four
  // pages are counted.
  feed_record_depth(c, true, 50, 1000, 1010);
  feed_record_depth(c, false, 40, 1000, 1030);
  feed_record_depth(c, false, 60, 2000, 1500);  // future event time: lag 0, still a sample
  feed_record_depth(c, true, 61, 0, 1500);      // no event time: no sample
  // Asking for an entry creates it, so it gets a line even without events. Lines are sorted by
  // exchange name here, not by order of creation.
  feed_trace_entry(t, "BinanceFutures", "BTCUSDT");
  feed_trace_entry(t, "Quik", "BTCUSDT");
  const auto lines = feed_trace_report(t, 2);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0].substr(0, 30), "feed BTCUSDT (BinanceFutures):");
  EXPECT_EQ(
      (*lines)[1],
      "feed BTCUSDT (BinanceSpot): depth pages=4 applied=2 skipped=2 u=61 lag_ms=avg13.3/max30 | trades=0 lag_ms=-");
  EXPECT_EQ((*lines)[2].substr(0, 20), "feed BTCUSDT (Quik):");
  EXPECT_TRUE(t.counters.empty());
}

TEST(FeedTrace, LagSumSaturates) {
  FeedCounters c;
  c.trade_lag_sum_ms = UINT64_MAX - 5;
  // The lag is 1000000 - 1 * 1000 = 999000 ms. Adding it would overflow the sum, which stops at
  // the maximum, while the largest lag is still recorded.
  feed_record_trade(c, 1, 0, 1000000);
  EXPECT_EQ(c.trade_lag_sum_ms, UINT64_MAX);
  EXPECT_EQ(c.trade_lag_max_ms, 999000u);
}

}  // namespace
}  // namespace korvid::core
