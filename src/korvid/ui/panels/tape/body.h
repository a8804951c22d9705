// The tape room's body: the prints of one tape panel in its content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::tape {

struct TapeViews;

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool tape_body(const kit::PanelBody& b, TapeViews& views);

}  // namespace korvid::ui::panels::tape
