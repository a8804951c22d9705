#include <cmath>

#include <gtest/gtest.h>

#include "korvid/core/bars.h"
#include "korvid/core/price.h"

namespace korvid::core {
namespace {

TradePrint pr(uint64_t t, double price, uint32_t qty = 1, uint8_t side = 1) { return {t, price, qty, side}; }
Bar bar(uint64_t t, uint64_t vol, double o = 1, double h = 2, double l = 0.5, double c = 1.5) {
  return {t, o, h, l, c, vol, 1};
}

TEST(BarSeries, PrintTransitions) {
  BarSeries s;
  EXPECT_FALSE(bar_series_push_print(s, pr(119, 10)));
  EXPECT_FALSE(bar_series_push_print(s, pr(110, 12)));
  EXPECT_FALSE(bar_series_push_print(s, pr(115, 9)));
  EXPECT_TRUE(bar_series_push_print(s, pr(120, 11)));
  ASSERT_EQ(s.closed.size(), 1u);
  EXPECT_EQ(s.closed[0], (Bar{60, 10, 12, 9, 9, 3, 3}));
  EXPECT_EQ(s.current->time, 120u);
  EXPECT_FALSE(bar_series_push_print(s, pr(100, 50)));  // older period: ignored
  EXPECT_EQ(s.closed[0].volume, 3u);
  EXPECT_FALSE(bar_series_push_print(s, pr(121, std::nan(""))));
  EXPECT_EQ(s.current->high, 11);  // NaN never moves high or low
}

TEST(BarSeries, ClosedAreBoundedAndZeroPeriodIsOneSecond) {
  BarSeries s;
  s.max_closed = 3;
  for (uint64_t t = 0; t < 5 * 60; t += 60) bar_series_push_print(s, pr(t, 1));
  ASSERT_EQ(s.closed.size(), 3u);
  EXPECT_EQ(s.closed.front().time, 60u);
  BarSeries z;
  z.period = 0;
  bar_series_push_print(z, pr(5, 1));
  EXPECT_TRUE(bar_series_push_print(z, pr(6, 1)));
  EXPECT_EQ(z.current->time, 6u);
}

TEST(BarSeries, PrintIntoLastClosedWithoutCurrent) {
  BarSeries s;
  s.closed.push_back(bar(60, 1));
  bar_series_push_print(s, pr(70, 3, 4));
  EXPECT_FALSE(s.current);
  EXPECT_EQ(s.closed.back().volume, 5u);
  bar_series_push_print(s, pr(10, 3));
  EXPECT_FALSE(s.current);
  bar_series_push_print(s, pr(130, 3));
  EXPECT_EQ(s.current->time, 120u);
}

TEST(BarSeries, MergeCandlesIntoEmpty) {
  BarSeries s;
  // now = 1000 -> cut 960. Two candles at 60: the larger volume stays. Invalid ones never.
  const std::vector<Bar> batch = {bar(120, 5),      bar(60, 3),           bar(60, 7),
                                  bar(180, 1, 1, 0.5, 2, 1), bar(240, 1, std::nan("")), bar(960, 2),
                                  bar(960, 2, 9),   bar(1020, 4)};
  EXPECT_EQ(bar_series_merge_candles(s, batch, 1000), 2u);
  ASSERT_EQ(s.closed.size(), 2u);
  EXPECT_EQ(s.closed[0].volume, 7u);
  EXPECT_EQ(s.closed[1].time, 120u);
  ASSERT_TRUE(s.current);
  EXPECT_EQ(s.current->time, 960u);
  EXPECT_EQ(s.current->open, 9);  // equal volume: the later candle
}

TEST(BarSeries, MergeCandlesIntoExisting) {
  BarSeries s;
  s.closed = {bar(60, 5), bar(180, 5)};
  s.current = bar(240, 10);
  EXPECT_EQ(bar_series_merge_candles(s, {bar(120, 1), bar(60, 4), bar(180, 5, 7), bar(240, 9), bar(300, 1)}, 0), 1u);
  ASSERT_EQ(s.closed.size(), 3u);
  EXPECT_EQ(s.closed[0].volume, 5u);  // smaller volume does not replace
  EXPECT_EQ(s.closed[1].time, 120u);
  EXPECT_EQ(s.closed[2].open, 7);     // equal volume replaces
  EXPECT_EQ(s.current->volume, 10u);  // 9 < 10
  EXPECT_EQ(bar_series_merge_candles(s, {bar(240, 10, 3)}, 0), 0u);
  EXPECT_EQ(s.current->open, 3);
}

TEST(BarSeries, ApplyCurrent) {
  BarSeries s;
  s.closed.push_back(bar(120, 1));
  bar_series_apply_current(s, bar(120, 5));
  EXPECT_FALSE(s.current);
  bar_series_apply_current(s, bar(180, 5));
  bar_series_apply_current(s, bar(120, 50));  // older than current: nothing
  EXPECT_EQ(s.current->time, 180u);
  bar_series_apply_current(s, bar(240, 1));
  EXPECT_EQ(s.closed.back().time, 180u);
  EXPECT_EQ(s.current->time, 240u);
  bar_series_apply_current(s, std::nullopt);
  EXPECT_EQ(s.current->time, 240u);
}

TEST(SecondBuckets, CellsAndBounds) {
  SecondBucketRing ring;
  for (int i = 0; i < 65; ++i) second_buckets_push_print(ring, pr(10, 1.0 + i, 2, i % 2));
  second_buckets_push_print(ring, pr(10, 1.0, 3, 1));
  ASSERT_EQ(ring.buckets.size(), 1u);
  const SecondBucket& b = ring.buckets[0];
  EXPECT_EQ(b.cells.size(), 64u);
  EXPECT_EQ(b.volume, 133u);
  EXPECT_EQ(b.trades, 66u);
  EXPECT_EQ(b.cells[0], (FootprintCell{price_key(1.0), 3, 2, 1, 1}));
  second_buckets_push_print(ring, pr(9, 5.0));
  EXPECT_EQ(ring.buckets.size(), 1u);
  EXPECT_EQ(ring.last_price_key, price_key(1.0));
}

TEST(SecondBuckets, OldestDroppedAfterMax) {
  SecondBucketRing ring;
  for (uint64_t t = 1; t <= 9001; ++t) second_buckets_push_print(ring, pr(t, 1.0));
  EXPECT_EQ(ring.buckets.size(), 9000u);
  EXPECT_EQ(ring.buckets.front().time, 2u);
}

TEST(SecondBuckets, AdditionsSaturate) {
  SecondBucket b;
  b.volume = UINT64_MAX - 1;
  b.trades = UINT32_MAX;
  second_bucket_add_print(b, pr(1, 1.0, 5));
  EXPECT_EQ(b.volume, UINT64_MAX);
  EXPECT_EQ(b.trades, UINT32_MAX);
}

}  // namespace
}  // namespace korvid::core
