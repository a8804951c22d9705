// The clock panel in a window and its settings page (shared with the timer): the clock's body
// and accessibility names; the page opened from a clock or timer panel's "Настройки…", its
// body, presses, Escape and items, each edit applied and saved at once. No state of its own:
// the page is a settings panel whose target kind is the clock or the timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::clock {

using kit::KeyContext;
using kit::PanelBody;
using kit::PressContext;
using kit::UiContext;

// Draws the clock over the content the frame filled (needs the frame's settings and theme).
void clock_panel_body(const PanelBody& body);
std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(UiContext& ui, const render::Rect& content);

// ---- the clock and timer settings page ----

void clock_timer_open_settings(UiContext& ui, uint64_t panel_id);
std::optional<uint64_t> find_clock_settings_panel(UiContext& ui, uint64_t os_window);
uint8_t clock_settings_target_kind(UiContext& ui, uint64_t panel_id);
void clock_timer_apply_setting(UiContext& ui, uint8_t code);
bool clock_settings_click(UiContext& ui, uint64_t os_window, const render::Rect& page, float x, float y);
bool clock_settings_mouse_down_link(UiContext& ui, const PressContext& p);
bool close_settings_in_window_link(UiContext& ui, const KeyContext& k);
// False without the frame's settings and theme (the frame draws the placeholder).
bool clock_timer_page_body(const PanelBody& body);
// The page's named items where it draws them.
std::vector<std::pair<std::string, render::Rect>> clock_page_items(UiContext& ui, uint64_t panel_id,
                                                                    const render::Rect& page);

}  // namespace korvid::ui::panels::clock
