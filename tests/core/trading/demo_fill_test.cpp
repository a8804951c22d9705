/*
 * Checks how a demo order turns into venue events, both for a plain market fill and for a stop
 * order whose trigger has been reached. Table rows pair an order and a quote with the exact list
 * of events wanted. The functions under test append to a vector the caller passes, which
 * expect_events() then compares in order. order() and market() build the inputs, and the fixed id
 * 5 and time kT come back in the expected events.
 */
#include "korvid/core/trading/demo_fill.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvid::core::trading {
namespace {

using venue_events::Cancelled;
using venue_events::Filled;
using venue_events::Rejected;
using venue_events::Triggered;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Order order(OrderSide side, OrderKind kind, double qty, std::optional<double> price = {},
            TimeInForce tif = TimeInForce::Gtc, double filled = 0) {
  Order o;
  o.local_id = 5;
  o.side = side;
  o.kind = kind;
  o.quantity = qty;
  o.filled = filled;
  o.price = price;
  o.tif = tif;
  return o;
}

// The market as the demo venue sees it when it looks at the order.
SimQuote market(std::optional<double> bid, std::optional<double> ask, std::optional<double> last = {}) {
  // A missing side stays empty, which differs from a side quoted at 0: the market rows expect the
  // first to fall back to the last price or be rejected, and the second to give no event. The best
  // level holds only 1, so a fill of 10 at 100 shows that size is not consumed level by level.
  SimQuote q;
  if (bid) q.bids = {{*bid, 1}, {*bid - 1, 5}};
  if (ask) q.asks = {{*ask, 1}, {*ask + 1, 5}};
  q.last_price = last;
  return q;
}

constexpr uint64_t kT = 1700000000;

void expect_events(const std::vector<VenueEvent>& got, const std::vector<VenueEvent>& want) {
  // A size mismatch ends this helper before want[i] could run past the end; the caller's loop
  // still goes on to its next row.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Fills are compared within a tolerance because price and fee are computed in floating point.
    // An event of another kind than wanted drops to the exact comparison and fails there.
    if (auto* f = std::get_if<Filled>(&got[i]); f && std::holds_alternative<Filled>(want[i])) {
      const auto& w = std::get<Filled>(want[i]);
      EXPECT_EQ(f->local_id, w.local_id);
      EXPECT_DOUBLE_EQ(f->quantity, w.quantity);
      EXPECT_NEAR(f->price, w.price, 1e-9);
      EXPECT_NEAR(f->fee, w.fee, 1e-12);
      EXPECT_EQ(f->time, w.time);
    } else {
      EXPECT_EQ(got[i], want[i]) << debug_text(got[i]);
    }
  }
}

TEST(DemoFill, MarketFillRules) {
  struct Row {
    const char* name;
    Order order;
    SimQuote quote;
    // Slippage is in percent, the fee rate a fraction of the traded value: a buy at 200 with 0.1
    // pays 200 * 1.001 = 200.2, a sell gets 200 / 1.001, and 2 at 50 with 0.0004 costs 0.04.
    double slippage, fee_rate;
    std::vector<VenueEvent> want;
  } rows[] = {
      {"buy at best ask, depth ignored",
       order(OrderSide::Buy, OrderKind::Market, 10),
       market(99, 100),
       0,
       0,
       {Filled{5, 10, 100, 0, kT, {}}}},
      {"sell at best bid",
       order(OrderSide::Sell, OrderKind::Market, 2),
       market(99, 100),
       0,
       0,
       {Filled{5, 2, 99, 0, kT, {}}}},
      {"no asks, no last: rejected",
       order(OrderSide::Buy, OrderKind::Market, 1),
       market(99, std::nullopt),
       0,
       0,
       {Rejected{5, "no market price", kT}}},
      {"no asks, last 100",
       order(OrderSide::Buy, OrderKind::Market, 1),
       market(99, std::nullopt, 100),
       0,
       0,
       {Filled{5, 1, 100, 0, kT, {}}}},
      {"buy slippage 0.1%",
       order(OrderSide::Buy, OrderKind::Market, 1),
       market(199, 200),
       0.1,
       0,
       {Filled{5, 1, 200.2, 0, kT, {}}}},
      {"sell slippage 0.1%",
       order(OrderSide::Sell, OrderKind::Market, 1),
       market(200, 201),
       0.1,
       0,
       {Filled{5, 1, 200 / 1.001, 0, kT, {}}}},
      {"negative slippage never improves",
       order(OrderSide::Buy, OrderKind::Market, 1),
       market(199, 200),
       -5,
       0,
       {Filled{5, 1, 200, 0, kT, {}}}},
      {"only the remainder fills",
       order(OrderSide::Buy, OrderKind::Market, 5, {}, TimeInForce::Gtc, 3),
       market(49, 50),
       0,
       0.0004,
       {Filled{5, 2, 50, 0.04, kT, {}}}},
      {"already filled: nothing",
       order(OrderSide::Buy, OrderKind::Market, 2, {}, TimeInForce::Gtc, 2),
       market(49, 50),
       0,
       0,
       {}},
      {"zero ask price: nothing", order(OrderSide::Buy, OrderKind::Market, 1), market(99, 0), 0, 0, {}},
      {"NaN bid: nothing", order(OrderSide::Sell, OrderKind::Market, 1), market(kNaN, 100), 0, 0, {}},
      {"NaN fee rate books no fee",
       order(OrderSide::Buy, OrderKind::Market, 2),
       market(49, 50),
       0,
       kNaN,
       {Filled{5, 2, 50, 0, kT, {}}}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<VenueEvent> ev;
    sim_market_fill(r.order, r.quote, r.slippage, r.fee_rate, kT, ev);
    expect_events(ev, r.want);
  }
}

// A stop-limit compares the opposite side with its limit: a sell at 99 fills on a bid of 99 but
// not on 98.5. When it cannot fill, GTC turns it into a limit order and IOC cancels it. With empty
// asks a last price of 100 does not help, unlike in a market fill.
TEST(DemoFill, StopTriggeredRules) {
  struct Row {
    const char* name;
    Order order;
    SimQuote quote;
    double slippage;
    std::vector<VenueEvent> want;
    // Differs from the input kind only in the rows that expect Triggered.
    OrderKind kind_after;
  } rows[] = {
      {"stop-market fills with slippage",
       order(OrderSide::Buy, OrderKind::StopMarket, 1),
       market(199, 200),
       0.1,
       {Filled{5, 1, 200.2, 0.0004 * 200.2, kT, {}}},
       OrderKind::StopMarket},
      {"stop-limit sell 99, bid 99: fills at bid",
       order(OrderSide::Sell, OrderKind::StopLimit, 2, 99),
       market(99, 100),
       0.1,
       {Filled{5, 2, 99, 0.0004 * 99 * 2, kT, {}}},
       OrderKind::StopLimit},
      {"stop-limit buy 101, ask 100: fills at ask, no slippage",
       order(OrderSide::Buy, OrderKind::StopLimit, 1, 101),
       market(99, 100),
       0.5,
       {Filled{5, 1, 100, 0.04, kT, {}}},
       OrderKind::StopLimit},
      {"stop-limit sell 99, bid 98.5, GTC: becomes limit",
       order(OrderSide::Sell, OrderKind::StopLimit, 2, 99),
       market(98.5, 100),
       0,
       {Triggered{5, kT}},
       OrderKind::Limit},
      {"stop-limit sell 99, bid 98.5, IOC: cancelled",
       order(OrderSide::Sell, OrderKind::StopLimit, 2, 99, TimeInForce::Ioc),
       market(98.5, 100),
       0,
       {Cancelled{5, kT}},
       OrderKind::StopLimit},
      {"stop-limit buy, empty asks: becomes limit",
       order(OrderSide::Buy, OrderKind::StopLimit, 1, 101),
       market(99, std::nullopt, 100),
       0,
       {Triggered{5, kT}},
       OrderKind::Limit},
      {"stop-limit fully filled still reports",
       order(OrderSide::Sell, OrderKind::StopLimit, 2, 99, TimeInForce::Gtc, 2),
       market(99, 100),
       0,
       {Filled{5, 0, 99, 0, kT, {}}},
       OrderKind::StopLimit},
      {"limit: nothing", order(OrderSide::Buy, OrderKind::Limit, 1, 101), market(99, 100), 0, {}, OrderKind::Limit},
      {"market: nothing", order(OrderSide::Buy, OrderKind::Market, 1), market(99, 100), 0, {}, OrderKind::Market},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<VenueEvent> ev;
    // The call may change the order's kind in place, so it gets a copy and the row keeps its
    // input.
    Order copy = r.order;
    sim_stop_triggered(copy, r.quote, r.slippage, 0.0004, kT, ev);
    expect_events(ev, r.want);
    EXPECT_EQ(copy.kind, r.kind_after);
  }
}

}  // namespace
}  // namespace korvid::core::trading
