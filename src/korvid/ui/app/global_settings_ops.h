// The global settings dialog's application side: opening and closing its window, the edits
// that write one setting and save it at once, the storage summary job, and the press, key,
// wheel and modifier links, its body and its accessibility tree.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;

void open_global_settings(App& app);
void open_hotkey_settings(App& app);
void close_global_settings(App& app, uint64_t panel_id, uint64_t os_window);

void set_language(App& app, uint8_t language);
void set_renderer(App& app, uint8_t backend);
void set_archive_mode(App& app, uint8_t mode);
void set_global_checkbox(App& app, uint8_t check, bool on);
void step_corner_radius(App& app, int step);
void apply_color_scheme(App& app, uint8_t scheme);
void assign_hotkey(App& app, uint8_t action, const settings::KeyCombo& combo);
void clear_hotkey(App& app, uint8_t action);

// Starts the walk of the history root off the UI thread; "—" until it is back.
void refresh_storage_summary(App& app);
// Takes a finished walk into the open dialog (a closed dialog drops it). True when taken.
bool global_settings_storage_take(App& app);

// A row press at (x, y) of the dialog's panel rectangle.
bool global_settings_click(App& app, const render::Rect& panel, float x, float y);
bool global_settings_mouse_down_link(App& app, const PressContext& ctx);
bool global_settings_key_link(App& app, const KeyContext& ctx);
bool global_settings_wheel_link(App& app, float lines, render::OsWindow& os, uint64_t window);
void global_settings_set_tab(App& app, uint8_t tab);
void global_settings_scroll(App& app, float delta_px);

void global_settings_body(const kit::PanelBody& b);
std::optional<a11y::TreeUpdate> global_settings_a11y_tree(App& app, const a11y::TreeGeometry& geo, uint64_t panel_id,
                                                          const a11y::LRect& dialog);

}  // namespace korvid::ui::app
