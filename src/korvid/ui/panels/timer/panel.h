// The timer panel in a window: its body, its two buttons and the accessibility names of what
// it shows. A timer's run lives on its panel in the workspace; the room keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::timer {

using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;

// Draws the run over the content the frame filled (needs the frame's settings and theme).
void timer_panel_body(const PanelBody& body);
// Button 0 starts, pauses or restarts the panel's run, button 1 resets it; redraws.
void timer_button_press(UiContext& ui, uint64_t panel_id, int button);
// A press in a timer panel's content is taken (its buttons act); elsewhere it goes on.
bool timer_panel_mouse_down_link(UiContext& ui, const PressContext& p);
std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(UiContext& ui, uint64_t panel_id,
                                                                    const render::Rect& content);

}  // namespace korvid::ui::panels::timer
