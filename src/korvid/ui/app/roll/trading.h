// The trading core's glue in the application object: the trading state built over the
// application's handles, the roll's trading slots and the per-tick pump. The order path itself
// is ui/trade_entry/. UI thread only.
#pragma once

#include <cstdint>

#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct DialogWindowsState;
struct RollHooks;

using trade_entry::DrawnForm;
using trade_entry::PendingOrder;
using trade_entry::TradingPanelInput;
using trade_entry::TradingUi;
using trade_entry::kRepeatedPressMs;

// Builds the trading state over the application's handles and fills the roll's trading slots.
void install_trading(kit::UiContext& ui, TradingUi& t, RollHooks& r);

// The per-tick step: the pump, its key check results to the connection dialogs, then its status
// texts to their panels.
bool app_trading_pump(kit::UiContext& ui, TradingUi& t, DialogWindowsState& dialogs, uint64_t now_s);

}  // namespace korvid::ui::app
