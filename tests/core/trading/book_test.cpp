/*
 * Drives a TradingBook through the life of its orders and checks the state, journal, notices and
 * log it leaves. An order goes through book_place_order to a FakeVenue, and the answers come back
 * as events through book_apply_event, which moves the order, its fills and the position. A second
 * route, book_sync_venue_orders and book_sync_venue_trades, brings the book in line with rows of
 * the venue's own tables. The time is handed to the calls as a number of seconds, so the cases
 * step it by hand. Most of them start from OneOrder, whose venue stays silent until the case
 * speaks for it.
 */
#include "korvid/core/trading/book.h"

#include <gtest/gtest.h>

#include <set>

#include <limits>

#include "core/trading/book_test_support.h"
#include "support/fake_venue.h"
#include "support/log_capture.h"

namespace korvid::core::trading {
namespace {

using namespace korvid::core::trading::testing;
using korvid::testing::FakeVenue;
namespace ev = venue_events;

// Stands for a broken number in a mark price, a point value, a fee or a reported position. The
// cases expect the book to keep its earlier value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A book with one order of the given quantity, acknowledged or not, placed through a venue
// that answers nothing at once.
struct OneOrder {
  TradingBook book;
  // Shared with the book, so a case can read or clear the records while the book goes on writing
  // to them.
  std::shared_ptr<JournalCapture> journal = std::make_shared<JournalCapture>();
  FakeVenue venue;
  uint32_t id = 0;

  // The silent answer has to be set before the order is placed; that leaves the order in
  // PendingNew at time 10. A market order carries no limit price, and the two stop kinds also get
  // a trigger price of 100.
  explicit OneOrder(double qty = 1, OrderSide side = OrderSide::Buy, OrderKind kind = OrderKind::Limit) {
    book.journal = journal;
    venue.place_answer = FakeVenue::Answer::Never;
    auto r = request(side, qty, kind, kind == OrderKind::Market ? std::nullopt : std::optional(100.0));
    if (kind == OrderKind::StopLimit || kind == OrderKind::StopMarket) r.stop = 100;
    id = placed_id(book_place_order(book, r, std::nullopt, venue, instrument(), 10));
  }
  // Looks the order up again on each call, so a case sees its present state. The id must be in the
  // book, as the result is dereferenced unchecked.
  const Order& order() const { return *book_find_order(book, id); }
  void apply(VenueEvent e) { book_apply_event(book, e); }
};

// After the largest id the count starts again at 1, not 0. Ids held by orders in the book are
// passed over, so 2 is skipped and 3 comes next.
TEST(BookRecords, LocalIdsWrapAndSkipIdsInUse) {
  TradingBook book;
  book.next_id = kLargestLocalId;
  EXPECT_EQ(book_allocate_id(book), kLargestLocalId);
  EXPECT_EQ(book_allocate_id(book), 1u);
  // An adopted order sits on id 2: the next new order must not replace it.
  Order adopted;
  adopted.local_id = 2;
  adopted.status = OrderStatus::Active;
  book.orders.insert(adopted);
  EXPECT_EQ(book_allocate_id(book), 3u);
}

TEST(BookRecords, FillsRingKeepsTheNewest10000) {
  // The order is for 20000 so that it stays open through all 10001 fills. Prices run from 100 to
  // 10100, and the fill at 100 is the one dropped.
  OneOrder t(20000);
  for (int i = 0; i < 10001; ++i) t.apply(ev::Filled{t.id, 1, 100.0 + i, 0, 11});
  ASSERT_EQ(t.book.fills.size(), kFillsRingCapacity);
  EXPECT_DOUBLE_EQ(t.book.fills.front().price, 101);
  EXPECT_DOUBLE_EQ(t.book.fills.back().price, 10100);
}

TEST(BookRecords, MarkPricePointValueAndUnrealized) {
  TradingBook book;
  // Asking for a position the book does not hold gives an empty one and must not add it to the
  // map.
  EXPECT_EQ(book_position_snapshot(book, key()), Position{});
  EXPECT_TRUE(book.positions.empty());
  book_set_mark_price(book, 1, "TEST", 101);
  for (double bad : {0.0, -1.0, kNaN}) book_set_mark_price(book, 1, "TEST", bad);
  EXPECT_EQ(book_mark_price(book, 1, "TEST"), 101);
  book.positions[key()] = Position{0, 0, 5, 0};
  // A flat position has no unrealized result at all, which is different from a result of 0.
  EXPECT_FALSE(book_unrealized_pnl(book, key()).has_value());  // flat
  book.positions[key()] = Position{2, 100, 0, 0};
  EXPECT_EQ(book_unrealized_pnl(book, key()), 2.0);
  book_set_point_value(book, "TEST", 10);
  book_set_point_value(book, "TEST", kNaN);
  // The result is (101 - 100) * 2 = 2, times the point value of 10. The NaN that follows does not
  // replace the 10.
  EXPECT_EQ(book_unrealized_pnl(book, key()), 20.0);
}

// A fill of 1.5 against an order for 1 counts as 1 in the order and in the fill record.
TEST(BookEvents, FilledCountsOnlyWhatIsLeftAndCompletesWithinTolerance) {
  OneOrder t(1);
  t.apply(ev::Filled{t.id, 1.5, 100, 0.1, 11});
  EXPECT_EQ(t.order().status, OrderStatus::Filled);
  EXPECT_DOUBLE_EQ(t.order().filled, 1);
  EXPECT_DOUBLE_EQ(t.book.fills.back().quantity, 1);
  const size_t records = t.journal->records.size();
  t.apply(ev::Filled{t.id, 1, 100, 0.1, 12});  // nothing left
  EXPECT_EQ(t.journal->records.size(), records);
  // The second fill had nothing left to take, so its fee is not booked either.
  EXPECT_DOUBLE_EQ(book_position_snapshot(t.book, key()).fees, 0.1);

  OneOrder u(1, OrderSide::Sell);
  // This leaves 0.0000000005 open, which is small enough to count as complete. Without the
  // tolerance the order would hang as partly filled on a rounding remainder.
  u.apply(ev::Filled{u.id, 0.9999999995, 100, 0, 11});
  EXPECT_EQ(u.order().status, OrderStatus::Filled);
  EXPECT_LT(u.book.fills.back().quantity, 0);  // a SELL fill is negative
}

TEST(BookEvents, FillJournalsOrderFillPositionInOrder) {
  OneOrder t(2);
  // Placing the order has already written to the journal, so that is cleared to leave just the
  // records of the fill.
  t.journal->records.clear();
  t.apply(ev::Filled{t.id, 1, 100, 0, 11});
  ASSERT_EQ(t.journal->records.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<journal_events::OrderRecord>(t.journal->records[0]));
  EXPECT_TRUE(std::holds_alternative<journal_events::FillRecord>(t.journal->records[1]));
  auto& pos = std::get<journal_events::PositionRecord>(t.journal->records[2]);
  EXPECT_DOUBLE_EQ(pos.position.quantity, 1);
  EXPECT_EQ(t.order().status, OrderStatus::PartiallyFilled);
}

// Venues may send the same answer twice. The second copy must leave the order, the journal, the
// log and the notices as they were. The events name id 1 because that is the id the first order of
// a new book gets.
TEST(BookEvents, RepeatedAnswersChangeNothing) {
  struct Case {
    const char* name;
    VenueEvent first;
    OrderStatus status;
  };
  const Case cases[] = {
      {"accepted", ev::Accepted{1, "77", 11}, OrderStatus::Active},
      {"cancelled", ev::Cancelled{1, 11}, OrderStatus::Cancelled},
      {"rejected", ev::Rejected{1, "no", 11}, OrderStatus::Rejected},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    korvid::testing::LogCapture logs;
    OneOrder t;
    t.apply(c.first);
    EXPECT_EQ(t.order().status, c.status);
    const auto records = t.journal->records.size();
    const auto lines = logs.lines().size();
    const Order before = t.order();
    t.apply(c.first);
    EXPECT_EQ(t.order(), before);
    EXPECT_EQ(t.journal->records.size(), records);
    EXPECT_EQ(logs.lines().size(), lines);
    EXPECT_TRUE(t.book.notices.empty());
  }
}

// The fill may overtake the acknowledgement. The late Accepted must not set a filled order back to
// Active, but its number is still stored, since lookups by venue number depend on it.
TEST(BookEvents, LateAcceptKeepsFilledAndSetsVenueId) {
  OneOrder t;
  t.apply(ev::Filled{t.id, 1, 100, 0, 11});
  t.apply(ev::Accepted{t.id, "900", 12});
  EXPECT_EQ(t.order().status, OrderStatus::Filled);
  EXPECT_EQ(t.order().venue_order_id, "900");
  EXPECT_EQ(book_find_by_venue_id(t.book, 1, "900"), &t.order());
  EXPECT_EQ(book_find_by_venue_id(t.book, 2, "900"), nullptr);  // another connection's number
}

// The cancel lost the race against the fill. Filled is final here, so the Cancelled that follows
// changes nothing.
TEST(BookEvents, FillDuringCancelPendingStaysFilled) {
  OneOrder t;
  t.venue.cancel_answer = FakeVenue::Answer::Never;
  ASSERT_FALSE(book_cancel_order(t.book, t.id, t.venue, 11));
  EXPECT_EQ(t.order().status, OrderStatus::CancelPending);
  t.apply(ev::Filled{t.id, 1, 100, 0, 12});
  t.apply(ev::Cancelled{t.id, 13});
  EXPECT_EQ(t.order().status, OrderStatus::Filled);
}

TEST(BookEvents, RefusedCancelRestoresTheEarlierStatusWithTheReason) {
  OneOrder t(2);
  t.apply(ev::Filled{t.id, 1, 100, 0, 11});
  // The venue refuses from within the cancel call. A Rejected that comes back this way speaks of
  // the cancel, not of the order, so the order returns to the status it had before the request and
  // the reason goes into a notice.
  t.venue.on_cancel = [](const Order& o, uint64_t now) {
    return std::vector<VenueEvent>{ev::Rejected{o.local_id, "no such order at the venue", now}};
  };
  ASSERT_FALSE(book_cancel_order(t.book, t.id, t.venue, 12));
  EXPECT_EQ(t.order().status, OrderStatus::PartiallyFilled);
  ASSERT_EQ(t.book.notices.size(), 1u);
  auto& n = std::get<book_notices::CancelRefused>(t.book.notices[0]);
  EXPECT_EQ(n.reason, "no such order at the venue");
  // An asynchronous refusal marked as such does the same; an unmarked one is the order's.
  t.venue.on_cancel = [](const Order&, uint64_t) { return std::vector<VenueEvent>{}; };
  ASSERT_FALSE(book_cancel_order(t.book, t.id, t.venue, 13));
  ev::Rejected late{t.id, "too late to cancel", 14};
  // Outside the cancel call a Rejected cannot be told from a refusal of the order itself, so the
  // event has to say which one it means.
  late.to_cancel = true;
  t.apply(late);
  EXPECT_EQ(t.order().status, OrderStatus::PartiallyFilled);
}

// The status to go back to is not fixed when the cancel is sent. The Accepted that arrives
// meanwhile makes it Active; going back to PendingNew would let the expiry at time 100 turn an
// acknowledged order into Unknown.
TEST(BookEvents, AcceptedDuringCancelThenRefusedStaysActive) {
  OneOrder t;  // still PENDING_NEW: the venue has not answered the place
  t.venue.on_cancel = [](const Order&, uint64_t) { return std::vector<VenueEvent>{}; };
  ASSERT_FALSE(book_cancel_order(t.book, t.id, t.venue, 11));
  t.apply(ev::Accepted{t.id, "42", 12});
  ev::Rejected refused{t.id, "order is being matched", 12};
  refused.to_cancel = true;
  t.apply(refused);
  EXPECT_EQ(t.order().status, OrderStatus::Active);
  EXPECT_TRUE(book_expire_pending(t.book, 100, 5000).empty());  // acknowledged: never UNKNOWN
}

TEST(BookEvents, TriggeredFeeLostAndSnapshots) {
  OneOrder stop(1, OrderSide::Sell, OrderKind::StopLimit);
  // Once its trigger is reached, a stop-limit order goes on as a plain limit order.
  stop.apply(ev::Triggered{stop.id, 11});
  EXPECT_EQ(stop.order().kind, OrderKind::Limit);
  const auto records = stop.journal->records.size();
  stop.apply(ev::Triggered{stop.id, 12});  // a LIMIT stays and nothing is written
  EXPECT_EQ(stop.journal->records.size(), records);

  OneOrder fee;
  // A fee belongs to a position. With none there it is dropped, and no empty position is created
  // to hold it.
  fee.apply(ev::Fee{fee.id, 0.5, 11});  // no position yet: nothing
  EXPECT_TRUE(fee.book.positions.empty());
  fee.apply(ev::Filled{fee.id, 1, 100, 0, 11});
  fee.apply(ev::Fee{fee.id, 0.5, 12});
  fee.apply(ev::Fee{fee.id, kNaN, 12});
  EXPECT_DOUBLE_EQ(book_position_snapshot(fee.book, key()).fees, 0.5);

  korvid::testing::LogCapture logs;
  OneOrder lost;
  // Protection waiting for this order must go when the order is lost, as it is no longer known
  // whether the order will fill.
  lost.book.pending_protection[lost.id] = ProtectionSpec{};
  lost.apply(ev::Lost{lost.id, 11});
  EXPECT_EQ(lost.order().status, OrderStatus::Unknown);
  EXPECT_TRUE(lost.book.pending_protection.empty());
  EXPECT_TRUE(logs.contains("order 1 has no venue reply: state unknown, do not retry"));

  TradingBook book;
  // A report of quantity 0 leaves an empty position, so the price of 12.5 that came with it is not
  // kept.
  book_apply_event(book, ev::PositionSnapshot{{"A1", 1}, "TEST", 0, 12.5, 11});
  EXPECT_EQ(book_position_snapshot(book, key()), Position{});
  book_apply_event(book, ev::PositionSnapshot{{"A1", 1}, "TEST", -3, 50, 11});
  EXPECT_EQ(book_position_snapshot(book, key()), (Position{-3, 50, 0, 0}));
  book_apply_event(book, ev::PositionSnapshot{{"A1", 1}, "TEST", kNaN, 50, 12});
  EXPECT_EQ(book_position_snapshot(book, key()), (Position{-3, 50, 0, 0}));
}

// The venue tells the account's position before the fills that moved it: the position stays as
// reported and each fill books its result from where the position stood before the reports
// that moved it that way, however many came first.
TEST(BookEvents, FillsAfterTheirPositionReportsBookFromThePositionBefore) {
  // The position starts at 2 bought at 100, and two sells of 1 at 110 realize 10 each, 20 in all.
  // That sum must come out even though the reports have already brought the quantity to 0, and the
  // fills must not take it down to -2.
  struct Case {
    const char* name;
    std::vector<double> reports;  // the position after each report, all before the fills
  };
  for (const Case& c : {Case{"one report", {0}}, Case{"a report per fill", {1, 0}},
                       Case{"a move the other way first, no fill of it to come", {3, 0}}}) {
    SCOPED_TRACE(c.name);
    OneOrder t(2, OrderSide::Sell);
    t.book.positions[key()] = Position{2, 100, 0, 0};
    for (double q : c.reports) t.apply(ev::PositionSnapshot{{"A1", 1}, "TEST", q, q == 0 ? 0.0 : 100.0, 11});
    t.apply(ev::Filled{t.id, 1, 110, 0, 11});
    t.apply(ev::Filled{t.id, 1, 110, 0, 11});
    const Position p = book_position_snapshot(t.book, key());
    EXPECT_DOUBLE_EQ(p.quantity, 0) << "the venue's position";
    EXPECT_DOUBLE_EQ(p.realized, 20);
    // A later fill is a new one: it moves the position.
    OneOrder later(1, OrderSide::Buy);
    later.book.positions = t.book.positions;
    // before_report goes along with the positions, so the second book carries on from exactly what
    // the fills above left behind. The buy then finds nothing reported ahead of it and moves the
    // quantity from 0 to 1.
    later.book.before_report = t.book.before_report;
    later.apply(ev::Filled{later.id, 1, 120, 0, 20});
    EXPECT_DOUBLE_EQ(book_position_snapshot(later.book, key()).quantity, 1);
  }
}

// The limit check comes before anything is sent or stored: 1000 lots against a limit of 100 leaves
// no order in the book, only a risk record with the reason.
TEST(BookOperations, RefusalIsJournalledAndNoVenueIsCalled) {
  TradingBook book;
  auto journal = std::make_shared<JournalCapture>();
  book.journal = journal;
  book.limits.max_lots = 100;
  FakeVenue venue;
  auto r = book_place_order(book, request(OrderSide::Buy, 1000), std::nullopt, venue, instrument(), 10);
  ASSERT_TRUE(std::holds_alternative<OrderRefusal>(r));
  EXPECT_EQ(std::get<OrderRefusal>(r).code, OrderCheckError::VolumeAboveLimit);
  EXPECT_TRUE(venue.placed.empty());
  EXPECT_TRUE(book.orders.empty());
  ASSERT_EQ(journal->records.size(), 1u);
  EXPECT_EQ(std::get<journal_events::RiskRecord>(journal->records[0]).text, "volume above the limit");
}

TEST(BookOperations, CancelAndModifyRefusals) {
  OneOrder t;
  // For a cancel, a returned value is the refusal and an empty one means the request went out.
  EXPECT_EQ(book_cancel_order(t.book, 99, t.venue, 11)->code, OrderCheckError::UnknownOrder);
  t.apply(ev::Filled{t.id, 1, 100, 0, 11});
  EXPECT_EQ(book_cancel_order(t.book, t.id, t.venue, 11)->code, OrderCheckError::OrderNotOpen);
  EXPECT_TRUE(t.venue.cancelled.empty());

  // The stop order is still open, so it is its kind that bars the change.
  OneOrder stop(1, OrderSide::Buy, OrderKind::StopLimit);
  auto r = book_modify_order(stop.book, stop.id, 101, 1, stop.venue, instrument(), 11);
  EXPECT_EQ(std::get<OrderRefusal>(r).code, OrderCheckError::OrderNotAmendable);
  // A modify the check refuses changes nothing and cancels nothing.
  OneOrder lim;
  // The limit is lowered after the order was placed, so it is the new quantity of 5 that fails the
  // check. The old order must survive, or a refused change would cost the trader the working
  // order.
  lim.book.limits.max_lots = 1;
  r = book_modify_order(lim.book, lim.id, 101, 5, lim.venue, instrument(), 11);
  EXPECT_EQ(std::get<OrderRefusal>(r).code, OrderCheckError::VolumeAboveLimit);
  EXPECT_EQ(lim.order().status, OrderStatus::PendingNew);
  EXPECT_TRUE(lim.venue.cancelled.empty());
}

// A modify yields a new order with its own id. Protection is filed under the order id, so it has
// to move along, or the replacement would fill without it.
TEST(BookOperations, ModifyMovesThePendingProtectionToTheReplacement) {
  OneOrder t;
  t.apply(ev::Accepted{t.id, "1", 11});
  t.book.pending_protection[t.id] = ProtectionSpec{};
  auto r = book_modify_order(t.book, t.id, 99, 1, t.venue, instrument(), 12);
  const uint32_t next = std::get<uint32_t>(r);
  EXPECT_NE(next, t.id);
  EXPECT_EQ(t.book.pending_protection.count(t.id), 0u);
  EXPECT_EQ(t.book.pending_protection.count(next), 1u);
  EXPECT_EQ(book_find_order(t.book, next)->price, 99);
}

TEST(BookOperations, CancelSideAndAccountCountTheCancelsSent) {
  TradingBook book;
  FakeVenue venue;
  venue.place_answer = FakeVenue::Answer::Never;
  // Unanswered cancels keep the orders in CancelPending, which is why the account's cancel below
  // picks up the two buys again together with the sell.
  venue.cancel_answer = FakeVenue::Answer::Never;
  const auto ins = instrument();
  for (auto side : {OrderSide::Buy, OrderSide::Buy, OrderSide::Sell}) {
    (void)book_place_order(book, request(side, 1, OrderKind::Limit, 100), std::nullopt, venue, ins, 10);
  }
  (void)book_place_order(book, request(OrderSide::Buy, 1, OrderKind::Limit, 100, 2), std::nullopt, venue, ins, 10);
  EXPECT_EQ(book_cancel_side_orders(book, "A1", 1, "TEST", OrderSide::Buy, venue, 11).size(), 2u);
  EXPECT_EQ(book_cancel_account_orders(book, "A1", 1, venue, 11).size(), 3u);  // the two still pending count again
  EXPECT_EQ(book_cancel_account_orders(book, "B", 1, venue, 11).size(), 0u);
  // The fourth order is on connection 2, so cancels for connection 1 pass it by, although account
  // and instrument are the same.
  EXPECT_EQ(book.orders.open_ids(PositionKey{"A1", 2, "TEST"}).size(), 1u);
}

TEST(BookOperations, ExpirePendingAtFiveSecondsOnlyForPendingNew) {
  TradingBook book;
  FakeVenue venue;
  venue.place_answer = FakeVenue::Answer::Never;
  const uint32_t a = placed_id(book_place_order(book, request(OrderSide::Buy, 1), std::nullopt, venue, instrument(), 10));
  const uint32_t b = placed_id(book_place_order(book, request(OrderSide::Buy, 1), std::nullopt, venue, instrument(), 10));
  book_apply_event(book, ev::Accepted{b, "5", 10});
  // The clock is in seconds and the timeout in milliseconds. The orders date from 10, so 14 is
  // 4000 ms later and too early, while 15 is exactly 5000 ms and already counts.
  EXPECT_TRUE(book_expire_pending(book, 14, 5000).empty());
  EXPECT_EQ(book_expire_pending(book, 15, 5000), std::vector<uint32_t>{a});
  EXPECT_EQ(book_find_order(book, b)->status, OrderStatus::Active);
  EXPECT_TRUE(book.orders.pending_new().empty());
  EXPECT_TRUE(book_expire_pending(book, std::numeric_limits<uint64_t>::max(), 5000).empty());
}

// An order whose reply never came may be working: it stays listed and can be cancelled. A
// venue that cancels by its own number only keeps the cancel until the order has one (a late
// reply, or a table row naming the transaction), and the cancel goes at the next step.
TEST(BookOperations, AnOrderOfUnknownFateStaysListedAndItsCancelWaitsForItsNumber) {
  // The trader may ask for its cancel by its row, by its side or with the account's orders.
  struct Way {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing and work on the
    // OneOrder passed in.
    void (*cancel)(OneOrder&);
  };
  const Way ways[] = {
      {"its own cancel", [](OneOrder& t) { EXPECT_FALSE(book_cancel_order(t.book, t.id, t.venue, 16).has_value()); }},
      {"its side's cancel",
       [](OneOrder& t) { book_cancel_side_orders(t.book, "A1", 1, "TEST", OrderSide::Buy, t.venue, 16); }},
      {"the account's cancel", [](OneOrder& t) { book_cancel_account_orders(t.book, "A1", 1, t.venue, 16); }},
  };
  for (const Way& way : ways) {
    for (bool by_row : {false, true}) {
      SCOPED_TRACE(way.name);
      SCOPED_TRACE(by_row ? "numbered by the order table" : "numbered by the late reply");
      OneOrder t;
      ASSERT_EQ(book_expire_pending(t.book, 15, 5000), std::vector<uint32_t>{t.id});
      ASSERT_EQ(t.order().status, OrderStatus::Unknown);
      ASSERT_EQ(book_listed_orders(t.book, key()).size(), 1u);
      // An order of unknown fate is listed for the trader but is not among the open ids, so the
      // cancels by side and by account cannot rely on open_ids alone to find it.
      EXPECT_TRUE(t.book.orders.open_ids(key()).empty());

      // Plays a venue that can cancel only by its own number. Without one it refuses with the
      // book's own kCancelNeedsNumberText, and the book then keeps the request and does not report
      // a refused cancel.
      t.venue.on_cancel = [](const Order& o, uint64_t now) -> std::vector<VenueEvent> {
        if (!o.venue_order_id) return {ev::Rejected{o.local_id, book_notices::kCancelNeedsNumberText, now}};
        return {};  // the cancel line went; the venue answers later
      };
      way.cancel(t);
      // The cancel has not really gone out, so the status must not claim CancelPending.
      EXPECT_EQ(t.order().status, OrderStatus::Unknown);
      ASSERT_EQ(t.book.notices.size(), 1u);
      EXPECT_EQ(book_notice_text(t.book.notices[0], 2),
                "Заявка " + std::to_string(t.id) + ": отмена уйдёт, как только придёт номер");
      // Emptied so that the check further down can show that sending the kept cancel adds no
      // notice of its own.
      t.book.notices.clear();
      ASSERT_EQ(t.venue.cancelled.size(), 1u);

      if (by_row) {
        // The row carries the order's local id as its transaction id, and that ties number 777 to
        // the order already in the book.
        QuikOrderRow r{"TEST", 777, 1 | 8, 100, 1, 1, t.id, 5};
        EXPECT_TRUE(book_sync_venue_orders(t.book, "A1", 1, {r}, 20));
        EXPECT_EQ(t.book.orders.size(), 1u) << "the row is the same order";
      } else {
        t.apply(ev::Accepted{t.id, "777", 20});
      }
      EXPECT_EQ(t.order().status, OrderStatus::Active);
      EXPECT_EQ(t.order().venue_order_id, "777");
      // This step sends the kept cancel. The venue has then seen two requests: the first without a
      // number, the second with 777.
      book_protection_step(t.book, "A1", 1, "TEST", t.venue, instrument(), 21);
      ASSERT_EQ(t.venue.cancelled.size(), 2u);
      EXPECT_EQ(t.venue.cancelled.back().venue_order_id, "777");
      EXPECT_EQ(t.order().status, OrderStatus::CancelPending);
      EXPECT_TRUE(t.book.notices.empty());
      t.apply(ev::Cancelled{t.id, 22});
      EXPECT_TRUE(book_listed_orders(t.book, key()).empty());
    }
  }
}

TEST(BookJournal, WriteFailureIsLoggedAndTheEventStillApplies) {
  struct Failing : JournalSink {
    Status append(const JournalEvent&) override { return Error("disk full"); }
  };
  korvid::testing::LogCapture logs;
  OneOrder t;
  // Swapped in after the order was placed, so the fill is the first event to meet the failing
  // journal. What happened at the venue has happened, and the book must follow it even when it
  // cannot be written down.
  t.book.journal = std::make_shared<Failing>();
  t.apply(ev::Filled{t.id, 1, 100, 0, 11});
  EXPECT_EQ(t.order().status, OrderStatus::Filled);
  EXPECT_TRUE(logs.contains("trade journal write failed: disk full"));
}

// ---- venue tables ------------------------------------------------------------------------------

QuikOrderRow row(uint64_t number, uint64_t flags, double qty, double balance, uint64_t trans = 0) {
  // Instrument, price 100 and time 5 are fixed. A transaction id of 0 means that the row names
  // none.
  return {"TEST", number, flags, 100, qty, balance, trans, 5};
}

// The broker's rows go through the one adoption every venue's orders take: a row whose
// transaction id the day's journal holds on this connection is the program's own (an earlier
// run), any other is placed elsewhere and listed so; none takes an id a later order would.
TEST(BookSync, RowsOfOtherProgramsAreListedAsPlacedElsewhere) {
  struct Case {
    const char* name;
    uint64_t trans;
    // Pairs of connection and local id. Both must match, so id 7 on connection 2 says nothing
    // about a row with id 7 on connection 1.
    std::set<std::pair<uint64_t, uint32_t>> journal;
    bool elsewhere;
    uint32_t id;
  };
  const Case cases[] = {
      {"an earlier run's transaction", 7, {{1, 7}}, false, 7},
      {"placed in QUIK by hand", 0, {{1, 7}}, true, 8},
      {"another program's transaction", 9, {{1, 7}}, true, 9},
      {"the id on another connection", 7, {{2, 7}}, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TradingBook book;
    book.next_id = 8;
    book.earlier_orders = c.journal;
    ASSERT_TRUE(book_sync_venue_orders(book, "A1", 1, {row(500, 1 | 8, 2, 2, c.trans)}, 100));
    const Order* o = book_find_by_venue_id(book, 1, "500");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->local_id, c.id);
    EXPECT_EQ(o->placed_elsewhere, c.elsewhere);
    EXPECT_EQ(o->taken_back, !c.elsewhere);
    // After the row with transaction 9 the next id must be above 9, although next_id stood at 8
    // and 8 itself is free.
    EXPECT_GT(book_allocate_id(book), c.id) << "a new order never takes the row's id";
  }
}

TEST(BookSync, AdoptsUnderTheOldIdWhenFreeAndTheNextFreeOtherwise) {
  TradingBook book;
  // Both rows claim transaction 7. The first gets id 7, and the second must take another so that
  // it does not replace the first.
  EXPECT_TRUE(book_sync_venue_orders(book, "A1", 1, {row(500, 1 | 8, 2, 2, 7), row(501, 1, 1, 1, 7)}, 100));
  ASSERT_NE(book_find_order(book, 7), nullptr);
  EXPECT_EQ(book_find_order(book, 7)->venue_order_id, "500");
  auto* second = book_find_by_venue_id(book, 1, "501");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->local_id, 7u);
  // The creation time is the row's own 5, not the 100 at which the table was read.
  EXPECT_EQ(second->created, 5u);
  // The result tells whether something changed, so reading the same rows again gives false.
  EXPECT_FALSE(book_sync_venue_orders(book, "A1", 1, {row(500, 1 | 8, 2, 2, 7), row(501, 1, 1, 1, 7)}, 101));
}

TEST(BookSync, RowsRewriteStatusAndMissingOrdersTurnUnknownAfterNineSeconds) {
  TradingBook book;
  // Nothing is left of the 2 in the first row, so it is taken as filled. In the next table its
  // flags say cancelled, and the row wins over the status held so far.
  book_sync_venue_orders(book, "A1", 1, {row(123, 0, 2, 0), row(124, 1, 2, 2)}, 100);
  EXPECT_EQ(book_find_by_venue_id(book, 1, "123")->status, OrderStatus::Filled);
  book_sync_venue_orders(book, "A1", 1, {row(123, 2, 2, 0), row(124, 1, 2, 1)}, 101);
  EXPECT_EQ(book_find_by_venue_id(book, 1, "123")->status, OrderStatus::Cancelled);
  EXPECT_EQ(book_find_by_venue_id(book, 1, "124")->status, OrderStatus::PartiallyFilled);
  // Order 124 was last seen at 101. At 110 it has been missing for exactly 9 seconds and is left
  // alone; at 111 it is over the limit and turns Unknown.
  EXPECT_FALSE(book_sync_venue_orders(book, "A1", 1, {}, 110));
  EXPECT_TRUE(book_sync_venue_orders(book, "A1", 1, {}, 111));
  EXPECT_EQ(book_find_by_venue_id(book, 1, "124")->status, OrderStatus::Unknown);
}

// Venue numbers are unique only within a connection. Number 123 therefore stands for two orders
// here, and neither the rows nor the trades of connection 2 may reach the order of connection 1.
TEST(BookSync, OnlyTheReportingConnectionsOrdersAreTouched) {
  TradingBook book;
  book_sync_venue_orders(book, "A1", 1, {row(123, 1, 2, 2)}, 100);
  // Connection 2 reports the same order number for an order of its own.
  book_sync_venue_orders(book, "A1", 2, {row(123, 2, 5, 5)}, 100);
  EXPECT_EQ(book_find_by_venue_id(book, 1, "123")->status, OrderStatus::Active);
  EXPECT_EQ(book_find_by_venue_id(book, 2, "123")->quantity, 5);
  book_sync_venue_trades(book, "A1", 2, {{"A1", 123, 5, 0}}, 101);
  EXPECT_DOUBLE_EQ(book_find_by_venue_id(book, 1, "123")->filled, 0);
}

TEST(BookSync, TradeRowsRaiseFilledClampedToTheOrder) {
  TradingBook book;
  book_sync_venue_orders(book, "A1", 1, {row(123, 1, 2, 2)}, 100);
  // The account with a trailing space still matches, since the second row alone would fill just 1.
  // Together the rows make 3, which is held at the order's quantity of 2.
  EXPECT_TRUE(book_sync_venue_trades(book, "A1", 1, {{"A1 ", 123, 2, 0}, {"A1", 123, 1, 0}}, 101));
  auto* o = book_find_by_venue_id(book, 1, "123");
  EXPECT_DOUBLE_EQ(o->filled, 2);
  EXPECT_EQ(o->status, OrderStatus::Filled);
  // Order number 0 matches no order, so nothing changes and the result is false.
  EXPECT_FALSE(book_sync_venue_trades(book, "A1", 1, {{"A1", 0, 9, 0}}, 102));
}

}  // namespace
}  // namespace korvid::core::trading
