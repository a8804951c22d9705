// Where windows are and what dragging does to them: the geometry of open OS windows written
// back into the model (a child window's into its WindowState, the main window's into the
// settings), moving a window by its title area, the drop target under a screen point, moving
// a panel into another window and merging the emptied source; and renaming a window in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

// Logical geometry from physical outer position and size; none for a scale that is not
// positive or an empty size.
std::optional<model::WindowGeometry> logical_geometry(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale);
// Differs by more than half a logical pixel in some coordinate.
bool geometry_moved(const model::WindowGeometry& a, const model::WindowGeometry& b);
// The ranges a stored geometry must lie in.
bool child_geometry_storable(const model::WindowGeometry& g);
bool main_geometry_storable(const model::WindowGeometry& g);

bool store_child_window_geometry(kit::UiContext& ui, uint64_t window_id, const render::OsWindow& w);
void sync_main_window_geometry(kit::UiContext& ui, WindowLayerState& win, const render::OsWindow& w);
// The Moved and Resized handler; also keeps the window's last rectangle while not maximised,
// which stands in for the restored rectangle of a maximised window.
void sync_child_window_geom(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& w);
void sync_window_geometry_all_windows(kit::UiContext& ui, WindowLayerState& win);

// Where the pointer is on the screen during a window move, physical px: the display server's
// own position for an OS window (a motion event still queued from before the last move is
// relative to where the window stood then, so adding the new position to it would count that
// move twice), else the window's cursor from its outer position.
std::optional<std::pair<double, double>> window_drag_pointer(const render::OsWindow& w);

bool window_move_begin(WindowLayerState& win, const render::OsWindow& w, uint64_t os_id, float x, float y,
                       uint64_t panel_id);
// Records where the moved window (out of the registry while its event is handled) and every
// other window stand, then saves.
void window_move_end(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& moved);

// A drop zone under a screen point: the target panel's content rect (logical px of its
// window) and the side, 255 none.
struct DockDropTarget {
  uint64_t window_id = 0;
  uint64_t panel_id = 0;
  render::Rect zone;
  uint8_t side = 255;
};
DockDropTarget dock_drop_target_at(kit::UiContext& ui, const WindowLayerState& win, double x, double y, bool skip,
                                   uint64_t skip_window, double scale);

bool drop_panel_into_window(kit::UiContext& ui, WindowLayerState& win, uint64_t panel_id, uint64_t source,
                            uint64_t target);
// Removes the source window once it holds no panel; never the main window.
void merge_window_into(kit::UiContext& ui, WindowLayerState& win, uint64_t source, uint64_t target);
void redraw_window_now(kit::UiContext& ui, WindowLayerState& win, uint64_t window_id);

// ---- rename ----

std::optional<std::string> renamable_window_name(kit::UiContext& ui, uint64_t window_id);
bool window_rename_begin(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id);
// The window whose event runs is out of the registry meanwhile: `event_os` (its id) and
// `event_window` let the commit set that window's title too.
bool window_rename_key(kit::UiContext& ui, WindowLayerState& win, const kit::KeyEditInput& key, uint64_t event_os = 0,
                       render::OsWindow* event_window = nullptr);
void window_rename_commit(kit::UiContext& ui, WindowLayerState& win, uint64_t event_os = 0,
                          render::OsWindow* event_window = nullptr);

}  // namespace korvid::ui::app
