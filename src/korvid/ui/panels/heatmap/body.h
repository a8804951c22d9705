// The heatmap room's body: one heatmap panel in its content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::heatmap {

struct HeatmapViews;
struct HeatmapRenderCache;

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool heatmap_body(const kit::PanelBody& b, HeatmapViews& views);
// The heatmap images the draw list names, out of the heatmaps' cache, for the window's upload.
render::RasterMap heatmap_raster_map(const HeatmapRenderCache& cache, const render::DrawList& list);

}  // namespace korvid::ui::panels::heatmap
