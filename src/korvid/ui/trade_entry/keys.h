// Trading from the keyboard: the seven trading hotkeys on the panel under the pointer (a
// bubble DOM) or the window's trading panel. New orders go to `trade_entry_start`, the
// cancel-all to the confirmation form. UI thread only.
#pragma once

#include <cstdint>

#include "korvid/core/trading/book_types.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::trade_entry {

using kit::KeyContext;
using kit::UiContext;

// Buy or sell at market (`at_book` off) or at the own best quote (on).
void trading_hotkey_order(UiContext& ui, TradingUi& t, core::trading::OrderSide side, bool at_book, uint64_t os_id);
// 0 close the position, 1 reverse it, 2 cancel all orders.
void trading_hotkey_action(UiContext& ui, TradingUi& t, uint8_t action, uint64_t os_id);

// The hotkey link's trading actions; false for every other action. An
// auto-repeated key starts nothing here.
bool trade_entry_hotkey(UiContext& ui, TradingUi& t, settings::HotkeyAction action, const KeyContext& ctx);

}  // namespace korvid::ui::trade_entry
