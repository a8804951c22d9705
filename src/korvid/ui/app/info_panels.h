// The clock and timer panels' share of the application: their bodies, the timer's buttons
// and the accessibility names of what they show.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;
using kit::PanelBody;
using kit::PressContext;

void clock_panel_body(const PanelBody& body);
void timer_panel_body(const PanelBody& body);

// Button 0 starts, pauses or restarts the panel's run, button 1 resets it; redraws.
void timer_button_press(App& app, uint64_t panel_id, int button);
// A press in a timer panel's content is taken (its buttons act); elsewhere it goes on.
bool timer_panel_mouse_down_link(App& app, const PressContext& p);

std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(const App& app, const render::Rect& content);
std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(const App& app, uint64_t panel_id,
                                                                    const render::Rect& content);

}  // namespace korvid::ui::app
