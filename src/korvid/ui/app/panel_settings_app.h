// The App's glue to the panel settings window room: opening from a panel's menu, closing
// through close_panel, the body of kind 11 and the press, key and wheel links.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;
}  // namespace korvid::ui::app
namespace korvid::ui::dialogs::columns_add {
class AddCatalog;
}
namespace korvid::ui::app {

// Opens the settings of `target_panel`, or points the open window of its kind at it.
void panel_settings_open(App& app, uint64_t target_panel);
// Closes the settings panel's window (close_panel saves the workspace).
bool panel_settings_close(App& app, uint64_t settings_panel);
void panel_settings_body(const kit::PanelBody& b);
bool settings_window_press_link(App& app, const PressContext& ctx);
bool settings_window_key_link(App& app, const KeyContext& ctx);
bool settings_window_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window);
// The accessibility click items of the settings panel shown at `rect`.
std::vector<a11y::ClickItem> panel_settings_click_items(App& app, uint64_t settings_panel, const render::Rect& rect);
// The texts beside the controls (a template form's message, a failed action's text).
std::vector<a11y::LabelItem> panel_settings_text_items(App& app, uint64_t settings_panel, const render::Rect& rect);
// A click at the item's data word (its centre, packed) for the replay hooks.
bool panel_settings_click_data(App& app, uint64_t os_window, const render::Rect& dialog, uint64_t data);
// Appends the catalogue entry `id` to the target panel's columns or indicators, written whole
// under the workspace write lock. False: nothing added.
bool panel_add_from_catalog(App& app, uint64_t target, const dialogs::columns_add::AddCatalog& catalog,
                            std::string_view id);
void panel_settings_scroll(App& app, uint64_t os_window, float delta);

}  // namespace korvid::ui::app
