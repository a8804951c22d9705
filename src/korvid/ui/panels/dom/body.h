// The DOM room's body: the ladder of one DOM panel in its content rectangle.
#pragma once

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::dom {

struct DomViews;

// False (nothing drawn): a frame without the market shares; the caller
// draws the placeholder.
bool dom_body(const kit::PanelBody& b, DomViews& views);

}  // namespace korvid::ui::panels::dom
