// The dock of one OS window for one redraw: every visible panel's frame and body, the header
// strips, the split gaps, the drop zones of a drag and the open tab list. The window's frame
// calls it after the title bar, with the window's draw lists and the App. Before drawing it
// brings the per-panel view state up to date: popups owning the pointer, the settings window's
// scroll and the rooms' own steps (room_bindings.h: the hovered ladder row, anchors, layouts).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/util/clock.h"

namespace korvid::ui::app {

struct App;

// What the frame knows of the OS window. `reread` gives the client size in physical pixels
// and the scale again, for a scale that reads zero or less.
struct DockFrameWindow {
  float physical_width = 0, physical_height = 0;
  float scale = 1;
  bool is_main = false, has_title_bar = false;
  bool focused = true;
  bool shown = false;  // a frame of it has been presented
  std::optional<render::Rect> veil;  // the inactive window's dimming, when it has one
  float cursor[2] = {-1, -1};  // logical; used while the App's pointer slot names this window
  std::function<std::optional<std::array<float, 3>>()> reread;
};

// The dock area in logical pixels.
render::Rect dock_frame_area(const DockFrameWindow& w);

// Draws into the App's main draw list and text context (both lent out during the body pass
// and back on every exit) and into `overlay`. True when the window wants another frame soon:
// a settings window's scroll is still easing, or a heatmap of the window follows live data.
bool render_dock_frame(App& app, uint64_t os_window_id, const DockFrameWindow& window, render::DrawList& overlay);

// Whether any market state of the store moved (its `revision`) since the last frame of this OS
// window asked; a window's first ask, a market added or gone count as moved. False on a
// poisoned lock. The revisions seen are kept per window: every window draws each change.
bool market_store_has_changes(App& app, uint64_t os_window_id);

// The headers the frame draws for the window's dock: the dock's, less the dialogs' (a dialog
// window draws none).
std::vector<dock::HeaderEntry> frame_header_entries(const model::WindowState& w, const model::DockRect& dock);

// ---- per-panel upkeep the frame runs before drawing ----

// One easing step of a scroll towards its target; true when the two differed.
bool settings_scroll_ease(float& current, float target);

using panels::notes::NotesBodyLayout;
using panels::notes::notes_body_layout;

}  // namespace korvid::ui::app
