// The dock of one OS window for one redraw: every visible panel's frame and body, the header
// strips, the split gaps, the drop zones of a drag and the open tab list. The window's frame
// calls it after the title bar, with the window's draw lists and the App.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <optional>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;

// What the frame knows of the OS window. `reread` gives the client size in physical pixels
// and the scale again, for a scale that reads zero or less.
struct DockFrameWindow {
  float physical_width = 0, physical_height = 0;
  float scale = 1;
  bool is_main = false, has_title_bar = false;
  float cursor[2] = {-1, -1};  // logical; used while the App's pointer slot names this window
  std::function<std::optional<std::array<float, 3>>()> reread;
};

// The dock area in logical pixels.
render::Rect dock_frame_area(const DockFrameWindow& w);

// Draws into the App's main draw list and text context (both lent out during the body pass
// and back on every exit) and into `overlay`. True when the window wants another frame soon.
bool render_dock_frame(App& app, uint64_t os_window_id, const DockFrameWindow& window, render::DrawList& overlay);

}  // namespace korvid::ui::app
