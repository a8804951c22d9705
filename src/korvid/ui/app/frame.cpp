/*
 * Builds one window's picture as a rectangle list and text queues, and answers which part of the
 * title bar a point hits. build_window_frame empties both outputs, then adds background, panel
 * frames, title bar and, for the main window, the status bar and timed notice; later shapes lie
 * over earlier ones, so the order of the steps matters. Drawing and hit testing share the menu
 * cells and the window button width, which keeps clicks on what is shown. The workspace is read
 * under its lock just long enough to collect panel rectangles and titles.
 */
#include "korvid/ui/app/frame.h"

#include <algorithm>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/status_bar.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

using render::Rect;

namespace {

constexpr float kTitleX = 10.0f;
constexpr float kMenuGap = 16.0f;
constexpr float kMenuPad = 10.0f;
constexpr PackedRgba kCloseHover = render::packed_rgba(232, 17, 35, 255);

// Centres a line box of 1.25 times the font size in the given box. For a box 22 high at y 0 and
// size 12, the line is 15 high and starts at 3.5.
float text_top(float box_y, float box_h, float size) { return box_y + (box_h - size * 1.25f) * 0.5f; }

PackedRgba chip_color(const UiMetrics& m, ChipState s) {
  switch (s) {
    case ChipState::Live: return m.connected;
    case ChipState::Waiting: return m.warning;
    case ChipState::Error: return m.disconnected;
    case ChipState::Off: return m.text_muted;
    case ChipState::Demo: return m.accent;
  }
  // Reached only by a value outside the enum, which is drawn like Off.
  return m.text_muted;
}

void draw_window_buttons(render::DrawList& list, const UiMetrics& m, float width, const float cursor[2]) {
  const float h = render::kTitleBarHeight;
  for (int i = 0; i < 3; ++i) {
    // Counts from the right edge: i = 0 lies three button widths in and i = 2 touches the edge.
    // This must match the order Minimise, Maximise, Close in title_bar_hit. The height stops 1 px
    // short so a hover fill leaves the bar's bottom rule visible.
    Rect r{width - kWindowButtonWidth * static_cast<float>(3 - i), 0, kWindowButtonWidth, h - 1};
    bool hover = r.contains(cursor[0], cursor[1]);
    if (hover) render::fill_rect_push(list, r, i == 2 ? kCloseHover : m.control_fill);
    auto ink = render::rgba_to_linear(hover && i == 2 ? render::packed_rgba(255, 255, 255, 255) : m.text_secondary);
    float cx = r.x + r.w * 0.5f, cy = h * 0.5f;
    if (i == 0) {
      render::line_segment_push(list, cx - 5, cy, cx + 5, cy, 1.0f, ink);
    } else if (i == 1) {
      render::rect_outline_push(list, cx - 5, cy - 5, 10, 10, ink);
    } else {
      render::line_segment_push(list, cx - 5, cy - 5, cx + 5, cy + 5, 1.0f, ink);
      render::line_segment_push(list, cx - 5, cy + 5, cx + 5, cy - 5, 1.0f, ink);
    }
  }
}

// The timed notice (the model dump's card) over the main window's panels until its deadline.
void draw_notice(App& app, render::DrawList& list, render::TextQueues& text, float W, float H) {
  // Cleared before the early return, so the flag is true only when this frame really drew the
  // notice. The deadline itself already counts as expired.
  app.notice_shown = false;
  if (!app.notice || unix_millis(app.clock->system_now()) >= app.notice->deadline_ms) return;
  const TimedNotice& n = *app.notice;
  const UiMetrics& m = app.ui_metrics;
  Rect box = render::notice_box_rect(W, H, n.first.size(), n.second.size());
  render::rounded_rect_push_inner_border(list, box, m.corner_radius, m.panel_background, m.border);
  // One pixel inside the box on each side, so long lines are cut before they cover the border.
  render::ClipRect clip{box.x + 1, box.y + 1, box.x + box.w - 1, box.y + box.h - 1};
  float y = box.y + 10;
  render::push_text_run_at(text, n.title, box.x + 12, y, m.font_size_normal, m.text_primary, clip);
  y += 16;
  // Both groups share one running y, 16 px a line: the title is at box.y + 10, the first line at
  // +26, the next at +42. Only the colour tells the second group from the first.
  for (const auto* lines : {&n.first, &n.second}) {
    for (const auto& line : *lines) {
      render::TextRun run;
      run.text = line;
      run.x = box.x + 12;
      run.y = y;
      run.size = m.font_size_small;
      run.color = lines == &n.first ? m.text_secondary : m.warning;
      run.monospace = true;
      run.clip = clip;
      text.main.push_back(std::move(run));
      y += 16;
    }
  }
  app.notice_shown = true;
}

}  // namespace

// Cells touch without gaps, each label padded on both sides. With a title 60 wide the first cell
// starts at 10 + 60 + 16 = 86; a label 40 wide makes it 60 wide, so the next starts at 146.
std::vector<Rect> header_menu_rects(const std::vector<float>& label_widths, float title_width) {
  std::vector<Rect> out;
  float x = kTitleX + title_width + kMenuGap;
  for (float w : label_widths) {
    out.push_back(Rect{x, 0, w + 2 * kMenuPad, render::kTitleBarHeight - 1});
    x += w + 2 * kMenuPad;
  }
  return out;
}

// Cell i belongs to menu entry i, which the drawing loop and the Menu index from title_bar_hit
// rely on. Widths are measured at the font size the labels are drawn with.
std::vector<Rect> main_menu_rects(App& app) {
  float size = app.ui_metrics.font_size_normal;
  std::vector<float> widths;
  for (const auto& e : app.status_bar.menu) widths.push_back(app_text_width(app, e.label, size));
  return header_menu_rects(widths, app_text_width(app, "KORVID", size));
}

ChromeTarget title_bar_hit(float width, float x, float y, const std::vector<Rect>& menu) {
  // Written as negated ranges so that NaN coordinates are rejected too. Right and bottom edges are
  // outside.
  if (!(y >= 0 && y < render::kTitleBarHeight) || !(x >= 0 && x < width)) return {};
  // The buttons are tested from the right edge inwards, so each test needs only its left bound.
  // They come before the menu and win where a narrow window makes the two overlap.
  if (x >= width - kWindowButtonWidth) return {ChromeHit::Close, 0};
  if (x >= width - 2 * kWindowButtonWidth) return {ChromeHit::Maximise, 0};
  if (x >= width - 3 * kWindowButtonWidth) return {ChromeHit::Minimise, 0};
  for (size_t i = 0; i < menu.size(); ++i) {
    if (menu[i].contains(x, y)) return {ChromeHit::Menu, i};
  }
  return {ChromeHit::Drag, 0};
}

std::vector<PanelFrame> window_panel_frames(const model::WindowState& w, Rect area) {
  std::vector<PanelFrame> out;
  // The inset is taken off both sides, and the size is held to at least 1: an area 1000 wide gives
  // 992, one 6 wide gives 1 instead of -2.
  model::DockRect inner{area.x + kDockInset, area.y + kDockInset, std::max(area.w - 2 * kDockInset, 1.0f),
                        std::max(area.h - 2 * kDockInset, 1.0f)};
  std::vector<model::DockLeafRect> leaves;
  model::dock_leaf_walk(w.dock, inner, leaves);
  for (const auto& leaf : leaves) {
    if (!leaf.visible) continue;
    PanelFrame f;
    f.panel_id = leaf.panel_id;
    f.rect = Rect{leaf.rect.x, leaf.rect.y, leaf.rect.width, leaf.rect.height};
    const model::PanelState* p = model::panel_by_id(w.panels, leaf.panel_id);
    // A dock leaf whose panel is not in the window's list still gets a frame, titled for example
    // "Panel 7".
    f.title = p ? model::panel_title(*p) : "Panel " + std::to_string(leaf.panel_id);
    out.push_back(std::move(f));
  }
  return out;
}

void build_window_frame(App& app, uint64_t window_id, const FrameInput& in, render::DrawList& list,
                        render::TextQueues& text) {
  const UiMetrics& m = app.ui_metrics;
  const float W = in.width, H = in.height;
  list.reset(W, H);
  text.main.clear();
  text.overlay.clear();
  render::fill_rect_push(list, Rect{0, 0, W, H}, m.background);

  // Panels first: the chrome is drawn over their edges.
  Rect area = render::dock_area_rect(W, H, in.is_main, in.has_title_bar);
  std::vector<PanelFrame> frames;
  {
    // A poisoned lock or an unknown window leaves the frame list empty; background and chrome are
    // still drawn.
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      if (const model::WindowState* w = ws->window_by_id(window_id)) frames = window_panel_frames(*w, area);
    }
  }
  for (const auto& f : frames) {
    render::draw_panel_frame(list, f.rect, kPanelHeaderHeight, m.corner_radius, m.header_fill, m.panel_background,
                             m.border);
    // Ends 4 px before the panel's right edge and at the header's bottom, so a long title cannot
    // run into the neighbouring panel or the body.
    render::ClipRect clip{f.rect.x, f.rect.y, f.rect.x + f.rect.w - 4, f.rect.y + kPanelHeaderHeight};
    render::push_text_run_at(text, f.title, f.rect.x + 8, text_top(f.rect.y, kPanelHeaderHeight, m.font_size_small),
                             m.font_size_small, m.text_secondary, clip);
  }

  // The main window gets the bar even when has_title_bar is false.
  if (in.has_title_bar || in.is_main) {
    const float th = render::kTitleBarHeight;
    render::fill_rect_push(list, Rect{0, 0, W, th}, m.header_fill);
    render::fill_rect_push(list, Rect{0, th - 1, W, 1}, m.border);
    float size = m.font_size_normal;
    render::push_text_run_at(text, in.title, kTitleX, text_top(0, th, size), size, m.text_primary, std::nullopt);
    if (in.is_main) {
      auto rects = main_menu_rects(app);
      for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(in.cursor[0], in.cursor[1])) render::fill_rect_push(list, rects[i], m.control_fill);
        render::push_text_run_at(text, app.status_bar.menu[i].label, rects[i].x + kMenuPad, text_top(0, th, size), size,
                                 m.text_secondary, std::nullopt);
      }
    }
    draw_window_buttons(list, m, W, in.cursor);
  }

  if (in.is_main) {
    float y0 = status_bar_top(H);
    float bh = std::max(H - y0, 1.0f);
    render::fill_rect_push(list, Rect{0, y0, W, bh}, m.header_fill);
    render::fill_rect_push(list, Rect{0, y0, W, 1}, m.border);
    auto chips = status_bar_chips(app);
    auto slots = status_bar_layout(app, W, H, chips);
    for (const auto& s : slots) {
      // A slot names its chip by index, so the slots need not match the chips in number or order.
      const StatusChip& c = chips[s.index];
      // 3 px free above and below: a slot 24 high gives a chip 18 high, and a very low one is kept
      // at 1.
      Rect box{s.x, s.y + 3, s.w, std::max(s.h - 6, 1.0f)};
      render::rounded_rect_push_inner_border(list, box, 4, m.control_fill, m.border);
      render::ellipse_push(list, Rect{s.x + 7, s.y + s.h * 0.5f - 3.5f, 7, 7}, chip_color(m, c.state));
      render::push_text_run_at(text, c.label, s.x + 18, text_top(s.y, s.h, m.font_size_normal), m.font_size_normal,
                               m.text_primary, std::nullopt);
    }
    draw_notice(app, list, text, W, H);
    if (!app.status_bar.status_text.empty()) {
      float w = app_text_width(app, app.status_bar.status_text, m.font_size_normal);
      // Right-aligned, ending 12 px from the edge: in a window 1000 wide, a text 200 wide starts
      // at 788.
      render::push_text_run_at(text, app.status_bar.status_text, W - 12 - w, text_top(y0, bh, m.font_size_normal),
                               m.font_size_normal, m.text_secondary, std::nullopt);
    }
  }
}

}  // namespace korvid::ui::app
