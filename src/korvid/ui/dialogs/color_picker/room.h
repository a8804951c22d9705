// The colour picker's input links and operations over the room contract: opening it on a
// colour, writing the picked colour where it lives (a panel's record, a theme colour, or the
// room that owns it) and closing its window; the press, key, drag and release links and its
// panel body.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/kit/color_target.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::color_picker {

using kit::KeyContext;
using kit::PressContext;
using kit::UiContext;

// What the picker asks of the App alone; the App fills these (app.cpp).
struct ColorPickerHooks {
  // The colour the chart draws an indicator of `kind` in while it has none of its own.
  std::function<uint32_t(settings::IndicatorKind kind)> indicator_default_color;
  // Writes a picked colour that a room owns (a notes or drawing colour). False: no room has it.
  std::function<bool(uint64_t panel, kit::ColorTarget target, uint32_t rgba)> apply_room_color;
};

struct ColorPickerRoom {
  ColorPickerState state;              // closed until opened
  std::optional<uint64_t> open_panel;  // the App's open mark (panel close drops it)
  ColorPickerHooks hooks;
};

// Opens or retargets the one picker; none for `panel` is a theme colour. False: no window.
bool open_color_picker(UiContext& ui, ColorPickerRoom& room, std::optional<uint64_t> panel, kit::ColorTarget target,
                       uint32_t initial);
// Starts from the colour the panel's effective settings hold; false without such a colour.
bool open_color_picker_for_setting(UiContext& ui, ColorPickerRoom& room, uint64_t panel, kit::ColorTarget target);
bool open_color_picker_for_theme_color(UiContext& ui, ColorPickerRoom& room, uint8_t slot);
// Writes the edited colour into its target, then closes the picker.
void apply_picked_color(UiContext& ui, ColorPickerRoom& room);
void close_color_picker(UiContext& ui, ColorPickerRoom& room);
// Drops the picker's state and mark when its panel is gone (closed with its window from
// outside, by the window manager or with the window's last panel).
void color_picker_drop_gone(ColorPickerRoom& room, const std::function<bool(uint64_t panel)>& gone);

bool color_picker_click_link(UiContext& ui, ColorPickerRoom& room, const PressContext& ctx);
bool color_picker_key_link(UiContext& ui, ColorPickerRoom& room, const KeyContext& ctx);
bool color_picker_release_link(UiContext& ui, ColorPickerRoom& room, const PressContext& ctx);
// The cursor moved over `window` with the left button held.
void color_picker_drag_step(UiContext& ui, ColorPickerRoom& room, const render::OsWindow& os, uint64_t window);
// False: not this room's open picker (the caller draws the placeholder).
bool color_picker_body(const kit::PanelBody& b, const ColorPickerRoom& room);

}  // namespace korvid::ui::dialogs::color_picker
