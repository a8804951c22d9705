// The trading core inside the application object: the one trading state, the order waiting in
// the confirmation form, the trading panels' fields and status lines, the roll's trading slots,
// the trading panel's presses and the confirmation form's routines. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/trading/panel_snapshot.h"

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
  uint64_t revision = 0;  // new for every order stored, so a replacement counts as unseen
};

// The form as a frame drew it: which order, in which OS window, and how many frames that
// window had presented before it; `whole` when every line and an enabled confirm were drawn.
struct DrawnForm {
  uint64_t revision = 0;
  uint64_t os_id = 0;
  uint64_t presented_before = 0;
  bool whole = false;
};

// A trading-capable panel's order fields and status line (not saved).
struct TradingPanelInput {
  std::string volume_text, price_text;
  std::string status;
  bool status_ok = false;  // the line's mark: a notice or venue result, else an error
  bool locked = false;
  std::optional<std::string> symbol_seen;  // the volume field is reset when the symbol changes
};

struct TradingUi {
  std::unique_ptr<trading::TradingState> state;  // made by app_new
  std::optional<PendingOrder> pending_order;
  uint64_t confirm_panel = 0;  // the form's panel while one is open
  std::optional<uint64_t> active_trading_panel;
  uint8_t input_focus = 2;  // 0 volume, 1 price, 2 none
  std::unordered_map<uint64_t, TradingPanelInput> panels;
  uint64_t revisions = 0;
  // Written by the form's drawing (a const pass over the App).
  mutable std::optional<DrawnForm> drawn;
  // The trading panels' views, taken before each window's body pass.
  std::unordered_map<uint64_t, trading::PanelTradingSnapshot> views;
  // When each (panel, control) last started an order, in unix milliseconds.
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> started_ms;
  bool key_repeat = false;  // the key being handled is an auto-repeat
  uint64_t frame_os = 0;    // the OS window whose frame is being built
};

// A second start by the same panel and control under this many milliseconds is the same gesture.
inline constexpr uint64_t kRepeatedPressMs = 400;

// Builds the trading state over the application's handles and fills the roll's trading slots.
void install_trading(App& app);

// The panel as the trading core sees it; none when the workspace has no such panel.
std::optional<trading::TradingPanelRef> trading_panel_ref(App& app, uint64_t panel_id);
std::vector<trading::TradingPanelRef> trading_panel_refs(App& app);
TradingPanelInput& trading_panel_input(App& app, uint64_t panel_id);
void trading_panel_status(App& app, uint64_t panel_id, std::string text, bool ok);
// The trading snapshot of a panel now (default values for an unknown panel).
trading::PanelTradingSnapshot app_panel_trading_snapshot(App& app, uint64_t panel_id);

// The open form: (OS window, panel) of the first confirmation panel that has an OS window.
std::optional<std::pair<uint64_t, uint64_t>> trade_confirm_panel_find(App& app);

// The per-tick step: the pump, then its status texts to their panels.
bool app_trading_pump(App& app, uint64_t now_s);

// ---- confirmation form ----

// Checks a new order or modify as the book and the risk guard would (a refusal goes to the
// panel's notice and the journal), then sends it at once in one-click mode or shows it in the
// form. True when it was sent or shown.
bool trade_confirm_open(App& app, uint64_t panel_id, trading::OrderAction action);
// The one way in for a new order or modify started by a press or key: `control` names what
// started it (a chip, a ladder row and side, a hotkey), so one gesture gives at most one order.
// False when nothing was opened or sent.
bool trade_entry_start(App& app, uint64_t panel_id, uint64_t control, trading::OrderAction action);
void trade_form_confirm(App& app);
void trade_form_cancel(App& app);
// The one submission door for the application: the panel's current view goes along.
void app_submit_order(App& app, uint64_t panel_id, trading::OrderAction action);

// ---- trading panel ----

// The control code of a trading-panel chip for the repeated-press guard.
uint64_t trading_chip_control(const panels::trading::TradingPanelHit& hit);

// The press at (x, y) of OS window `os_id`; true when a trading panel took it.
bool trading_panel_click(App& app, uint64_t os_id, float x, float y);
// The same with the OS window of the event (out of the registry while its event runs).
bool trading_panel_click(App& app, uint64_t os_id, const render::OsWindow& os, float x, float y);
// The controls of a trading panel with this content rect, named as the panel draws them, where
// the press finds them (the accessibility tree's labels); empty when the panel does not fit.
std::vector<a11y::LabelItem> trading_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content);
// The same for a located panel and its content rect.
bool trading_panel_press(App& app, uint64_t panel_id, const render::Rect& content, float x, float y);
// Flips "always" and "one_click" and writes the settings.
void trading_settings_save(App& app);
// Stores a positive volume as the symbol's order volume and writes the settings.
void trading_settings_set_field(App& app, const std::string& symbol, double volume);
// The default volume of a symbol: its own, else the section's, else 1.
double trading_default_volume(const settings::TradingSettings& t, const std::string& symbol);

// ---- close paths ----

// A panel went: its fields, and the pending order when it was the form's.
void trading_panel_gone(App& app, uint64_t panel_id);

}  // namespace korvid::ui::app
