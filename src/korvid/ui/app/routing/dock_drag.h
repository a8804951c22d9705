// Dragging a panel between windows: the preview while the cursor moves, and at the release a
// drop into another window, a drop inside the window, or a tear-off into a new window.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct DockFrameWindow;  // frame/dock_frame.h
struct WindowLayerState;

// The App keeps one drag record, in its dock view state.
using PanelDragState = dock::PanelDragState;

// The torn-off window: at least 150 x 100, the grab point under the cursor, 80 px of it on the
// work area at either side, its top within [top, bottom − 40]. Logical px.
model::WindowGeometry new_window_geometry(float w, float h, float gx, float gy, double cx, double cy, double scale,
                                          const MonitorRect& area);

// The work area under a screen point, from the known monitors.
std::optional<MonitorRect> monitor_work_area_at(const WindowLayerState& win, double x, double y);

// Tracking step (cursor in physical client pixels of the OS window of the event). The forms
// with the window serve the event routing, which holds the event's window out of the registry.
void dock_drag_drop(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, double x, double y);
void dock_drag_drop(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& os, double x,
                    double y);
// Release step: always ends the drag.
void dock_drag_detach(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id);
void dock_drag_detach(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id,
                      const render::OsWindow* release_window);

// The dock frame's view of an OS window, as a press on its headers sees it.
DockFrameWindow dock_press_window(const render::OsWindow& os);
// The pointer's share of a drag: a left press (logical px) on a header's title or a free part
// of its strip, which its buttons did not take, arms a drag of the shown panel; true when it
// was taken.
bool dock_pointer_press(kit::UiContext& ui, const WindowLayerState& win, const render::OsWindow& os, uint64_t os_id,
                        float x, float y);

}  // namespace korvid::ui::app
