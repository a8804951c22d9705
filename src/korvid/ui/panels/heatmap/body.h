// The heatmap room's body: one heatmap panel in its content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::heatmap {

// False (nothing drawn): a frame without the market shares or the room's state; the caller
// draws the placeholder.
bool heatmap_body(const kit::PanelBody& b);

}  // namespace korvid::ui::panels::heatmap
