// One order of 2 lots through a venue that answers now, later, twice or never, with fills in
// the reply and in the stream, cancels refused or racing a fill, and changes of the price.
// Whatever the venue does, no order goes out twice and every execution counts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/trading/book_test_support.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "support/fake_venue.h"

namespace korvid::core::trading {
namespace {

using namespace korvid::core::trading::testing;
using korvid::testing::FakeVenue;
using A = FakeVenue::Answer;
namespace ev = venue_events;

constexpr uint64_t T0 = 1000;

// What the venue's answer to placing says. AcceptFill reports acceptance and the full fill
// together; when the answer comes, if at all, is set apart from this by place_answer.
enum class Reply { None, Accept, AcceptFill, Reject };
enum class Act { None, Cancel, Modify };

// One execution as the stream reports it. A repeated report carries the same trade_id and the same
// cumulative as the first, which is how it can be told from a new execution of equal size. An
// empty trade_id leaves the event without one.
struct StreamFill {
  uint64_t at;        // seconds after placing
  double last_qty;    // this execution
  double cumulative;  // the order's filled quantity after it
  double price;
  std::string trade_id;
};

// One scenario with its expected end. The defaults describe an order filled whole by one fill at
// 100, so a row names only what differs. Designated initializers must follow the order of
// declaration, so moving a field here breaks rows that set it.
struct Row {
  const char* name;
  A place_answer;
  Reply reply;
  uint64_t place_delay = 1;
  std::vector<StreamFill> stream = {};
  Act act = Act::None;
  // Seconds after placing. Stream fills due by then have been booked before the cancel or change
  // is made.
  uint64_t act_at = 2;
  A cancel_answer = A::Now;
  bool cancel_refused = false;
  uint64_t cancel_delay = 1;
  bool trade_table = false;  // the venue's trade table lists the order's fills as well
  // expected
  OrderStatus status = OrderStatus::Filled;
  double filled = 2;
  size_t fills = 1;
  // Empty means the status is not checked at that second.
  std::optional<OrderStatus> at_4s = {};
  std::optional<OrderStatus> at_5s = {};
  size_t orders_placed = 1;  // distinct orders the venue saw
  double avg = 100;
};

std::vector<VenueEvent> reply_events(Reply r, const Order& o, uint64_t now) {
  switch (r) {
    case Reply::None: return {};
    case Reply::Accept: return {ev::Accepted{o.local_id, "555", now}};
    case Reply::AcceptFill: {
      ev::Filled f{o.local_id, o.quantity, 100, 0, now};
      // The reply has no trade id, so its total is what lets the book find the overlap with the
      // stream. If 1 lot was already booked, a total of 2 adds only the remaining 1.
      f.cumulative = o.quantity;
      f.average = 100;
      return {ev::Accepted{o.local_id, "555", now}, f};
    }
    case Reply::Reject: return {ev::Rejected{o.local_id, "insufficient margin", now}};
  }
  return {};
}

// Built once, and the reference stays valid for the whole run. The expected status is that of the
// first order, not of a replacement: a completed change leaves the first one Cancelled with two
// orders placed. A fill outranks a cancel, even one already confirmed: in
// partial_fill_cancelled_then_late_rest the order is cancelled at second 2, yet the lot arriving
// at second 3 makes it Filled.
const std::vector<Row>& rows() {
  // The number of fills shows which report was counted. In fill_in_reply_and_stream the reply
  // books 2 lots, so stream totals of 1 and 2 add nothing and one fill remains. In
  // stream_before_late_reply the stream books 1 and the reply's total of 2 adds 1 more, giving two
  // fills. In stream_repeats_a_trade the second report of t1 adds nothing.
  static const std::vector<Row> r = {
      {.name = "accepted_then_stream_fill",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{1, 2, 2, 100, "t1"}}},
      {.name = "fill_in_reply_and_stream",
       .place_answer = A::Now,
       .reply = Reply::AcceptFill,
       .stream = {{1, 1, 1, 100, "t1"}, {1, 1, 2, 100, "t2"}}},
      {.name = "stream_before_late_reply",
       .place_answer = A::Later,
       .reply = Reply::AcceptFill,
       .place_delay = 2,
       .stream = {{1, 1, 1, 100, "t1"}},
       .fills = 2},
      {.name = "reply_twice", .place_answer = A::Twice, .reply = Reply::AcceptFill},
      {.name = "stream_repeats_a_trade",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{1, 1, 1, 100, "t1"}, {2, 1, 1, 100, "t1"}, {3, 1, 2, 100, "t2"}},
       .fills = 2},
      {.name = "no_answer",
       .place_answer = A::Never,
       .reply = Reply::AcceptFill,
       .status = OrderStatus::Unknown,
       .filled = 0,
       .fills = 0,
       .at_4s = OrderStatus::PendingNew,
       .at_5s = OrderStatus::Unknown},
      {.name = "fill_after_timeout",
       .place_answer = A::Later,
       .reply = Reply::AcceptFill,
       .place_delay = 7,
       .at_4s = OrderStatus::PendingNew,
       .at_5s = OrderStatus::Unknown},
      {.name = "reject_after_timeout",
       .place_answer = A::Later,
       .reply = Reply::Reject,
       .place_delay = 6,
       .status = OrderStatus::Rejected,
       .filled = 0,
       .fills = 0,
       .at_5s = OrderStatus::Unknown},
      {.name = "reject_twice",
       .place_answer = A::Twice,
       .reply = Reply::Reject,
       .status = OrderStatus::Rejected,
       .filled = 0,
       .fills = 0},
      {.name = "accept_after_timeout_then_order_row_and_trade_table",
       .place_answer = A::Later,
       .reply = Reply::Accept,
       .place_delay = 6,
       .stream = {{7, 2, 2, 100, ""}},
       .trade_table = true,
       .at_5s = OrderStatus::Unknown},
      {.name = "cancel_confirmed",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Cancel,
       .status = OrderStatus::Cancelled,
       .filled = 0,
       .fills = 0},
      {.name = "cancel_confirmed_twice",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Cancel,
       .cancel_answer = A::Twice,
       .status = OrderStatus::Cancelled,
       .filled = 0,
       .fills = 0},
      {.name = "cancel_refused",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Cancel,
       .cancel_refused = true,
       .status = OrderStatus::Active,
       .filled = 0,
       .fills = 0},
      // The refusal comes through poll, not in the cancel's reply: the order still works.
      {.name = "cancel_refused_later",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Cancel,
       .cancel_answer = A::Later,
       .cancel_refused = true,
       .status = OrderStatus::Active,
       .filled = 0,
       .fills = 0},
      {.name = "cancel_refused_later_then_fill",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{5, 2, 2, 100, "t1"}},
       .act = Act::Cancel,
       .cancel_answer = A::Later,
       .cancel_refused = true,
       .at_4s = OrderStatus::Active},
      {.name = "cancel_never_answered",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Cancel,
       .cancel_answer = A::Never,
       .status = OrderStatus::CancelPending,
       .filled = 0,
       .fills = 0},
      {.name = "cancel_racing_a_fill",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{3, 2, 2, 100, "t1"}},
       .act = Act::Cancel,
       .cancel_answer = A::Later},
      {.name = "partial_fill_cancelled_then_late_rest",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{1, 1, 1, 100, "t1"}, {3, 1, 2, 100, "t2"}},
       .act = Act::Cancel,
       .fills = 2},
      {.name = "partial_fill_cancelled",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{1, 1, 1, 100, "t1"}},
       .act = Act::Cancel,
       .status = OrderStatus::Cancelled,
       .filled = 1},
      {.name = "modify_confirmed_at_once",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Modify,
       .status = OrderStatus::Cancelled,
       .filled = 0,
       .fills = 0,
       .orders_placed = 2},
      {.name = "modify_waits_for_late_cancel",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Modify,
       .cancel_answer = A::Later,
       .cancel_delay = 2,
       .status = OrderStatus::Cancelled,
       .filled = 0,
       .fills = 0,
       .orders_placed = 2},
      {.name = "modify_cancel_never_answered",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .act = Act::Modify,
       .cancel_answer = A::Never,
       .status = OrderStatus::CancelPending,
       .filled = 0,
       .fills = 0},
      {.name = "modify_racing_a_full_fill",
       .place_answer = A::Now,
       .reply = Reply::Accept,
       .stream = {{3, 2, 2, 100, "t1"}},
       .act = Act::Modify,
       .cancel_answer = A::Later},
  };
  return r;
}

// The order's end state, and filled, position, fills ring and journal agreeing on it.
void expect_each_execution_once(const TradingBook& book, const JournalCapture& journal, uint32_t id,
                                OrderStatus status, double filled, size_t fills) {
  const Order* o = book_find_order(book, id);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->status, status);
  EXPECT_DOUBLE_EQ(o->filled, filled);
  double ring_qty = 0;
  // The sum is compared besides the count, because the right number of fills could still have
  // wrong sizes.
  for (auto& f : book.fills) ring_qty += f.quantity;
  EXPECT_EQ(book.fills.size(), fills);
  EXPECT_EQ(journal.count<journal_events::FillRecord>(), fills);
  // Position equals filled only because the book starts flat, the order is a buy and nothing else
  // trades in it. A replacement order in these rows is accepted but never filled.
  EXPECT_DOUBLE_EQ(book_position_snapshot(book, key()).quantity, filled);
  EXPECT_DOUBLE_EQ(ring_qty, filled);
}

// Carries only the row. Book, journal and venue are made in the test body, so no state passes from
// one row to the next.
class TradingTimeouts : public ::testing::TestWithParam<Row> {};

TEST_P(TradingTimeouts, EveryExecutionCountsOnceAndNothingGoesTwice) {
  const Row& row = GetParam();
  TradingBook book;
  // The book shares the journal, and the test keeps its own pointer to count the records
  // afterwards.
  auto journal = std::make_shared<JournalCapture>();
  book.journal = journal;
  FakeVenue venue;
  // The answer and its delay must be set before placing, since the venue may reply inside that
  // call.
  venue.place_answer = row.place_answer;
  venue.delay = row.place_delay;
  venue.on_place = [&](const Order& o, uint64_t now) { return reply_events(row.reply, o, now); };
  // The refusal is a Rejected event for an order that is already working. The book has to read it
  // as a failed cancel and return the order to Active, not mark the order itself as rejected.
  if (row.cancel_refused) {
    venue.on_cancel = [](const Order& o, uint64_t now) {
      return std::vector<VenueEvent>{ev::Rejected{o.local_id, "order is being matched", now}};
    };
  }
  const OrderInstrument ins = instrument();
  const uint32_t id =
      placed_id(book_place_order(book, request(OrderSide::Buy, 2, OrderKind::Limit, 100), std::nullopt, venue, ins, T0));
  // Queued only after placing, because the events need the order's id. They still come out at
  // their own seconds through poll, which may be before the venue's reply.
  for (auto& s : row.stream) {
    ev::Filled f{id, s.last_qty, s.price, 0.01 * s.last_qty, T0 + s.at};
    if (!s.trade_id.empty()) f.trade_id = s.trade_id;
    f.cumulative = s.cumulative;
    venue.push(T0 + s.at, f);
  }
  // Thirteen steps of one second. The latest answer in the table comes at second 7, so there is
  // time left for a repeated report to do harm if it were counted.
  for (uint64_t t = T0; t <= T0 + 12; ++t) {
    // Events come first in each step, so a fill due now is known before a cancel is sent, and an
    // answer due now is booked before the timeout is tested.
    for (auto& e : venue.poll(ins, t)) book_apply_event(book, e);
    if (row.act != Act::None && t == T0 + row.act_at) {
      venue.place_answer = A::Now;  // the replacement is answered at once
      // Changed only at this moment, so the first order was placed under its own settings. The
      // venue has one delay for both kinds of answer, which is why it is overwritten too.
      venue.cancel_answer = row.cancel_answer;
      venue.delay = row.cancel_delay;
      if (row.act == Act::Cancel) {
        // No value means no error from the call. That holds even when the venue refuses or stays
        // silent, because its answer reaches the book as an event.
        EXPECT_FALSE(book_cancel_order(book, id, venue, t).has_value());
      } else {
        auto r = book_modify_order(book, id, 99, 2, venue, ins, t);
        // The change returns an order id at once, even while the old order still waits for its
        // cancel to be confirmed.
        ASSERT_TRUE(std::holds_alternative<uint32_t>(r));
      }
    }
    // A replacement held back for a late cancel can go out here. Applying events cannot send it,
    // as that call is given no venue.
    book_protection_step(book, "A1", 1, "TEST", venue, ins, t);
    if (row.trade_table) {
      // The same table is handed over at each step and must not add up. Its two rows make 1 + 1 =
      // 2 lots, the same 2 that the order row reports, so one fill is expected whichever is booked
      // first. The padded account name has to match as well.
      book_sync_venue_trades(book, "A1", 1, {{"A1 ", 555, 1, 100}, {"A1", 555, 1, 100}}, t);
    }
    // Times are in seconds but the limit is in milliseconds: an order sent at T0 is still pending
    // at T0 + 4 and becomes Unknown at T0 + 5. The status checks follow this call so that they see
    // its effect.
    book_expire_pending(book, t, 5000);
    if (t == T0 + 4 && row.at_4s) {
      EXPECT_EQ(book_find_order(book, id)->status, *row.at_4s) << "at 4 s";
    }
    if (t == T0 + 5 && row.at_5s) {
      EXPECT_EQ(book_find_order(book, id)->status, *row.at_5s) << "at 5 s";
    }
  }

  expect_each_execution_once(book, *journal, id, row.status, row.filled, row.fills);

  // No order was sent twice; only a change of price makes a second, new order.
  std::set<uint32_t> distinct;
  for (auto& p : venue.placed) {
    // Counts sends per order id, so a resend of the same order shows up here, while an unwanted
    // extra order shows up in the size of the set.
    EXPECT_EQ(venue.places_of(p.local_id), 1u) << "order " << p.local_id << " placed twice";
    distinct.insert(p.local_id);
  }
  EXPECT_EQ(distinct.size(), row.orders_placed);

  // Without a fill there is no position and so no average to compare.
  if (row.filled > 0) {
    EXPECT_DOUBLE_EQ(book_position_snapshot(book, key()).avg_price, row.avg);
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Book, TradingTimeouts, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The venue's average price decides what the part the stream did not report cost.
TEST(TradingTimeoutsPricing, LateReplyPricesTheNewPartToKeepTheVenueAverage) {
  TradingBook book;
  FakeVenue venue;
  // The venue stays silent so that the test can feed the events by hand in a chosen order.
  venue.place_answer = A::Never;
  const uint32_t id =
      placed_id(book_place_order(book, request(OrderSide::Buy, 2), std::nullopt, venue, instrument(), T0));
  ev::Filled stream{id, 1, 99, 0.05, T0 + 1, "t1"};
  stream.cumulative = 1;
  book_apply_event(book, stream);
  // This reports the whole order, 2 lots at an average of 99.5, although 1 lot at 99 is already
  // booked.
  ev::Filled reply{id, 2, 99.5, 0, T0 + 2};
  reply.cumulative = 2;
  reply.average = 99.5;
  book_apply_event(book, reply);
  ASSERT_EQ(book.fills.size(), 2u);
  // The whole cost is 2 x 99.5 = 199. Less the 99 already booked, the new lot must have cost 100.
  // Using the average for it would give a position price of 99.25.
  EXPECT_DOUBLE_EQ(book.fills[1].price, 100);
  EXPECT_DOUBLE_EQ(book_position_snapshot(book, key()).avg_price, 99.5);
  // A stream fill already counted through the reply still brings its fee, once.
  ev::Filled late{id, 1, 100, 0.05, T0 + 3, "t2"};
  // A total of 2 is no more than what is filled, so no fill is added, only the fee. The second
  // call repeats trade t2 and must leave the fees at 0.05 + 0.05.
  late.cumulative = 2;
  book_apply_event(book, late);
  book_apply_event(book, late);
  EXPECT_EQ(book.fills.size(), 2u);
  EXPECT_DOUBLE_EQ(book_position_snapshot(book, key()).fees, 0.10) << book.fills[0].fee << " " << book.fills[1].fee;
}

}  // namespace
}  // namespace korvid::core::trading

namespace korvid::core::trading {
namespace {

using namespace korvid::core::trading::testing;
using adapters::quik::quik_order_row_events;
using adapters::quik::quik_reply_events;
using adapters::quik::QuikVenue;

// The same order of 2 lots through the QUIK venue: the bridge's reply, its order rows (O lines)
// and its trade table arrive late, twice and in either order, as the roll hands them over.
TEST(TradingTimeoutsQuik, ReplyOrderRowsAndTradeTableCountEachExecutionOnce) {
  // The filled number is the order's total so far, not the size of the latest execution.
  struct OrderLine {
    uint64_t at;
    uint32_t filled;
    std::string status;
  };
  // A snapshot of the whole table at that second, so a later one repeats the earlier rows: {1},
  // then {1, 1}.
  struct Trades {
    uint64_t at;
    std::vector<double> lots;  // one trade row each, at 100
  };
  struct Case {
    const char* name;
    // Empty means the bridge never replies.
    std::optional<uint64_t> reply_at;  // seconds after placing
    std::vector<OrderLine> order_lines;
    std::vector<Trades> trades;
    std::optional<uint64_t> cancel_at = std::nullopt;
    OrderStatus status = OrderStatus::Filled;
    double filled = 2;
    size_t fills = 1;
    std::optional<OrderStatus> at_5s = std::nullopt;
  };
  // In the second case the O line books 1 lot, the table's 1 adds nothing, the O line's total of 2
  // books another, and the table's 1 + 1 adds nothing: two fills. In the third the table comes
  // first, its two rows are booked as one fill of 2, and the O line adds nothing. Without a reply
  // the order never learns number 555, so the later row finds no order and the status stays
  // Unknown.
  const Case cases[] = {
      {"reply after 5 s, then the fill in the O line, seen twice",
       6, {{7, 2, "ИСПОЛНЕНА"}, {8, 2, "ИСПОЛНЕНА"}}, {{9, {2}}}, std::nullopt, OrderStatus::Filled, 2, 1,
       OrderStatus::Unknown},
      {"O line and trade table, each ahead in turn",
       1, {{2, 1, "АКТИВНА"}, {4, 2, "ИСПОЛНЕНА"}}, {{3, {1}}, {5, {1, 1}}}, std::nullopt, OrderStatus::Filled, 2, 2,
       OrderStatus::Filled},
      {"trade table before the O line", 1, {{3, 2, "ИСПОЛНЕНА"}}, {{2, {1, 1}}}, std::nullopt, OrderStatus::Filled, 2,
       1},
      {"no reply: unknown, and no row can name it", std::nullopt, {{7, 2, "ИСПОЛНЕНА"}}, {}, std::nullopt,
       OrderStatus::Unknown, 0, 0, OrderStatus::Unknown},
      {"part filled, then cancelled", 1, {{2, 1, "АКТИВНА"}, {4, 1, "СНЯТА, ОТМЕНЕНА"}}, {{5, {1}}}, 3,
       OrderStatus::Cancelled, 1, 1},
  };
  constexpr uint64_t kConn = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TradingBook book;
    auto journal = std::make_shared<JournalCapture>();
    book.journal = journal;
    SharedMarketStore market = market_store_new();
    // The venue is built on both the market and the account tables, so they are filled before an
    // order goes through it. The account lists the same class, SPBFUT, as the market entry.
    market_store_entry(*market->write(), MarketSource::Quik, "TEST", "SPBFUT").price_precision = 2;
    core::SharedTradeAccounts accounts = make_shared_value<core::TradeAccountTable>();
    (*accounts->write())[kConn] = {events::AccountInfo{"F", "A1", "", {"SPBFUT"}, 0, 0, kConn}};
    std::vector<std::string> lines;
    // Outgoing lines are only recorded, to be counted at the end. The list is declared before the
    // venue because the callback refers to it.
    QuikVenue venue([&](std::string l) { lines.push_back(std::move(l)); return true; }, accounts, market);

    const uint32_t id = placed_id(
        book_place_order(book, request(OrderSide::Buy, 2, OrderKind::Limit, 100), std::nullopt, venue, instrument(), T0));
    auto apply = [&](const std::vector<VenueEvent>& events) {
      for (const auto& e : events) book_apply_event(book, e);
    };
    // Within a second the order is reply, O lines, trade table, cancel, timeout. A reply therefore
    // ties the exchange number to the order before rows of that second look for it.
    for (uint64_t t = T0; t <= T0 + 12; ++t) {
      if (c.reply_at && t == T0 + *c.reply_at) {
        events::TransactionReply r;
        // The reference is the local order id as text, which leads the reply back to its order.
        // The exchange number set below is then the key for O lines and trade rows.
        r.trans_ref = std::to_string(id);
        r.status_text = "OK";
        r.order_num = 555;
        r.adapter_id = kConn;
        apply(quik_reply_events(r, [&](uint32_t n) { return book_find_order(book, n); }, t));
      }
      for (const auto& l : c.order_lines) {
        if (t != T0 + l.at) continue;
        events::OrderState row;
        row.order_num = 555;
        row.filled = l.filled;
        row.has_price = true;
        row.price = 100;
        row.status_text = l.status;
        row.adapter_id = kConn;
        // The roll finds the order by its exchange number; a row it cannot place is skipped.
        if (const Order* o = book_find_by_venue_id(book, kConn, "555")) apply(quik_order_row_events(row, *o, t));
      }
      for (const auto& tr : c.trades) {
        if (t != T0 + tr.at) continue;
        std::vector<QuikTradeRow> rows;
        for (double lots : tr.lots) rows.push_back({"A1", 555, lots, 100});
        book_sync_venue_trades(book, "A1", kConn, rows, t);
      }
      // Sent at second 3, with 1 lot filled. The O line at second 4 confirms it and still reports
      // a total of 1, so the filled lot is kept.
      if (c.cancel_at && t == T0 + *c.cancel_at) {
        EXPECT_FALSE(book_cancel_order(book, id, venue, t).has_value());
      }
      book_expire_pending(book, t, 5000);
      if (t == T0 + 4) {
        // Checked in all cases, also the one without a reply: the timeout must not come early.
        EXPECT_NE(book_find_order(book, id)->status, OrderStatus::Unknown) << "at 4 s";
      }
      if (t == T0 + 5 && c.at_5s) {
        EXPECT_EQ(book_find_order(book, id)->status, *c.at_5s) << "at 5 s";
      }
    }

    expect_each_execution_once(book, *journal, id, c.status, c.filled, c.fills);
    // rfind with position 0 tests only the start of the line, so lines of other kinds are left
    // out. Late or missing replies must not cause a second send.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("N|", 0) == 0; }),
              1)
        << "one new-order line";
  }
}

}  // namespace
}  // namespace korvid::core::trading
