// What each chart panel keeps between frames besides its settings: its model, scroll, zoom,
// drags, crosshair, drawings and their edit (ChartViewState). The chart room's state, by panel
// id; not stored. Main thread only.
#pragma once

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/chart/model.h"

namespace korvid::ui::panels::chart {

struct ChartViews : kit::PanelStates<ChartViewState> {};

}  // namespace korvid::ui::panels::chart
