// What each heatmap panel keeps between frames besides its settings: its model, scroll, zoom,
// drag, crosshair and pause (HeatmapView). The heatmap room's state, by panel id; not
// stored. Main thread only.
#pragma once

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/heatmap/model.h"

namespace korvid::ui::panels::heatmap {

struct HeatmapViews : kit::PanelStates<HeatmapView> {};

}  // namespace korvid::ui::panels::heatmap
