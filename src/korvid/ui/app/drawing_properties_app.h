// The App's glue to the drawing properties window: it edits a copy the chart room keeps in its
// view state, and the window's own routines draw and hit it. Opening, the body of its kind,
// the press and key links (Enter is ОК, Escape Отмена).
#pragma once

#include <cstdint>

#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;

// Opens the window on the chart's selected drawing (or points the open one at it).
void drawing_properties_open(App& app, uint64_t chart_panel);
void drawing_properties_body(const kit::PanelBody& b);
bool drawing_properties_press_link(App& app, const PressContext& ctx);
bool drawing_properties_key_link(App& app, const KeyContext& k);

}  // namespace korvid::ui::app
