// The App's input handlers over the input layer: hotkeys on the panel under the pointer, the
// hovered panel of each window, and the wheel of the pixel-scrolled panels.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/app/routing.h"

namespace korvid::ui::app {

struct App;

// The key chain's hotkey link: true when the press named a bound action.
bool handle_hotkey(App& app, const KeyContext& ctx);

// Resets a ladder's scroll so it follows the best ask again.
void recenter_panel_and_redraw(App& app, uint64_t panel_id);
void recenter_all_ladders(App& app);

// The panel under the cursor of one window, rewritten from its dock layout.
void update_hovered_panel(App& app, const render::OsWindow& os, uint64_t window);

// The wheel over the hovered panel: the DOM steps its ladder, other panels move their pixel
// offset. A delta that is not finite leaves every offset as it was.
void mouse_wheel(App& app, render::OsWindow& os, const WheelDelta& delta, uint64_t window);

}  // namespace korvid::ui::app
