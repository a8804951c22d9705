// The OS windows of the workspace windows and the two id maps that tie them: the OS window
// id every window event carries, and the workspace window id the model uses. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct WindowScreenRect {
  uint64_t window_id = 0;  // workspace window
  int32_t x = 0, y = 0;    // outer position, physical px
  uint32_t width = 0, height = 0;
  friend bool operator==(const WindowScreenRect&, const WindowScreenRect&) = default;
};

struct WindowRegistry {
  // Dropping an OsWindow closes it. During one window event the event's OsWindow is out of
  // this map while its links stay.
  std::unordered_map<uint64_t, render::OsWindow> os_windows;
  std::unordered_map<uint64_t, uint64_t> workspace_of;  // OS id -> workspace window id
  std::unordered_map<uint64_t, uint64_t> os_window_of;  // workspace window id -> OS id
};

void window_registry_insert(WindowRegistry& r, uint64_t os_id, uint64_t window_id, render::OsWindow window);
// Takes the OsWindow out with its links. `os_window_of` loses its entry only when it still
// names this OS window, so a newer OS window of the same workspace window keeps its link.
std::optional<render::OsWindow> window_registry_remove(WindowRegistry& r, uint64_t os_id);
std::optional<uint64_t> window_registry_os_id(const WindowRegistry& r, uint64_t window_id);
std::optional<uint64_t> window_registry_workspace_id(const WindowRegistry& r, uint64_t os_id);
// For one event: the OsWindow leaves the map, the links stay.
std::optional<render::OsWindow> window_registry_take(WindowRegistry& r, uint64_t os_id);
void window_registry_put_back(WindowRegistry& r, uint64_t os_id, render::OsWindow window);

// The outer rectangle of each linked OS window whose position can be read.
using OuterRectFn = std::optional<WindowScreenRect> (*)(const render::OsWindow&);
std::vector<WindowScreenRect> window_screen_rects(const WindowRegistry& r, OuterRectFn outer = nullptr);

// Brings these OS windows to the top, keeping their order among themselves and the keyboard
// focus where it is.
void window_registry_raise(const WindowRegistry& r, const std::vector<uint64_t>& os_ids);

}  // namespace korvid::ui::app
