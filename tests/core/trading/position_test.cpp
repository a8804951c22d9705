/*
 * Pins down the arithmetic that turns fills into a position, and the rules for publishing a
 * position to the market store. A Position carries quantity, average price, realized result and
 * fees from one fill to the next, while the FIFO summary takes a whole list of trades and matches
 * lots instead of averaging. Publishing compares the new value with what the entry holds and
 * raises its revision on a change, so a repeated value returns false.
 */
#include "korvid/core/trading/position.h"

#include <gtest/gtest.h>

#include <limits>

#include "korvid/core/trading/position_market.h"

namespace korvid::core::trading {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PositionApplyFill, StepsFromFlatThroughReduceToReverse) {
  struct Step {
    double q, price, fee;
    Position want;
  };
  // Each row continues from the position the row before it left, so their order matters. The add
  // gives (2 * 100 + 1 * 103) / 3 = 101; the reversal realizes 2 * (99 - 101) = -4, which takes
  // the earlier 4 back to 0.
  const Step steps[] = {
      {2, 100, 0, {2, 100, 0, 0}},      // opens at the fill price
      {1, 103, 0, {3, 101, 0, 0}},      // adds: the average moves
      {-1, 105, 0.5, {2, 101, 4, 0.5}}, // partial close keeps the average
      {-5, 99, 0, {-3, 99, 0, 0.5}},    // reverses: pnl on the closed 2 only, short at the fill price
      {3, 98, -1, {0, 0, 3, 0.5}},      // closes exactly; a negative fee is not added
      {0, 50, 0.25, {0, 0, 3, 0.75}},   // a zero quantity only adds its fee
  };
  Position p;
  for (auto& s : steps) {
    position_apply_fill(p, s.q, s.price, s.fee);
    EXPECT_DOUBLE_EQ(p.quantity, s.want.quantity);
    EXPECT_DOUBLE_EQ(p.avg_price, s.want.avg_price);
    EXPECT_DOUBLE_EQ(p.realized, s.want.realized);
    EXPECT_DOUBLE_EQ(p.fees, s.want.fees);
  }
}

TEST(PositionApplyFill, RoundingNoiseLeavesATinyPositionWithTheOldAverage) {
  Position p;
  position_apply_fill(p, 0.1, 100, 0);
  position_apply_fill(p, 0.2, 100, 0);
  position_apply_fill(p, -0.3, 110, 0);
  // In doubles 0.1 + 0.2 - 0.3 leaves about 5.6e-17, not zero, so the fill counts as a partial
  // close and the average is kept instead of reset.
  EXPECT_NE(p.quantity, 0);
  EXPECT_DOUBLE_EQ(p.avg_price, 100);
}

TEST(FillsFifoSummary, MatchesOldestLotsFirst) {
  using S = OrderSide;
  EXPECT_FALSE(fills_fifo_summary({}, 1).has_value());
  auto a = fills_fifo_summary({{2, 100, 0, S::Buy}, {1, 103, 0, S::Buy}, {2, 105, 0, S::Sell}}, 1);
  EXPECT_EQ(a, (TradeSummary{10, 0, 1, 103}));
  auto b = fills_fifo_summary({{1, 50, 0, S::Sell}, {3, 40, 0, S::Buy}}, 1);
  EXPECT_EQ(b, (TradeSummary{10, 0, 2, 40}));
  // Point value multiplies the realized part; fees come off; bad trades and fees are skipped.
  auto c = fills_fifo_summary(
      {{1, 100, 1, S::Buy}, {1, 110, 1, S::Sell}, {kNaN, 100, 5, S::Buy}, {1, 0, 5, S::Buy}, {1, 90, -3, S::Sell}},
      10);
  // (110 - 100) * 10 = 100, less two fees of 1, gives 98. The last sell finds no open lot and
  // starts a short of 1 at 90.
  EXPECT_EQ(c, (TradeSummary{98, 2, -1, 90}));
}

TEST(MarketSetPosition, PublishesChangesOnceAndRespectsQuik) {
  Shared<MarketStore> store;
  {
    auto w = store.write();
    market_store_entry(*w, MarketSource::BinanceFutures, "BTCUSDT", "");
    market_store_entry(*w, MarketSource::Quik, "SiZ5", "SPBFUT");
    market_store_entry(*w, MarketSource::BinanceFutures, "SiZ5", "");
  }
  auto state = [&](MarketSource s, const char* sym) { return *market_store_find(*store.read(), s, sym); };
  EXPECT_TRUE(market_set_position(store, 255, "BTCUSDT", 2, 100));
  EXPECT_FALSE(market_set_position(store, 255, "BTCUSDT", 2, 100));
  EXPECT_TRUE(market_set_position(store, 255, "BTCUSDT", 0, 123));  // stored as 0 and 0
  EXPECT_FALSE(market_set_position(store, 255, "BTCUSDT", 0, 123));
  EXPECT_FALSE(market_set_position(store, 255, "BTCUSDT", kNaN, 100));
  auto btc = state(MarketSource::BinanceFutures, "BTCUSDT");
  EXPECT_EQ(btc.position_revision, 2u);
  EXPECT_DOUBLE_EQ(btc.position_price, 0);

  // Refused with 255 even though a BinanceFutures entry of the same name exists; with 0 the same
  // symbol reaches the Quik entry.
  EXPECT_FALSE(market_set_position(store, 255, "SiZ5", 1, 90000));  // QUIK publishes its own
  EXPECT_TRUE(market_set_position(store, 0, "SiZ5", 1, 90000));
  EXPECT_DOUBLE_EQ(state(MarketSource::Quik, "SiZ5").position_qty, 1);
  EXPECT_FALSE(market_set_position(store, 255, "NOPE", 1, 1));
}

TEST(MarketSetPosition, PoisonedStoreChangesNothing) {
  Shared<MarketStore> store;
  market_store_entry(*store.write(), MarketSource::BinanceFutures, "BTCUSDT", "");
  try {
    // The exception leaves the block while write access is held, which poisons the store: later
    // writes are dropped, reads still work.
    auto w = store.write();
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(market_set_position(store, 255, "BTCUSDT", 1, 1));
  EXPECT_EQ(market_store_find(*store.read(), MarketSource::BinanceFutures, "BTCUSDT")->position_revision, 0u);
}

}  // namespace
}  // namespace korvid::core::trading
