// The demo venue over scripted markets: what place answers, what rests and what one poll fills.
#include "korvid/core/trading/venue_sim.h"

#include <gtest/gtest.h>

namespace korvid::core::trading {
namespace {

using namespace venue_events;
constexpr uint64_t kT = 1700000000;

Order order(uint32_t id, OrderSide side, OrderKind kind, double qty, std::optional<double> price = {},
            std::optional<double> stop = {}, TimeInForce tif = TimeInForce::Gtc) {
  Order o;
  o.local_id = id;
  o.connection_id = 1;
  o.account = "demo";
  o.symbol = "TEST";
  o.side = side;
  o.kind = kind;
  o.quantity = qty;
  o.price = price;
  o.stop = stop;
  o.tif = tif;
  return o;
}

// A side without a price gets no levels, which is how the tests reach the fallback to the last
// price. Both sides share `qty`.
OrderInstrument market(std::optional<double> bid, std::optional<double> ask, std::optional<double> last = {},
                       double qty = 5) {
  OrderInstrument m;
  m.symbol = "TEST";
  m.connection_id = 1;
  if (bid) m.bids = {{*bid, qty}};
  if (ask) m.asks = {{*ask, qty}};
  m.last_price = last;
  return m;
}

// Position counts as well as content. The size check comes first because ASSERT leaves this helper
// on a mismatch, before `want[i]` could run past its end; the calling test still goes on.
void expect_events(const std::vector<VenueEvent>& got, const std::vector<VenueEvent>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << debug_text(got[i]);
}

TEST(SimVenue, PlaceAnswers) {
  struct Case {
    const char* name;
    bool marketable;
    Order order;
    OrderInstrument market;
    std::vector<VenueEvent> want;
    bool rests;
  };
  // An order that takes at once fills at the market's price, not its own: the buy of 2 at 101 pays
  // the ask of 100. Accepted comes first even when a fill or a cancel follows in the same answer.
  // A stop compares its trigger with the last price and equality is enough: for a trigger of 110,
  // a last of 109 rests and 110 fills at the ask of 111.
  const Case cases[] = {
      {"crossing limit fills at the best ask", true, order(1, OrderSide::Buy, OrderKind::Limit, 2, 101),
       market(99, 100), {Accepted{1, {}, kT}, Filled{1, 2, 100, 0, kT, {}, {}}}, false},
      {"switch off: the limit rests", false, order(1, OrderSide::Buy, OrderKind::Limit, 2, 101), market(99, 100),
       {Accepted{1, {}, kT}}, true},
      {"IOC that does not cross is cancelled", true,
       order(1, OrderSide::Sell, OrderKind::Limit, 1, 105, {}, TimeInForce::Ioc), market(100, 101),
       {Accepted{1, {}, kT}, Cancelled{1, kT}}, false},
      {"stop below its trigger rests", true, order(1, OrderSide::Buy, OrderKind::StopMarket, 1, {}, 110),
       market(108, 109, 109), {Accepted{1, {}, kT}}, true},
      {"stop met fills at once", true, order(1, OrderSide::Buy, OrderKind::StopMarket, 1, {}, 110),
       market(110, 111, 110), {Accepted{1, {}, kT}, Filled{1, 1, 111, 0, kT, {}, {}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimVenue v;
    v.set_marketable_limits(c.marketable);
    expect_events(v.place(c.order, c.market, kT), c.want);
    EXPECT_EQ(v.resting().count(1), c.rests ? 1u : 0u);
  }
}

// None of the three reaches the market when placed: 101 is under the ask of 102 and 100 is over
// the bid of 99. Once resting they fill at their own limit, so the buys get 101 although the ask
// has come down to 100.
TEST(SimVenue, PollFillsRestingLimitsAtTheirPrice) {
  SimVenue v;
  v.place(order(1, OrderSide::Buy, OrderKind::Limit, 8, 101), market(99, 102), kT);
  v.place(order(2, OrderSide::Buy, OrderKind::Limit, 3, 101), market(99, 102), kT);
  v.place(order(3, OrderSide::Sell, OrderKind::Limit, 4, 100), market(99, 102), kT);
  // Each copy sees the whole best level; the sell with no bids fills in full off the last.
  OrderInstrument m = market(std::nullopt, 100, 100.5, 5);
  expect_events(v.poll(m, kT + 1),
                {Filled{1, 5, 101, 0, kT + 1, {}, 5.0}, Filled{2, 3, 101, 0, kT + 1, {}, 3.0},
                 Filled{3, 4, 100, 0, kT + 1, {}, 4.0}});
  EXPECT_EQ(v.resting().size(), 1u);
  // Copy 1 has 8 - 5 = 3 left. The last field of a polled fill is the order's running total, 5 + 3
  // = 8, not the size of this fill.
  expect_events(v.poll(m, kT + 2), {Filled{1, 3, 101, 0, kT + 2, {}, 8.0}});
  EXPECT_TRUE(v.resting().empty());
}

TEST(SimVenue, PollTouchesOnlyThePolledSymbolAndConnection) {
  SimVenue v;
  v.place(order(1, OrderSide::Buy, OrderKind::Limit, 1, 101), market(99, 102), kT);
  Order other_symbol = order(2, OrderSide::Buy, OrderKind::Limit, 1, 101);
  other_symbol.symbol = "OTHER";
  v.place(other_symbol, market(99, 102), kT);
  Order other_conn = order(3, OrderSide::Buy, OrderKind::Limit, 1, 101);
  other_conn.connection_id = 2;
  v.place(other_conn, market(99, 102), kT);

  expect_events(v.poll(market(99, 100), kT), {Filled{1, 1, 101, 0, kT, {}, 1.0}});
  EXPECT_EQ(v.resting().size(), 2u);
  OrderInstrument unnamed = market(99, 100);
  // An empty symbol is no wildcard: the "OTHER" buy on this connection would fill at an ask of 100
  // if it were.
  unnamed.symbol.clear();
  EXPECT_TRUE(v.poll(unnamed, kT).empty());
}

TEST(SimVenue, StopTriggersOnPollAndCancels) {
  SimVenue v;
  v.place(order(4, OrderSide::Buy, OrderKind::StopLimit, 1, 115, 110), market(108, 109, 109), kT);
  // The trigger is met but 115 does not reach the ask: it becomes a resting limit.
  expect_events(v.poll(market(110, 116, 110), kT + 1), {Triggered{4, kT + 1}});
  // With the kind changed, the next poll treats the copy as a limit: an ask of 114 is within 115,
  // and it fills at its own 115.
  EXPECT_EQ(v.resting().at(4).kind, OrderKind::Limit);
  expect_events(v.poll(market(110, 114, 112), kT + 2), {Filled{4, 1, 115, 0, kT + 2, {}, 1.0}});

  // Placed as 7, 5, 6, so the ascending answer of cancel_all shows order by id rather than by
  // arrival.
  v.place(order(7, OrderSide::Sell, OrderKind::Limit, 1, 200), market(99, 100), kT);
  v.place(order(5, OrderSide::Sell, OrderKind::Limit, 1, 200), market(99, 100), kT);
  v.place(order(6, OrderSide::Sell, OrderKind::Limit, 1, 200), market(99, 100), kT);
  Order foreign = order(8, OrderSide::Sell, OrderKind::Limit, 1, 200);
  foreign.account = "other";
  v.place(foreign, market(99, 100), kT);
  expect_events(v.cancel_all("demo", 1, kT), {Cancelled{5, kT}, Cancelled{6, kT}, Cancelled{7, kT}});
  expect_events(v.cancel(order(5, OrderSide::Sell, OrderKind::Limit, 1), kT),
                {Rejected{5, "no such order at the venue", kT}});
  expect_events(v.cancel(foreign, kT), {Cancelled{8, kT}});
}

// An event type without a `local_id` gives 0, an id no order here is placed under, so it shows up
// as a mismatch instead of passing unseen.
uint32_t event_id(const VenueEvent& e) {
  return std::visit(
      [](const auto& v) -> uint32_t {
        if constexpr (requires { v.local_id; }) return v.local_id;
        return 0;
      },
      e);
}

// A poll reaches exactly the copies its quote can act on, at the edges too, in id order.
TEST(SimVenue, PollReachesEveryCopyTheQuoteActsOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Builds a new book for each use, because a poll uses up the copies it fills. Against the quiet
  // quote nothing acts: 50 and 150 are out of the limits' reach, and the last of 100 lies between
  // the stops at 98 and 103. Copies 7 and 8 must stay put in each case, since ordered comparisons
  // with a NaN are false.
  auto resting_book = [&] {
    SimVenue v;
    const OrderInstrument quiet = market(50, 150, 100);
    v.place(order(1, OrderSide::Buy, OrderKind::Limit, 1, 100), quiet, kT);
    v.place(order(2, OrderSide::Buy, OrderKind::Limit, 1, 99), quiet, kT);
    v.place(order(3, OrderSide::Sell, OrderKind::Limit, 1, 101), quiet, kT);
    v.place(order(4, OrderSide::Sell, OrderKind::Limit, 1, 102), quiet, kT);
    v.place(order(5, OrderSide::Buy, OrderKind::StopMarket, 1, {}, 103), quiet, kT);
    v.place(order(6, OrderSide::Sell, OrderKind::StopMarket, 1, {}, 98), quiet, kT);
    v.place(order(7, OrderSide::Buy, OrderKind::Limit, 1, nan), quiet, kT);
    v.place(order(8, OrderSide::Sell, OrderKind::StopMarket, 1, {}, nan), quiet, kT);
    return v;
  };
  struct Case {
    const char* name;
    OrderInstrument quote;
    std::vector<uint32_t> ids;
  };
  // While a side has levels, the last price does not fill a limit: at ask 100.5 and last 100 the
  // buy at 100 stays. With no levels the last stands in for both sides, so 103 reaches the sells
  // at 101 and 102 and sets off the buy stop at 103, while the buys at 100 and 99 wait.
  const Case cases[] = {
      {"inside the spread: nothing", market(99.5, 100.5, 100), {}},
      {"ask at a buy's price", market(99.5, 100, 100), {1}},
      {"ask below both buys", market(98.5, 98.9, 99), {1, 2}},
      {"bid at a sell's price", market(101, 101.5, 101), {3}},
      {"no levels, last at the buy stop", market(std::nullopt, std::nullopt, 103), {3, 4, 5}},
      {"no levels, last at the sell stop", market(std::nullopt, std::nullopt, 98), {1, 2, 6}},
      {"a price that is not a number acts on nothing", market(nan, nan, nan), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimVenue v = resting_book();
    std::vector<uint32_t> got;
    for (const auto& e : v.poll(c.quote, kT + 1)) got.push_back(event_id(e));
    EXPECT_EQ(got, c.ids);
    // Each copy is for 1 unit, so one that acts is done in a single event and leaves the book.
    // That is why the ids also give the number left.
    EXPECT_EQ(v.resting().size(), 8 - c.ids.size());
  }

  // A cancelled copy is gone for good; one placed again under its id acts at its new price.
  SimVenue v = resting_book();
  v.cancel(order(2, OrderSide::Buy, OrderKind::Limit, 1), kT);
  // Placing id 1 again replaces the resting copy, so its old price of 100 must stop counting. The
  // ask of 98.9 took ids 1 and 2 in the table above and now finds neither.
  v.place(order(1, OrderSide::Buy, OrderKind::Limit, 1, 90), market(50, 150), kT);
  EXPECT_TRUE(v.poll(market(98.5, 98.9, 99), kT + 1).empty());
  // This quote has no last price, so the sell stop at 98 stays although the bid is 89: stops
  // follow the last, not the levels.
  expect_events(v.poll(market(89, 90), kT + 2), {Filled{1, 1, 90, 0, kT + 2, {}, 1.0}});
}

TEST(SimVenue, SettingsAreClamped) {
  SimVenue v;
  v.refresh_settings(250, 0.5);
  EXPECT_EQ(v.slippage_pct(), 100);
  EXPECT_EQ(v.fee_rate(), 0.1);
  // A NaN needs care of its own, as std::clamp would pass it through. Here it ends as 0, the lower
  // bound.
  v.refresh_settings(std::numeric_limits<double>::quiet_NaN(), -1);
  EXPECT_EQ(v.slippage_pct(), 0);
  EXPECT_EQ(v.fee_rate(), 0);
}


// ---- the account's money ----

// A demo account of 1000 USD on one market (bid 99.9, ask 100, last 100): each step places an
// order (or moves the market) and says whether the venue takes it.
struct FundsStep {
  const char* name;
  Order order;          // local id 0: no order, only the market moves to `last`
  double last = 100;
  std::optional<std::string> refusal = std::nullopt;  // the reason, when refused
};

// The levels hold 1e9 units, so money and not depth decides the outcome. Market buys trade at
// `last` and market sells 0.1 lower, a gap that shows in the expected losses.
OrderInstrument funds_market(bool usd_m, double last) {
  OrderInstrument m = market(last - 0.1, last, last, 1e9);
  m.usd_m_futures = usd_m;
  return m;
}

Order reduce_only(Order o) {
  o.reduce_only = true;
  return o;
}

// The steps share one venue and build on each other: a position or resting order from one step
// holds margin in the next, so moving a step changes the sums after it.
void run_funds(SimVenue& v, bool usd_m, const std::vector<FundsStep>& steps) {
  for (const FundsStep& s : steps) {
    SCOPED_TRACE(s.name);
    const OrderInstrument m = funds_market(usd_m, s.last);
    if (s.order.local_id == 0) {
      v.poll(m, kT);
      continue;
    }
    const auto got = v.place(s.order, m, kT);
    ASSERT_FALSE(got.empty());
    if (s.refusal) {
      expect_events(got, {Rejected{s.order.local_id, *s.refusal, kT}});
      EXPECT_FALSE(v.resting().count(s.order.local_id));
    } else {
      EXPECT_TRUE(std::holds_alternative<Accepted>(got.front())) << debug_text(got.front());
    }
  }
}

SimVenue funded_venue(double balance) {
  SimVenue v;
  v.set_marketable_limits(true);
  // The lambda keeps its own copy of `balance`, since it is used after this function has returned.
  // It reports a fixed amount, so the profit and loss seen in `funds` come from the venue's own
  // record.
  v.set_balance_source([balance](uint64_t conn) -> std::optional<SimBalance> {
    if (conn != 1) return std::nullopt;
    return SimBalance{balance, "USD"};
  });
  return v;
}

std::string short_of(const char* need, const char* free) {
  return std::string("Недостаточно средств на демо-счёте: нужно ") + need + " USD, свободно " + free + " USD";
}

TEST(SimVenue, RefusesAnOrderWhoseMarginTheMoneyCannotCarry) {
  using S = OrderSide;
  using K = OrderKind;
  {
    SCOPED_TRACE("a Binance USD-M contract: leverage 20");
    SimVenue v = funded_venue(1000);
    // The margin is quantity * price / 20 and follows the market: the 150 bought hold 750 at 100
    // but 675 at 90. Resting orders hold theirs at their own price, so the buy of 40 at 80 still
    // takes 160 after the fall.
    run_funds(v, true,
              {
                  {"201 at 100 needs 1005", order(1, S::Buy, K::Market, 201), 100, short_of("1 005.00", "1 000.00")},
                  {"150 at 100 hold 750", order(2, S::Buy, K::Market, 150), 100, std::nullopt},
                  {"60 more need 300 of the 250 left", order(3, S::Buy, K::Market, 60), 100,
                   short_of("300.00", "250.00")},
                  // The 150 it closes free their 750 first: 1000 for the 250 it opens.
                  {"a sell of 400 at the bid closes 150 and opens 250", order(4, S::Sell, K::Market, 400), 100,
                   short_of("1 248.75", "1 000.00")},
                  {"a reduce-only sell needs nothing", reduce_only(order(5, S::Sell, K::Limit, 50, 120)), 100,
                   std::nullopt},
                  {"a resting buy of 40 at 80 holds 160", order(6, S::Buy, K::Limit, 40, 80), 100, std::nullopt},
                  {"so 19 more at the ask are too many", order(7, S::Buy, K::Market, 19), 100,
                   short_of("95.00", "90.00")},
                  {"the market falls to 90", Order{}, 90, std::nullopt},
                  {"1000 - 1500 open loss - 675 - 160", order(8, S::Buy, K::Market, 1), 90,
                   short_of("4.50", "-1 335.00")},
                  {"closing the position needs no money", order(9, S::Sell, K::Market, 150), 90, std::nullopt},
              });
    // Sold at the bid 89.9: the loss of 1515 is realised.
    ASSERT_TRUE(v.funds("demo", 1));
    // The loss is 150 * 10.1 = 1515, so the equity ends at -515: it is not cut off at zero.
    EXPECT_NEAR(v.funds("demo", 1)->equity, 1000 - 150 * (100 - 89.9), 1e-6);
  }
  {
    SCOPED_TRACE("any other instrument: leverage 1");
    SimVenue v = funded_venue(1000);
    // At leverage 1 the full value is held: the limit takes 10 * 99 = 990 and leaves the 10 that
    // the stop is measured against.
    run_funds(v, false,
              {
                  {"11 at 100 need 1100", order(1, S::Buy, K::Market, 11), 100, short_of("1 100.00", "1 000.00")},
                  {"a limit is counted at its price", order(2, S::Buy, K::Limit, 10, 99), 100, std::nullopt},
                  {"a stop at its trigger", order(3, S::Buy, K::StopMarket, 1, std::nullopt, 200), 100,
                   short_of("200.00", "10.00")},
              });
  }
  {
    SCOPED_TRACE("a connection without demo money is not checked");
    SimVenue v = funded_venue(1000);
    // On connection 1 this order would need 1e6 * 100 / 20 = 5 000 000 and be refused. The balance
    // source has no answer for connection 2, so it passes.
    Order o = order(1, S::Buy, K::Market, 1e6);
    o.connection_id = 2;
    OrderInstrument m = funds_market(true, 100);
    m.connection_id = 2;
    EXPECT_TRUE(std::holds_alternative<Accepted>(v.place(o, m, kT).front()));
  }
}

// One-way futures: the part of an order that closes the position frees that part's margin
// before the rest is counted. A long of 31.12 at 64 250 holds 99 973 of the 100 000.
TEST(SimVenue, AReversalOrPartialCloseOfAPositionHoldingNearlyAllTheMoneyGoesThrough) {
  using S = OrderSide;
  using K = OrderKind;
  SimVenue v = funded_venue(100000);
  // The reversal sells at 64 249.9, so closing the long loses 31.12 * 0.1 = 3.112, and the new
  // short needs just under 99 973 of the 99 996.888 then free. The last buy is refused whole: its
  // closing part is not carried out either, which leaves the short at 21.12.
  run_funds(v, true,
            {
                {"a long of 31.12 holds 99 973", order(1, S::Buy, K::Market, 31.12), 64250, std::nullopt},
                {"0.02 more need 64.25 of the 27 left", order(2, S::Buy, K::Market, 0.02), 64250,
                 short_of("64.25", "27.00")},
                {"the reversal: 62.24 at the bid closes 31.12, opens 31.12 on the freed 99 973",
                 order(3, S::Sell, K::Market, 62.24), 64250, std::nullopt},
                {"a partial close of 10 of the short 31.12", order(4, S::Buy, K::Market, 10), 64250, std::nullopt},
                {"a buy of 60 closes 21.12 and opens 38.88, more than the freed money carries",
                 order(5, S::Buy, K::Market, 60), 64250, short_of("124 902.00", "99 993.78")},
            });
  ASSERT_TRUE(v.funds("demo", 1));
  // Short 21.12 at the bid 64 249.9 after the reversal; 4.112 realised and 2.112 open, both lost.
  EXPECT_NEAR(v.funds("demo", 1)->used, 21.12 * 64250 / 20, 1e-6);
  // 4.112 is the 3.112 of the reversal plus 10 * 0.1 from the partial close; 2.112 is 21.12 * 0.1.
  // Together they leave the 99 993.78 named in the last refusal.
  EXPECT_NEAR(v.funds("demo", 1)->equity, 100000 - 4.112 - 2.112, 1e-6);
}

}  // namespace
}  // namespace korvid::core::trading
