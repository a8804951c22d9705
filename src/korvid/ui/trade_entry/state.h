// The one order path's state: the one trading state, the order waiting in the confirmation
// form, the trading panels' fields and status lines and the repeated-press guard. The application holds one; the DOM, bubble DOM, trading panel, hotkeys and
// the form reach it through the trade-entry routines. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "korvid/trading/order_action.h"
#include "korvid/trading/panel_snapshot.h"

namespace korvid::trading {
struct TradingState;
}

namespace korvid::ui::trade_entry {

// The order of the confirmation form; never written anywhere.
struct PendingOrder {
  trading::OrderAction action;
  std::string title;
  std::string venue_line;  // "Куда: <connection> · <account>", every order
  std::optional<std::string> real_account_notice;
  std::optional<std::string> protection_text;
  // "нет данных с биржи 6 с — цена могла уйти" while the order's book is stale, its seconds as
  // of the last tick; `symbol` is whose book.
  std::optional<std::string> stale_text;
  std::string symbol;
  std::optional<uint8_t> price_decimals;  // of the order's instrument, as its ladder writes prices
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
  // By field (0 volume, 1 price): the whole text is selected, so the next key replaces it.
  std::array<bool, 2> selected{};
  // By field: a key or paste was refused since the text was last typed whole; no order reads
  // the field then, since its number would be built from part of what was typed.
  std::array<bool, 2> refused{};
  std::string status;
  bool status_ok = false;  // the line's mark: a notice or venue result, else an error
  bool status_warns = false;  // it carries a warning (a stale book): drawn in the warning colour
  bool locked = false;
  std::optional<std::string> symbol_seen;  // the volume field is reset when the symbol changes
};

struct TradingUi {
  std::unique_ptr<trading::TradingState> state;  // made by app_new
  std::optional<PendingOrder> pending_order;
  uint64_t confirm_panel = 0;  // the form's panel while one is open
  // Raises an OS window and presents its next frame even when it looks like the last one; the
  // App fills it (app.cpp).
  std::function<void(uint64_t os_window)> raise_window;
  std::optional<uint64_t> active_trading_panel;
  uint8_t input_focus = 2;  // 0 volume, 1 price, 2 none
  // The last press on a trading field: a second and third one soon after select its text.
  struct FieldPress {
    uint64_t panel = 0;
    uint8_t field = 0;
    uint64_t ms = 0;
    int presses = 1;
  };
  std::optional<FieldPress> field_press;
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

}  // namespace korvid::ui::trade_entry
