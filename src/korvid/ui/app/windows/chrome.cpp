/*
 * Turns presses on a window's title area, its buttons and the panel headers into actions: moving,
 * renaming, maximising or closing the window, or dragging a panel of a composite window. What a
 * press needs from the workspace is copied out under a short read guard, and the move or close
 * runs after that guard is gone. Header presses and the search for a window under a screen point
 * give up when the guard is poisoned. The last two functions convert between screen pixels and
 * logical window pixels by the scale factor, for a drag that crosses windows.
 */
#include "korvid/ui/app/windows/chrome.h"

#include <algorithm>

#include <SDL.h>

#include "korvid/settings/settings.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

namespace {

// Whether the bare modifier of the dock-merge binding is held now.
bool merge_modifier_held(kit::UiContext& ui) {
  std::optional<settings::HotkeyModifier> m;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return false;
    m = settings::dock_merge_modifier(s->hotkeys);
  }
  // Without a bare modifier in the binding, no header press can start a panel drag in a composite
  // window.
  if (!m) return false;
  uint32_t bit = 0;
  switch (*m) {
    case settings::HotkeyModifier::Ctrl: bit = kit::kModControl; break;
    case settings::HotkeyModifier::Alt: bit = kit::kModAlt; break;
    case settings::HotkeyModifier::Shift: bit = kit::kModShift; break;
    case settings::HotkeyModifier::Super: bit = kit::kModSuper; break;
  }
  // Other modifiers may be held as well: with a Ctrl binding, Ctrl+Shift passes too.
  return (ui.held_modifiers() & bit) != 0;
}

// A copy of what the hit test needs from one header, so the labels can be tested after the
// workspace guard is released.
struct LabelPress {
  uint64_t panel_id = 0;
  render::Rect rect;  // the panel's whole rectangle; its label is the top 22 px
  dock::HeaderLayout header;
};

}  // namespace

// win.last_click holds the time of an unpaired first press. Of three quick presses the first
// starts a move, the second counts as the double click and clears the time, and the third is a
// first press again.
void mouse_title_area_press(kit::UiContext& ui, WindowLayerState& win, render::OsWindow& os, float x, uint64_t os_id) {
  const uint64_t now = unix_millis(ui.time_source().system_now());
  const bool twice = win.last_click && input::is_double_click(now, *win.last_click);
  // A third click starts a new pair.
  win.last_click = twice ? std::nullopt : std::optional<uint64_t>(now);
  SDL_Window* sdl = os.window.get();
  // A single press moves the window by the cursor steps (no panel rides along).
  if (!twice) {
    window_move_begin(win, os, os_id, os.cursor[0], os.cursor[1], 0);
    return;
  }
  // The fallback text, measured when the window is not in the workspace or the guard is poisoned.
  std::string title = "KORVID";
  if (auto wid = window_registry_workspace_id(win.windows, os_id)) {
    auto ws = ui.shared_handles().workspace->read();
    if (!ws.poisoned()) title = frame_title_text(ws->window_by_id(*wid));
  }
  // The title is drawn at x 12 in 14 px.
  const bool on_title = x >= 12 && x < 12 + ui.text_width(title, 14);
  // A refused rename falls through, so the double click still toggles maximise.
  if (on_title && window_rename_begin(ui, win, os_id)) return;
  if (sdl) {
    bool maximized = false;
    render::window_toggle_maximize(sdl, win.restore_rects[os_id], maximized);
  }
}

// Starts from the entry's right end and lets each button pull it left. With an entry from x 100 to
// 400, a close button at 380 gives 378 and a tick stepper at 340 then gives 338. Of a pair only
// the first rect is taken, so that one must be the left one.
float header_drag_strip_end(const dock::HeaderLayout& l) {
  float end = l.entry_rect.x + l.entry_rect.w;
  auto take = [&](const std::optional<render::Rect>& r) {
    // A rect of zero width counts as no button; otherwise its x would cut the strip short.
    if (r && r->w > 0) end = std::min(end, r->x - 2);
  };
  take(l.close_rect);
  take(l.account_label_rect);
  if (l.tick_stepper) take((*l.tick_stepper)[0]);
  if (l.zoom_pair) take((*l.zoom_pair)[0]);
  take(l.center_ladder_rect);
  take(l.notes_navigator_rect);
  take(l.new_page_rect);
  if (l.note_font_pair) take((*l.note_font_pair)[0]);
  take(l.panel_count_rect);
  take(l.tab_list_rect);
  take(l.instrument_settings_rect);
  take(l.more_rect);
  return end;
}

bool mouse_title_bar_press(kit::UiContext& ui, WindowLayerState& win, const render::OsWindow& os, float x, float y,
                           uint64_t os_id) {
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return false;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  std::vector<LabelPress> labels;
  bool composite = false;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return false;
    composite = model::window_is_composite(*w);
    for (const dock::HeaderEntry& e : dock::dock_header_entries(w->dock, {area.x, area.y, area.w, area.h}, w->panels)) {
      const model::PanelState* p = model::panel_by_id(w->panels, e.panel_id);
      // Dialog panels get no label here, so a press on their header is left to the caller.
      if (p && model::panel_kind_is_dialog(p->kind)) continue;
      labels.push_back({e.panel_id,
                        {e.rect.x, e.rect.y, e.rect.width, e.rect.height},
                        dock::panel_header_layout(e, w->panels, ui.theme_metrics().font_size_small)});
    }
  }
  for (const LabelPress& l : labels) {
    const render::Rect& r = l.rect;
    // Right and bottom edges are excluded, so a press on the border of two adjacent panels matches
    // one label at most.
    if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + dock::kHeaderCell)) continue;
    // A button of the header belongs to the header's own handlers.
    const dock::HeaderHit hit = dock::header_hit_test(l.header, x, y);
    if (hit != 0 && hit != dock::kHeaderNoHit) continue;
    // The panel id goes along with the move here, unlike the 0 passed for a press on the title
    // area.
    if (!composite) return window_move_begin(win, os, os_id, x, y, l.panel_id);
    if (!merge_modifier_held(ui)) return false;
    if (!(x >= r.x + 6 && x < header_drag_strip_end(l.header))) return false;
    dock::PanelDragState& d = ui.dock_views().drag;
    // Clears whatever an earlier drag left, so the fields not set below start at their defaults.
    d = dock::PanelDragState{};
    auto screen = window_point_to_screen(win, *wid, x, y);
    // The phase is 1 only when the press could be placed on the screen; the press counts as
    // handled either way.
    d.phase = screen ? 1 : 0;
    if (screen) {
      d.cursor_screen[0] = screen->first;
      d.cursor_screen[1] = screen->second;
    }
    d.preview_zone = 255;
    d.panel_id = l.panel_id;
    d.source_window = d.current_window = *wid;
    d.cursor[0] = d.start[0] = x;
    d.cursor[1] = d.start[1] = y;
    // The offset of the press inside the panel: a panel at (200, 28) pressed at (230, 40) gives
    // (30, 12).
    d.grab[0] = x - r.x;
    d.grab[1] = y - r.y;
    return true;
  }
  return false;
}

// The buttons are tested from the right edge inwards and before the menu, so they win wherever the
// two overlap. At width 800 close starts at 756, maximise at 712 and minimise at 668. At width 100
// the buttons cover the whole bar, and neither menu nor drag area is left.
ChromeTarget title_bar_hit(float width, float x, float y, const std::vector<kit::ToolbarItem>& menu) {
  if (!(y >= 0 && y <= render::kTitleBarHeight) || !(x >= 0 && x < width)) return {};
  if (x >= width - kWindowButtonWidth) return {ChromeHit::Close, 0};
  if (x >= width - 2 * kWindowButtonWidth) return {ChromeHit::Maximise, 0};
  if (x >= width - 3 * kWindowButtonWidth) return {ChromeHit::Minimise, 0};
  if (auto id = kit::main_toolbar_hit(menu, x, y)) return {ChromeHit::Menu, *id};
  return {ChromeHit::Drag, 0};
}

void mouse_window_click(App& app, uint64_t os_id) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) {
    app.closed_window = os_id;
    return;
  }
  // Copied out so that the guard is gone before either close path runs.
  bool main = false;
  {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      const model::WindowState* w = ws->window_by_id(*wid);
      main = w && !w->child;
    }
  }
  if (main) {
    (void)main_window_close(app, true);
    return;
  }
  app.closed_window = os_id;
  // Inside an event the routing holds the window, so the take finds none and drops it at its end.
  app.close_window(os_id);
}

// The first listed window other than skip that contains the point decides alone: if it is
// unsuitable the answer is nothing, and windows further down the list are not tried. The order of
// window_screen_rects therefore matters where windows overlap.
std::optional<std::pair<uint64_t, render::Rect>> window_under_screen_point(kit::UiContext& ui,
                                                                           const WindowLayerState& win, double x,
                                                                           double y, uint64_t skip, double s) {
  // Written as a negation so that NaN is refused along with zero and negative scales, before the
  // divisions below.
  if (!(s > 0)) return std::nullopt;
  for (const auto& r : win.window_screen_rects) {
    if (r.window_id == skip) continue;
    if (!(x >= r.x && x <= static_cast<double>(r.x) + r.width && y >= r.y && y <= static_cast<double>(r.y) + r.height))
      continue;
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(r.window_id);
    if (!w || !model::dock_node_panel_ids(w->dock).empty()) return std::nullopt;
    // A dialog panel can be in the window's panels without being in its dock, so the empty dock
    // alone does not settle it.
    for (const auto& [id, p] : w->panels) {
      if (model::panel_kind_is_dialog(p.kind)) return std::nullopt;
    }
    // The rects are in screen pixels and the dock area in logical ones: at scale 1.5 a width of
    // 1200 becomes 800, and a point 600 px from the left edge becomes 400.
    float W = static_cast<float>(r.width / s), H = static_cast<float>(r.height / s);
    render::Rect area = render::dock_area_rect(W, H, !w->child, !w->child || model::window_is_composite(*w));
    float qx = static_cast<float>((x - r.x) / s), qy = static_cast<float>((y - r.y) / s);
    if (qx >= 0 && qx < area.w && qy >= area.y && qy < area.y + area.h) return std::make_pair(w->id, area);
    return std::nullopt;
  }
  return std::nullopt;
}

// Scales the logical point and adds the window's outer position: at scale 2, point (10, 20) of a
// window at (100, 50) gives (120, 90). Nothing when the window is not in the registry or its
// position is unknown.
std::optional<std::pair<double, double>> window_point_to_screen(const WindowLayerState& win, uint64_t window_id,
                                                                float x, float y) {
  auto os = window_registry_os_id(win.windows, window_id);
  if (!os) return std::nullopt;
  auto it = win.windows.os_windows.find(*os);
  if (it == win.windows.os_windows.end()) return std::nullopt;
  auto p = render::window_outer_position(it->second);
  if (!p) return std::nullopt;
  double s = it->second.scale_factor;
  return std::make_pair(s * x + p->x, s * y + p->y);
}

}  // namespace korvid::ui::app
