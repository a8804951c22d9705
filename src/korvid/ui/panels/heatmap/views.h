// What each heatmap panel keeps between frames besides its settings: its model, scroll, zoom,
// drag, crosshair and pause (HeatmapView). The heatmap room's state, by panel id, with the
// images and shades its bodies built; not stored. Main thread only.
#pragma once

#include <span>
#include <unordered_set>

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/heatmap/model.h"
#include "korvid/ui/panels/heatmap/raster.h"

namespace korvid::ui::panels::heatmap {

struct HeatmapViews : kit::PanelStates<HeatmapView> {
  HeatmapRenderCache render_cache;  // the room's own, by panel; the window's upload reads it too

  // The views and the images and shades of panels not in `live` go; how many views went.
  size_t prune(std::span<const uint64_t> live) {
    heatmap_cache_retain(render_cache, std::unordered_set<uint64_t>(live.begin(), live.end()));
    return PanelStates::prune(live);
  }
};

}  // namespace korvid::ui::panels::heatmap
