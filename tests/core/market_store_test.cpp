/*
 * Checks the market state and the store that keeps one state for each pair of source and symbol.
 * Prices are first turned into integer keys in units of 0.00001, and the book, notes and marks are
 * looked up by those keys. A spec event or a batch of bars goes through the store and creates the
 * market if needed. The tests assert exact revision counts, so a change in how often an operation
 * raises the revision will show up here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvid/core/events.h"
#include "korvid/core/market.h"

namespace korvid::core {
namespace {

TEST(PriceKey, RoundsHalfAwayAndSaturates) {
  struct Case {
    double price;
    uint64_t key;
  };
  // A key is the price times 100000, rounded and held within the unsigned range. Negative prices
  // and NaN become 0, and 2e14 would need 2e19, above the 64-bit limit of about 1.8e19, so it
  // becomes the maximum.
  const Case cases[] = {
      {123.456789, 12345679},
      {99.5, 9950000},
      {1e-5, 1},
      {0.000005, 1},  // half a unit rounds away from zero
      {0.0000049, 0},
      {-0.01, 0},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {2e14, UINT64_MAX},
      {std::numeric_limits<double>::infinity(), UINT64_MAX},
      {100.000004, 10000000},
  };
  for (const Case& c : cases) EXPECT_EQ(price_key(c.price), c.key) << c.price;
  // The way back returns the rounded price, so the sixth decimal of 123.456789 is gone.
  EXPECT_DOUBLE_EQ(key_price(12345679), 123.45679);
}

// Row arithmetic keeps what the key would clamp: the sign, values past 2^64 and infinities.
TEST(PriceKey, SignedUnitsKeepSignAndRange) {
  struct Case {
    double price;
    double units;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {123.456789, 12345679.0}, {0.000005, 1.0},   {-0.000005, -1.0}, {-0.01, -1000.0},
      {-123.456789, -12345679.0}, {2e14, 2e19},    {kInf, kInf},      {-kInf, -kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(signed_price_units(c.price), c.units) << c.price;
  // NaN compares unequal even to itself, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(signed_price_units(std::nan(""))));
  // Where both hold a price, they agree.
  for (double p : {0.0, 1e-5, 99.5, 100.000004, 123.456789})
    EXPECT_EQ(signed_price_units(p), static_cast<double>(price_key(p))) << p;
}

TEST(MarketSourceNames, TextForms) {
  EXPECT_EQ(market_source_key_text(MarketSource::Quik), "quik");
  EXPECT_EQ(market_source_key_text(MarketSource::BinanceFutures), "binance:futures");
  EXPECT_EQ(market_source_key_text(MarketSource::BinanceSpot), "binance:spot");
  EXPECT_EQ(market_source_name(MarketSource::BinanceSpot), "BinanceSpot");
}

// The index is the position of the event type in the list of alternatives, so inserting or moving
// a type shifts these numbers.
TEST(AdapterEventTags, FollowTheWireOrder) {
  AdapterEvent e = events::SourceDown{};
  EXPECT_EQ(e.index(), 15u);
  e = events::Trade{};
  EXPECT_EQ(e.index(), 1u);
  e = events::AccountSnapshot{};
  EXPECT_EQ(e.index(), 13u);
}

TEST(MarketStore, EntryCreatesOnceAndKeepsClassCode) {
  MarketStore store;
  MarketState& a = market_store_entry(store, MarketSource::Quik, "SiH5", "SPBFUT");
  EXPECT_EQ(a.symbol, "SiH5");
  EXPECT_EQ(a.class_code, "SPBFUT");
  EXPECT_EQ(a.prints.storage.size(), 1000u);
  EXPECT_EQ(a.bars.period, 60u);
  EXPECT_EQ(a.bars.max_closed, 21000u);
  EXPECT_EQ(a.second_buckets.max_buckets, 9000u);
  EXPECT_DOUBLE_EQ(a.tick_size, 0.01);
  // The second call finds the existing state, and its class code does not replace the one already
  // set.
  MarketState& again = market_store_entry(store, MarketSource::Quik, "SiH5", "OTHER");
  EXPECT_EQ(&a, &again);
  EXPECT_EQ(again.class_code, "SPBFUT");
  // Case matters, and the same symbol of another source is another market.
  EXPECT_NE(&market_store_entry(store, MarketSource::Quik, "sih5", ""), &a);
  EXPECT_NE(&market_store_entry(store, MarketSource::BinanceSpot, "SiH5", ""), &a);
  EXPECT_EQ(store.markets.size(), 3u);
}

TEST(MarketStore, StatesStayPutWhileTheStoreGrows) {
  MarketStore store;
  MarketState* first = &market_store_entry(store, MarketSource::BinanceFutures, "BTCUSDT", "");
  for (int i = 0; i < 2000; ++i) market_store_entry(store, MarketSource::BinanceSpot, "S" + std::to_string(i), "");
  // Callers hold references and pointers to states across later insertions, so growth must not
  // move a state in memory.
  EXPECT_EQ(market_store_find(store, MarketSource::BinanceFutures, "BTCUSDT"), first);
}

TEST(MarketStore, SourceOfAndResolve) {
  MarketStore store;
  MarketState& fut = market_store_entry(store, MarketSource::BinanceFutures, "BTCUSDT", "");
  MarketState& spot = market_store_entry(store, MarketSource::BinanceSpot, "BTCUSDT", "");
  // Neither has data: skipped by source_of, found by resolve in source order.
  EXPECT_EQ(market_store_source_of(store, "BTCUSDT"), MarketSource::None);
  // With no data anywhere, resolve falls back to the first match in source order, and futures come
  // before spot.
  EXPECT_EQ(market_store_resolve(store, "BTCUSDT"), &fut);
  market_push_print(spot, 100, 0, 50000.0, 1, 1);
  EXPECT_EQ(market_store_source_of(store, "BTCUSDT"), MarketSource::BinanceSpot);
  // Data outweighs source order: one print makes spot the answer while futures are still empty.
  EXPECT_EQ(market_store_resolve(store, "BTCUSDT"), &spot);
  fut.partial_book.bids.emplace(price_key(49999.0), 3);
  // Now both markets have data, so source order decides again. A single bid is enough to count as
  // data.
  EXPECT_EQ(market_store_source_of(store, "BTCUSDT"), MarketSource::BinanceFutures);
  EXPECT_EQ(market_store_source_of(store, "ETHUSDT"), MarketSource::None);
  EXPECT_EQ(market_store_resolve(store, "ETHUSDT"), nullptr);
}

TEST(MarketStore, HasDataFromBucketsAlone) {
  MarketState m;
  EXPECT_FALSE(market_has_data(m));
  SecondBucket b;
  b.time = 5;
  m.second_buckets.buckets.push_back(b);
  EXPECT_TRUE(market_has_data(m));
}

TEST(MarketStore, QuoteSummary) {
  MarketState m;
  for (int i = 0; i < 3; ++i) m.partial_book.bids.emplace(price_key(100.0 - i), 10 + i);
  for (int i = 0; i < 7; ++i) m.partial_book.asks.emplace(price_key(101.0 + i), 20 + i);
  m.lot = 0;
  m.step_price = -1;
  // A depth of 5 is a limit, not a promise: all 3 bids come back, but only 5 of the 7 asks. Both
  // sides start at the best price. The unusable lot of 0 is reported as 1 and the negative step
  // price as 0.
  QuoteSummary q = market_quote_summary(m, 5);
  EXPECT_FALSE(q.has_last);
  ASSERT_EQ(q.bids.size(), 3u);
  ASSERT_EQ(q.asks.size(), 5u);
  EXPECT_EQ(q.bids[0], (QuoteLevel{100.0, 10}));
  EXPECT_EQ(q.bids[2], (QuoteLevel{98.0, 12}));
  EXPECT_EQ(q.asks[0], (QuoteLevel{101.0, 20}));
  EXPECT_EQ(q.lot, 1u);
  EXPECT_EQ(q.step_price, 0.0);
  market_push_print(m, 1, 0, 100.5, 1, 0);
  market_push_print(m, 2, 0, 100.25, 1, 0);
  // Depth 0 empties the levels but still fills in the last price, taken from the newest print.
  q = market_quote_summary(m, 0);
  EXPECT_TRUE(q.has_last);
  EXPECT_DOUBLE_EQ(q.last_price, 100.25);
  EXPECT_TRUE(q.bids.empty());
}

TEST(MarketStore, MergeBarsPicksSeriesAndRaisesRevision) {
  MarketStore store;
  const std::vector<Bar> candles = {{60, 1, 2, 0.5, 1.5, 10, 3}, {120, 1, 2, 0.5, 1.5, 10, 3}};
  EXPECT_EQ(market_store_merge_bars(store, MarketSource::Quik, "X", 60, candles, 1000), 2u);
  const MarketState* m = market_store_find(store, MarketSource::Quik, "X");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bars.closed.size(), 2u);
  EXPECT_EQ(m->revision, 1u);
  // A repeat adds nothing and changes nothing visible.
  EXPECT_EQ(market_store_merge_bars(store, MarketSource::Quik, "X", 60, candles, 1000), 0u);
  EXPECT_EQ(m->revision, 1u);
  // Period 60 goes to the main series; another period gets its own series, created here on first
  // use with that period.
  EXPECT_EQ(market_store_merge_bars(store, MarketSource::Quik, "X", 300, {{300, 1, 2, 1, 1, 5, 1}}, 1000), 1u);
  ASSERT_TRUE(m->extra_bars.contains(300));
  EXPECT_EQ(m->extra_bars.at(300).period, 300u);
  EXPECT_EQ(m->revision, 2u);
}

TEST(MarketSpec, EventAppliesUsableValuesOnly) {
  MarketStore store;
  SpecFields spec;
  spec.tick_size = 0.5;
  spec.price_precision = 1;
  spec.qty_decimals = 0;
  spec.lot = 10;
  spec.step_price = 12.5;
  spec.class_code = "SPBFUT";
  spec.settle = "T+0";
  spec.qty_scale = 2;
  MarketState& m = market_apply_spec_event(store, MarketSource::Quik, "SiH5", spec);
  // The first event raises the revision by 2, and the next one, which changes the quantity
  // decimals, by 3.
  EXPECT_EQ(m.revision, 2u);  // same qty decimals as the default: 2
  EXPECT_TRUE(m.spec_received);
  EXPECT_EQ(m.class_code, "SPBFUT");
  SpecFields bare;
  // A zero tick and a negative step price are ignored, and fields left unset, such as lot and
  // settle, keep their earlier values. Only the precision and the quantity decimals change.
  bare.tick_size = 0;
  bare.price_precision = 3;
  bare.qty_decimals = 2;
  bare.step_price = -1;
  market_apply_spec_event(store, MarketSource::Quik, "SiH5", bare);
  EXPECT_EQ(m.revision, 5u);  // different qty decimals: 3 more
  EXPECT_DOUBLE_EQ(m.tick_size, 0.5);
  EXPECT_EQ(m.price_precision, 3);
  EXPECT_EQ(m.qty_decimals, 2);
  EXPECT_EQ(m.lot, 10u);
  EXPECT_DOUBLE_EQ(m.step_price, 12.5);
  EXPECT_EQ(m.settle, "T+0");
  EXPECT_EQ(m.qty_scale, 2);
  EXPECT_EQ(m.class_code, "SPBFUT");
}

// A kline with the time of the current bar replaces it, a later one closes it and becomes current,
// and an earlier one is refused.
TEST(MarketKline, SeriesRules) {
  MarketState m;
  EXPECT_TRUE(market_apply_kline(m, 60, {60, 1, 1, 1, 1, 50, 1}));
  EXPECT_TRUE(market_apply_kline(m, 60, {60, 1, 2, 1, 2, 5, 1}));  // smaller volume still replaces
  EXPECT_EQ(m.bars.current->volume, 5u);
  EXPECT_TRUE(market_apply_kline(m, 60, {120, 2, 2, 2, 2, 1, 1}));
  ASSERT_EQ(m.bars.closed.size(), 1u);
  EXPECT_EQ(m.bars.closed[0].time, 60u);
  EXPECT_EQ(m.bars.current->time, 120u);
  EXPECT_FALSE(market_apply_kline(m, 60, {60, 1, 1, 1, 1, 1, 1}));
  const uint64_t rev = m.revision;
  // Unlike a bar merge, a kline does not create a series for a new period: it is refused and the
  // revision stays put.
  EXPECT_FALSE(market_apply_kline(m, 300, {300, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(m.extra_bars.empty());
  EXPECT_EQ(m.revision, rev);
  // Without a current bar, a kline at or before the last closed bar is refused.
  MarketState n;
  n.bars.closed.push_back({120, 1, 1, 1, 1, 1, 1});
  EXPECT_FALSE(market_apply_kline(n, 60, {120, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(market_apply_kline(n, 60, {180, 1, 1, 1, 1, 1, 1}));
}

TEST(MarketNotes, RemovalsRaiseRevisionAlways) {
  MarketState m;
  m.marked_prices.insert(price_key(100.0));
  m.price_notes[price_key(100.0)] = "note";
  // The price is rounded to its key first, so 100.000004 finds the mark set at 100.0.
  market_unmark_price(m, 100.000004);
  EXPECT_TRUE(m.marked_prices.empty());
  market_remove_price_note(m, 99.0);
  EXPECT_EQ(m.price_notes.size(), 1u);
  market_remove_price_note(m, 100.0);
  EXPECT_TRUE(m.price_notes.empty());
  // Three calls make three steps, including the one for 99.0, which had no note to remove.
  EXPECT_EQ(m.revision, 3u);
}

}  // namespace
}  // namespace korvid::core
