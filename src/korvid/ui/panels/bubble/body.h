// The bubble DOM room's body: the rows, bubbles and work block of one bubble DOM panel in its
// content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::bubble {

struct BubbleViews;

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool bubble_body(const kit::PanelBody& b, BubbleViews& views);

}  // namespace korvid::ui::panels::bubble
