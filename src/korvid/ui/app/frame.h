// The frame of one window until the dock and panel code land: background, the title bar with
// its rule, title, header menu and window buttons, the dock area where each visible panel
// draws its frame and title, and on the main window the status bar with its chips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::app {

struct App;
struct StatusChip;
struct ChipSlot;

inline constexpr float kPanelHeaderHeight = 22.0f;
inline constexpr float kWindowButtonWidth = 44.0f;
inline constexpr float kDockInset = 4.0f;

// What a point of the title bar falls on.
enum class ChromeHit : uint8_t { None, Minimise, Maximise, Close, Menu, Drag };
struct ChromeTarget {
  ChromeHit hit = ChromeHit::None;
  size_t menu_index = 0;
};

// The header menu entries' rectangles of a main window, left to right after the title.
std::vector<render::Rect> header_menu_rects(const std::vector<float>& label_widths, float title_width);
// The title bar press target at (x, y) of a window `width` wide; the menu belongs to the main
// window only.
ChromeTarget title_bar_hit(float width, float x, float y, const std::vector<render::Rect>& menu);

// The main window's header menu rectangles as the frame lays them out.
std::vector<render::Rect> main_menu_rects(App& app);

struct FrameInput {
  float width = 0, height = 0;
  bool is_main = false;
  bool has_title_bar = false;
  std::string title;
  float cursor[2] = {-1, -1};
};

// The visible panels of a window in its dock area with their titles.
struct PanelFrame {
  uint64_t panel_id = 0;
  render::Rect rect;
  std::string title;
};
std::vector<PanelFrame> window_panel_frames(const model::WindowState& w, render::Rect dock_area);

// Fills the draw list and queues the texts of one window's frame; reads the workspace under
// its read lock (a poisoned lock draws the chrome only).
void build_window_frame(App& app, uint64_t window_id, const FrameInput& in, render::DrawList& list,
                        render::TextQueues& text);

}  // namespace korvid::ui::app
