// What each chart panel keeps between frames besides its settings: its model, scroll, zoom,
// drags, crosshair, drawings and their edit (ChartViewState). The chart room's state, by panel
// id; not stored. Main thread only.
#pragma once

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/chart/model.h"

namespace korvid::ui::chart_history {
struct HistoryPumpState;
}

namespace korvid::ui::panels::chart {

// What the chart body reads of the App's state; the App points it at its own (app.cpp). None
// in a bare frame.
struct ChartBodyHooks {
  const chart_history::HistoryPumpState* history = nullptr;  // the loaded prints, page states, go-to input
};

struct ChartViews : kit::PanelStates<ChartViewState> {
  ChartBodyHooks hooks;
};

}  // namespace korvid::ui::panels::chart
