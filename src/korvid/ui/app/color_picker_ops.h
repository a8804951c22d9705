// The colour picker's application side: opening it on a colour, writing the picked colour
// where it lives (a panel's record, a theme colour, or the room that owns it) and closing its
// window; the press, key, drag and release links and its panel body.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/kit/color_target.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;

// Opens or retargets the one picker; none for `panel` is a theme colour. False: no window.
bool open_color_picker(App& app, std::optional<uint64_t> panel, kit::ColorTarget target, uint32_t initial);
// Starts from the colour the panel's effective settings hold; false without such a colour.
bool open_color_picker_for_setting(App& app, uint64_t panel, kit::ColorTarget target);
bool open_color_picker_for_theme_color(App& app, uint8_t slot);
// Writes the edited colour into its target, then closes the picker.
void apply_picked_color(App& app);
void close_color_picker(App& app);
// The drawing and notes colours belong to their rooms.
void apply_picked_room_color(App& app, uint64_t panel, kit::ColorTarget target, uint32_t rgba);

bool color_picker_click_link(App& app, const PressContext& ctx);
bool color_picker_key_link(App& app, const KeyContext& ctx);
bool color_picker_release_link(App& app, const PressContext& ctx);
void color_picker_drag_step(App& app, const render::OsWindow& os, uint64_t window);
void color_picker_body(const kit::PanelBody& b);

}  // namespace korvid::ui::app
