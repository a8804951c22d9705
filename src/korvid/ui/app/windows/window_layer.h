// The window layer's state: the GPU context and the OS windows it draws with, where the
// windows and monitors are, the move of a window by its title and the window-name editor.
// The App inherits it, so its modules take this state and the room contract, not the App.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::a11y {
class A11yBridge;
}

namespace korvid::ui::app {

// A window's last outer rectangle while it was not maximised (physical px).
struct NormalRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};

struct WindowDragState {
  double cursor_screen[2] = {0, 0};  // physical
  uint64_t window_id = 0;
  uint64_t panel_id = 0;
  int32_t origin[2] = {0, 0};
  float cursor_in_window[2] = {0, 0};  // logical
  double scale = 1.0;
  bool moved = false;
};

struct WindowRenameState {
  std::string text;
  size_t limit = 40;  // Unicode scalar values
  uint64_t window_id = 0;
  bool selected = false;  // the whole text (Ctrl+A): the next key replaces it
};

// What the window layer asks of the App, which fills these (app.cpp).
struct WindowLayerHooks {
  // Drops an OS window with its links and everything kept for it (frames, accessibility).
  std::function<void(uint64_t os_window)> forget;
  // Draws and presents a frame of an OS window now; the window is out of the registry meanwhile.
  std::function<bool(uint64_t os_window, render::OsWindow& w)> draw_now;
  // The close request of an OS window, as the window manager's close sends it.
  std::function<void(uint64_t os_window)> close;
  // The main window's close path: the workspace is saved and the loop ends.
  std::function<void()> close_main;
};

struct WindowLayerState {
  // First, so that the device outlives the windows drawing with it (its end closes the video
  // subsystem); as a base of the App, all of this outlives the App's own members.
  std::optional<render::GpuContext> gpu;
  WindowRegistry windows;
  std::vector<WindowScreenRect> window_screen_rects;
  std::vector<MonitorRect> monitor_rects;
  std::optional<MonitorRect> primary_monitor_rect;
  // When the monitors were last read: reading a work area is a round trip to the display.
  std::optional<std::chrono::steady_clock::time_point> monitors_read_at;
  std::optional<uint64_t> closed_window;
  std::unordered_map<uint64_t, std::optional<render::RestoreRect>> restore_rects;  // by OS window
  std::unordered_map<uint64_t, NormalRect> normal_rects;
  std::optional<WindowDragState> window_move_state;
  uint8_t drop_preview_zone = 255;
  std::unordered_set<uint64_t> force_frames;  // exposure, resize
  std::optional<uint64_t> last_click;         // the title area's double click
  std::optional<WindowRenameState> window_rename;
  std::optional<uint64_t> hovered_window;
  // The measuring and the drawing text layers, made with the first OS window.
  std::unique_ptr<render::TextContext> measure_text;
  std::unique_ptr<render::TextContext> frame_text;
  // The accessibility adapters, by OS window; the windows point at them.
  std::unordered_map<uint64_t, std::shared_ptr<a11y::A11yBridge>> a11y_bridges;
  WindowLayerHooks hooks;
};

}  // namespace korvid::ui::app
