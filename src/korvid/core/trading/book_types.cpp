/*
 * Turns the enums and venue events of the trading book into text. The enum functions return views
 * of string literals, so their results stay valid for the whole run, and the text of a held order
 * is built from three of them. debug_text passes the event through a visitor with one overload per
 * event type. Nothing here keeps state, so calls may come in any order.
 */
#include "korvid/core/trading/book_types.h"

#include <fmt/format.h>

namespace korvid::core::trading {

// Any value other than Buy reads as SELL, even one cast from a number outside the enum.
std::string_view order_side_text(OrderSide s) { return s == OrderSide::Buy ? "BUY" : "SELL"; }

// The switch has no default, so a compiler with switch warnings on can point out a kind added
// later. The return after it covers a value outside the enum, which reads as MARKET.
std::string_view order_kind_text(OrderKind k) {
  switch (k) {
    case OrderKind::Market: return "MARKET";
    case OrderKind::Limit: return "LIMIT";
    case OrderKind::StopMarket: return "STOP_MARKET";
    case OrderKind::StopLimit: return "STOP_LIMIT";
  }
  return "MARKET";
}

std::string_view time_in_force_text(TimeInForce t) {
  switch (t) {
    case TimeInForce::Gtc: return "GTC";
    case TimeInForce::Ioc: return "IOC";
    case TimeInForce::Day: return "DAY";
  }
  return "GTC";
}

// A value outside the enum, such as 9, gets the same text as Unknown.
std::string_view order_status_text(OrderStatus s) {
  switch (s) {
    case OrderStatus::PendingNew: return "PENDING_NEW";
    case OrderStatus::Active: return "ACTIVE";
    case OrderStatus::PartiallyFilled: return "PARTIALLY_FILLED";
    case OrderStatus::Filled: return "FILLED";
    case OrderStatus::CancelPending: return "CANCEL_PENDING";
    case OrderStatus::Cancelled: return "CANCELLED";
    case OrderStatus::Rejected: return "REJECTED";
    case OrderStatus::Unknown: return "UNKNOWN";
  }
  return "UNKNOWN";
}

namespace {
// std::visit needs an overload for each alternative, so an event type added to VenueEvent without
// one here does not compile.
struct DebugVisitor {
  std::string operator()(const venue_events::Accepted& e) const {
    return fmt::format("Accepted(local_id={}, venue_id={}, time={})", e.local_id, e.venue_order_id.value_or("-"),
                       e.time);
  }
  std::string operator()(const venue_events::Filled& e) const {
    // Absent optional fields print as "-", which keeps a missing cumulative apart from a reported
    // 0.
    return fmt::format("Filled(local_id={}, qty={}, price={}, fee={}, time={}, trade_id={}, cum={}, avg={})",
                       e.local_id, e.quantity, e.price, e.fee, e.time, e.trade_id.value_or("-"),
                       e.cumulative ? fmt::format("{}", *e.cumulative) : "-",
                       e.average ? fmt::format("{}", *e.average) : "-");
  }
  std::string operator()(const venue_events::Cancelled& e) const {
    // Flags show only when set, as in "Cancelled(local_id=3, time=5, gone)".
    return fmt::format("Cancelled(local_id={}, time={}{}{})", e.local_id, e.time, e.resync ? ", resync" : "",
                       e.gone ? ", gone" : "");
  }
  std::string operator()(const venue_events::Rejected& e) const {
    return fmt::format("Rejected(local_id={}, reason={}, time={}{})", e.local_id, e.reason, e.time,
                       e.to_cancel ? ", cancel" : "");
  }
  std::string operator()(const venue_events::Triggered& e) const {
    return fmt::format("Triggered(local_id={}, time={})", e.local_id, e.time);
  }
  std::string operator()(const venue_events::Fee& e) const {
    return fmt::format("Fee(local_id={}, amount={}, time={})", e.local_id, e.amount, e.time);
  }
  std::string operator()(const venue_events::Lost& e) const {
    return fmt::format("Lost(local_id={}, time={})", e.local_id, e.time);
  }
  std::string operator()(const venue_events::PositionSnapshot& e) const {
    return fmt::format("PositionSnapshot(account={}, connection={}, symbol={}, qty={}, avg={}, time={})",
                       e.account.account, e.account.connection_id, e.symbol, e.quantity, e.avg_price, e.time);
  }
  std::string operator()(const venue_events::Held& e) const {
    // Unlike in Filled, a missing price or stop prints as 0 here.
    return fmt::format("Held(account={}, connection={}, symbol={}, venue_id={}, {} {} qty={}, filled={}, price={}, "
                       "stop={}, status={}{}, time={})",
                       e.account.account, e.account.connection_id, e.symbol, e.venue_order_id, order_side_text(e.side),
                       order_kind_text(e.kind), e.quantity, e.filled, e.price.value_or(0), e.stop.value_or(0),
                       order_status_text(e.status), e.gone ? ", gone" : "", e.time);
  }
};
}  // namespace

std::string debug_text(const VenueEvent& e) { return std::visit(DebugVisitor{}, e); }

}  // namespace korvid::core::trading
