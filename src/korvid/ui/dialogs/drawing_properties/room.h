// The drawing properties window's room: it edits a copy the chart keeps in its view state
// (reached through the room contract), and this window's routines draw and hit it. Opening,
// the body of its kind, the press and key links (Enter is ОК, Escape Отмена).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::common {
struct ChartDrawing;
}

namespace korvid::ui::dialogs::drawing_properties {

using kit::UiContext;

// The window's copy of one drawing, kept in the chart's view state.
struct DrawingEditRef {
  uint64_t chart_panel = 0;
  panels::common::ChartDrawing* copy = nullptr;
  std::optional<std::string>* typing = nullptr;  // the text row's field while it is open
};

// The chart's side of the edit; the App fills these (app.cpp).
struct DrawingEditHooks {
  // Begins the edit of the chart's selected drawing and drops a copy pending on another chart;
  // the drawing's index, none without a selected drawing.
  std::function<std::optional<size_t>(uint64_t chart_panel)> begin;
  // Points the chart's copy at the window's panel; none drops the copy.
  std::function<void(uint64_t chart_panel, std::optional<uint64_t> dialog_panel)> bind;
  // The copy the window `dialog_panel` edits; none when no chart holds it.
  std::function<std::optional<DrawingEditRef>(uint64_t dialog_panel)> of;
  // Ends the window's edit: ОК writes the copy back as one undo step, else it is dropped.
  std::function<void(uint64_t dialog_panel, bool ok)> end;
};

struct DrawingPropertiesRoom {
  std::optional<uint64_t> open_panel;  // the window's panel while it is open
  DrawingEditHooks edit;
};

// Opens the window on the chart's selected drawing (or points the open one at it).
void drawing_properties_open(UiContext& ui, DrawingPropertiesRoom& room, uint64_t chart_panel);
// False: no chart's copy is this window's, or no theme (the caller draws the placeholder).
bool drawing_properties_body(const kit::PanelBody& b, const DrawingPropertiesRoom& room);
bool drawing_properties_press_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::PressContext& ctx);
bool drawing_properties_key_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::KeyContext& k);

}  // namespace korvid::ui::dialogs::drawing_properties
