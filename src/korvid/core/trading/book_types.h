// Records the trading book and its venues exchange: orders as the venue reads them, account
// references and the events a venue reports back. Venues only ever see copies of orders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "korvid/settings/enums.h"

namespace korvid::core::trading {

enum class OrderSide : uint8_t { Buy = 0, Sell = 1 };
enum class OrderKind : uint8_t { Market = 0, Limit = 1, StopMarket = 2, StopLimit = 3 };
using settings::TimeInForce;  // as the trading panel stores it

// "BUY" / "SELL", "MARKET" ... "STOP_LIMIT", "GTC" / "IOC" / "DAY": the journal's text forms.
std::string_view order_side_text(OrderSide s);
std::string_view order_kind_text(OrderKind k);
std::string_view time_in_force_text(TimeInForce t);

// The account of one connection. Venues copy it into position events without looking inside.
struct AccountRef {
  std::string account;
  uint64_t connection_id = 0;
  friend bool operator==(const AccountRef&, const AccountRef&) = default;
};

// One order of the book (the fields a venue reads; the book owns the rest of its state).
struct Order {
  uint32_t local_id = 0;  // never 0 in the book
  uint64_t connection_id = 0;
  std::string account;
  std::string symbol;
  std::optional<std::string> venue_order_id;  // none until the venue acknowledges it
  std::optional<double> price;
  std::optional<double> stop;
  double quantity = 0;
  double filled = 0;
  bool protection_leg = false;
  uint8_t protection_generation = 0;
  OrderSide side = OrderSide::Buy;
  bool reduce_only = false;
  TimeInForce tif = TimeInForce::Gtc;
  OrderKind kind = OrderKind::Market;
  friend bool operator==(const Order&, const Order&) = default;
};

// An order as trade entry asks for it (or the book builds for protection legs and replacements).
struct OrderRequest {
  std::optional<double> price;  // the limit price
  std::optional<double> stop;   // the trigger of a stop kind
  std::string account;
  uint64_t connection_id = 0;  // 0 means none
  std::string symbol;
  double quantity = 0;  // lots
  bool protection_leg = false;
  uint8_t protection_generation = 0;
  OrderSide side = OrderSide::Buy;
  bool reduce_only = false;
  TimeInForce tif = TimeInForce::Gtc;
  OrderKind kind = OrderKind::Market;
  friend bool operator==(const OrderRequest&, const OrderRequest&) = default;
};

// The limits every new order is checked against; written from the trading settings.
struct RiskLimits {
  std::optional<double> max_lots;      // largest quantity of one order
  std::optional<double> max_value;     // largest notional: price x quantity x lot size
  std::optional<double> max_position;  // largest absolute position an order may produce
  double price_deviation_pct = 0;      // 0 or less switches the distance check off
  bool locked = false;
  bool tick_check = false;
  bool reduce_only_exempt = false;  // reduce-only orders skip the distance check
};

namespace venue_events {
struct Accepted {
  uint32_t local_id = 0;
  std::optional<std::string> venue_order_id;
  uint64_t time = 0;
  friend bool operator==(const Accepted&, const Accepted&) = default;
};
// One execution. quantity > 0; fee in USDT (0 when charged in another asset). trade_id is
// the venue's id of the execution when it gives one, so that an execution reported twice
// (place reply and user-data stream) can be recognised as one.
struct Filled {
  uint32_t local_id = 0;
  double quantity = 0;
  double price = 0;
  double fee = 0;
  uint64_t time = 0;
  std::optional<std::string> trade_id;
  // The order's whole filled quantity after this execution, when the venue reports it
  // (Binance executedQty and stream z, the QUIK O line): a repeated report then adds nothing.
  std::optional<double> cumulative = std::nullopt;
  friend bool operator==(const Filled&, const Filled&) = default;
};
struct Cancelled {
  uint32_t local_id = 0;
  uint64_t time = 0;
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
struct Rejected {
  uint32_t local_id = 0;
  std::string reason;
  uint64_t time = 0;
  friend bool operator==(const Rejected&, const Rejected&) = default;
};
struct Triggered {
  uint32_t local_id = 0;
  uint64_t time = 0;
  friend bool operator==(const Triggered&, const Triggered&) = default;
};
struct Fee {
  uint32_t local_id = 0;
  double amount = 0;
  uint64_t time = 0;
  friend bool operator==(const Fee&, const Fee&) = default;
};
// The venue cannot tell what became of the order.
struct Lost {
  uint32_t local_id = 0;
  uint64_t time = 0;
  friend bool operator==(const Lost&, const Lost&) = default;
};
struct PositionSnapshot {
  AccountRef account;
  std::string symbol;
  double quantity = 0;  // signed, negative is short
  double avg_price = 0;
  uint64_t time = 0;
  friend bool operator==(const PositionSnapshot&, const PositionSnapshot&) = default;
};
}  // namespace venue_events

// Tag order is fixed (0 Accepted ... 7 PositionSnapshot).
using VenueEvent =
    std::variant<venue_events::Accepted, venue_events::Filled, venue_events::Cancelled, venue_events::Rejected,
                 venue_events::Triggered, venue_events::Fee, venue_events::Lost, venue_events::PositionSnapshot>;

// "Filled(local_id=3, qty=0.5, price=100, fee=0.01, time=...)": for logs and test failures.
std::string debug_text(const VenueEvent& e);

}  // namespace korvid::core::trading
