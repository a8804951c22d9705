// Trading from the keyboard: the seven trading hotkeys on the panel under the pointer (a
// bubble DOM) or the window's trading panel, and the DOM's two clear hotkeys. New orders go
// to `trade_entry_start`, the cancel-all to the confirmation form. UI thread only.
#pragma once

#include <cstdint>

#include "korvid/core/trading/book_types.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/ui/app/routing.h"

namespace korvid::ui::app {

struct App;

// Buy or sell at market (`at_book` off) or at the own best quote (on).
void trading_hotkey_order(App& app, core::trading::OrderSide side, bool at_book, uint64_t os_id);
// 0 close the position, 1 reverse it, 2 cancel all orders.
void trading_hotkey_action(App& app, uint8_t action, uint64_t os_id);

// The hotkey link's trading and clear-bar actions; false for every other action. An
// auto-repeated key starts nothing here.
bool trade_entry_hotkey(App& app, settings::HotkeyAction action, const KeyContext& ctx);

}  // namespace korvid::ui::app
