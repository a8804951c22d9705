// The QUIK venue: orders become transaction lines for the bridge script; outcomes come back
// later as the bridge's transaction replies and order rows, which the roll turns into events
// here. A line that could not be queued, that would not be read back as written, or that no
// bridge is there to take, is refused at once with a Rejected event, so nothing waits for an
// answer that cannot come.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/trade_accounts.h"
#include "korvid/core/events.h"
#include "korvid/core/market.h"
#include "korvid/core/trading/venue.h"

namespace korvid::adapters::quik {

// Hands one line towards the connection's bridge; true when it was queued.
using OrderLineSink = std::function<bool(std::string line)>;
// True while a bridge of the connection would take a line now; empty: taken to be there.
using BridgeLive = std::function<bool()>;

inline constexpr std::string_view kNoBridgeCancelText = "QUIK: нет связи с мостом — отмена не отправлена";

class QuikVenue final : public core::trading::Venue {
 public:
  QuikVenue(OrderLineSink sink, core::SharedTradeAccounts accounts, core::SharedMarketStore market,
            BridgeLive live = {})
      : sink_(std::move(sink)), accounts_(std::move(accounts)), market_(std::move(market)), live_(std::move(live)) {}

  std::string name() const override { return "QUIK"; }
  std::vector<core::trading::VenueEvent> place(const core::trading::Order& order,
                                               const core::trading::OrderInstrument& instrument, uint64_t now) override;
  std::vector<core::trading::VenueEvent> cancel(const core::trading::Order& order, uint64_t now) override;
  // Sends "X"; no events.
  std::vector<core::trading::VenueEvent> cancel_all(const std::string& account, uint64_t connection_id,
                                                    uint64_t now) override;
  std::vector<core::trading::VenueEvent> poll(const core::trading::OrderInstrument&, uint64_t) override { return {}; }
  bool supports_stop_orders() const override { return false; }

 private:
  std::string trade_account(const core::trading::Order& order, std::string_view class_code) const;

  bool bridge_gone() const { return live_ && !live_(); }

  OrderLineSink sink_;
  core::SharedTradeAccounts accounts_;
  core::SharedMarketStore market_;
  BridgeLive live_;
};

// What QUIK is sent for a time in force: its line knows GTC and the day (TODAY) only, so
// everything but GTC goes as the day; the confirmation shows this one. A limit IOC stays IOC:
// the venue refuses it rather than leave a resting order nobody asked for.
core::trading::TimeInForce quik_time_in_force(core::trading::OrderKind kind, core::trading::TimeInForce tif);

// The local id a transaction id text names: 1..2147483647, optional "+", digits only.
std::optional<uint32_t> quik_trans_id(std::string_view text);

// ASCII and Cyrillic letters in capitals, everything else as it stands.
std::string quik_upper(std::string_view text);

using OrderLookup = std::function<const core::trading::Order*(uint32_t local_id)>;

// The outcome of a transaction reply. Nothing unless the transaction id names an order of
// the reporting connection (a bridge's numbering may collide with another connection's ids).
std::vector<core::trading::VenueEvent> quik_reply_events(const core::events::TransactionReply& reply,
                                                         const OrderLookup& find, uint64_t now);

// What an order row means for the book order it names (found by its exchange number).
// Nothing when the order is not of the reporting connection. Filled carries the row's
// cumulative quantity, so a row seen twice adds nothing.
std::vector<core::trading::VenueEvent> quik_order_row_events(const core::events::OrderState& row,
                                                             const core::trading::Order& order, uint64_t now);

}  // namespace korvid::adapters::quik
