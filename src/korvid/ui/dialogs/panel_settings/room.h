// The panel settings window's room over the contract: opening from a panel's menu, closing
// through close_panel, the body of its kind, the press, key and wheel links and the
// accessibility items and replay clicks.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::panel_settings {

using kit::UiContext;

// Opens the settings of `target_panel`, or points the open window of its kind at it. The
// indicators tab's names come from the caller (they belong to the chart and the add dialog).
void panel_settings_open(UiContext& ui, Room& room, uint64_t target_panel);
// Closes the settings panel's window (close_panel saves the workspace).
bool panel_settings_close(UiContext& ui, Room& room, uint64_t settings_panel);
// False: no window of this room for the panel (the caller draws the placeholder).
bool panel_settings_body(const kit::PanelBody& b, const Room& room);
bool settings_window_press_link(UiContext& ui, Room& room, const kit::PressContext& ctx);
bool settings_window_key_link(UiContext& ui, Room& room, const kit::KeyContext& ctx);
bool settings_window_wheel_link(UiContext& ui, Room& room, float steps, render::OsWindow& os, uint64_t os_window);
// The accessibility click items of the settings panel shown at `rect`.
std::vector<a11y::ClickItem> panel_settings_click_items(UiContext& ui, const Room& room, uint64_t settings_panel,
                                                        const render::Rect& rect);
// The texts beside the controls (a template form's message, a failed action's text).
std::vector<a11y::LabelItem> panel_settings_text_items(const Room& room, uint64_t settings_panel,
                                                       const render::Rect& rect);
// A click at the item's data word (its centre, packed) for the replay hooks.
bool panel_settings_click_data(UiContext& ui, Room& room, uint64_t os_window, uint64_t data);
void panel_settings_scroll(UiContext& ui, Room& room, uint64_t os_window, float delta);

}  // namespace korvid::ui::dialogs::panel_settings
