/*
 * Builds price rows from a small hand-made market and checks the numbers in them. A row is a
 * bucket of group times tick, and its index counts buckets from price zero, so at a tick of 0.01
 * the index 10000 means 100.00. The book supplies quantities, best prices and maxima, while traded
 * volumes, notes, the position and the extra columns are laid over the same buckets. A second
 * builder that leaves the maxima out must give the same rows as the first.
 */
#include <gtest/gtest.h>

#include "korvid/core/level_rows.h"
#include "korvid/core/level_rows_bare.h"

namespace korvid::core {
namespace {

// The view's minimum row count is 0 here, so count alone decides how many rows come back.
PriceLevelRows rows_of(const MarketState& m, uint32_t group, int64_t first, uint64_t count,
                       GroupPriceDisplay display = GroupPriceDisplay::Lower, const LiveColumnMap& live = {},
                       const TradedColumnMap& traded = {}) {
  return build_price_level_rows(m, PriceLevelView{0, display}, group, first, count, live, traded);
}

// The gap between 100.00 and 100.05 is narrower than a 0.10 bucket, which lets the grouping tests
// put both best prices in one row.
MarketState book_market() {
  MarketState m;
  m.symbol = "X";
  m.tick_size = 0.01;
  m.partial_book.bids = {{price_key(100.00), 5}, {price_key(99.99), 2}, {price_key(99.90), 4}};
  m.partial_book.asks = {{price_key(100.05), 7}, {price_key(100.11), 1}};
  return m;
}

TEST(PriceLevelRows, DisplayedPriceByGroupMode) {
  MarketState m = book_market();
  m.tick_size = 0.5;
  struct Case {
    GroupPriceDisplay display;
    double price;
  };
  // Four ticks of 0.5 make a step of 2, so bucket 10 covers 20.0 to 21.5. Upper shows the last
  // tick inside the bucket, not the start of the next one at 22.0, and Middle is halfway between
  // 20.0 and 21.5.
  for (const Case& c : {Case{GroupPriceDisplay::Lower, 20.0}, Case{GroupPriceDisplay::Upper, 21.5},
                        Case{GroupPriceDisplay::Middle, 20.75}}) {
    const PriceLevelRows r = rows_of(m, 4, 10, 1, c.display);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(r.rows[0].price, c.price) << static_cast<int>(c.display);
  }
  // Bucket indices at or below 0 start at key 0; rows run highest first.
  const PriceLevelRows low = rows_of(m, 1, -2, 3);
  ASSERT_EQ(low.rows.size(), 3u);
  EXPECT_DOUBLE_EQ(low.rows[0].price, 0.0);
  EXPECT_DOUBLE_EQ(low.rows[2].price, 0.0);
}

TEST(PriceLevelRows, BookBucketsAndBestBidBucket) {
  const MarketState m = book_market();
  // Step 0.10: buckets 999 (99.90..99.99), 1000 (100.00..100.09: bid 5 and the ask at 100.05), 1001.
  const PriceLevelRows r = rows_of(m, 10, 999, 3);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_DOUBLE_EQ(r.rows[0].price, 100.10);
  EXPECT_EQ(r.rows[0].ask_qty, 1u);
  EXPECT_EQ(r.rows[1].bid_qty, 5u);
  EXPECT_EQ(r.rows[1].ask_qty, 0u);  // the ask in the best bid's bucket is not counted
  EXPECT_EQ(r.rows[2].bid_qty, 6u);
  EXPECT_EQ(r.max_bid_qty, 6u);
  // The 7 at 100.05 is left out of the maximum as well as out of its row, so only the 1 at 100.11
  // counts.
  EXPECT_EQ(r.max_ask_qty, 1u);
  EXPECT_EQ(r.max_book_qty, 6u);
  EXPECT_DOUBLE_EQ(*r.best_bid, 100.0);
  EXPECT_DOUBLE_EQ(*r.best_ask, 100.05);
  // Spread and mid come from the exact best prices, not from the bucket edges.
  EXPECT_NEAR(*r.spread, 0.05, 1e-9);
  EXPECT_NEAR(*r.mid, 100.025, 1e-9);
  EXPECT_EQ(r.symbol, "X");
}

// A window read without the book's maxima has the same rows as one with them, wherever it
// lies: across the spread, inside either side, past the book's ends, with grouped buckets.
TEST(PriceLevelRows, RowsWithoutBookMaximaAreTheSame) {
  MarketState m = book_market();
  for (int i = 1; i <= 40; ++i) {
    m.partial_book.bids[price_key(99.90 - 0.01 * i)] = static_cast<uint32_t>(i);
    m.partial_book.asks[price_key(100.11 + 0.01 * i)] = static_cast<uint32_t>(50 + i);
  }
  struct Case {
    uint32_t group;
    int64_t first;
    uint64_t count;
  };
  // With the added levels bids reach down to 99.50 and asks up to 100.51. The window of 300 rows
  // from 99.00 therefore overruns both ends, while those at 90.00 and 110.00 meet no levels at
  // all.
  for (const Case& c : {Case{1, 9995, 12}, Case{1, 9980, 5}, Case{1, 10008, 6}, Case{1, 9900, 300},
                        Case{1, 9000, 4}, Case{1, 11000, 4}, Case{10, 995, 8}, Case{3, 3330, 5}}) {
    const PriceLevelRows full = rows_of(m, c.group, c.first, c.count);
    const PriceLevelRows rows =
        build_price_level_rows_without_maxima(m, PriceLevelView{0, GroupPriceDisplay::Lower}, c.group, c.first, c.count, {}, {});
    ASSERT_EQ(rows.rows.size(), full.rows.size()) << c.first;
    for (size_t r = 0; r < rows.rows.size(); ++r) {
      EXPECT_DOUBLE_EQ(rows.rows[r].price, full.rows[r].price) << c.first << " row " << r;
      EXPECT_EQ(rows.rows[r].bid_qty, full.rows[r].bid_qty) << c.first << " row " << r;
      EXPECT_EQ(rows.rows[r].ask_qty, full.rows[r].ask_qty) << c.first << " row " << r;
    }
    EXPECT_EQ(rows.best_bid, full.best_bid);
    EXPECT_EQ(rows.mid, full.mid);
    EXPECT_EQ(rows.max_bid_qty, 0u);
    EXPECT_EQ(rows.max_book_qty, 0u);
  }
}

TEST(PriceLevelRows, EmptyPartialBookGivesNoRows) {
  MarketState m;
  m.tick_size = 0;
  m.max_level_total = 9;
  m.price_precision = 1;
  m.traded_volumes[1000] = LevelVolume{1000, 3, 1, 2, 1, 1};
  const PriceLevelRows r = rows_of(m, 0, 0, 10);
  // Traded volume alone does not produce rows; the stored level maximum is still passed through.
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.max_level_total, 9u);
  // A precision of 1 is raised to 2, the least number of digits shown.
  EXPECT_EQ(r.price_digits, 2);
  EXPECT_FALSE(r.best_bid);
}

TEST(PriceLevelRows, ZeroTickUsesOneCent) {
  MarketState m = book_market();
  m.tick_size = 0;
  m.traded_volumes[price_key(100.01)] = LevelVolume{price_key(100.01), 3, 1, 2, 1, 1};
  // Group 0 acts as 1, so with the fallback tick index 10001 is 100.01. The delta is buy minus
  // sell, 2 - 1 = 1.
  const PriceLevelRows r = rows_of(m, 0, 10001, 1);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_DOUBLE_EQ(r.rows[0].price, 100.01);
  EXPECT_EQ(r.rows[0].total, 3u);
  EXPECT_EQ(r.rows[0].delta, 1);
  EXPECT_EQ(r.max_delta_up, 1u);
}

TEST(PriceLevelRows, FullBookWhenUsableAndDeepLevelsOtherwise) {
  MarketState m = book_market();
  // Deep levels from a REST snapshot below the partial book's lowest bid.
  market_record_depth_snapshot(m, {{99.50, 8}, {99.00, 3}}, {{101.00, 6}}, 1);
  // Dividing a key by 1000 gives the bucket index at a tick of 0.01, since keys count units of
  // 0.00001: 9950000 becomes 9950.
  PriceLevelRows r = rows_of(m, 1, price_key(99.50) / 1000, 1);
  EXPECT_EQ(r.rows[0].bid_qty, 8u);
  r = rows_of(m, 1, price_key(101.00) / 1000, 1);
  EXPECT_EQ(r.rows[0].ask_qty, 6u);
  // The deep bid of 8 at 99.50 sets the maximum although this window shows only 101.00.
  EXPECT_EQ(r.max_bid_qty, 8u);
  market_load_depth_snapshot(m, {{50.0, 11}}, {{51.0, 12}}, 2, 100);
  r = rows_of(m, 1, 5000, 1);
  EXPECT_EQ(r.rows[0].bid_qty, 11u);
  r = rows_of(m, 1, price_key(99.50) / 1000, 1);
  EXPECT_EQ(r.rows[0].bid_qty, 0u);  // the full book is used: no deep levels
}

TEST(PriceLevelRows, PnlAndMultiplier) {
  MarketState m = book_market();
  m.tick_size = 1;
  m.position_qty = 2;
  m.position_price = 100;
  const PriceLevelRows r = rows_of(m, 1, 102, 1);
  ASSERT_TRUE(r.rows[0].pnl);
  // Two units bought at 100 gain 2 each at the row price of 102.
  EXPECT_DOUBLE_EQ(*r.rows[0].pnl, 4.0);
  // Derivatives section: money per step over the tick.
  m.tick_size = 10;
  m.step_price = 12.5;
  m.class_code = "SPBFUT";
  m.position_qty = 1;
  m.position_price = 0;
  const PriceLevelRows f = rows_of(m, 1, 10, 1);
  // The row price is 10 ticks of 10, or 100, and the multiplier is 12.5 / 10 = 1.25.
  EXPECT_DOUBLE_EQ(*f.rows[0].pnl, 100 * 1.25);
  m.class_code = "TQBR";
  m.lot = 10;
  // Outside the derivatives section the lot is the multiplier, 100 * 10, and the step price still
  // set above has no effect.
  EXPECT_DOUBLE_EQ(*rows_of(m, 1, 10, 1).rows[0].pnl, 1000.0);
  m.position_qty = 0;
  EXPECT_FALSE(rows_of(m, 1, 10, 1).rows[0].pnl);
}

TEST(PriceLevelRows, NotesMarksAndCounts) {
  MarketState m = book_market();
  m.price_notes[price_key(100.00)] = "level";
  m.marked_prices.insert(price_key(100.00));
  m.traded_volumes[price_key(100.00)] = LevelVolume{price_key(100.00), 10, 7, 3, 2, 1};
  m.traded_volumes[price_key(100.01)] = LevelVolume{price_key(100.01), 5, 0, 5, 0, 4};
  const PriceLevelRows r = rows_of(m, 2, 5000, 1);  // 100.00 and 100.01
  const PriceLevelRow& row = r.rows[0];
  EXPECT_EQ(row.note, "level");
  EXPECT_TRUE(row.marked);
  EXPECT_EQ(row.total, 15u);
  // Deltas add up across the bucket: (3 - 7) + (5 - 0) = 1.
  EXPECT_EQ(row.delta, 1);
  EXPECT_EQ(row.sell_count, 2u);
  EXPECT_EQ(row.buy_count, 5u);
  // Upper display: the note at 100.00 is no longer at the displayed key.
  EXPECT_FALSE(rows_of(m, 2, 5000, 1, GroupPriceDisplay::Upper).rows[0].note);
}

TEST(PriceLevelRows, TradedAndLiveColumns) {
  MarketState m = book_market();
  const uint64_t k = price_key(100.00);
  m.traded_volumes[k] = LevelVolume{k, 10, 6, 4, 3, 2};
  m.live_volumes[k] = LevelVolume{k, 8, 5, 3, 2, 1};
  TradedColumnMap traded;
  TradedColumn sell_only{1, {1}, {}, false};
  sell_only.baseline[k] = LevelVolume{k, 9, 4, 4, 2, 2};
  traded[1] = sell_only;
  traded[2] = TradedColumn{2, {0, 1, 2, 3, 4}, sell_only.baseline, true};  // inactive: skipped
  LiveColumnMap live;
  LiveColumn lc;
  lc.subtract[k] = {5, 5, 0};
  lc.add[k] = {1, 0, 1};
  const LiveColumnKey key{std::nullopt, 1, 2};
  live[key] = lc;
  const PriceLevelRows r = rows_of(m, 1, 10000, 1, GroupPriceDisplay::Lower, live, traded);
  const PriceLevelRow& row = r.rows[0];
  ASSERT_EQ(row.traded_values.size(), 1u);
  // The baseline sell of 4 is taken from 6 and leaves 2. Total, buy and both counts stay as
  // traded, although the baseline holds values for them too.
  EXPECT_EQ(row.traded_values.at(1), (TradedValues{10, 2, 4, 3, 2}));  // only sell is reduced
  EXPECT_EQ(r.traded_max.at(1), (VolumeTriple{10, 2, 4}));
  EXPECT_EQ(r.traded_delta_max.at(1), (DeltaMax{2, 0}));
  // Each part is volume minus subtract plus add: total 8 - 5 + 1 = 4, sell 5 - 5 + 0 = 0, buy 3 -
  // 0 + 1 = 4.
  EXPECT_EQ(row.live_values.at(key), (VolumeTriple{4, 0, 4}));
  EXPECT_EQ(r.live_max.at(key), (VolumeTriple{4, 0, 4}));
  EXPECT_EQ(r.live_delta_max.at(key), (DeltaMax{4, 0}));
}

TEST(PriceLevelRows, MinimumRowsFromView) {
  const MarketState m = book_market();
  const PriceLevelRows r = build_price_level_rows(m, PriceLevelView{5, GroupPriceDisplay::Lower}, 1, 10000, 2, {}, {});
  EXPECT_EQ(r.rows.size(), 5u);
}

TEST(PriceLevelRows, BucketHelpers) {
  // Keys 100 and 150 share bucket 1 and sum to 3, 250 falls in bucket 2, and 999 belongs to bucket
  // 9, outside the requested range, so it is dropped.
  const BucketQtyMap b = bucket_level_quantities({{100, 1}, {150, 2}, {250, 3}, {999, 4}}, 100, 1, 2);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b.at(1), 3u);
  BucketQtyMap q;
  // Sums stop at the 32-bit maximum: an oversized quantity is clamped, and adding 1 more does not
  // wrap to 0.
  bucket_quantity_add(q, 5, UINT64_MAX);
  bucket_quantity_add(q, 5, 1);
  EXPECT_EQ(q.at(5), UINT32_MAX);
  EXPECT_EQ(texts::format_price(1.5, 0), "1.50");
  EXPECT_EQ(texts::format_price(1.23456, 4), "1.2346");
}

TEST(LiveColumnAccumulator, WalksEveryEntry) {
  LiveColumnMap live;
  live[LiveColumnKey{1, 0, 0}] = {};
  live[LiveColumnKey{std::nullopt, 0, 0}] = {};
  auto pos = live.cbegin();
  int n = 0;
  // Each call moves pos forward and returns nothing at the end, which is what stops this loop. The
  // accumulators start with one zero per row, here 3.
  while (auto acc = live_column_accumulator_next(pos, live.cend(), 3)) {
    EXPECT_EQ(acc->total, (std::vector<uint64_t>{0, 0, 0}));
    EXPECT_EQ(acc->buy.size(), 3u);
    ++n;
  }
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace korvid::core
