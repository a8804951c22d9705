// The drawing properties window's room: it edits a copy the chart keeps in its view state
// (reached through the room contract), and this window's routines draw and hit it. Opening,
// the body of its kind, the press and key links (Enter is ОК, Escape Отмена).
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::drawing_properties {

using kit::UiContext;

struct DrawingPropertiesRoom {
  std::optional<uint64_t> open_panel;  // the window's panel while it is open
};

// Opens the window on the chart's selected drawing (or points the open one at it).
void drawing_properties_open(UiContext& ui, DrawingPropertiesRoom& room, uint64_t chart_panel);
// False: no chart's copy is this window's, or no theme (the caller draws the placeholder).
bool drawing_properties_body(const kit::PanelBody& b);
bool drawing_properties_press_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::PressContext& ctx);
bool drawing_properties_key_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::KeyContext& k);

}  // namespace korvid::ui::dialogs::drawing_properties
