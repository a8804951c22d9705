/*
 * Checks what a MarketState keeps of the trades fed to it, live or late. market_push_print carries
 * a live print into the ring, the bars, the second buckets, the price points and the volumes per
 * price level. market_backfill_prints adds older prints to buckets and points, but not to the
 * ring, the bars or the traded volumes; the cluster backfill adds to traded_volumes and leaves
 * live_volumes alone. Side 1 counts as a buy and side 0 as a sell, which gives delta its sign.
 * Each case builds its own state, so their order does not matter.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "korvid/core/market.h"

namespace korvid::core {
namespace {

// Sides alternate with i % 2, so 750 buys and 750 sells of quantity 1 cancel out and delta ends at
// 0.
TEST(PrintRing, WrapsAndKeepsRunningSums) {
  PrintRing ring;
  EXPECT_TRUE(print_ring_latest(ring, UINT64_MAX).empty());
  for (uint64_t i = 1; i <= 1500; ++i) print_ring_push(ring, {i, 1.0, 1, static_cast<uint8_t>(i % 2)}, 0);
  EXPECT_EQ(ring.len, 1000u);
  EXPECT_EQ(ring.volume, 1500u);  // every print ever pushed, not the 1000 held
  EXPECT_EQ(ring.delta, 0);
  // The count is taken from the newest end, yet the result runs oldest first: 1498, 1499, 1500. A
  // count of UINT64_MAX is cut to what the ring holds.
  const auto last3 = print_ring_latest(ring, 3);
  ASSERT_EQ(last3.size(), 3u);
  EXPECT_EQ(last3[0]->time, 1498u);
  EXPECT_EQ(last3[2]->time, 1500u);
  const auto all = print_ring_collect(ring, UINT64_MAX);
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all.front().time, 501u);
  EXPECT_TRUE(print_ring_latest(ring, 0).empty());
}

// One push past the capacity of 1000 puts the newest print in the oldest one's slot, so reading
// across the wrap must still give time order. Delta keeps the overwritten print: 1001 * 3 = 3003.
TEST(PrintRing, The1001stOverwritesTheFirst) {
  PrintRing ring;
  for (uint64_t i = 1; i <= 1001; ++i) print_ring_push(ring, {i, 2.0, 3, 1}, 1500);
  const auto c = print_ring_collect_compact(ring, 3);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].time, 999u);
  EXPECT_EQ(c[1].time, 1000u);
  EXPECT_EQ(c[2].time, 1001u);
  EXPECT_EQ(print_ring_collect(ring, 1)[0].millis, 999);  // clamped
  EXPECT_EQ(ring.delta, 3003);
}

// The sums are set just short of their limits, so a quantity of 5 would wrap them. They must stop
// at the limit instead, delta at both ends.
TEST(PrintRing, SumsSaturate) {
  PrintRing ring;
  ring.volume = UINT64_MAX - 1;
  ring.delta = INT64_MAX - 1;
  print_ring_push(ring, {1, 1.0, 5, 1}, 0);
  EXPECT_EQ(ring.volume, UINT64_MAX);
  EXPECT_EQ(ring.delta, INT64_MAX);
  ring.delta = INT64_MIN + 2;
  print_ring_push(ring, {1, 1.0, 5, 0}, 0);
  EXPECT_EQ(ring.delta, INT64_MIN);
}

// Delta is 4 - 2 - 1 = 1 and the bar volume 4 + 2 + 1 = 7.
TEST(PushPrint, UpdatesEveryStructure) {
  MarketState m;
  market_push_print(m, 100, 5, 10.5, 4, 1);
  market_push_print(m, 100, 6, 10.25, 2, 0);
  market_push_print(m, 99, 7, 10.5, 1, 0);  // older: still in ring and volumes
  EXPECT_EQ(m.first_print_time, 100u);
  EXPECT_EQ(m.prints.len, 3u);
  EXPECT_EQ(m.prints.delta, 1);
  ASSERT_TRUE(m.bars.current);
  EXPECT_EQ(m.bars.current->volume, 7u);  // 99 falls in the same minute as 100
  // The print at 99 opens no bucket and adds no point behind second 100. Within second 100 the
  // later price, 10.25, replaces 10.5.
  EXPECT_EQ(m.second_buckets.buckets.size(), 1u);
  ASSERT_EQ(m.level_history.last_price_points.size(), 1u);
  EXPECT_EQ(m.level_history.last_price_points.back().second, 10.25);
  const LevelVolume& v = m.traded_volumes.at(price_key(10.5));
  // The fields after the key are total, sell, buy, sell count and buy count: 4 bought and 1 sold
  // at 10.5 make 5.
  EXPECT_EQ(v, (LevelVolume{price_key(10.5), 5, 1, 4, 1, 1}));
  EXPECT_EQ(m.live_volumes.at(price_key(10.5)), v);
  EXPECT_EQ(m.max_level_total, 5u);
  EXPECT_EQ(m.max_level_buy, 4u);
  EXPECT_EQ(m.max_level_sell, 2u);
  EXPECT_EQ(m.revision, 3u);
}

TEST(PushPrint, BadPricesEnterUnderKeyZeroWithoutPoints) {
  MarketState m;
  market_push_print(m, 10, 0, 0.0, 3, 1);
  market_push_print(m, 11, 0, std::nan(""), 2, 0);
  EXPECT_EQ(m.prints.len, 2u);
  EXPECT_EQ(m.traded_volumes.at(0).total, 5u);
  EXPECT_TRUE(m.level_history.last_price_points.empty());
}

// 301 prints in 301 different seconds give one point too many, so the point of second 1 goes.
TEST(PushPrint, LastPricePointsAreBounded) {
  MarketState m;
  for (uint64_t t = 1; t <= 301; ++t) market_push_print(m, t, 0, 1.0 + t, 1, 1);
  ASSERT_EQ(m.level_history.last_price_points.size(), 300u);
  EXPECT_EQ(m.level_history.last_price_points.front().first, 2u);
}

// With a period of 300, second 299 belongs to the bar starting at 0 and second 301 to the one
// starting at 300, so the second print closes the first bar.
TEST(PushPrint, ExtraSeriesFollowPrints) {
  MarketState m;
  m.extra_bars[300].period = 300;
  market_push_print(m, 299, 0, 5.0, 1, 1);
  market_push_print(m, 301, 0, 6.0, 1, 1);
  EXPECT_EQ(m.extra_bars[300].closed.size(), 1u);
  EXPECT_EQ(m.extra_bars[300].current->time, 300u);
}

// ---- backfill --------------------------------------------------------------------------------

TEST(Backfill, TakesOnlyOlderUnseenSeconds) {
  // Only seconds strictly before first_print_time are taken: 999 passes, 1000 and 1001 do not.
  MarketState m;
  m.first_print_time = 1000;
  EXPECT_EQ(market_backfill_prints(m, {{999, 1.0, 1, 1}, {1000, 1.0, 1, 1}, {1001, 1.0, 1, 1}}), 1u);
  EXPECT_EQ(m.revision, 1u);
  // A second already taken rejects every print of it; nothing taken: nothing changes.
  EXPECT_EQ(market_backfill_prints(m, {{999, 2.0, 5, 0}}), 0u);
  EXPECT_EQ(m.revision, 1u);
  EXPECT_EQ(m.prints.len, 0u);
  EXPECT_FALSE(m.bars.current);
}

TEST(Backfill, SortsBucketsAndPoints) {
  MarketState m;
  // Newest first; two prints share a second.
  EXPECT_EQ(market_backfill_prints(m, {{30, 3.0, 1, 1}, {20, 2.0, 1, 1}, {20, 2.5, 1, 0}, {10, 1.0, 1, 1}}), 4u);
  ASSERT_EQ(m.second_buckets.buckets.size(), 3u);
  EXPECT_EQ(m.second_buckets.buckets[1].trades, 2u);
  ASSERT_EQ(m.level_history.last_price_points.size(), 3u);
  // Of two prints in one second, the one later in the input sets the point, here 2.5 over 2.0.
  EXPECT_EQ(m.level_history.last_price_points[1], (std::pair<uint64_t, double>{20, 2.5}));
  EXPECT_EQ(m.second_buckets.last_price_key, price_key(3.0));
  // A print between two buckets gets its own bucket in between.
  EXPECT_EQ(market_backfill_prints(m, {{25, 9.0, 1, 1}}), 1u);
  ASSERT_EQ(m.second_buckets.buckets.size(), 4u);
  EXPECT_EQ(m.second_buckets.buckets[2].time, 25u);
  EXPECT_TRUE(m.traded_volumes.empty());
}

// The times lie 99900 seconds apart, more than the 86400 of a day, so taking the newer one forgets
// the older.
TEST(Backfill, PrunesTimesOlderThanADay) {
  MarketState m;
  market_backfill_prints(m, {{100, 1.0, 1, 1}});
  market_backfill_prints(m, {{100000, 1.0, 1, 1}});
  EXPECT_FALSE(m.backfill_times.contains(100));
  EXPECT_TRUE(m.backfill_times.contains(100000));
}

TEST(Backfill, FullRingSkipsOlderPrints) {
  MarketState m;
  m.second_buckets.max_buckets = 3;
  market_backfill_prints(m, {{10, 1.0, 1, 1}, {11, 1.0, 1, 1}, {12, 1.0, 1, 1}});
  EXPECT_EQ(market_backfill_prints(m, {{5, 1.0, 1, 1}}), 1u);  // taken in, but not placed
  EXPECT_EQ(m.second_buckets.buckets.size(), 3u);
  EXPECT_EQ(m.second_buckets.buckets.front().time, 10u);
}

TEST(Backfill, ZeroPricesAddNoPoints) {
  MarketState m;
  EXPECT_EQ(market_backfill_prints(m, {{5, 0.0, 1, 1}}), 1u);
  EXPECT_TRUE(m.level_history.last_price_points.empty());
  EXPECT_EQ(m.second_buckets.buckets.size(), 1u);
}

TEST(Backfill, ClustersAddTradedVolumesOnly) {
  MarketState m;
  market_push_print(m, 100, 0, 5.0, 1, 1);
  EXPECT_EQ(market_backfill_prints_clusters(m, {{50, 5.0, 3, 0}, {60, 6.0, 2, 1}}), 2u);
  EXPECT_TRUE(m.volumes_loaded);
  EXPECT_EQ(m.traded_volumes.at(price_key(5.0)).total, 4u);
  EXPECT_EQ(m.live_volumes.at(price_key(5.0)).total, 1u);
  EXPECT_FALSE(m.live_volumes.contains(price_key(6.0)));
  EXPECT_EQ(m.max_level_total, 1u);  // the maxima are recomputed elsewhere
}

// The live buy of 5 is added to the given sums: total 5 + 100, buy 5 + 60, buy count 1 + 4.
TEST(Backfill, LevelVolumeAddsLiveAndSaturates) {
  MarketState m;
  market_push_print(m, 100, 0, 5.0, 5, 1);
  market_add_level_volume(m, 5.0, 100, 40, 60, 3, 4);
  EXPECT_EQ(m.traded_volumes.at(price_key(5.0)), (LevelVolume{price_key(5.0), 105, 40, 65, 3, 5}));
  market_add_level_volume(m, 5.0, UINT64_MAX - 2, 0, 0, UINT32_MAX, 0);
  EXPECT_EQ(m.traded_volumes.at(price_key(5.0)).total, UINT64_MAX);
  EXPECT_EQ(m.traded_volumes.at(price_key(5.0)).sell_count, UINT32_MAX);
  market_add_level_volume(m, 7.0, 10, 5, 5, 1, 1);
  EXPECT_EQ(m.traded_volumes.at(price_key(7.0)).total, 10u);
  EXPECT_TRUE(m.volumes_loaded);
}

}  // namespace
}  // namespace korvid::core
