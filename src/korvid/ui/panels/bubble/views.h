// What each bubble-DOM panel keeps between frames besides its settings: the prices of the rows
// its last frame drew and its input state. The bubble DOM room's state, by panel id; not stored.
// Main thread only.
#pragma once

#include <vector>

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/bubble/state.h"

namespace korvid::ui::panels::bubble {

struct BubblePanelView {
  std::vector<double> row_values;  // the drawn rows' prices, highest first (the presses read them)
  BubbleInputState input;
};

struct BubbleViews : kit::PanelStates<BubblePanelView> {};

// The ladder follows the live price again from the next frame: no anchor row, no row scroll,
// no scroll by the user.
void bubble_view_follow_live(BubblePanelView& v);

}  // namespace korvid::ui::panels::bubble
