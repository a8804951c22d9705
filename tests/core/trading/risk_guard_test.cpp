/*
 * Checks a daily risk guard from its plain rules up to the data behind them. Settings become
 * optional limits, a state is checked against those limits, and closed positions feed the state. A
 * stored reason then makes a new order be refused. States sit in the guard under an account key,
 * so the tests that step one guard depend on the order of their calls. The last two tests compute
 * the account's result from a book's fills and from broker trade rows.
 */
#include "korvid/core/trading/risk_guard.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/trading/book_test_support.h"
#include "support/fake_venue.h"

namespace korvid::core::trading {
namespace {

using namespace korvid::core::trading::testing;
namespace ev = venue_events;

constexpr uint64_t kDay = 86400;
// One hour into day 20000, so kNow / kDay gives 20000 and kNow + kDay falls on the next day
// number.
constexpr uint64_t kNow = 20000 * kDay + 3600;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const RiskAccountKey kAcc{"A1", 1};

TEST(RiskGuardLimits, ZeroNegativeAndNaNCountAsUnset) {
  settings::TradingSettings s;
  s.max_daily_loss = 0;
  s.max_drawdown = -5;
  s.max_loss_per_lot = kNaN;
  s.max_daily_trades = 0;
  s.max_losing_streak = 3;
  auto l = risk_guard_limits(s);
  // Four limits stay empty and only the streak is set. NaN needs its own care in the conversion,
  // because it compares false with any number and a plain "<= 0" test would let it through.
  EXPECT_EQ(l, (RiskGuardLimits{{}, {}, {}, {}, 3u}));
  EXPECT_TRUE(risk_guard_limits_any(l));
  EXPECT_FALSE(risk_guard_limits_any(RiskGuardLimits{}));
}

TEST(RiskGuardCheck, FirstRuleThatFiresGivesTheReason) {
  struct Case {
    const char* name;
    RiskGuardLimits limits;
    RiskGuardState state;
    std::optional<std::string> reason;
  };
  const auto cur = risk_currency(true);
  // The loss is day_start minus current, so 0 - (-100) = 100. Sums block only above their limit,
  // while counts block on reaching it: a loss of 100 with limit 100 passes, but 3 trades with
  // limit 3 block. In the last case both rules are broken and the loss gives the reason.
  const Case cases[] = {
      {"loss equal to the limit passes", {.max_daily_loss = 100}, {.day_start = 0, .current = -100}, std::nullopt},
      {"a cent above blocks",
       {.max_daily_loss = 100},
       {.day_start = 0, .current = -100.01},
       "дневной убыток 100.01 ₽ (предел 100.00 ₽)"},
      {"drawdown from the peak",
       {.max_drawdown = 50},
       {.current = 40, .peak = 100},
       "просадка от пика 60.00 ₽ (предел 50.00 ₽)"},
      {"trades equal to the limit block", {.max_daily_trades = 3u}, {.trades_today = 3}, "сделок за день 3 (предел 3)"},
      {"losing streak", {.max_losing_streak = 2u}, {.losing_streak = 2}, "убыточных подряд 2 (предел 2)"},
      {"loss comes before trades",
       {.max_daily_loss = 10, .max_daily_trades = 1u},
       {.current = -11, .trades_today = 5},
       "дневной убыток 11.00 ₽ (предел 10.00 ₽)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check writes its reason into the state, so it gets a copy of the constant case.
    RiskGuardState s = c.state;
    risk_guard_check(s, c.limits, cur);
    EXPECT_EQ(s.reason, c.reason);
  }
  RiskGuardState usdt{.current = -20};
  risk_guard_check(usdt, {.max_daily_loss = 10}, risk_currency(false));
  EXPECT_EQ(usdt.reason, "дневной убыток 20.00 USDT (предел 10.00 USDT)");
}

TEST(RiskGuardOnClose, StreakLossPerLotAndDayRoll) {
  // Only the loss per lot is limited here, so three losses in a row raise the streak without
  // giving a reason.
  RiskGuardLimits l{.max_loss_per_lot = 100};
  RiskGuardState s;
  risk_guard_on_close(s, -1, 1, l, kNow, "₽");
  EXPECT_EQ(s.day, kNow / kDay);  // a new state takes the day without a reset
  risk_guard_on_close(s, -1, 1, l, kNow, "₽");
  risk_guard_on_close(s, -1, 1, l, kNow, "₽");
  EXPECT_EQ(s.losing_streak, 3u);
  // A result of exactly 0 is no loss: it ends the streak but still counts as a trade.
  risk_guard_on_close(s, 0, 1, l, kNow, "₽");
  EXPECT_EQ(s.losing_streak, 0u);
  EXPECT_EQ(s.trades_today, 4u);
  EXPECT_FALSE(s.reason);
  // The loss is divided by the lots: 300 / 2 = 150, above the limit of 100.
  risk_guard_on_close(s, -300, 2, l, kNow, "₽");
  EXPECT_EQ(s.reason, "убыток на лот 150.00 ₽ (предел 100.00 ₽)");
  risk_guard_on_close(s, kNaN, 2, l, kNow, "₽");  // counted, streak reset
  EXPECT_EQ(s.trades_today, 6u);
  EXPECT_EQ(s.losing_streak, 0u);

  // The new day starts from the current sum. Both day_start and peak become 42, so yesterday's
  // peak can cause no drawdown today.
  s.current = 42;
  risk_guard_day_roll(s, kNow + kDay);
  EXPECT_FALSE(s.reason);
  EXPECT_EQ(s.trades_today, 0u);
  EXPECT_DOUBLE_EQ(s.day_start, 42);
  EXPECT_DOUBLE_EQ(s.peak, 42);
}

TEST(RiskGuardStep, ClosedPositionCountsItsResultAndBlocks) {
  RiskGuard g;
  RiskGuardLimits l{.max_daily_loss = 100, .max_losing_streak = 2u};
  // The number after the symbol is the account's running sum, the next one the signed position. A
  // trade is counted when the position returns to 0.
  risk_guard_step(g, kAcc, "TEST", 0.0, 0, l, kNow, "USDT");
  risk_guard_step(g, kAcc, "TEST", 0.0, 2, l, kNow, "USDT");     // opened
  risk_guard_step(g, kAcc, "TEST", -30.0, 0, l, kNow, "USDT");   // closed at a loss
  EXPECT_EQ(g.guards[kAcc].losing_streak, 1u);
  risk_guard_step(g, kAcc, "TEST", -30.0, -1, l, kNow, "USDT");
  // The sum went from -30 to -60, a second loss of 30. The total of 60 is within the daily limit
  // of 100, so the streak is what blocks.
  risk_guard_step(g, kAcc, "TEST", -60.0, 0, l, kNow, "USDT");
  EXPECT_EQ(g.guards[kAcc].reason, "убыточных подряд 2 (предел 2)");
  // Without a sum a closed position still counts as a trade with result 0.
  RiskGuard h;
  risk_guard_step(h, kAcc, "TEST", std::nullopt, 1, l, kNow, "USDT");
  risk_guard_step(h, kAcc, "TEST", std::nullopt, 0, l, kNow, "USDT");
  EXPECT_EQ(h.guards[kAcc].trades_today, 1u);
}

TEST(RiskGuardRefusal, BlocksNewRiskButReduceOnlyPasses) {
  RiskGuard g;
  g.guards[kAcc].reason = "сделок за день 3 (предел 3)";
  auto r = request(OrderSide::Buy, 1);
  EXPECT_EQ(risk_guard_refusal(g, r), "риск-менеджер: сделок за день 3 (предел 3)");
  r.reduce_only = true;
  EXPECT_FALSE(risk_guard_refusal(g, r));
  r.reduce_only = false;
  r.account = "B";
  EXPECT_FALSE(risk_guard_refusal(g, r));
}

// Demo and Binance: the result comes from the book's own fills, point value applied, fees off.
TEST(RiskSums, FromTheBooksFills) {
  TradingBook book;
  korvid::testing::FakeVenue venue;
  venue.on_place = [](const Order& o, uint64_t now) {
    return std::vector<VenueEvent>{ev::Filled{o.local_id, o.quantity, o.side == OrderSide::Buy ? 100.0 : 90.0, 0.5, now}};
  };
  // No fills means no sum at all, which differs from a sum of 0.
  EXPECT_FALSE(risk_sum_from_book(book, kAcc));
  (void)book_place_order(book, request(OrderSide::Buy, 2), std::nullopt, venue, instrument(), 10);
  (void)book_place_order(book, request(OrderSide::Sell, 2), std::nullopt, venue, instrument(), 11);
  book_set_point_value(book, "TEST", 10);
  // Price difference times lots times point value gives -200. The two fees of 0.5 are taken off
  // unscaled, leaving -201.
  EXPECT_DOUBLE_EQ(*risk_sum_from_book(book, kAcc), (90.0 - 100.0) * 2 * 10 - 1.0);
  EXPECT_FALSE(risk_sum_from_book(book, {"A1", 2}));
}

// QUIK: the broker's trade rows, per symbol with its point value, cached by store version.
TEST(RiskSums, FromTheBrokersTradeRows) {
  RiskGuard g;
  Shared<AccountStore> accounts;
  Shared<MarketStore> markets;
  {
    auto m = markets.write();
    auto& si = market_store_entry(*m, MarketSource::Quik, "SiZ5", "SPBFUT");
    si.step_price = 1;
    si.tick_size = 1;
    auto& sb = market_store_entry(*m, MarketSource::Quik, "SBER", "TQBR");
    sb.lot = 10;
  }
  auto trade = [](const char* sec, bool sell, double qty, double price) {
    TradeRow r;
    // The trailing space is deliberate: the row must still match account "A1".
    r.account = "A1 ";
    r.sec = sec;
    r.flags = sell ? 4 : 0;
    r.qty = qty;
    r.price = price;
    r.clearing = 0.5;
    return r;
  };
  {
    auto a = accounts.write();
    auto& st = a->accounts[1];
    st.version = 1;
    st.trades = {trade("SiZ5", false, 1, 100), trade("SiZ5", true, 1, 110), trade("SBER", false, 1, 300),
                 trade("SBER", true, 1, 301)};
  }
  // SiZ5: 10 x 1 - 1 fee; SBER: 1 x 10 - 1 fee.
  EXPECT_DOUBLE_EQ(*risk_sum_from_trade_rows(g, accounts, markets, kAcc), 18);
  accounts.write()->accounts[1].trades.pop_back();  // same version: the cached result stands
  EXPECT_DOUBLE_EQ(*risk_sum_from_trade_rows(g, accounts, markets, kAcc), 18);
  accounts.write()->accounts[1].version = 2;
  // The new version forces a fresh sum. SiZ5 still gives 10 - 1 = 9, while the SBER buy has lost
  // its sale, so it realizes nothing and costs its fee of 0.5.
  EXPECT_DOUBLE_EQ(*risk_sum_from_trade_rows(g, accounts, markets, kAcc), 9 - 0.5);
  EXPECT_DOUBLE_EQ(contract_point_value(markets, "SBER"), 10);
  EXPECT_DOUBLE_EQ(contract_point_value(markets, "NONE"), 0);
}

}  // namespace
}  // namespace korvid::core::trading
