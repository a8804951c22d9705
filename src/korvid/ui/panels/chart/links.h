// The chart room's links to the application: where a chart is on screen, its press, release,
// wheel and pointer steps, the settings commands of its toolbar (stored as the panel's own
// settings and saved), its keys and hotkeys, and its two menus.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/settings/chart.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/chart/layout.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

struct DrawingPress;

struct ChartPlacement {
  render::Rect content;
  ChartLayout layout;
  settings::ChartSettings settings;
};
std::optional<ChartPlacement> chart_layout_for_panel(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t panel,
                                                     uint64_t window);
// The effective chart settings of the panel (defaults when it is not found).
settings::ChartSettings chart_settings_for_panel(kit::UiContext& ui, uint64_t panel);
// Applies `change` (with `arg`) to the panel's effective settings, stores them as its own and saves; false
// when the panel was not found or a lock was poisoned.
bool chart_settings_apply(kit::UiContext& ui, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t),
                          uint64_t arg);
// A toolbar button by kind and value.
void chart_toolbar_press(kit::UiContext& ui, ChartViews& views, uint64_t panel, ToolbarSlotKind kind, uint64_t value);
// Price scale codes 6 log, 7 percent, 8 regular, 9 invert; false for any other code.
bool chart_toolbar_hotkey(kit::UiContext& ui, uint64_t panel, uint8_t code);
// Hotkey actions ChartReset .. ChartInvertScale on a chart panel: the price-scale commands,
// else the view commands.
void chart_view_hotkey(kit::UiContext& ui, ChartViews& views, uint64_t panel, settings::HotkeyAction action);
// The five chart types under the toolbar's chart-type button.
void chart_type_menu_open(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window,
                          uint64_t panel, const render::Rect& button);

// The drawing keys of the hovered chart.
bool chart_drawing_key_link(kit::UiContext& ui, ChartViews& views, const kit::KeyContext& k);
// While a chart of the key's window has a drawing tool armed every key is the tool's, wherever
// the pointer is in that window: Escape disarms it, the drawing keys (Enter finishes the
// drawing; a tool hotkey arms its tool instead) act on that chart, any other key does nothing.
// False when no tool is armed there.
bool chart_armed_tool_key(kit::UiContext& ui, ChartViews& views, const kit::KeyContext& k);
// Hotkey actions ChartToolTrend .. ChartDrawingRemoveAll on a chart panel.
void chart_drawing_hotkey(kit::UiContext& ui, ChartViews& views, uint64_t panel, settings::HotkeyAction action);
// What a drawing press leaves to the application: settings commands, the properties window, the picker.
void chart_drawing_press_effects(kit::UiContext& ui, uint64_t panel, const DrawingPress& d);

bool chart_press(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx);
// The same press on a given chart of the window (an accessibility press: the pointer is elsewhere).
bool chart_press_panel(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx, uint64_t chart);
// The context menu of a right press over the chart's plot, legend or axes.
bool chart_context_menu_press(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx);
// The chart menus' commands, by the code a menu row carries.
enum class ChartMenuCommand : uint8_t {
  View = 0,           // argument 0: reset the view; else the toolbar hotkey it names
  ResetTimeZoom = 1,
  FitPrice = 2,
  LiveEdge = 3,
  PinCrosshair = 4,
  UnpinCrosshair = 5,
  CopyPrice = 6,
  GoToDate = 7,
  Settings = 8,       // the chart's settings window
  ChartType = 9,      // argument: the chart type
};
// A chart menu row's command `code` on the chart (`hit`: the point the menu opened on).
void chart_menu_command(kit::UiContext& ui, ChartViews& views, uint64_t window, uint64_t panel, const std::optional<ChartMenuHit>& hit,
                        uint8_t code, uint8_t arg);
bool chart_release(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx);
// True when the hovered panel is a chart (the wheel is then its).
bool chart_wheel(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window, uint64_t panel, float steps);
// A right press or a wheel step while a chart of the window has a drawing tool armed disarms
// it and ends the event; false when none was armed.
bool chart_disarm_drawing_tool(kit::UiContext& ui, ChartViews& views, uint64_t window);
void chart_pointer_step(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window);

}  // namespace korvid::ui::panels::chart
