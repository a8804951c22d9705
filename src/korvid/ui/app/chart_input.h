// The application's links to the chart room: where a chart is on screen, its press, release,
// wheel and pointer steps, the settings commands of its toolbar (stored as the panel's own
// settings and saved), and the chart-type menu.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dock/chart_menus.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

struct ChartPlacement {
  render::Rect content;
  panels::chart::ChartLayout layout;
  settings::ChartSettings settings;
};
std::optional<ChartPlacement> chart_layout_for_panel(App& app, const render::OsWindow& os, uint64_t panel,
                                                     uint64_t window);
// The effective chart settings of the panel (defaults when it is not found).
settings::ChartSettings chart_settings_for_panel(App& app, uint64_t panel);
// Applies `change` (with `arg`) to the panel's effective settings, stores them as its own and saves; false
// when the panel was not found or a lock was poisoned.
bool chart_settings_apply(App& app, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t), uint64_t arg);
// A toolbar button by kind and value.
void chart_toolbar_press(App& app, uint64_t panel, panels::chart::ToolbarSlotKind kind, uint64_t value);
// Price scale codes 6 log, 7 percent, 8 regular, 9 invert; false for any other code.
bool chart_toolbar_hotkey(App& app, uint64_t panel, uint8_t code);
// Hotkey actions ChartReset .. ChartInvertScale on a chart panel: the price-scale commands,
// else the view commands.
void chart_view_hotkey(App& app, uint64_t panel, settings::HotkeyAction action);
// The five chart types under the toolbar's chart-type button.
void chart_type_menu_open(App& app, uint64_t window, uint64_t panel, const render::Rect& button);

// The drawing links: the roll step's load hook, the drawing keys, the drawing hotkeys.
void install_chart_drawings(App& app);
bool chart_drawing_key_link(App& app, const kit::KeyContext& k);
// Hotkey actions ChartToolTrend .. ChartDrawingRemoveAll on a chart panel.
void chart_drawing_hotkey(App& app, uint64_t panel, settings::HotkeyAction action);

// The drawing properties window on the chart's selected drawing: its opening, body, presses
// and keys (Enter is ОК, Escape Отмена).
void drawing_properties_open(App& app, uint64_t chart_panel);
void drawing_properties_body(const kit::PanelBody& b);
bool drawing_properties_press_link(App& app, const kit::PressContext& ctx);
bool drawing_properties_key_link(App& app, const kit::KeyContext& k);

bool chart_press(App& app, const kit::PressContext& ctx);
// The context menu of a right press over the chart's plot, legend or axes.
bool chart_context_menu_press(App& app, const kit::PressContext& ctx);
// A context-menu row's view command on the chart (`hit`: the point the menu opened on).
void chart_menu_command(App& app, uint64_t window, uint64_t panel, const std::optional<dock::ChartMenuHit>& hit,
                        uint8_t code, uint8_t arg);
bool chart_release(App& app, const kit::PressContext& ctx);
// True when the hovered panel is a chart (the wheel is then its).
bool chart_wheel(App& app, const render::OsWindow& os, uint64_t window, uint64_t panel, float steps);
void chart_pointer_step(App& app, const render::OsWindow& os, uint64_t window);

// The chart's toolbar buttons as accessibility controls (the chart-type one "Тип: …") and, for
// the first chart of the window, its model lines.
void chart_a11y_nodes(App& app, uint64_t panel, const render::Rect& content, std::vector<a11y::ChartControl>& controls,
                      std::optional<a11y::ChartModel>& model);
// The replay of a chart control's action: the toolbar button it names.
void chart_a11y_control(App& app, uint64_t os, const a11y::A11yAction& a);

}  // namespace korvid::ui::app
