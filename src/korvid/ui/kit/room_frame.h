// What the frame pass hands the rooms' frame steps, once per window frame: a room's `prepare`
// runs before the bodies, its `animating` after them. The table of steps is the App's
// (ui/app/room_frames.cpp); the frame pass runs it without naming a kind.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::settings {
struct Settings;
}
namespace korvid::ui::model {
struct Workspace;
struct WindowState;
struct DockLeafRect;
}  // namespace korvid::ui::model

namespace korvid::ui::kit {

// One window frame as the rooms' steps see it, under the frame's workspace read lock.
struct RoomFrame {
  uint64_t os_window = 0;
  const model::Workspace& workspace;
  const model::WindowState& window;
  const std::vector<model::DockLeafRect>& leaves;  // the window's dock leaves
  const settings::Settings& settings;              // this frame's copy
  const render::UiMetrics& metrics;
  float pointer[2] = {-1, -1};  // (-1, -1): not over this window
  bool pointer_owned = false;   // a popup owns the pointer
  bool bodies = false;          // the bodies are drawn (the window has a text layer)
};

// What the rooms' `animating` steps report for the window's next frame.
struct RoomFollowUp {
  uint64_t now_ms = 0;              // the wall clock the steps measure from
  bool drawing = false;             // the window keeps drawing
  bool soon = false;                // its next frame at once
  std::optional<uint64_t> due_ms;   // the wall-clock ms its next frame is due
};

}  // namespace korvid::ui::kit
