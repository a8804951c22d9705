// The trading core inside the application object: the one trading state, the order waiting in
// the confirmation form, the trading panels' fields and status lines, the roll's trading slots,
// the trading panel's presses and the confirmation form's routines. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/app/trading/panel_snapshot.h"

namespace korvid::ui::app {

struct App;

// The order of the confirmation form; never written anywhere.
struct PendingOrder {
  trading::OrderAction action;
  std::string title;
  std::optional<std::string> real_account_notice;
  std::optional<std::string> protection_text;
  uint64_t origin_panel = 0;
  bool one_click = false;
};

// A trading-capable panel's order fields and status line (not saved).
struct TradingPanelInput {
  std::string volume_text, price_text;
  std::string status;
  bool status_ok = false;  // the line's mark: a notice or venue result, else an error
  bool locked = false;
};

struct TradingUi {
  std::unique_ptr<trading::TradingState> state;  // made by app_new
  std::optional<PendingOrder> pending_order;
  uint64_t confirm_panel = 0;  // the form's panel while one is open
  std::optional<uint64_t> active_trading_panel;
  uint8_t input_focus = 2;  // 0 volume, 1 price, 2 none
  std::unordered_map<uint64_t, TradingPanelInput> panels;
};

// Builds the trading state over the application's handles and fills the roll's trading slots.
void install_trading(App& app);

// The panel as the trading core sees it; none when the workspace has no such panel.
std::optional<trading::TradingPanelRef> trading_panel_ref(App& app, uint64_t panel_id);
std::vector<trading::TradingPanelRef> trading_panel_refs(App& app);
TradingPanelInput& trading_panel_input(App& app, uint64_t panel_id);
void trading_panel_status(App& app, uint64_t panel_id, std::string text, bool ok);
// The trading snapshot of a panel now (default values for an unknown panel).
trading::PanelTradingSnapshot app_panel_trading_snapshot(App& app, uint64_t panel_id);

// The per-tick step: the pump, then its status texts to their panels.
bool app_trading_pump(App& app, uint64_t now_s);

// ---- confirmation form ----

void trade_confirm_open(App& app, uint64_t panel_id, trading::OrderAction action);
// The one way in for a new order or modify started by a press or key: `control` names what
// started it (a chip, a ladder row and side, a hotkey), so one gesture gives at most one order.
// False when nothing was opened or sent.
bool trade_entry_start(App& app, uint64_t panel_id, uint64_t control, trading::OrderAction action);
void trade_form_confirm(App& app);
void trade_form_cancel(App& app);
// The one submission door for the application: the panel's current view goes along.
void app_submit_order(App& app, uint64_t panel_id, trading::OrderAction action);

// ---- trading panel ----

// The press at (x, y) of OS window `os_id`; true when a trading panel took it.
bool trading_panel_click(App& app, uint64_t os_id, float x, float y);
// The same for a located panel and its content rect.
bool trading_panel_press(App& app, uint64_t panel_id, const render::Rect& content, float x, float y);
// Flips "always" and "one_click" and writes the settings.
void trading_settings_save(App& app);

// ---- close paths ----

// A panel went: its fields, and the pending order when it was the form's.
void trading_panel_gone(App& app, uint64_t panel_id);

}  // namespace korvid::ui::app
