/*
 * Maps pointer positions onto window chrome and windows, and starts the close of a window clicked
 * away by mouse. title_bar_hit is plain geometry in window coordinates; the other functions go
 * through the window registry, the recorded screen rectangles and the workspace. Where a lock is
 * poisoned or a window unknown, the lookups answer with nothing, while a close request still goes
 * ahead as for a secondary window.
 */
#include "korvid/ui/app/chrome.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/window_close.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

ChromeTarget title_bar_hit(float width, float x, float y, const std::vector<render::Rect>& menu) {
  // Written as negated ranges so that NaN also misses. The bottom edge counts as a hit, the right
  // edge does not.
  if (!(y >= 0 && y <= render::kTitleBarHeight) || !(x >= 0 && x < width)) return {};
  // Right to left, so one bound per button is enough: with buttons 40 wide in a width of 800, x =
  // 760 is Close, 759 Maximise and 719 Minimise. The buttons win over a menu rectangle that
  // overlaps them.
  if (x >= width - kWindowButtonWidth) return {ChromeHit::Close, 0};
  if (x >= width - 2 * kWindowButtonWidth) return {ChromeHit::Maximise, 0};
  if (x >= width - 3 * kWindowButtonWidth) return {ChromeHit::Minimise, 0};
  for (size_t i = 0; i < menu.size(); ++i) {
    if (menu[i].contains(x, y)) return {ChromeHit::Menu, i};
  }
  return {ChromeHit::Drag, 0};
}

void mouse_window_click(App& app, uint64_t os_id) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  bool main = false;
  if (wid) {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      // The main window is the one that is not a child.
      const model::WindowState* w = ws->window_by_id(*wid);
      main = w && !w->child;
    }
  }
  if (main) {
    main_window_close(app);
    return;
  }
  app.closed_window = os_id;
  window_close_request(app, os_id, window_registry_take(app.windows, os_id));
}

std::optional<std::pair<uint64_t, render::Rect>> window_under_screen_point(App& app, double x, double y, uint64_t skip,
                                                                           double s) {
  // Rejects zero, negative and NaN scales before the divisions below.
  if (!(s > 0)) return std::nullopt;
  // The first rectangle holding the point decides: if its window does not qualify, later ones are
  // not tried.
  for (const auto& r : app.window_screen_rects) {
    if (r.window_id == skip) continue;
    if (!(x >= r.x && x <= static_cast<double>(r.x) + r.width && y >= r.y && y <= static_cast<double>(r.y) + r.height))
      continue;
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(r.window_id);
    // Only a window with an empty dock and no dialog panel can be the answer.
    if (!w || !model::dock_node_panel_ids(w->dock).empty()) return std::nullopt;
    for (const auto& [id, p] : w->panels) {
      if (model::panel_kind_is_dialog(p.kind)) return std::nullopt;
    }
    float W = static_cast<float>(r.width / s), H = static_cast<float>(r.height / s);
    render::Rect area = render::dock_area_rect(W, H, !w->child, !w->child || model::window_is_composite(*w));
    // Screen to window units: with s = 2 and r.x = 100, a pointer at x = 300 gives qx = 100.
    float qx = static_cast<float>((x - r.x) / s), qy = static_cast<float>((y - r.y) / s);
    if (qx >= 0 && qx < area.w && qy >= area.y && qy < area.y + area.h) return std::make_pair(w->id, area);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> window_point_to_screen(App& app, uint64_t window_id, float x, float y) {
  auto os = window_registry_os_id(app.windows, window_id);
  if (!os) return std::nullopt;
  auto it = app.windows.os_windows.find(*os);
  if (it == app.windows.os_windows.end()) return std::nullopt;
  auto p = render::window_outer_position(it->second);
  if (!p) return std::nullopt;
  double s = it->second.scale_factor;
  // The opposite conversion: scale 1.5, x = 100 and an outer left edge of 200 give 350.
  return std::make_pair(s * x + p->x, s * y + p->y);
}

}  // namespace korvid::ui::app
