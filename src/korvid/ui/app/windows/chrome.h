// The window chrome: hit areas of the 28-px title bar with its three 44 x 28 buttons, the
// close button's action, and the two screen-point queries of a drag between windows.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct WindowLayerState;
struct App;

inline constexpr float kWindowButtonWidth = 44.0f;

// What a point of the title bar falls on.
enum class ChromeHit : uint8_t { None, Minimise, Maximise, Close, Menu, Drag };
struct ChromeTarget {
  ChromeHit hit = ChromeHit::None;
  uint32_t menu_id = 0;  // the id of the header menu item hit
};

// The press target at (x, y) of a window `width` wide: close from W − 44, maximise from
// W − 88, minimise from W − 132, the title area left of it; 0 ≤ y ≤ 28. `menu` holds the
// main window's header menu items (none for another window), hit where the toolbar lays them.
ChromeTarget title_bar_hit(float width, float x, float y, const std::vector<kit::ToolbarItem>& menu);

// The close button of OS window `os_id`: the workspace's main window (not a child) ends the
// loop as its close request does, asking first about unsaved work; a child window goes
// through the one child-close routine; a window outside the workspace is only marked closed.
void mouse_window_click(App& app, uint64_t os_id);

// A press on a panel's header label (the panel's header strip) at (x, y), logical px of the
// window: in a window of one content panel it starts moving the OS window; in a composite
// window, with the dock-merge modifier held, a press on the drag strip (6 px in from the left
// edge up to 2 px short of the first button) starts dragging the panel. Presses on a header
// button, on dialog panels or outside every label are not handled.
bool mouse_title_bar_press(kit::UiContext& ui, WindowLayerState& win, const render::OsWindow& os, float x, float y,
                           uint64_t os_id);

// A press on the title area (left of the window buttons, off the header menu): a double click
// renames the window when it falls on the title and the window can be renamed, else toggles
// maximise; a single press starts moving the window with the pointer.
void mouse_title_area_press(kit::UiContext& ui, WindowLayerState& win, render::OsWindow& os, float x, uint64_t os_id);

// The right end of a header's drag strip: 2 px short of its leftmost button, else its right end.
float header_drag_strip_end(const dock::HeaderLayout& header);

// A window under the screen point other than `skip` whose dock holds no panel (and no
// dialog): its id and dock area. Nothing when the first window there holds a panel.
std::optional<std::pair<uint64_t, render::Rect>> window_under_screen_point(kit::UiContext& ui,
                                                                           const WindowLayerState& win, double x,
                                                                           double y, uint64_t skip, double scale);
std::optional<std::pair<double, double>> window_point_to_screen(const WindowLayerState& win, uint64_t window_id,
                                                                float x, float y);

}  // namespace korvid::ui::app
