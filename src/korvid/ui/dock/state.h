// The dock view state the application keeps beside the workspace: the runtime of every panel
// that has one, row hover tables and layout records written while frames are drawn, the panel
// under the pointer per window, the open tab list and the drag states of the pointer handling.
// Not stored; main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/util/clock.h"

namespace korvid::ui::dock {

// Per-panel view state, kept by panel id: what the frame needs for every kind. The kinds keep
// their own in their rooms.
struct PanelRuntime {
  std::string input;  // the panel's text field
  bool input_edited = false;
  // A line the panel shows once; notice_info: informational rather than a refusal.
  std::string notice;
  bool notice_info = false;
  uint8_t hover_marks[3] = {0, 0, 0};  // cleared by the hover guard
};

// A panel dragged by its header (or a headerless body), within a window or between windows.
// Positions are logical px of `current_window` unless named screen (physical px).
struct PanelDragState {
  uint64_t phase = 2;  // 0 started, not tracked yet; 1 tracked (screen cursor known); 2 no drag
  double cursor_screen[2] = {0, 0};
  // The previewed drop: a content rect in `preview_window`'s logical px and its zone.
  render::Rect preview_rect;
  uint64_t preview_window = 0;
  uint8_t preview_zone = 255;  // 0 left .. 4 centre, 255 none
  uint64_t panel_id = 0;
  uint64_t source_window = 0;
  uint64_t current_window = 0;
  float cursor[2] = {0, 0};
  float start[2] = {0, 0};
  float grab[2] = {0, 0};  // the press relative to the panel's rect

  bool active() const { return phase != 2; }
};

// One row's hover animation: when it was set and where it goes (1 hovered, 0 not).
struct RowHover {
  Instant at{};
  float target = 0;
};
using RowHoverTable = std::unordered_map<uint64_t, RowHover>;

// What a body's last frame left for the input handlers: its content rectangle and metrics.
struct PanelLayoutRecord {
  render::Rect content;
  render::PanelLayoutMetrics metrics;
  friend bool operator==(const PanelLayoutRecord&, const PanelLayoutRecord&) = default;
};

struct DockState {
  // The panel whose tab set's list is open (the header's tab list).
  std::optional<uint64_t> panel_list_open;
  PanelDragState drag;  // phase 2: none; its preview is drawn by the dock frame
  std::optional<PanelDragState> pending_drag;
  std::optional<std::vector<size_t>> divider_drag;  // path of the split whose divider moves
  std::unordered_map<uint64_t, PanelRuntime> runtime;
  std::unordered_map<uint64_t, RowHoverTable> row_hover;
  std::unordered_map<uint64_t, PanelLayoutRecord> layouts;  // by panel
  std::unordered_map<uint64_t, uint64_t> hovered_panel;  // OS window id -> panel id

  // Drops every entry of a panel not in `live` (for the hover map: whose hovered panel is not
  // in it); logs when panel runtimes went.
  void purge_orphans(std::span<const uint64_t> live);
};

}  // namespace korvid::ui::dock
