// The chart room's body: one chart panel in its content rectangle, with what the history
// loading holds for it.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::chart {

// False (nothing drawn): a frame without the market shares or the room's state; the caller
// draws the placeholder.
bool chart_body(const kit::PanelBody& b);

}  // namespace korvid::ui::panels::chart
