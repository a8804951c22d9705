#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/core/bars.h"
#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "support/second_buckets.h"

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
  const std::vector<Bar> batch = {
      bar(120, 5), bar(60, 3),     bar(60, 7),  bar(180, 1, 1, 0.5, 2, 1), bar(240, 1, std::nan("")),
      bar(960, 2), bar(960, 2, 9), bar(1020, 4)};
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

// Every routine that writes bars raises the series' change count (readers compare the count,
// not the bars); each case changes the bars from the same start.
TEST(BarSeries, EveryChangeRaisesTheCount) {
  struct Case {
    const char* what;
    void (*change)(MarketState&);
    bool with_current = true;
  } cases[] = {
      {"a print into the current bar", [](MarketState& m) { (void)bar_series_push_print(m.bars, pr(250, 3)); }},
      {"a print opening a bar", [](MarketState& m) { (void)bar_series_push_print(m.bars, pr(300, 3)); }},
      {"a print into the newest closed bar", [](MarketState& m) { (void)bar_series_push_print(m.bars, pr(190, 9)); },
       false},
      {"a print into a five-minute series",
       [](MarketState& m) {
         m.bars.period = 300;
         (void)bar_series_push_print(m.bars, pr(600, 3));
       }},
      {"a market print", [](MarketState& m) { market_push_print(m, 251, 0, 4, 2, 1); }},
      {"a bar closed", [](MarketState& m) { bar_series_close(m.bars, bar(240, 1)); }},
      {"candles merged over a bar", [](MarketState& m) { (void)bar_series_merge_candles(m.bars, {bar(120, 99)}, 0); }},
      {"candles merged into a gap", [](MarketState& m) { (void)bar_series_merge_candles(m.bars, {bar(60, 1)}, 0); }},
      {"the oldest bars trimmed",
       [](MarketState& m) {
         m.bars.max_closed = 1;
         (void)bar_series_merge_candles(m.bars, {}, 0);
       }},
      {"the current candle replaced", [](MarketState& m) { bar_series_apply_current(m.bars, bar(240, 50)); }},
      {"a newer current candle", [](MarketState& m) { bar_series_apply_current(m.bars, bar(300, 1)); }},
      {"a kline of the current bar", [](MarketState& m) { (void)market_apply_kline(m, 60, bar(240, 70)); }},
      {"a newer kline", [](MarketState& m) { (void)market_apply_kline(m, 60, bar(300, 1)); }},
  };
  for (const Case& c : cases) {
    MarketState m("BTCUSDT", "");
    m.bars.closed = {bar(120, 5), bar(180, 6)};
    if (c.with_current) m.bars.current = bar(240, 7);
    m.bars.changes = 1;
    const std::deque<Bar> closed = m.bars.closed;
    const std::optional<Bar> current = m.bars.current;
    c.change(m);
    ASSERT_TRUE(m.bars.closed != closed || m.bars.current != current) << c.what << ": the case changes nothing";
    EXPECT_GT(m.bars.changes, 1u) << c.what;
  }
}

TEST(BarMerge, FoldsTheLaterBar) {
  struct Case {
    const char* what;
    Bar into, later, want;
  } cases[] = {
      {"inside the range", {60, 10, 12, 9, 11, 5, 2}, {120, 11, 11.5, 9.5, 10, 3, 1}, {60, 10, 12, 9, 10, 8, 3}},
      {"widens both ends", {60, 10, 12, 9, 11, 5, 2}, {120, 11, 14, 8, 13, 1, 1}, {60, 10, 14, 8, 13, 6, 3}},
      {"totals saturate", {60, 1, 1, 1, 1, UINT64_MAX - 1, UINT32_MAX}, {120, 2, 2, 2, 2, 5, 5},
       {60, 1, 2, 1, 2, UINT64_MAX, UINT32_MAX}},
  };
  for (const Case& c : cases) {
    Bar m = c.into;
    bar_merge(m, c.later);
    EXPECT_EQ(m, c.want) << c.what;
  }
}

// Rebucketing is the merge applied per bucket: two minutes into one five-minute bar.
TEST(BarMerge, RebucketFoldsEachBucket) {
  BarSeries s;
  s.closed = {bar(300, 2, 1, 3, 0.5, 2), bar(360, 4, 2, 5, 1, 4)};
  s.current = bar(600, 1);
  std::vector<Bar> out;
  bar_series_rebucket(s, 300, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Bar{300, 1, 5, 0.5, 4, 6, 2}));
  EXPECT_EQ(out[1], bar(600, 1));
}

// Ten one-minute bars from 600 s into five-minute buckets, the current bar last; at a period no
// longer than the series' own the bars are copied, those at the all-ones time skipped, and what
// `out` held before is gone either way.
TEST(BarMerge, RebucketMergesLongerPeriodsAndCopiesShorterOnes) {
  BarSeries s;
  s.period = 60;
  for (uint64_t i = 0; i < 10; ++i) {
    const double p = 100 + static_cast<double>(i % 7);
    const Bar b{600 + i * 60, p, p + 2, p - 1, p + 1, 10 + i, 1};
    if (i == 9) s.current = b;
    else s.closed.push_back(b);
  }
  std::vector<Bar> out = {bar(1, 1)};
  bar_series_rebucket(s, 300, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].time, 600u);
  EXPECT_EQ(out[1].time, 900u);
  EXPECT_EQ(out[0].volume, 10u + 11 + 12 + 13 + 14);
  EXPECT_EQ(out[1].close, s.current->close);
  s.closed.push_back({UINT64_MAX, 1, 1, 1, 1, 1, 1});
  for (uint64_t period : {uint64_t{0}, uint64_t{30}, uint64_t{60}}) {
    bar_series_rebucket(s, period, out);
    EXPECT_EQ(out.size(), 10u) << period;
    EXPECT_EQ(out.back(), *s.current) << period;
  }
}

TEST(SecondBuckets, CellsAndBounds) {
  SecondBucketRing ring;
  for (int i = 0; i < 65; ++i) korvid::testing::second_buckets_push_print(ring, pr(10, 1.0 + i, 2, i % 2));
  korvid::testing::second_buckets_push_print(ring, pr(10, 1.0, 3, 1));
  ASSERT_EQ(ring.buckets.size(), 1u);
  const SecondBucket& b = ring.buckets[0];
  EXPECT_EQ(b.cells.size(), 64u);
  EXPECT_EQ(b.volume, 133u);
  EXPECT_EQ(b.trades, 66u);
  EXPECT_EQ(b.cells[0], (FootprintCell{price_key(1.0), 3, 2, 1, 1}));
  korvid::testing::second_buckets_push_print(ring, pr(9, 5.0));
  EXPECT_EQ(ring.buckets.size(), 1u);
  EXPECT_EQ(ring.last_price_key, price_key(1.0));
}

TEST(SecondBuckets, OldestDroppedAfterMax) {
  SecondBucketRing ring;
  for (uint64_t t = 1; t <= 9001; ++t) korvid::testing::second_buckets_push_print(ring, pr(t, 1.0));
  EXPECT_EQ(ring.buckets.size(), 9000u);
  EXPECT_EQ(ring.buckets.front().time, 2u);
}

// The ring as the plain algorithm keeps it: scan the cells in order, append at the back, drop
// the oldest. The live path (an index of the newest bucket's cells, a working buffer reused
// second after second, recycled storage) must give the same buckets whatever other writers
// do to the ring in between.
struct PlainRing {
  std::deque<SecondBucket> buckets;
  std::optional<uint64_t> last_price_key;
  uint64_t max_buckets;

  void push(const TradePrint& p) {
    if (!buckets.empty() && p.time < buckets.back().time) return;
    if (buckets.empty() || p.time > buckets.back().time) {
      SecondBucket b;
      b.time = p.time;
      buckets.push_back(b);
      while (buckets.size() > max_buckets) buckets.pop_front();
    }
    if (!buckets.empty()) second_bucket_add_print(buckets.back(), p);
    last_price_key = price_key(p.price);
  }
};

void expect_same(const SecondBucketRing& ring, const PlainRing& plain, int step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(ring.buckets.size(), plain.buckets.size());
  for (size_t i = 0; i < ring.buckets.size(); ++i) {
    const SecondBucket& a = ring.buckets[i];
    const SecondBucket& b = plain.buckets[i];
    ASSERT_EQ(a.time, b.time);
    ASSERT_EQ(a.volume, b.volume);
    ASSERT_EQ(a.trades, b.trades);
    ASSERT_EQ(a.cells, b.cells) << "bucket " << a.time;
  }
  EXPECT_EQ(ring.last_price_key, plain.last_price_key);
}

TEST(SecondBuckets, LivePathMatchesPlainScan) {
  struct Case {
    uint64_t max_buckets;
    int prices;      // distinct prices to draw from (over 64 fills a second)
    int new_second;  // one print in this many opens a new second
  };
  const Case cases[] = {{9000, 50, 8}, {3, 50, 8}, {1, 20, 4}, {0, 10, 2}, {5, 200, 300}, {4, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "max " << c.max_buckets << " prices " << c.prices);
    std::mt19937_64 rng(c.max_buckets * 31 + c.prices);
    SecondBucketRing ring;
    ring.max_buckets = c.max_buckets;
    PlainRing plain{{}, {}, c.max_buckets};
    uint64_t t = 100;
    for (int step = 0; step < 4000; ++step) {
      if (rng() % c.new_second == 0) t += 1 + rng() % 2;
      const uint64_t at = rng() % 50 == 0 ? t - 1 : t;  // now and then a second too old
      const TradePrint p{at, 1.0 + static_cast<double>(rng() % c.prices) * 0.01, static_cast<uint32_t>(1 + rng() % 9),
                         static_cast<uint8_t>(rng() % 2)};
      switch (rng() % 40) {
        case 0: {  // an earlier-print merge that lands in the newest second
          const std::vector<TradePrint> batch{p};
          second_buckets_merge_prints(ring, batch);
          // The merge itself is not what is checked here: the plain ring merges the same way.
          SecondBucketRing merged;
          merged.buckets = std::move(plain.buckets);
          merged.max_buckets = plain.max_buckets;
          merged.last_price_key = plain.last_price_key;
          second_buckets_merge_prints(merged, batch);
          plain.buckets = std::move(merged.buckets);
          plain.last_price_key = merged.last_price_key;
          break;
        }
        case 1:  // a writer adding to the newest bucket behind the ring's back
          if (!ring.buckets.empty()) {
            second_bucket_add_print(ring.buckets.back(), p);
            second_bucket_add_print(plain.buckets.back(), p);
          }
          break;
        case 2: {  // a whole bucket appended behind the ring's back, same time and number of cells
          if (ring.buckets.empty()) break;
          SecondBucket b = ring.buckets.back();
          std::reverse(b.cells.begin(), b.cells.end());  // same prices, other places
          ring.buckets.push_back(b);
          while (ring.buckets.size() > ring.max_buckets) ring.buckets.pop_front();
          plain.buckets.push_back(b);
          while (plain.buckets.size() > plain.max_buckets) plain.buckets.pop_front();
          break;
        }
        default: korvid::testing::second_buckets_push_print(ring, p); plain.push(p);
      }
      expect_same(ring, plain, step);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SecondBuckets, OversizedBucketHandedInIsScanned) {
  SecondBucketRing ring;
  SecondBucket big;
  big.time = 5;
  for (uint64_t k = 1; k <= 300; ++k) big.cells.push_back(FootprintCell{k * 1000, 1, 0, 1, 0});
  ring.buckets.push_back(big);  // handed in behind the ring's back
  korvid::testing::second_buckets_push_print(ring, pr(5, key_price(250 * 1000), 4, 1));
  korvid::testing::second_buckets_push_print(ring, pr(5, key_price(301 * 1000), 4, 1));  // no room for a new price
  const SecondBucket& b = ring.buckets.back();
  ASSERT_EQ(b.cells.size(), 300u);
  EXPECT_EQ(b.cells[249], (FootprintCell{250 * 1000, 5, 0, 2, 0}));
  EXPECT_EQ(b.trades, 2u);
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
