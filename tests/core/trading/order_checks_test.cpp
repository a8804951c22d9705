/*
 * Feeds one table of limits, request, instrument and signed position through book_check_order and
 * compares the whole optional refusal, code and numbers together, with the expected one. Small
 * builders make the requests and the instrument, and a row then edits just the fields it is about.
 * Several rows break two rules at once, so the table fixes the order of the checks as well as
 * their results. A last test looks at the two texts that belong to a refusal.
 */
#include "korvid/core/trading/order_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvid::core::trading {
namespace {

// NaN compares false with every number, so a test written as "quantity <= 0" would let it pass. It
// never stands among a row's expected numbers, since NaN is not equal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is above zero, so the rows using it demand a finiteness test besides the sign test.
constexpr double kInf = std::numeric_limits<double>::infinity();
using E = OrderCheckError;

// Side and kind stay at the defaults of OrderRequest, and rows lean on that: buy(2) against a
// position of -5 passes a limit of 4 because it ends at -3, while a sell would end at -7.
OrderRequest buy(double qty) {
  OrderRequest r;
  r.account = "ACC";
  r.connection_id = 1;
  r.symbol = "TEST";
  r.quantity = qty;
  return r;
}
// Price is required here; rows about a missing price build a full limit order first and then reset
// the field.
OrderRequest limit(OrderSide side, double qty, double price) {
  OrderRequest r = buy(qty);
  r.side = side;
  r.kind = OrderKind::Limit;
  r.price = price;
  return r;
}
// The trigger has no default, so each row must say whether there is one. Leaving out the last
// argument gives a stop-limit without its price, which is a refusal of its own.
OrderRequest stop(OrderKind kind, double qty, std::optional<double> trigger, std::optional<double> price = {}) {
  OrderRequest r = buy(qty);
  r.kind = kind;
  r.stop = trigger;
  r.price = price;
  return r;
}
// Carries no price, so the notional check has to fall back on the last price: one lot at 100 gives
// the 100 reported against a limit of 1.
OrderRequest reduce(OrderSide side, double qty) {
  OrderRequest r = buy(qty);
  r.side = side;
  r.reduce_only = true;
  return r;
}

// A tick of 0 or NaN makes the instrument unknown to the checks. An empty last price leaves a
// market order with nothing to value it by, and the notional check then lets it through.
OrderInstrument instrument(double tick = 0.01, std::optional<double> last = 100.0) {
  OrderInstrument i;
  i.tick_size = tick;
  i.last_price = last;
  // One unit per lot keeps notional equal to quantity times price; the row that sets 10 expects 2
  // * 100 * 10 = 2000.
  i.lot_size = 1;
  return i;
}

struct Row {
  const char* name;
  RiskLimits limits;
  OrderRequest request;
  OrderInstrument instrument;
  // Positive is long and negative is short, in the same lots as the request's quantity.
  double position;
  std::optional<OrderRefusal> expected;  // none: accepted
};

// Starts from default limits, so only what the lambda sets differs from the plain rows.
RiskLimits with(auto&& edit) {
  RiskLimits l;
  edit(l);
  return l;
}
// The request comes in by value, so the edit touches a copy and the builders' results can be
// reshaped inside a table row.
OrderRequest edited(OrderRequest r, auto&& edit) {
  edit(r);
  return r;
}
OrderInstrument edited_ins(OrderInstrument i, auto&& edit) {
  edit(i);
  return i;
}
// Numbers go in the order the check reports them: the limit or reference first, then the offending
// value, as in {100, 1000}. Distance adds the allowed percentage last, and the position check
// gives the resulting signed position, -2 - 3 = -5.
std::optional<OrderRefusal> no(E code, std::vector<double> numbers = {}) { return OrderRefusal{code, numbers}; }
const std::optional<OrderRefusal> ok;

TEST(OrderChecks, AcceptsOrRefusesWithTheFirstFailingTest) {
  const RiskLimits none;
  // The tick test is off by default, which is why 100.005 passes with the plain limits. Its
  // tolerance must absorb the rounding in 100.07 yet stay under a thousandth of a tick, because
  // 100.00001 is refused.
  const RiskLimits ticks = with([](RiskLimits& l) { l.tick_check = true; });
  const OrderInstrument fractional = edited_ins(instrument(), [](auto& i) { i.fractional_lots = true; });
  // Rows with two faults show which check comes first: whole lots before the unknown tick, the
  // unknown tick before a missing limit price, and a bad price before a missing trigger. Swapping
  // checks in book_check_order changes these results.
  const Row rows[] = {
      {"plain market buy", none, buy(1), instrument(), 0, ok},
      {"locked beats everything", with([](auto& l) { l.locked = true; }), buy(kNaN), instrument(0), 0, no(E::Locked)},
      {"connection 0", none, edited(buy(1), [](auto& r) { r.connection_id = 0; }), instrument(), 0, no(E::NoAccount)},
      {"blank account", none, edited(buy(1), [](auto& r) { r.account = " \t"; }), instrument(), 0, no(E::NoAccount)},
      {"blank symbol", none, edited(buy(1), [](auto& r) { r.symbol = "  "; }), instrument(), 0, no(E::NoSymbol)},
      {"zero quantity", none, buy(0), instrument(), 0, no(E::VolumeNotPositive)},
      {"negative quantity", none, buy(-1), instrument(), 0, no(E::VolumeNotPositive)},
      {"NaN quantity", none, buy(kNaN), instrument(), 0, no(E::VolumeNotPositive)},
      {"infinite quantity", none, buy(kInf), instrument(), 0, no(E::VolumeNotPositive)},
      {"above max_lots", with([](auto& l) { l.max_lots = 100; }), buy(1000), instrument(), 0,
       no(E::VolumeAboveLimit, {100, 1000})},
      {"at max_lots", with([](auto& l) { l.max_lots = 100; }), buy(100), instrument(), 0, ok},
      {"half a lot", none, buy(0.5), edited_ins(instrument(), [](auto& i) { i.lot_size = 0; }), 0,
       no(E::VolumeNotWholeLots, {1, 0.5})},
      {"half a lot before the unknown tick", none, buy(0.5), instrument(0), 0, no(E::VolumeNotWholeLots, {1, 0.5})},
      {"half a lot, fractional allowed", none, buy(0.5), fractional, 0, ok},
      {"no tick size yet", none, limit(OrderSide::Buy, 1, 100), instrument(0), 0, no(E::UnknownInstrument)},
      {"NaN tick size", none, buy(1), instrument(kNaN), 0, no(E::UnknownInstrument)},
      {"limit without price, tick known", none, edited(limit(OrderSide::Buy, 1, 1), [](auto& r) { r.price.reset(); }),
       instrument(), 0, no(E::LimitWithoutPrice)},
      {"limit without price, tick unknown", none, edited(limit(OrderSide::Buy, 1, 1), [](auto& r) { r.price.reset(); }),
       instrument(0), 0, no(E::UnknownInstrument)},
      {"stop-limit without price", none, stop(OrderKind::StopLimit, 1, 100), instrument(), 0, no(E::LimitWithoutPrice)},
      {"zero price", none, limit(OrderSide::Buy, 1, 0), instrument(), 0, no(E::PriceNotPositive)},
      {"NaN price", none, limit(OrderSide::Buy, 1, kNaN), instrument(), 0, no(E::PriceNotPositive)},
      {"infinite price", none, limit(OrderSide::Buy, 1, kInf), instrument(), 0, no(E::PriceNotPositive)},
      {"price on a market order is still checked", none, edited(buy(1), [](auto& r) { r.price = -5; }), instrument(), 0,
       no(E::PriceNotPositive)},
      {"stop-market price -1 before its trigger", none, stop(OrderKind::StopMarket, 1, std::nullopt, -1.0),
       instrument(), 0, no(E::PriceNotPositive)},
      {"off tick", ticks, limit(OrderSide::Buy, 1, 100.005), instrument(), 0, no(E::PriceOffTick, {0.01, 100.005})},
      {"a hair off tick", ticks, limit(OrderSide::Sell, 1, 100.00001), instrument(), 0,
       no(E::PriceOffTick, {0.01, 100.00001})},
      {"on tick despite float noise", ticks, limit(OrderSide::Buy, 1, 100.07), instrument(), 0, ok},
      {"off tick without the tick check", none, limit(OrderSide::Buy, 1, 100.005), instrument(), 0, ok},
      {"stop without trigger", none, stop(OrderKind::StopMarket, 1, std::nullopt), instrument(), 0,
       no(E::StopWithoutTrigger)},
      {"negative trigger", none, stop(OrderKind::StopMarket, 1, -2.0), instrument(), 0, no(E::PriceNotPositive)},
      {"NaN trigger", none, stop(OrderKind::StopMarket, 1, kNaN), instrument(), 0, no(E::PriceNotPositive)},
      {"trigger off tick", ticks, stop(OrderKind::StopLimit, 1, 99.993, 99.99), instrument(), 0,
       no(E::PriceOffTick, {0.01, 99.993})},
      {"at 5% from last", with([](auto& l) { l.price_deviation_pct = 5; }), limit(OrderSide::Buy, 1, 105), instrument(),
       0, ok},
      {"just over 5% from last", with([](auto& l) { l.price_deviation_pct = 5; }),
       limit(OrderSide::Buy, 1, 105.0000001), instrument(), 0, no(E::PriceTooFar, {100, 105.0000001, 5})},
      {"stop measured by its trigger", with([](auto& l) { l.price_deviation_pct = 5; }),
       stop(OrderKind::StopLimit, 1, 90, 100), instrument(), 0, no(E::PriceTooFar, {100, 90, 5})},
      {"reduce-only exempt from distance", with([](auto& l) {
         l.price_deviation_pct = 5;
         // The price of 150 is 50% from the last price of 100, so only this flag lets the order
         // pass the 5% limit. Selling 1 from a long of 2 also satisfies the reduce-only rules,
         // leaving distance as the one thing under test.
         l.reduce_only_exempt = true;
       }),
       edited(reduce(OrderSide::Sell, 1),
              [](auto& r) {
                r.kind = OrderKind::Limit;
                r.price = 150;
              }),
       instrument(), 2, ok},
      {"reduce-only not exempt", with([](auto& l) { l.price_deviation_pct = 5; }),
       edited(reduce(OrderSide::Sell, 1),
              [](auto& r) {
                // Same order as in the row before, now without the exemption, so the pair isolates
                // the flag.
                r.kind = OrderKind::Limit;
                r.price = 150;
              }),
       instrument(), 2, no(E::PriceTooFar, {100, 150, 5})},
      {"NaN last price skips distance", with([](auto& l) { l.price_deviation_pct = 5; }), limit(OrderSide::Buy, 1, 500),
       instrument(0.01, kNaN), 0, ok},
      {"notional over", with([](auto& l) { l.max_value = 1000; }), limit(OrderSide::Buy, 3, 400),
       edited_ins(instrument(), [](auto& i) { i.lot_size = 1; }), 0, no(E::NotionalAboveLimit, {1000, 1200})},
      {"notional counts lot size", with([](auto& l) { l.max_value = 1000; }), buy(2),
       edited_ins(instrument(), [](auto& i) { i.lot_size = 10; }), 0, no(E::NotionalAboveLimit, {1000, 2000})},
      {"distance before notional", with([](auto& l) {
         l.price_deviation_pct = 5;
         // Both limits are broken, 100% away against 5 and a notional of 200 against 1, so the
         // expected code proves that distance is tested first.
         l.max_value = 1;
       }),
       limit(OrderSide::Buy, 1, 200), instrument(), 0, no(E::PriceTooFar, {100, 200, 5})},
      {"notional before reduce-only", with([](auto& l) { l.max_value = 1; }), reduce(OrderSide::Sell, 1), instrument(),
       0, no(E::NotionalAboveLimit, {1, 100})},
      {"market without any price passes notional", with([](auto& l) { l.max_value = 1; }), buy(5),
       instrument(0.01, std::nullopt), 0, ok},
      {"reduce-only while flat", none, reduce(OrderSide::Sell, 1), instrument(), 0,
       no(E::ReduceOnlyWithoutPosition, {0, 1})},
      {"reduce-only buy on a long", none, reduce(OrderSide::Buy, 1), instrument(), 2,
       no(E::ReduceOnlyIncreasing, {2, 1})},
      {"reduce-only sell on a short", none, reduce(OrderSide::Sell, 1), instrument(), -2,
       no(E::ReduceOnlyIncreasing, {-2, 1})},
      {"reduce-only sell of 3 on a long of 2", none, reduce(OrderSide::Sell, 3), instrument(), 2,
       no(E::ReduceOnlyAbovePosition, {2, 3})},
      {"reduce-only ignores max_position", with([](auto& l) { l.max_position = 0; }), reduce(OrderSide::Sell, 2),
       instrument(), 2, ok},
      {"buy 2 against short 5, limit 4", with([](auto& l) { l.max_position = 4; }), buy(2), instrument(), -5, ok},
      {"sell beyond max_position", with([](auto& l) { l.max_position = 4; }),
       edited(buy(3), [](auto& r) { r.side = OrderSide::Sell; }), instrument(), -2, no(E::PositionAboveLimit, {4, -5})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An accepted order is an empty optional, so a refusal where none is expected fails here too,
    // as does a right code with wrong numbers.
    EXPECT_EQ(book_check_order(row.limits, row.request, row.instrument, row.position), row.expected);
  }
}

TEST(OrderChecks, RefusalCarriesTheEnglishTextAndItsTranslation) {
  RiskLimits l;
  l.max_lots = 100;
  auto r = book_check_order(l, buy(1000), instrument(), 0);
  // Must be an ASSERT: the lines below dereference the optional, which would be undefined
  // behaviour if it were empty.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->english(), "volume above the limit");
  // This text is looked up from the code alone, so it cannot include the numbers 100 and 1000; the
  // English text leaves them out as well.
  EXPECT_EQ(order_check_text(r->code), "объём выше лимита");
}

}  // namespace
}  // namespace korvid::core::trading
