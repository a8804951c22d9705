/*
 * Drives a trading book against a fake venue to check how stop and take legs are priced, placed,
 * moved, replaced and removed. Venue events go into the book through book_apply_event, which
 * changes orders, positions and protection state but has no venue to send to; the protection step,
 * called with a venue and a time, then sends the orders and cancels that follow. Where the venue
 * has no stops of its own, a separate check watches the price and sends the closing order. What
 * happened is left as notices in the book, which the tests drain after each stage, so a check sees
 * just the notices since the last drain. The last tests cover how notices become text lines and
 * which keys count as active.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/trading/book_test_support.h"
#include "korvid/core/trading/book.h"
#include "korvid/core/trading/protection_levels.h"
#include "support/fake_venue.h"
#include "support/log_capture.h"

namespace korvid::core::trading {
namespace {

using namespace korvid::core::trading::testing;
using korvid::testing::FakeVenue;
using settings::ProtectionUnit;
namespace ev = venue_events;
namespace bn = book_notices;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parts left at 0 are switched off: sl = 0 gives no fixed stop, tp = 0 no take. A positive
// throw_steps turns the stop leg from a stop-market into a stop-limit order.
ProtectionSpec spec(ProtectionUnit unit, double sl, double tp = 0, double trailing = 0, double breakeven = 0,
                    double throw_steps = 0) {
  ProtectionSpec s;
  s.unit = unit;
  s.sl_pct = sl;
  s.tp_pct = tp;
  s.trailing_pct = trailing;
  s.breakeven_pct = breakeven;
  s.stop_throw_steps = throw_steps;
  return s;
}

// ---- levels and leg requests -------------------------------------------------------------------

TEST(ProtectionLevels, StopPriceTable) {
  struct Case {
    const char* name;
    ProtectionSpec spec;
    bool short_side;
    // extreme is the best price seen since the entry, so the highest for a long and the lowest for
    // a short. Trailing and break-even are measured from it, while the fixed stop is measured from
    // entry.
    double entry, extreme, fee_rate, tick;
    std::optional<double> want;
  };
  const auto P = ProtectionUnit::Percent;
  const auto S = ProtectionUnit::Steps;
  // Worked rows: 2 % under 100.03 is 98.0294, which snaps up to 98.1, towards the entry. With
  // several rules on, the tightest level wins: trailing gives 110 * 0.99 = 108.9 against a fixed
  // 98. Break-even needs the price to gain 1 % first, then puts the stop at the entry plus the fee
  // for both sides, 100 * (1 + 2 * 0.0004) = 100.08; at 100.5 it is not reached and there is no
  // stop at all.
  const Case cases[] = {
      {"long 2% on the grid", spec(P, 2), false, 100, 100, 0, 0.1, 98.0},
      {"long 2% snaps up", spec(P, 2), false, 100.03, 100.03, 0, 0.1, 98.1},
      {"short 10 steps", spec(S, 10), true, 50, 50, 0, 0.5, 55},
      {"percent capped at 50", spec(P, 70), false, 100, 100, 0, 0.1, 50},
      {"steps capped at 500", spec(S, 700), false, 1000, 1000, 0, 1, 500},
      {"negative sl gives way to trailing", spec(P, -1, 0, 1), false, 100, 100, 0, 0.01, 99},
      {"trailing above fixed", spec(P, 2, 0, 1), false, 100, 110, 0, 0.01, 108.9},
      {"break-even with fees", spec(P, 0, 0, 0, 1), false, 100, 101, 0.0004, 0.01, 100.08},
      {"break-even not reached", spec(P, 0, 0, 0, 1), false, 100, 100.5, 0.0004, 0.01, std::nullopt},
      {"short break-even", spec(P, 0, 0, 0, 1), true, 100, 99, 0, 0.01, 100},
      {"no tick", spec(P, 2), false, 100, 100, 0, 0, std::nullopt},
      {"NaN everything", spec(P, kNaN, kNaN, kNaN, kNaN), false, 100, 100, 0, 0.01, std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = protection_levels(c.spec, c.short_side, c.entry, c.extreme, c.fee_rate, c.tick);
    // Has to be an ASSERT: both optionals are dereferenced below, and a mismatch must end the test
    // before that.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9);
    }
  }
}

TEST(ProtectionLevels, LegRequestsTable) {
  struct Case {
    const char* name;
    ProtectionSpec spec;
    bool short_side;
    double entry, qty, tick;
    std::optional<OrderKind> stop_kind;
    std::optional<double> stop, stop_limit, take;
  };
  const auto P = ProtectionUnit::Percent;
  // A take of 4.25 % lies at 104.25, halfway between the grid prices 104 and 104.5, and goes to
  // the lower one. A throw of 3 steps puts the limit of a sell stop 3 * 0.5 = 1.5 under its
  // trigger, 98 - 1.5 = 96.5, so that it can still fill in a falling market. A zero quantity gives
  // neither leg, whatever the spec asks for.
  const Case cases[] = {
      {"long stop and take", spec(P, 2, 4), false, 100, 2, 0.01, OrderKind::StopMarket, 98, std::nullopt, 104},
      {"take on a tie goes low", spec(P, 0, 4.25), false, 100, 1, 0.5, std::nullopt, std::nullopt, std::nullopt, 104},
      {"stop limit through the throw", spec(P, 2, 0, 0, 0, 3), false, 100, 1, 0.5, OrderKind::StopLimit, 98, 96.5,
       std::nullopt},
      {"short take below", spec(P, 1, 2), true, 100, 1, 0.01, OrderKind::StopMarket, 101, std::nullopt, 98},
      {"no quantity", spec(P, 2, 4), false, 100, 0, 0.01, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  const PositionKey k = key();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7 is the protection generation; it must come back unchanged on the stop leg.
    auto legs = protection_leg_requests(c.spec, k, c.short_side, c.entry, c.qty, c.tick, 7);
    ASSERT_EQ(legs.stop.has_value(), c.stop_kind.has_value());
    if (legs.stop) {
      EXPECT_EQ(legs.stop->kind, *c.stop_kind);
      EXPECT_NEAR(*legs.stop->stop, *c.stop, 1e-9);
      EXPECT_EQ(legs.stop->price.has_value(), c.stop_limit.has_value());
      if (c.stop_limit) {
        EXPECT_NEAR(*legs.stop->price, *c.stop_limit, 1e-9);
      }
      EXPECT_EQ(legs.stop->side, c.short_side ? OrderSide::Buy : OrderSide::Sell);
      // Reduce-only keeps a stop that triggers after the position has shrunk from opening one the
      // other way.
      EXPECT_TRUE(legs.stop->reduce_only && legs.stop->protection_leg);
      EXPECT_EQ(legs.stop->protection_generation, 7);
    }
    ASSERT_EQ(legs.take.has_value(), c.take.has_value());
    if (legs.take) {
      EXPECT_EQ(legs.take->kind, OrderKind::Limit);
      EXPECT_NEAR(*legs.take->price, *c.take, 1e-9);
      EXPECT_EQ(legs.take->tif, TimeInForce::Gtc);
    }
  }
}

// ---- the protection step -------------------------------------------------------------------------

// A venue like the demo one: acknowledges everything, fills market orders at once at 100.
struct Market {
  TradingBook book;
  FakeVenue venue;
  OrderInstrument ins = instrument(99.99, 100, 100, 0.01);

  // The on_place lambda holds a pointer to this object, so a Market has to stay where it was
  // built: the venue inside a copy would still read the original's fill_market. The flag is read
  // at each placement, not at construction, so a test or a derived fixture can change it
  // afterwards.
  explicit Market(bool native_stops = true, uint64_t connection = 1) {
    venue.native_stops = native_stops;
    venue.on_place = [this](const Order& o, uint64_t now) {
      // Accepted goes first, so the book knows the order as taken by the venue before its fill
      // arrives.
      std::vector<VenueEvent> out{ev::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
      if (o.kind == OrderKind::Market && fill_market) out.push_back(ev::Filled{o.local_id, o.quantity, 100, 0, now});
      return out;
    };
    (void)connection;
  }
  // Set to false, a market order is just accepted and the test delivers the fill itself, at the
  // time and in the portions it wants.
  bool fill_market = true;

  // Always places at time 10, so the tests use later times for what follows. When the venue
  // answers at once, the entry's fill and the arming of both legs happen inside this call.
  uint32_t buy_protected(double qty, const ProtectionSpec& s, uint64_t connection = 1) {
    return placed_id(book_place_order(book, request(OrderSide::Buy, qty, OrderKind::Market, {}, connection), s, venue,
                                      ins, 10));
  }
  // Gives nullptr once the protection has ended. The pointer leads into the book's own state, so
  // ids needed after a step that may end it are copied out first.
  const ProtectionState* state(uint64_t connection = 1) const { return book_protection_state(book, key(connection)); }
  // Dereferences without a check, so the id must be one the book knows. Cancelled orders can still
  // be looked up, which is how the tests see what became of a leg.
  const Order& order(uint32_t id) const { return *book_find_order(book, id); }
  void step(uint64_t now, uint64_t connection = 1) {
    book_protection_step(book, "A1", connection, "TEST", venue, ins, now);
  }
  // Takes the notices and leaves the queue empty, so the next call returns just what was added in
  // between.
  std::vector<BookNotice> take_notices() { return std::exchange(book.notices, {}); }
};

TEST(ProtectionStep, MarketEntryArmsInTheSameCallAndTheTakeEndsIt) {
  Market m;
  m.buy_protected(2, spec(ProtectionUnit::Percent, 2, 4));
  const ProtectionState* st = m.state();
  ASSERT_NE(st, nullptr);
  ASSERT_TRUE(st->stop_link && st->take_link);
  const Order& stop = m.order(*st->stop_link);
  EXPECT_EQ(stop.kind, OrderKind::StopMarket);
  EXPECT_EQ(stop.side, OrderSide::Sell);
  EXPECT_NEAR(*stop.stop, 98, 1e-9);
  EXPECT_NEAR(*m.order(*st->take_link).price, 104, 1e-9);
  auto notices = m.take_notices();
  // One notice covers both legs; a stop and a take do not announce themselves separately.
  ASSERT_EQ(notices.size(), 1u);
  auto& placed = std::get<bn::ProtectionPlaced>(notices[0]);
  EXPECT_NEAR(*placed.stop, 98, 1e-9);
  EXPECT_NEAR(*placed.take, 104, 1e-9);

  // The take fills: the position is flat, the stop leg goes without cascading back.
  const uint32_t stop_id = *st->stop_link;
  // Fills the whole quantity of 2, which makes the position flat. The event alone does not touch
  // the stop leg; the step after it cancels that leg and drops the state, so st is not read again
  // past this point.
  book_apply_event(m.book, ev::Filled{*st->take_link, 2, 104, 0, 20});
  m.step(21);
  EXPECT_EQ(m.state(), nullptr);
  EXPECT_EQ(m.order(stop_id).status, OrderStatus::Cancelled);
  // The stop was cancelled by the book itself. If that queued a sibling cancel as a venue's cancel
  // does, the book would go on to cancel the take that has just filled.
  EXPECT_TRUE(m.book.sibling_cancels.empty());
  notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(std::get<bn::ProtectionRemoved>(notices[0]).text, "позиция закрыта");
  // The book's mark for a cancel of its own must be gone once the cancel is confirmed.
  EXPECT_TRUE(m.book.self_cancelled.empty());
}

TEST(ProtectionStep, VenueCancelledLegCancelsItsSiblingAtTheNextStep) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  const uint32_t stop_id = *m.state()->stop_link, take_id = *m.state()->take_link;
  // A cancel the book did not ask for. The event can only queue the sibling's id, as
  // book_apply_event is given no venue; the cancel itself goes out with the next step.
  book_apply_event(m.book, ev::Cancelled{take_id, 20});
  EXPECT_EQ(m.book.sibling_cancels, std::vector<uint32_t>{stop_id});
  m.step(21);
  EXPECT_EQ(m.order(stop_id).status, OrderStatus::Cancelled);
}

TEST(ProtectionStep, SiblingCancelGoesThroughTheLegsOwnVenue) {
  Market m;
  FakeVenue other;  // the venue of connection 2
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  const uint32_t stop_id = *m.state()->stop_link;
  book_apply_event(m.book, ev::Cancelled{*m.state()->take_link, 20});
  // Same account and symbol but another connection. The queued id must neither be sent to this
  // venue nor dropped from the queue, or the stop would stay working with nobody left to cancel
  // it.
  book_protection_step(m.book, "A1", 2, "TEST", other, m.ins, 21);
  EXPECT_TRUE(other.cancelled.empty());
  EXPECT_EQ(m.order(stop_id).status, OrderStatus::Active);
  EXPECT_EQ(m.book.sibling_cancels, std::vector<uint32_t>{stop_id});
  m.step(22);
  EXPECT_EQ(m.order(stop_id).status, OrderStatus::Cancelled);
}

TEST(ProtectionStep, StopMovesOnlyBeyondHalfATick) {
  Market m;
  // Tick and price are set before the buy because the legs are priced and placed inside that call.
  m.ins.tick_size = 0.5;
  m.ins.last_price = 100;
  // Trailing 1 % from the best price seen, snapped up to the 0.5 grid.
  m.buy_protected(2, spec(ProtectionUnit::Percent, 0, 0, 1));
  ASSERT_NEAR(*m.state()->stop, 99, 1e-9);
  const uint32_t first = *m.state()->stop_link;
  m.take_notices();
  // The new level must beat the current stop by more than half a tick, 99 + 0.25. This keeps the
  // leg from being cancelled and placed again over tiny changes.
  m.ins.last_price = 100.4;  // level 99.396 -> 99.5: above 99.25, moves
  m.step(20);
  ASSERT_NEAR(*m.state()->stop, 99.5, 1e-9);
  EXPECT_EQ(m.order(first).status, OrderStatus::Cancelled);
  auto notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  auto& moved = std::get<bn::StopMoved>(notices[0]);
  EXPECT_NEAR(*moved.previous, 99, 1e-9);
  EXPECT_NEAR(moved.stop, 99.5, 1e-9);
  EXPECT_TRUE(m.book.sibling_cancels.empty());  // the book's own cancel does not cascade
  m.ins.last_price = 100.3;                     // lower: the extreme stays
  m.step(21);
  EXPECT_TRUE(m.take_notices().empty());
}

TEST(ProtectionStep, ReversedPositionEndsTheProtection) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  const uint32_t stop_id = *m.state()->stop_link, take_id = *m.state()->take_link;
  m.take_notices();
  // Written straight into the position, past any fill, so the protection still believes in a long
  // until the step compares the two. Legs that sell would add to a short instead of closing it, so
  // both have to go.
  m.book.positions[key()].quantity = -1;  // a snapshot turned it short
  m.step(20);
  EXPECT_EQ(m.state(), nullptr);
  EXPECT_EQ(m.order(stop_id).status, OrderStatus::Cancelled);
  EXPECT_EQ(m.order(take_id).status, OrderStatus::Cancelled);
  EXPECT_TRUE(m.book.sibling_cancels.empty());
  auto notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(std::get<bn::ProtectionRemoved>(notices[0]).text, "позиция развернулась");
}

// The trader reads the program's words; the venue's own text goes to the log.
TEST(ProtectionStep, RejectedLegClearsItsLinkAndSaysWhy) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  const uint32_t stop_id = *m.state()->stop_link;
  m.take_notices();
  // Has to exist before the event below, which is what writes the venue's text to the log.
  korvid::testing::LogCapture logs;
  book_apply_event(m.book, ev::Rejected{stop_id, "would trigger immediately", 20});
  // The link and the level are cleared by the event itself, with no step in between, so the state
  // does not show a stop that the venue does not hold.
  EXPECT_FALSE(m.state()->stop_link.has_value());
  EXPECT_FALSE(m.state()->stop.has_value());
  auto notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(std::get<bn::ProtectionFailed>(notices[0]).text, "биржа не приняла стоп, позиция без стопа");
  EXPECT_TRUE(logs.contains("would trigger immediately"));
}

// The venue answers later: "Защита взведена" is said once it has taken both legs, not when
// they are sent; a moved stop it refuses is said refused, never moved, and is not sent again
// at every step: a few times over a minute, after growing pauses.
TEST(ProtectionStep, ArmedAndMovedAreSaidOnlyForLegsTheVenueTook) {
  Market m;
  // Answers now wait in the venue until poll hands them over, so an order sent in one pump is
  // answered in the next one.
  m.venue.place_answer = FakeVenue::Answer::Later;
  bool refuse_stops = false;
  // Replaces the fixture's handler. refuse_stops is captured by reference, so flipping it later
  // changes the answers of this same venue.
  m.venue.on_place = [&](const Order& o, uint64_t now) -> std::vector<VenueEvent> {
    if (refuse_stops && o.kind == OrderKind::StopMarket)
      return {ev::Rejected{o.local_id, "биржа -2022: ReduceOnly Order is rejected.", now}};
    std::vector<VenueEvent> out{ev::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
    if (o.kind == OrderKind::Market) out.push_back(ev::Filled{o.local_id, o.quantity, 100, 0, now});
    return out;
  };
  // Polls before it steps, so the step sees the answers to what the previous pump sent. The entry
  // is sent at 10 and filled in pump 11, which sends the legs; they are accepted in pump 12, and
  // just then the notice appears.
  auto pump = [&](uint64_t now) {
    for (auto& e : m.venue.poll(m.ins, now)) book_apply_event(m.book, e);
    m.step(now);
  };
  m.buy_protected(1, spec(ProtectionUnit::Percent, 0, 4, 2));
  pump(11);  // the entry filled: both legs sent
  ASSERT_TRUE(m.state() && m.state()->stop_link && m.state()->take_link);
  EXPECT_TRUE(m.take_notices().empty()) << "sent is not armed";
  pump(12);
  auto notices = m.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  const auto& placed = std::get<bn::ProtectionPlaced>(notices[0]);
  EXPECT_NEAR(*placed.stop, 98, 1e-9);
  EXPECT_NEAR(*placed.take, 104, 1e-9);

  // The price runs up: the trailing stop is moved, and the venue refuses the new one.
  refuse_stops = true;
  // The trailing level rises from 98 to 110 * 0.98 = 107.8, far more than half a tick, so the stop
  // has to move.
  m.ins.last_price = 110;
  auto stop_posts = [&] {
    return std::count_if(m.venue.placed.begin(), m.venue.placed.end(),
                         [](const Order& o) { return o.kind == OrderKind::StopMarket; });
  };
  // Counted before the price run, so the first stop that was accepted is left out of the retries.
  const auto before = stop_posts();
  std::vector<BookNotice> told;
  for (uint64_t now = 13; now <= 73; ++now) {
    // Two pumps at the same second: the first may send a stop, the second brings the refusal. That
    // way the pause is measured without an extra second of waiting for the answer.
    for (int i = 0; i < 2; ++i) pump(now);
    for (auto& n : m.take_notices()) told.push_back(n);
  }
  // Sent at 13, again after 10 s and after 20 s more; then it waits for a change.
  EXPECT_EQ(stop_posts() - before, 3);
  // Three refusals, one notice: repeated failures of the same stop are not told again, and no move
  // is announced either.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(std::get<bn::ProtectionFailed>(told[0]).text, bn::kStopLegRefusedText);
  EXPECT_FALSE(m.state()->stop.has_value()) << "the position shows no stop";

  // The venue takes stops again and the position grows: a fresh try, said armed once taken.
  refuse_stops = false;
  // The larger position is the change that ends the waiting: the protection now has to cover 2,
  // not 1, so the stop is tried again although the earlier tries were used up.
  m.buy_protected(1, spec(ProtectionUnit::Percent, 0, 4, 2));
  // Three pumps leave room for the fill of the entry, the new legs and the venue's answers to
  // them.
  pump(80);
  pump(81);
  pump(82);
  EXPECT_GT(stop_posts() - before, 3);
  ASSERT_TRUE(m.state() && m.state()->stop_link);
  EXPECT_EQ(m.order(*m.state()->stop_link).status, OrderStatus::Active);
  notices = m.take_notices();
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                          [](const BookNotice& n) { return std::holds_alternative<bn::ProtectionPlaced>(n); }));
  // The memory of the refusal must go once a stop is accepted, or it would weigh on later moves of
  // a leg that works.
  EXPECT_FALSE(m.state()->stop_refused.has_value());
}

// Trailing over a rising price while the venue refuses every cancel (as an exchange answering
// -1001): the old stop stays and is asked again at growing pauses, the new one waits for it to
// go, so the position never holds two stops; "Стоп передвинут" only once the old one is gone.
TEST(ProtectionStep, AMovedStopWaitsUntilTheOldOneIsCancelled) {
  Market m;
  m.venue.place_answer = FakeVenue::Answer::Later;
  m.venue.cancel_answer = FakeVenue::Answer::Later;
  bool refuse = true;
  m.venue.on_cancel = [&](const Order& o, uint64_t now) -> std::vector<VenueEvent> {
    if (!refuse) return {ev::Cancelled{o.local_id, now}};
    ev::Rejected r{o.local_id, "биржа отказала (код -1001)", now};
    // Marks the rejection as an answer to the cancel request. Without it the event would say that
    // the order itself was refused, and the book would take the working stop for gone.
    r.to_cancel = true;
    return {r};
  };
  // Counts over all orders of the book, not over the link in the protection state, so a second
  // stop that the state had lost sight of would still be found.
  auto open_stops = [&] {
    size_t n = 0;
    for (const auto& [id, o] : m.book.orders.all())
      if (order_is_open(o) && o.kind == OrderKind::StopMarket) ++n;
    return n;
  };
  std::vector<std::string> told;
  size_t most = 0;
  auto pump = [&](uint64_t now) {
    for (auto& e : m.venue.poll(m.ins, now)) book_apply_event(m.book, e);
    m.step(now);
    // Taken after each step and kept as a maximum, so two stops open for a single pump are caught
    // even if one has gone by the end.
    most = std::max(most, open_stops());
    for (auto& n : m.take_notices()) told.push_back(book_notice_text(n, 2));
  };
  m.ins.last_price = 100;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 0, 0, 1));
  for (uint64_t now = 11; now <= 12; ++now) pump(now);
  ASSERT_TRUE(m.state() && m.state()->stop_link);
  // The leg that must survive the whole run of refused cancels; later checks compare the link with
  // this id.
  const uint32_t first = *m.state()->stop_link;
  ASSERT_EQ(m.order(first).status, OrderStatus::Active);
  told.clear();
  const size_t cancels_before = m.venue.cancelled.size();
  for (uint64_t now = 13; now < 43; ++now) {
    // Goes from 101 at second 13 to 130 at second 42, so the wanted stop level changes all the
    // time. A change of level must not restart the pauses between cancel requests.
    m.ins.last_price = 100 + static_cast<double>(now - 12);  // a new high every second
    pump(now);
    pump(now);
  }
  EXPECT_EQ(most, 1u) << "never two stop legs open";
  EXPECT_EQ(m.state()->stop_link, first) << "the old stop stays";
  // The state keeps showing the level that is really working at the venue, not the one it wants to
  // reach.
  EXPECT_NEAR(*m.state()->stop, 99, 1e-9);
  EXPECT_EQ(m.order(first).status, OrderStatus::Active);
  // Asked again at the book's pace (1, 2, 4, 8, 16 s), not at every step.
  const size_t asked = m.venue.cancelled.size() - cancels_before;
  // With the first request at 13, pauses of 1, 2, 4 and 8 s lead to 14, 16, 20 and 28, five
  // requests in the 30 seconds; the next pause of 16 s runs past the end. The bounds leave some
  // room for how answers and steps fall together.
  EXPECT_GE(asked, 3u);
  EXPECT_LE(asked, 7u);
  // The cancel was refused several times, but the user is told once for this order.
  ASSERT_EQ(told, std::vector<std::string>{"Заявка " + std::to_string(first) + " не снята: биржа отказала (код -1001)"});

  // The venue takes cancels again: the old stop goes, then the new one, said moved once.
  refuse = false;
  told.clear();
  // Long enough to outlast the longest pause still running, 16 s, and then to cancel the old stop,
  // place the new one and have it accepted.
  for (uint64_t now = 43; now < 80; ++now) pump(now);
  EXPECT_EQ(most, 1u);
  EXPECT_EQ(m.order(first).status, OrderStatus::Cancelled);
  ASSERT_TRUE(m.state()->stop_link && *m.state()->stop_link != first);
  EXPECT_EQ(m.order(*m.state()->stop_link).status, OrderStatus::Active);
  EXPECT_NEAR(*m.state()->stop, 128.7, 1e-9);  // 1 % under the high of 130
  // One jump from 99 to 130 * 0.99 = 128.70. The levels wanted in between were not placed, so they
  // are not mentioned.
  ASSERT_EQ(told, std::vector<std::string>{"Стоп передвинут: 128.70"});
}

TEST(ProtectionStep, NoTickNoMaintenance) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 0, 0, 1));
  m.take_notices();
  // Without a tick no price can be put on the grid. At 150 the trailing stop would belong at
  // 148.5, yet the step must leave the legs as they are.
  m.ins.tick_size = 0;
  m.ins.last_price = 150;
  m.step(20);
  EXPECT_TRUE(m.take_notices().empty());
}

// ---- a stop kept by the book (QUIK) ----------------------------------------------------------------

struct LocalStop : Market {
  // Builds on a venue without native stops. The fill is applied by hand, and since an event cannot
  // place orders, the step after it is what arms the protection: the take goes to the venue, the
  // stop stays as a level in the state.
  LocalStop() : Market(false) {
    fill_market = false;  // QUIK answers later
    const uint32_t entry = buy_protected(2, spec(ProtectionUnit::Percent, 2, 4));
    book_apply_event(book, ev::Filled{entry, 2, 100, 0, 11});
    step(11);
  }
  // True when this call sent a closing order; false when the stop is not hit, a close is still
  // working or its fate is unknown.
  bool check(uint64_t now) { return book_local_stop_check(book, "A1", 1, "TEST", venue, ins, now); }
};

// The notice names the stop that protects the position, though the venue holds only the take.
TEST(LocalStop, ArmsWithTheLocalStopInTheNotice) {
  LocalStop q;
  ASSERT_NE(q.state(), nullptr);
  // The level without a link is what marks a stop that the book keeps itself.
  EXPECT_FALSE(q.state()->stop_link.has_value());
  EXPECT_NEAR(*q.state()->stop, 98, 1e-9);
  auto notices = q.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  auto& placed = std::get<bn::ProtectionPlaced>(notices[0]);
  ASSERT_TRUE(placed.stop.has_value());
  EXPECT_NEAR(*placed.stop, 98, 1e-9);
  EXPECT_TRUE(placed.stop_local);
  EXPECT_NEAR(*placed.take, 104, 1e-9);
  EXPECT_EQ(book_notice_text(notices[0], 2), "Защита взведена: локальный стоп 98.00, тейк 104.00");
  EXPECT_TRUE(book_notice_ok(notices[0]));
  // No venue order was ever a stop.
  for (auto& o : q.venue.placed) EXPECT_NE(o.kind, OrderKind::StopMarket);
}

TEST(LocalStop, HitCancelsTheTakeAndClosesUntilFlatButNeverAfterUnknown) {
  LocalStop q;
  const uint32_t take = *q.state()->take_link;
  q.take_notices();
  q.ins.last_price = 98.5;
  EXPECT_FALSE(q.check(20));
  // Touching the level exactly is already a hit; 98.5 above it was not.
  q.ins.last_price = 98;
  ASSERT_TRUE(q.check(21));
  // The take has to go along with the close: left working, it could sell a second time after the
  // position is flat.
  EXPECT_EQ(q.order(take).status, OrderStatus::Cancelled);
  EXPECT_EQ(q.venue.cancelled.size(), 1u);
  ASSERT_NE(q.state(), nullptr);
  const uint32_t close = *q.state()->close_order;
  const Order& c = q.order(close);
  EXPECT_EQ(c.kind, OrderKind::Market);
  EXPECT_EQ(c.side, OrderSide::Sell);
  // Immediate-or-cancel: what cannot trade at once is dropped, so no remainder of the close is
  // left resting at the venue.
  EXPECT_EQ(c.tif, TimeInForce::Ioc);
  EXPECT_TRUE(c.reduce_only);
  EXPECT_DOUBLE_EQ(c.quantity, 2);
  auto notices = q.take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(std::get<bn::ProtectionRemoved>(notices[0]).text, "локальный стоп сработал");

  EXPECT_FALSE(q.check(22));  // the close is still working
  // A rejection is certain: nothing traded, so the full quantity may be sent again as a new order
  // with a new id.
  book_apply_event(q.book, ev::Rejected{close, "no liquidity", 22});
  ASSERT_TRUE(q.check(23));  // a rejected close is sent again
  const uint32_t again = *q.state()->close_order;
  EXPECT_NE(again, close);
  // Lost means that the outcome is unknown. If the order did trade, another sell of 2 would turn
  // the position short, so from here the book waits for news of the position.
  book_apply_event(q.book, ev::Lost{again, 24});
  EXPECT_FALSE(q.check(25));  // it may have traded: never again
  EXPECT_FALSE(q.check(26));
  q.step(27);  // still not flat: the state stays, and no new legs are placed
  ASSERT_NE(q.state(), nullptr);
  EXPECT_FALSE(q.state()->take_link.has_value());

  // A venue row with quantity 0 is the proof that was missing; the next step then drops the state.
  book_apply_event(q.book, ev::PositionSnapshot{{"A1", 1}, "TEST", 0, 0, 28});
  q.step(28);
  EXPECT_EQ(q.state(), nullptr);
  EXPECT_TRUE(q.take_notices().empty());  // the local-stop notice already said it
}

TEST(LocalStop, PartialCloseCancelledIsResentForTheRest) {
  LocalStop q;
  q.ins.last_price = 97;
  ASSERT_TRUE(q.check(20));
  const uint32_t close = *q.state()->close_order;
  // Half of the 2 is sold before the rest of the close is cancelled. The next check must size its
  // order by what is left, 2 - 1 = 1; repeating the original 2 would leave a short of 1.
  book_apply_event(q.book, ev::Filled{close, 1, 97, 0, 20});
  book_apply_event(q.book, ev::Cancelled{close, 20});
  ASSERT_TRUE(q.check(21));
  EXPECT_DOUBLE_EQ(q.order(*q.state()->close_order).quantity, 1);
}

// The close filled; a position row that has not caught up yet (QUIK sends its tables later)
// must not send a second close, which would turn the position. Whether the row comes before
// or after the protection step, the venue sees exactly one close.
TEST(LocalStop, FilledCloseThenAStalePositionRowSendsNoSecondClose) {
  for (bool step_between : {false, true}) {
    SCOPED_TRACE(step_between ? "step between the fill and the row" : "row before the step");
    LocalStop q;
    q.ins.last_price = 97;
    ASSERT_TRUE(q.check(20));
    const uint32_t close = *q.state()->close_order;
    // Drains the arming notice and the one saying the stop was hit, so the check at the end sees
    // just what the late row caused.
    q.take_notices();
    book_apply_event(q.book, ev::Filled{close, 2, 97, 0, 21});
    // In this variant the step sees the flat position and ends the protection, so the row that
    // follows finds nothing left to act on.
    if (step_between) q.step(21);
    book_apply_event(q.book, ev::PositionSnapshot{{"A1", 1}, "TEST", 2, 100, 21});
    // Several rounds of both calls, because a second close might come late and not in the first
    // round.
    for (uint64_t t = 22; t < 26; ++t) {
      q.step(t);
      q.check(t);
    }
    size_t closes = 0;
    // Counts market sells among all orders the venue received, whatever their fate; the entry was
    // a buy and the take a limit order, so neither is included.
    for (auto& o : q.venue.placed) closes += o.kind == OrderKind::Market && o.side == OrderSide::Sell ? 1 : 0;
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(q.state(), nullptr);
    auto notices = q.take_notices();
    if (!step_between) {
      // The book's own fills say flat, its position says 2: the user is told, as a warning.
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(book_notice_text(notices[0], 2), "Защита снята: позиция не закрыта");
      EXPECT_FALSE(book_notice_ok(notices[0]));
    }
  }
}

// QUIK orders cannot be reduce-only: a second take leg must not work beside the old one.
TEST(LocalStop, NewTakeWaitsUntilTheOldOneIsCancelled) {
  LocalStop q;
  const uint32_t old_take = *q.state()->take_link;
  // The venue stays silent about the cancel, which holds the old take in CancelPending until the
  // test delivers the confirmation.
  q.venue.cancel_answer = FakeVenue::Answer::Never;
  // The position grows from 2 to 3, so the take of 2 no longer fits and has to be replaced.
  book_apply_event(q.book, ev::PositionSnapshot{{"A1", 1}, "TEST", 3, 100, 20});
  const size_t places = q.venue.placed.size();
  q.step(20);
  EXPECT_EQ(q.order(old_take).status, OrderStatus::CancelPending);
  EXPECT_EQ(q.venue.placed.size(), places);
  // The link is dropped as soon as the cancel is sent, although the old order may still fill. An
  // empty link is therefore not enough to place the new leg; the old one must be closed first.
  EXPECT_FALSE(q.state()->take_link.has_value());
  // Another step while the cancel is unanswered must not lose patience and place the leg.
  q.step(21);
  EXPECT_EQ(q.venue.placed.size(), places);
  book_apply_event(q.book, ev::Cancelled{old_take, 22});
  q.step(22);
  ASSERT_TRUE(q.state()->take_link.has_value());
  EXPECT_DOUBLE_EQ(q.order(*q.state()->take_link).quantity, 3);
  EXPECT_EQ(q.venue.placed.size(), places + 1);
}

TEST(LocalStop, NothingOnVenuesWithTheirOwnStops) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  // Far through the stop at 98. The venue's own order does the closing here; a close sent by the
  // book as well could sell the position twice.
  m.ins.last_price = 50;
  EXPECT_FALSE(book_local_stop_check(m.book, "A1", 1, "TEST", m.venue, m.ins, 20));
}

// ---- legs gone over a reconnect ----------------------------------------------------------------

TEST(ProtectionReconnect, BinanceLegGoneIsPlacedAgainAndTheOtherStays) {
  Market m;
  m.buy_protected(1, spec(ProtectionUnit::Percent, 2, 4));
  const uint32_t stop_id = *m.state()->stop_link, take_id = *m.state()->take_link;
  m.take_notices();
  ev::Cancelled gone{stop_id, 30};
  // Tells a leg found missing while catching up with the venue from one cancelled during normal
  // work. With resync the sibling is kept and the missing leg is placed again; without it the
  // sibling would be cancelled too.
  gone.resync = true;
  book_apply_event(m.book, gone);
  EXPECT_TRUE(m.book.sibling_cancels.empty());
  const size_t places = m.venue.placed.size();
  m.step(31);
  ASSERT_TRUE(m.state()->stop_link.has_value());
  EXPECT_NE(*m.state()->stop_link, stop_id);
  EXPECT_EQ(m.state()->take_link, take_id);
  EXPECT_EQ(m.order(take_id).status, OrderStatus::Active);
  // One new order, the stop. The take keeps its id and its place at the venue.
  EXPECT_EQ(m.venue.placed.size(), places + 1);
  EXPECT_NEAR(*m.order(*m.state()->stop_link).stop, 98, 1e-9);
}

TEST(ProtectionReconnect, QuikLegCancelledInTheTableIsPlacedAgainOrReported) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "placing refused" : "placed again");
    LocalStop q;
    const uint32_t take = *q.state()->take_link;
    // Gives the take the venue number 700 that the row below carries.
    book_apply_event(q.book, ev::Accepted{take, "700", 12});
    q.take_notices();
    // After the bridge reconnects its table shows the take leg cancelled, nothing filled.
    QuikOrderRow row{"TEST", 700, 2 | 4 | 8, 104, 2, 2, take, 12};
    EXPECT_TRUE(book_sync_venue_orders(q.book, "A1", 1, {row}, 40));
    // The sync clears the link but places nothing; the replacement is left to the next step.
    EXPECT_FALSE(q.state()->take_link.has_value());
    // Locked after the sync and before the step, so the leg is known to be gone but its
    // replacement is refused. The user must then hear the reason, as the position is left without
    // its take.
    q.book.limits.locked = locked;
    q.step(41);
    auto notices = q.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    if (locked) {
      EXPECT_FALSE(q.state()->take_link.has_value());
      EXPECT_EQ(std::get<bn::ProtectionFailed>(notices[0]).text, "trading is locked");
    } else {
      ASSERT_TRUE(q.state()->take_link.has_value());
      EXPECT_NE(*q.state()->take_link, take);
      EXPECT_TRUE(std::holds_alternative<bn::ProtectionPlaced>(notices[0]));
    }
  }
}

}  // namespace
}  // namespace korvid::core::trading

namespace korvid::core::trading {
namespace {

TEST(BookNoticeText, TextsAsTheUserReadsThem) {
  using namespace korvid::core::trading::testing;
  struct Case {
    BookNotice notice;
    uint8_t decimals;
    const char* text;
    bool ok;
  };
  // ok depends on the content, not just on the kind of notice. ProtectionPlaced with a take but no
  // stop is a warning, yet with neither it is fine; ProtectionRemoved is fine for a closed
  // position and a warning when the legs have gone from the venue.
  const Case cases[] = {
      {book_notices::ProtectionPlaced{98, 104, key()}, 2, "Защита взведена: стоп 98.00, тейк 104.00", true},
      // The instrument's decimals as the ladder writes them (at least 2), trailing zeros kept.
      {book_notices::ProtectionPlaced{64218, 62634, key()}, 1, "Защита взведена: стоп 64218.00, тейк 62634.00", true},
      {book_notices::StopMoved{98, key(), 64218.5}, 3, "Стоп передвинут: 64218.500", true},
      {book_notices::ProtectionPlaced{std::nullopt, std::nullopt, key()}, 2, "Защита взведена: без стопа, без тейка",
       true},
      {book_notices::StopMoved{98, key(), 1.5}, 0, "Стоп передвинут: 1.50", true},
      // A refused stop: the take alone is no protection, and the line says what holds.
      {book_notices::ProtectionPlaced{std::nullopt, 260.14, key()}, 2, "Тейк выставлен, стопа нет: тейк 260.14", false},
      {book_notices::ProtectionPlaced{245.13, 260.14, key(), true}, 2,
       "Защита взведена: локальный стоп 245.13, тейк 260.14", true},
      {book_notices::ProtectionPlaced{98, std::nullopt, key()}, 2, "Защита взведена: стоп 98.00, без тейка", true},
      {book_notices::ProtectionFailed{key(), "trading is locked"}, 2, "Защита не встала: trading is locked", false},
      {book_notices::ProtectionRemoved{key(), "позиция закрыта"}, 2, "Защита снята: позиция закрыта", true},
      {book_notices::CancelRefused{key(), 7, "no such order at the venue"}, 2,
       "Заявка 7 не снята: no such order at the venue", false},
      {book_notices::OrderGone{key(), 12}, 2, "Заявки 12 нет на бирже — убрана из списка", false},
      {book_notices::ProtectionRemoved{key(), book_notices::kProtectionLegsGoneText}, 2,
       "Защита снята: стопа и тейка на бирже больше нет", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(book_notice_text(c.notice, c.decimals), c.text);
    EXPECT_EQ(book_notice_ok(c.notice), c.ok) << c.text;
  }
}

TEST(BookNoticeText, RefusalsOfSeveralOrdersNameThemAll) {
  struct Case {
    size_t n;
    const char* head;
  };
  // The Russian endings follow the last digit, except that 11 and 12 go with 5: 2 and 23 take
  // "заявки", 5, 11 and 12 take "заявок". 21 takes "заявка" and also the singular "снята".
  for (const Case& c : {Case{2, "Не сняты 2 заявки"}, Case{5, "Не сняты 5 заявок"}, Case{11, "Не сняты 11 заявок"},
                        Case{12, "Не сняты 12 заявок"}, Case{21, "Не снята 21 заявка"}, Case{23, "Не сняты 23 заявки"}}) {
    std::vector<uint32_t> ids;
    std::string named;
    for (uint32_t id = 1; id <= c.n; ++id) {
      ids.push_back(id);
      named += (id > 1 ? ", " : "") + std::to_string(id);
    }
    EXPECT_EQ(cancel_refusals_text(ids, "нет связи с биржей"),
              std::string(c.head) + " (" + named + "): нет связи с биржей");
  }
  // A single order gets a sentence of its own, with no count and no brackets.
  EXPECT_EQ(cancel_refusals_text({15}, "нет связи с биржей"), "Заявка 15 не снята: нет связи с биржей");
}

// However many orders a notice is about, it stays a line: gone orders are counted and a few
// named, refusals named up to a bound; the count is grouped as the panel writes numbers.
TEST(BookNoticeText, ManyOrdersAreCountedNotAllNamed) {
  using namespace korvid::core::trading::testing;
  std::vector<BookNotice> gone;
  std::vector<uint32_t> refused;
  for (uint32_t id = 1; id <= 20000; ++id) {
    gone.push_back(book_notices::OrderGone{key(), id});
    refused.push_back(id);
  }
  // The second argument gives the number of decimals for a key; it is asked per key because one
  // batch may mix instruments.
  const auto lines = book_notice_lines(gone, [](const PositionKey&) -> uint8_t { return 2; });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Заявок 20 000 нет на бирже — убраны из списка: 1, 2, 3 …");
  // Four is the first length that gets a count and an ellipsis; up to three orders are all named
  // and the count is left out, as the next check shows.
  gone.resize(4);
  EXPECT_EQ(book_notice_lines(gone, [](const PositionKey&) -> uint8_t { return 2; })[0].text,
            "Заявок 4 нет на бирже — убраны из списка: 1, 2, 3 …");
  gone.resize(3);
  EXPECT_EQ(book_notice_lines(gone, [](const PositionKey&) -> uint8_t { return 2; })[0].text,
            "Заявок 1, 2, 3 нет на бирже — убраны из списка");
  const std::string text = cancel_refusals_text(refused, "нет связи с биржей");
  EXPECT_EQ(text.rfind("Не сняты 20 000 заявок (1, 2, 3, ", 0), 0u) << text;
  // Refusals are named up to the 24th id, far more than the three for gone orders, then cut with
  // an ellipsis. The reason still follows after the list.
  EXPECT_NE(text.find(", 24 …): нет связи с биржей"), std::string::npos) << text;
  // size() counts bytes, and a Cyrillic letter takes two in UTF-8, so the line is shorter on
  // screen than this bound suggests.
  EXPECT_LT(text.size(), 200u);
}

// Notices that came in one tick: refusals of one key and one reason make one line where the
// first stood, the ids in the order they came; another reason or another key is its own line.
TEST(BookNoticeText, NoticesThatCameTogetherAreSaidTogether) {
  using namespace korvid::core::trading::testing;
  using namespace book_notices;
  // Nine notices become six lines. Refusals 15, 12 and 13 share key and reason and join at the
  // place of 15; 14 has another reason and 20 another key, so each stays apart. The two gone
  // orders join at the place of 9.
  const std::vector<BookNotice> notices = {
      CancelRefused{key(), 15, "нет связи с биржей"},
      ProtectionRemoved{key(), "позиция закрыта"},
      CancelRefused{key(), 12, "нет связи с биржей"},
      CancelRefused{key(), 14, "биржа отказала (код -1000)"},
      OrderGone{key(), 9},
      CancelRefused{key(2), 20, "нет связи с биржей"},
      CancelRefused{key(), 13, "нет связи с биржей"},
      OrderGone{key(), 8},
      StopMoved{98, key(), 99.125},
  };
  // Gives 3 decimals to the first key and 2 to others; 99.125 in the last line shows that the
  // answer for the notice's own key is used.
  const auto lines = book_notice_lines(notices, [](const PositionKey& k) -> uint8_t { return k == key() ? 3 : 2; });
  const std::vector<std::pair<std::string, bool>> want = {
      {"Не сняты 3 заявки (15, 12, 13): нет связи с биржей", false},
      {"Защита снята: позиция закрыта", true},
      {"Заявка 14 не снята: биржа отказала (код -1000)", false},
      {"Заявок 9, 8 нет на бирже — убраны из списка", false},
      {"Заявка 20 не снята: нет связи с биржей", false},
      {"Стоп передвинут: 99.125", true},
  };
  // The merged line also carries the ids as numbers, in order of arrival and not sorted, so they
  // need not be read back out of the text.
  EXPECT_EQ(lines[0].refused, (std::vector<uint32_t>{15, 12, 13}));
  EXPECT_TRUE(lines[1].refused.empty());
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].text, want[i].first) << i;
    EXPECT_EQ(lines[i].ok, want[i].second) << i;
  }
  // The line for order 20 keeps the key of its own connection.
  EXPECT_EQ(lines[4].key, key(2));
}

TEST(BookActiveKeys, OrdersProtectionAndPositionsWhateverIsOnScreen) {
  using namespace korvid::core::trading::testing;
  TradingBook book;
  korvid::testing::FakeVenue venue;
  // The order stays unanswered, and an order still waiting for the venue must already make its key
  // active.
  venue.place_answer = korvid::testing::FakeVenue::Answer::Never;
  (void)book_place_order(book, request(OrderSide::Buy, 1, OrderKind::Limit, 100, 1), ProtectionSpec{}, venue,
                         instrument(), 10);
  book.positions[key(2)] = Position{1, 100, 0, 0};
  book.positions[key(3)] = Position{0, 0, 5, 0};  // flat: nothing to serve
  // An empty state with no legs and no position is enough to keep its key active.
  book.protections[key(4)] = ProtectionState{};
  EXPECT_EQ(book_active_keys(book), (std::vector<PositionKey>{key(1), key(2), key(4)}));
  // 1 is the id the fresh book gave to its first order. Once that order is rejected nothing else
  // holds key(1), so it drops out while the other two stay.
  book_apply_event(book, venue_events::Rejected{1, "no", 11});
  EXPECT_EQ(book_active_keys(book), (std::vector<PositionKey>{key(2), key(4)}));
}

}  // namespace
}  // namespace korvid::core::trading
