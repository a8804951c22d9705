// Dragging a panel between windows: the preview while the cursor moves, and at the release a
// drop into another window, a drop inside the window, or a tear-off into a new window.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;

// The panel and drop zone under a point of a window's dock area (logical px). The one place
// the window code asks the dock about drop zones: the dock frame's own hit tests take over
// here. side: 0 left, 1 right, 2 top, 3 bottom, 4 centre, 255 none.
struct DockHit {
  uint64_t panel_id = 0;
  float rect[4] = {0, 0, 0, 0};
  uint8_t side = 255;
};
DockHit dock_panel_at_point_adapter(const model::WindowState& w, render::Rect area, float x, float y);

struct DockDragState {
  uint64_t phase = 2;  // 0 started, 1 tracked, 2 no drag
  double cursor_screen[2] = {0, 0};
  float preview_rect[4] = {0, 0, 0, 0};
  uint64_t preview_window = 0;
  uint8_t preview_zone = 255;
  uint64_t panel = 0;
  uint64_t source_window = 0;
  uint64_t current_window = 0;
  float cursor[2] = {0, 0};
  float start[2] = {0, 0};
  float grab[2] = {0, 0};
};

struct WorkArea {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};

// The torn-off window: at least 150 x 100, the grab point under the cursor, 80 px of it on the
// work area at either side, its top within [top, bottom − 40]. Logical px.
model::WindowGeometry new_window_geometry(float w, float h, float gx, float gy, double cx, double cy, double scale,
                                          const WorkArea& area);

// The work area under a screen point, from the known monitors.
std::optional<WorkArea> monitor_work_area_at(App& app, double x, double y);

// Tracking step (cursor in physical client pixels of the OS window of the event).
void dock_drag_drop(App& app, uint64_t os_id, double x, double y);
// Release step: always ends the drag.
void dock_drag_detach(App& app, uint64_t os_id);

}  // namespace korvid::ui::app
