// The chart room's body: one chart panel in its content rectangle, with what the history
// loading holds for it.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool chart_body(const kit::PanelBody& b, ChartViews& views);

}  // namespace korvid::ui::panels::chart
