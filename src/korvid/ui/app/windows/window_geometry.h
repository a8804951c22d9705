// Where windows are and what dragging does to them: the geometry of open OS windows written
// back into the model (a child window's into its WindowState, the main window's into the
// settings), moving a window by its title area, the drop target under a screen point, moving
// a panel into another window and merging the emptied source; and renaming a window in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;

// Logical geometry from physical outer position and size; none for a scale that is not
// positive or an empty size.
std::optional<model::WindowGeometry> logical_geometry(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale);
// Differs by more than half a logical pixel in some coordinate.
bool geometry_moved(const model::WindowGeometry& a, const model::WindowGeometry& b);
// The ranges a stored geometry must lie in.
bool child_geometry_storable(const model::WindowGeometry& g);
bool main_geometry_storable(const model::WindowGeometry& g);

bool store_child_window_geometry(App& app, uint64_t window_id, const render::OsWindow& w);
void sync_main_window_geometry(App& app, const render::OsWindow& w);
// The Moved and Resized handler; also keeps the window's last rectangle while not maximised,
// which stands in for the restored rectangle of a maximised window.
void sync_child_window_geom(App& app, uint64_t os_id, const render::OsWindow& w);
void sync_window_geometry_all_windows(App& app);

struct WindowDragState {
  double cursor_screen[2] = {0, 0};  // physical
  uint64_t window_id = 0;
  uint64_t panel_id = 0;
  int32_t origin[2] = {0, 0};
  float cursor_in_window[2] = {0, 0};  // logical
  double scale = 1.0;
  bool moved = false;
};

// Where the pointer is on the screen during a window move, physical px: the display server's
// own position for an OS window (a motion event still queued from before the last move is
// relative to where the window stood then, so adding the new position to it would count that
// move twice), else the window's cursor from its outer position.
std::optional<std::pair<double, double>> window_drag_pointer(const render::OsWindow& w);

bool window_move_begin(App& app, const render::OsWindow& w, uint64_t os_id, float x, float y, uint64_t panel_id);
// Records where the moved window (out of the registry while its event is handled) and every
// other window stand, then saves.
void window_move_end(App& app, uint64_t os_id, const render::OsWindow& moved);

// A drop zone under a screen point: the target panel's content rect (logical px of its
// window) and the side, 255 none.
struct DockDropTarget {
  uint64_t window_id = 0;
  uint64_t panel_id = 0;
  render::Rect zone;
  uint8_t side = 255;
};
DockDropTarget dock_drop_target_at(App& app, double x, double y, bool skip, uint64_t skip_window, double scale);

bool drop_panel_into_window(App& app, uint64_t panel_id, uint64_t source, uint64_t target);
// Removes the source window once it holds no panel; never the main window.
void merge_window_into(App& app, uint64_t source, uint64_t target);
void redraw_window_now(App& app, uint64_t window_id);

// ---- rename ----

struct WindowRenameState {
  std::string text;
  size_t limit = 40;  // Unicode scalar values
  uint64_t window_id = 0;
};

std::optional<std::string> renamable_window_name(App& app, uint64_t window_id);
bool window_rename_begin(App& app, uint64_t os_id);
bool window_rename_key(App& app, std::optional<char32_t> typed, bool backspace, bool escape, bool enter);
void window_rename_commit(App& app);

}  // namespace korvid::ui::app

namespace korvid::ui::app {
// A window's last outer rectangle while it was not maximised (physical px).
struct NormalRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};
}  // namespace korvid::ui::app
