// What each bubble-DOM panel keeps between frames besides its settings: the prices of the rows
// its last frame drew and its input state. The bubble DOM room's state, by panel id; not stored.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/bubble/state.h"

namespace korvid::ui::trade_entry {
struct TradingUi;
}
namespace korvid::trading {
struct PanelTradingSnapshot;  // PanelTradingView
}

namespace korvid::ui::panels::bubble {

struct BubblePanelView {
  std::vector<double> row_values;  // the drawn rows' prices, highest first (the presses read them)
  BubbleInputState input;
};

// What the bubble DOM body reads of the App's state; the App points them at its own (app.cpp).
// None in a bare frame.
struct BubbleBodyHooks {
  const std::unordered_map<uint64_t, korvid::trading::PanelTradingSnapshot>* trading = nullptr;  // the window's views
  const trade_entry::TradingUi* trading_ui = nullptr;  // the order picked for a modify
};

struct BubbleViews : kit::PanelStates<BubblePanelView> {
  BubbleBodyHooks hooks;
};

// The ladder follows the live price again from the next frame: no anchor row, no row scroll,
// no scroll by the user.
void bubble_view_follow_live(BubblePanelView& v);
// No hovered cell on these bubble DOMs until the pointer moves again (a popup over them owns it).
void bubble_clear_hover(BubbleViews& views, std::span<const uint64_t> bubbles);

}  // namespace korvid::ui::panels::bubble
