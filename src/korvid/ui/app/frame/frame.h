// The frame of one window, built afresh every time: title bar with its title (or the name
// editor), the main window's header menu, the overlay layers (header dropdown, panel menu,
// context menu, veil, model-dump card), the dock area, the status bar and the border; then
// the window's accessibility tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::app {

struct App;
struct MenuState;
struct StatusBarState;

using dock::kPanelHeaderHeight;

// The header menu's "Window" entry, and whether the window-type list it opens is open.
std::optional<size_t> window_entry_index(const StatusBarState& bar);
bool window_menu_open(const MenuState& menus);

struct FrameInput {
  float width = 0, height = 0;  // logical
  double scale = 1.0;
  bool is_main = false;
  bool has_title_bar = false;
  bool maximized = false;
  bool focused = true;
  bool first_frame_done = false;
  uint64_t os_id = 0;
  std::string title;  // the OS window's title
  float cursor[2] = {-1, -1};
  std::optional<render::Rect> veil;  // the dimming of an inactive window, over its dock area
};

// The visible panels of a window in its dock area with their titles, where the dock frame
// draws them.
struct PanelFrame {
  uint64_t panel_id = 0;
  render::Rect rect;
  std::string title;
};
std::vector<PanelFrame> window_panel_frames(const model::WindowState& w, render::Rect dock_area);

// The accessible header buttons of a laid-out header, numbered as the tree numbers them.
std::vector<a11y::PanelHeaderControl> panel_header_controls(const dock::HeaderLayout& header);

// The text of the title bar: a popped-out window's name ("KORVID — " + name when it holds a
// dialog panel), else "KORVID".
std::string frame_title_text(const model::WindowState* w);

// The overlay layers open in this frame, ascending (0 header dropdown, 1 panel menu,
// 2 context menu, 8 veil, 10 card).
std::vector<uint8_t> frame_overlay_layers(App& app, uint64_t window_id, const FrameInput& in);

// Steps of the frame that need no GPU: fills the App's main draw list, its overlay rects and
// its text context's queues, in layer order (title bar, header menu, overlay layers, dock,
// status bar, border); returns the dock's follow-up request.
bool build_window_frame(App& app, uint64_t window_id, const FrameInput& in);

// The window's accessibility tree as the frame shows it; none when the window has no
// workspace window (or its lock is poisoned).
std::optional<a11y::TreeUpdate> frame_a11y_tree(App& app, uint64_t window_id, const FrameInput& in);

}  // namespace korvid::ui::app
