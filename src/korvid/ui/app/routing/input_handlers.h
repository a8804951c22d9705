// The App's input handlers over the input layer: hotkeys on the panel under the pointer, the
// hovered panel of each window, and the wheel of the pixel-scrolled panels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/core/price.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/ui/model/connection_form.h"
#include "korvid/ui/model/workspace.h"

#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/panels/common/laid_out.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/panels/heatmap/input.h"

namespace korvid::ui::app {

struct App;

// The key chain's hotkey link: true when the press named a bound action.
bool handle_hotkey(App& app, const KeyContext& ctx);

// Resets a ladder's scroll so it follows the best ask again.
void recenter_panel_and_redraw(App& app, uint64_t panel_id);
void recenter_all_ladders(App& app);

// The panel under the cursor of one window, rewritten from its dock layout.
void update_hovered_panel(App& app, const render::OsWindow& os, uint64_t window);

// One wheel event at the window's cursor, with the panel under it looked up once.
WheelContext wheel_context(App& app, render::OsWindow& os, uint64_t window, float steps);
// The wheel over the panel under the pointer: the DOM steps its ladder, other panels move their
// pixel offset. A delta that is not finite leaves every offset as it was.
void mouse_wheel(App& app, const WheelContext& ctx);

// ---- pointer ----

// The mouse-button handler: right press, left press (menus, the add-panel popup, window edges,
// the press chain) and left release (ends the drags, the divider's saves).
void mouse_input(App& app, bool pressed, uint8_t button, render::OsWindow& os, uint64_t window);
// The cursor-move handler (physical px): the running drag, the hovered panel, the heatmap
// drag and crosshair, the cursor shape.
void cursor_moved(App& app, double x, double y, render::OsWindow& os, uint64_t window);
// The open panel menu's press (also the accessibility replay's): a zoom cell steps the zoom and
// keeps the menu; an enabled entry closes it and runs; a disabled one does nothing; anywhere
// else closes it. True while a menu was open: the press is taken. `event_os` is the event's
// OS window (out of the registry while its event runs), when there is one.
bool panel_menu_click_at(App& app, uint64_t os_window, float x, float y, const render::OsWindow* event_os);
// The cursor step over the popups: the context menu keeps its hovered row; a changed hover
// redraws the window. The window-type list and the panel menu light the row under the pointer
// as they draw.
void popup_menus_hover_step(App& app, const render::OsWindow& os, uint64_t window);

// The bare-modifier bindings: `drag_panel` grabs panels by their bodies, `dock_merge` drops a
// dragged window into the dock under it.
bool drag_panel_modifier_down(App& app);
bool dock_merge_modifier_down(App& app);

bool panel_drag_press(App& app, const PressContext& ctx);
bool divider_press(App& app, const PressContext& ctx);
bool tab_list_click(App& app, const PressContext& ctx);

// The heatmap panel's plot, axes and chip in its window, and the column width now.
using panels::heatmap::HeatmapPanelLayout;
using panels::heatmap::heatmap_layout_for_panel;
// Panels of one kind in the OS window's workspace window, in panel-map order.
using panels::common::panels_of_kind_in_window;

// ---- hover marks ----

using panels::common::panel_is_chart;

// ---- context menus and the clipboard ----

// What a right-press menu was opened on.
struct ContextMenuTarget {
  enum class Kind : uint8_t { Chart = 0, NotesPage = 1, NotesText = 2, ScreenerRow = 3 };
  Kind kind = Kind::Chart;
  std::optional<panels::chart::ChartMenuHit> point;  // chart: the point under the pointer
  uint64_t page_id = 0;                     // notes page
  std::string instrument;                   // screener row
  core::MarketSource source = core::MarketSource::Quik;
};
// A menu row's action; it runs only on a target of its own kind.
struct ContextMenuAction {
  enum class Kind : uint8_t { Chart = 0, NotesPage = 1, NotesText = 2, Screener = 3, Other = 4 };
  Kind kind = Kind::Other;
  uint8_t command = 0, param = 0;  // chart: K and M
  bool flag = false;               // notes page: delete (else rename)
  uint8_t open_as = 0;             // screener: 0 DOM, 1 bubble DOM, 2 tape, 3 chart
};
void context_menu_click(App& app, uint64_t os_window, uint64_t panel, const ContextMenuTarget& target,
                        const ContextMenuAction& action);

using kit::binance_connection_for_source;

// Ctrl+V in a connection dialog of the window: true when a form took the paste.
bool clipboard_paste_into_form(App& app, uint64_t os_window);

}  // namespace korvid::ui::app
