// What each tape panel keeps between frames besides its settings: the body's data and its
// pixel scroll. The tape room's state, by panel id, with the row cache every tape panel
// shares; not stored. Main thread only.
#pragma once

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/state.h"
#include "korvid/ui/panels/tape/panel.h"

namespace korvid::ui::panels::tape {

struct TapePanelView {
  TapePanelData tape;  // the body's own state
  float scroll = 0;    // pixel scroll, the wheel's
};

struct TapeViews : kit::PanelStates<TapePanelView> {
  TapeRowCache row_cache{kit::kRowCacheCapacity};  // the room's own; only full evicts
};

}  // namespace korvid::ui::panels::tape
