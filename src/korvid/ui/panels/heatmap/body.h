// The heatmap room's body: one heatmap panel in its content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels {
struct HeatmapViews;
}

namespace korvid::ui::panels::heatmap {

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool heatmap_body(const kit::PanelBody& b, HeatmapViews& views);

}  // namespace korvid::ui::panels::heatmap
