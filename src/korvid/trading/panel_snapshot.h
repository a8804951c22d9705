// What a trading-capable panel shows and decides on, gathered once per frame (and on demand
// by the order paths): price, point value, book position and result, live orders of the
// instrument and, on QUIK, the broker's margin, result and free money. An owned copy; the
// texts of the panels, ladders and the confirmation form are pure functions of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/trading/position.h"
#include "korvid/trading/order_action.h"

namespace korvid::trading {

struct TradingState;
struct TradingPanelRef;

struct SnapshotOrderRow {
  std::optional<double> price;    // limit price
  std::optional<double> trigger;  // of the stop kinds
  double quantity = 0, filled = 0;
  uint32_t local_id = 0;
  tr::OrderSide side = tr::OrderSide::Buy;
  tr::TimeInForce tif = tr::TimeInForce::Gtc;
  tr::OrderKind kind = tr::OrderKind::Limit;
  tr::OrderStatus status = tr::OrderStatus::Active;
  // An order placed elsewhere is listed with the exchange's id.
  std::optional<std::string> elsewhere_id = std::nullopt;
};

// The broker's margin of one lot; `venue_position` the broker's signed open quantity.
struct MarginPerLot {
  double buy = 0, sell = 0;
  double venue_position = 0;
};

// The chosen money row of a QUIK account.
struct MoneyLimit {
  std::string currency;  // "SUR" or "RUB"
  int64_t limit_kind = 0;
  double free = 0;    // current balance minus locked
  double locked = 0;  // held in orders
  uint64_t positions = 0;
};

inline constexpr size_t kSnapshotOrderRows = 32;

struct PanelTradingSnapshot {
  std::optional<double> price;  // the book's mark price, else the latest print
  std::optional<double> unrealized;
  std::optional<MarginPerLot> margin;
  tr::Position position;
  std::optional<tr::TradeSummary> broker_result;
  // The protection record: kind 0 a stop is kept, 1 only a take, 2 none; level its stop.
  uint64_t protection_kind = 2;
  double protection_level = 0;
  std::optional<double> protective_order_price;
  std::optional<double> stop_price, take_price;  // where the legs stand
  // Listed legs of an earlier run that the book does not manage as the position's protection.
  std::vector<uint32_t> unmanaged_legs;
  std::string label = "нет счёта";
  std::vector<SnapshotOrderRow> orders;  // newest first, at most kSnapshotOrderRows
  size_t order_count = 0;                // before the cut
  std::optional<MoneyLimit> funds;
  // A demo account: the connection's virtual balance and its first account's currency.
  std::optional<std::pair<double, std::string>> demo_balance;
  bool quik = false;  // the account's connection is a QUIK one: its money rows come from the bridge
  double point_value = 0;  // 0: the instrument is not known
  bool can_trade = false;
  // Why the position and the orders shown may be stale: the venue's last read of them failed.
  std::optional<std::string> stale;
  uint8_t price_decimals = 0, qty_decimals = 0;
  std::optional<OrderContext> context;
};
// The ladders and texts read the same record.
using PanelTradingView = PanelTradingSnapshot;

PanelTradingSnapshot panel_trading_snapshot(TradingState& s, const TradingPanelRef& panel,
                                            const std::string& symbol);

}  // namespace korvid::trading
