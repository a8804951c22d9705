// The one way an order starts from the UI: the book's checks and the risk guard before it is
// shown, the confirmation form's pending order (or the one-click send), the repeated-press
// guard, the submission door, and the panels' fields and status lines the order paths share.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::trade_entry {

using kit::UiContext;

// The panel as the trading core sees it; none when the workspace has no such panel.
std::optional<trading::TradingPanelRef> trading_panel_ref(UiContext& ui, uint64_t panel_id);
std::vector<trading::TradingPanelRef> trading_panel_refs(UiContext& ui);
TradingPanelInput& trading_panel_input(TradingUi& t, uint64_t panel_id);
void trading_panel_status(TradingUi& t, uint64_t panel_id, std::string text, bool ok, bool warns = false);
// The trading snapshot of a panel now (default values for an unknown panel).
trading::PanelTradingSnapshot app_panel_trading_snapshot(UiContext& ui, TradingUi& t, uint64_t panel_id);
// Moves the pump's and submission's status texts to their panels; true when there were any.
// Given the UI, a bubble DOM's text also becomes its notice.
bool trade_entry_take_statuses(TradingUi& t);
bool trade_entry_take_statuses(UiContext& ui, TradingUi& t);

// The open form: (OS window, panel) of the first confirmation panel that has an OS window.
std::optional<std::pair<uint64_t, uint64_t>> trade_confirm_panel_find(UiContext& ui);

// Checks a new order or modify as the book and the risk guard would (a refusal goes to the
// panel's notice and the journal), then sends it at once in one-click mode or shows it in the
// form. True when it was sent or shown.
bool trade_confirm_open(UiContext& ui, TradingUi& t, uint64_t panel_id, trading::OrderAction action);
// The one way in for a new order or modify started by a press or key: `control` names what
// started it (a chip, a ladder row and side, a hotkey), so one gesture gives at most one order.
// False when nothing was opened or sent.
bool trade_entry_start(UiContext& ui, TradingUi& t, uint64_t panel_id, uint64_t control, trading::OrderAction action);
// The waiting order's stale-book line as of `now_s`, so its seconds count on while the form is
// open (and it comes or goes with the book); true when the line changed.
bool trade_confirm_stale_step(TradingUi& t, uint64_t now_s);
void trade_form_confirm(UiContext& ui, TradingUi& t);
void trade_form_cancel(UiContext& ui, TradingUi& t);
// The one submission door for the application: the panel's current view goes along.
void app_submit_order(UiContext& ui, TradingUi& t, uint64_t panel_id, trading::OrderAction action);

// What started an order, for the repeated-press guard: one value per hotkey, per ladder row
// and side, per band move.
namespace trade_control {
inline constexpr uint64_t kHotkey = 1ull << 56;
inline constexpr uint64_t kLadderRow = 2ull << 56;
inline constexpr uint64_t kBandMove = 3ull << 56;
inline uint64_t hotkey(uint8_t action) { return kHotkey | action; }
// `side` 0 buy, 1 sell.
inline uint64_t ladder_row(uint64_t row, uint8_t side) { return kLadderRow | ((row & ((1ull << 48) - 1)) << 1) | (side & 1); }
inline uint64_t band_move(uint32_t local_id) { return kBandMove | local_id; }
}  // namespace trade_control

// Where a refused modify says why: the panel's trading status line unless given.
using ModifyRefusal = void (*)(UiContext& ui, uint64_t panel_id, std::string_view text);
// Order modify of a picked order, started as gesture `control` (a band move unless given);
// false when the panel or the order is not found.
bool dom_move_picked_order(UiContext& ui, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint32_t local_id, double price,
                           std::optional<uint64_t> control = std::nullopt, ModifyRefusal refuse = nullptr);

// A panel went: its fields, and the pending order when it was the form's.
void trading_panel_gone(TradingUi& t, uint64_t panel_id);

// Flips "always" and "one_click" and writes the settings.
void trading_settings_save(UiContext& ui);
// True in one-click mode (false under a poisoned lock).
bool trading_one_click(UiContext& ui);
// Stores a positive volume as the symbol's order volume and writes the settings.
void trading_settings_set_field(UiContext& ui, const std::string& symbol, double volume);
// The default volume of a symbol: its own, else the section's, else 1.
double trading_default_volume(const settings::TradingSettings& t, const std::string& symbol);

// The window's trading panel: the last one that took a trading action when it is in this
// window, else the only one; none with none or with several.
std::optional<uint64_t> window_trading_panel(UiContext& ui, const TradingUi& t, uint64_t os_id);

// A panel that shows its own account (a ladder, a chart) feeding the trading panel
// `trading_panel_id`: when that panel trades another account, a notice names both and the
// answer is true; nothing may be placed then. A source without an account matches any.
bool trade_accounts_differ(UiContext& ui, TradingUi& t, const model::PanelState& source, uint64_t trading_panel_id);

// The trading panel a panel showing its own account (a ladder, a chart) in OS window `os_id`
// trades through: the first of the focus trading panel, the window's trading panel and every
// trading panel of the workspace (windows in order, panels in map order) that trades the
// source's account; else the focus or the window's trading panel on another account (the
// caller's account check then names both); none when there is neither.
std::optional<uint64_t> source_trading_panel(UiContext& ui, TradingUi& t, const model::PanelState& source,
                                             uint64_t os_id);
// No trading panel trades the source's account: the notice says so and how to open one.
// `gesture` names what found none ("Горячая клавиша торговли").
void no_trading_panel_notice(UiContext& ui, TradingUi& t, const model::PanelState& source, std::string_view gesture);

}  // namespace korvid::ui::trade_entry
