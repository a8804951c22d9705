// The body of every panel kind in one table, bound to the App's rooms: the frame draws a panel
// through it without naming a kind. A kind whose panel is not built fills its body and names its
// kind in the middle.
#pragma once

#include <array>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::app {

struct App;

using kit::PanelBody;

// One kind's body; `app` gives the rooms the App keeps (none in a bare frame: those kinds draw
// their placeholder).
using RoomBody = void (*)(App* app, const PanelBody& body);
using PanelRendererTable = std::array<RoomBody, model::PANEL_KIND_COUNT>;

const PanelRendererTable& default_panel_renderers();

}  // namespace korvid::ui::app
