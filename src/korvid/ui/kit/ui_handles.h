// The shared handles start-up builds and the UI reaches (`UiHandles`): the market store, the
// settings, the workspace, the command channels and the trading core's tables. Each store is
// reached only under its own lock (order: workspace, settings, market store). Kept apart from
// ui_context.h, which only names it, so that a room that never touches a store does not parse
// the market core.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvid/adapters/commands.h"
#include "korvid/core/trade_accounts.h"
#include "korvid/runtime/try_sender.h"
#include "korvid/util/shared.h"

// The stores are held by pointer: their users include their headers.
namespace korvid::core {
struct MarketStore;
struct InstrumentRowsTable;
struct InstrumentExpiries;
struct AccountStore;
}  // namespace korvid::core
namespace korvid::settings {
struct Settings;
}
namespace korvid::ui::model {
struct Workspace;
}
namespace korvid::core {
struct SharedOrderFeedback;
}

namespace korvid::ui::kit {

// Execution reports of the QUIK bridge, taken whole by the roll (which defines it).
struct QuikExecQueue;

struct UiHandles {
  SharedPtr<core::MarketStore> market_store;
  SharedPtr<settings::Settings> settings;
  SharedPtr<model::Workspace> workspace;
  std::string start_symbol;
  std::optional<rt::TrySender<adapters::AdapterCommandMessage>> adapter_commands;
  SharedPtr<core::InstrumentRowsTable> instrument_rows;
  SharedPtr<core::AccountStore> accounts_by_connection;
  std::shared_ptr<QuikExecQueue> quik_exec_queue;
  SharedPtr<core::InstrumentExpiries> instrument_index;  // symbol -> expiry, Unix s
  std::optional<rt::TrySender<adapters::ControlCommand>> control_commands;
  adapters::ConnectionStatusTablePtr connection_status;
  // True while a bridge of the QUIK connection would take a transaction line now; the program
  // passes the bridge store's.
  std::function<bool(uint64_t connection_id)> quik_bridge_live;
  // Whole seconds left on the Binance rate-limit gate; the program passes the adapter's.
  std::function<std::optional<uint64_t>()> throttle_remaining;
  // Trading core: the accounts each QUIK bridge announced, and the bridge's order replies and
  // states the core loop takes in.
  korvid::core::SharedTradeAccounts trade_accounts;
  std::shared_ptr<korvid::core::SharedOrderFeedback> order_feedback;
};

}  // namespace korvid::ui::kit
