// The frame of one window, built afresh every time: title bar with its title (or the name
// editor), the main window's header menu, the dock area, the status bar, the overlay layers
// (header dropdown, panel menu, context menu, veil, model-dump card) and the border; then the
// window's accessibility tree. The title bar and the dock area are each drawn through one
// function here, so their owners' renderers slot in without touching the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/chrome.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::app {

struct App;

inline constexpr float kPanelHeaderHeight = 22.0f;
inline constexpr float kDockInset = 4.0f;

// Left to right after a title `title_width` wide (the earlier header layout).
std::vector<render::Rect> header_menu_rects(const std::vector<float>& label_widths, float title_width);
// The header menu cells of the main window: cell i at (92 + 72 i, 3, 68, 22).
std::vector<render::Rect> main_menu_rects(App& app);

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
};

// The visible panels of a window in its dock area with their titles (with `hidden`, the tabs
// not shown too).
struct PanelFrame {
  uint64_t panel_id = 0;
  render::Rect rect;
  std::string title;
};
std::vector<PanelFrame> window_panel_frames(const model::WindowState& w, render::Rect dock_area, bool hidden = false);

// The header controls a panel frame shows today: its title strip and the close button at the
// header's right end.
std::vector<a11y::PanelHeaderControl> panel_header_controls(const render::Rect& panel);

// The text of the title bar: a popped-out window's name ("KORVID — " + name when it holds a
// dialog panel), else "KORVID".
std::string frame_title_text(const model::WindowState* w);

// Draws the title bar (background, rule at y 27, window buttons) into the list.
void draw_title_bar_layer(render::DrawList& list, float width, const render::UiMetrics& m, bool maximized,
                          const float cursor[2]);
// Draws the dock area's panels; true when the dock wants another frame soon.
bool draw_dock_layer(App& app, const std::vector<PanelFrame>& frames, render::DrawList& list, render::TextQueues& text);

// The panel menu's rectangle for an anchor (its menu button): 200 wide, right-aligned, 2 px
// below, 22 × (items + 1) high.
render::Rect panel_menu_rect_for(const render::Rect& anchor, model::PanelKind kind);
// Its items in order.
std::vector<std::string> panel_menu_items(model::PanelKind kind, bool header_hidden);

// Rows of a popup menu from its top: separators `sep` high, the others `row` high.
std::vector<render::Rect> menu_rows_layout(const std::vector<bool>& separators, float x, float y, float width,
                                           float row, float sep);

// The overlay layers open in this frame, ascending (0 header dropdown, 1 panel menu,
// 2 context menu, 8 veil, 10 card).
std::vector<uint8_t> frame_overlay_layers(App& app, uint64_t window_id, const FrameInput& in);

// Steps of the frame that need no GPU: fills the main and overlay lists (the overlay into
// app.overlay_rects) and the text queues; returns the dock's follow-up request.
bool build_window_frame(App& app, uint64_t window_id, const FrameInput& in, render::DrawList& list,
                        render::TextQueues& text);

// The window's accessibility tree as the frame shows it; none when the window has no
// workspace window (or its lock is poisoned).
std::optional<a11y::TreeUpdate> frame_a11y_tree(App& app, uint64_t window_id, const FrameInput& in);

}  // namespace korvid::ui::app
