/*
 * Turns a press on a panel header into a drag and carries out its drop. dock_pointer_press stores
 * a candidate, dock_drag_drop follows the pointer of the active drag and keeps the drop preview
 * current, and dock_drag_detach ends the drag. The ending tries a move into another window, then a
 * drop inside the release window, then a tear-off into a new window. The steps share a
 * PanelDragState whose phase is 0 before a screen position is known, 1 after that, and 2 when no
 * drag is active. Screen positions are in physical pixels, positions inside a window in logical
 * ones. Workspace changes are made under a write lock and saved after it is released.
 */
#include "korvid/ui/app/routing/dock_drag.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/dock/drop.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& drag_log() { return log::get("korvid::ui::render::app::input::dock_drag_input"); }

// The value is saturated to the int32 range but returned as int64, so the sums with monitor edges
// in new_window_geometry cannot overflow.
int64_t round_away(double v) { return saturating_round<int32_t>(v); }

// Must run under the caller's write lock, after the panel has left the source. Only an empty child
// window is removed; a main window stays even without panels. The OS id is handed back through
// closed, so that the window-layer work can wait until the lock is gone.
void take_emptied_source(const WindowLayerState& win, model::Workspace& ws, uint64_t source,
                         std::optional<uint64_t>& closed) {
  const model::WindowState* w = ws.window_by_id(source);
  // workspace_take_window changes the workspace, so it stands last, behind the tests that guard
  // it. The pointer w must not be used after it succeeds.
  if (w && w->child && model::window_is_empty(*w) && workspace_take_window(ws, source))
    closed = window_registry_os_id(win.windows, source);
}

// Second half of take_emptied_source, called once the write lock is released. An empty id means
// that there is no OS window to close.
void close_taken(WindowLayerState& win, std::optional<uint64_t> os) {
  if (!os) return;
  win.closed_window = *os;
  win.hooks.forget(*os);
}

// Saved means the dock changed and the caller still has to save the workspace. NoChange means
// nothing was applied, and the caller may go on to a tear-off; Done ends the drag instead.
enum class InWindow { Done, Saved, NoChange };

// The drop at the logical cursor of the drag's current window: docked beside (or as a tab of)
// the panel under it. Done: the cursor is on the dragged panel itself.
InWindow drop_in_window(kit::UiContext& ui, const PanelDragState& d, const render::OsWindow& os) {
  // A scale that is not positive counts as 1, which avoids a division by zero. At scale 1.5 a
  // width of 1920 physical pixels gives 1280 logical ones.
  double s = os.scale_factor > 0 ? os.scale_factor : 1.0;
  const render::Rect area = render::dock_area_rect(static_cast<float>(os.config.width / s),
                                                   static_cast<float>(os.config.height / s), os.is_main,
                                                   os.has_title_bar);
  const model::DockRect dock{area.x, area.y, area.w, area.h};
  dock::DockDropTarget t;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return InWindow::NoChange;
    const model::WindowState* w = ws->window_by_id(d.current_window);
    if (!w) return InWindow::NoChange;
    t = dock::dock_panel_at_point(w->dock, dock, d.cursor[0], d.cursor[1], w->panels);
  }
  if (t.zone == dock::kNoZone) return InWindow::NoChange;
  if (t.panel_id == d.panel_id) return InWindow::Done;
  // The hit test held only a read lock, which has ended by now, so the workspace may have changed.
  // The window is therefore looked up again under the write lock instead of reusing the earlier
  // pointer.
  auto ws = ui.shared_handles().workspace->write();
  if (ws.poisoned()) return InWindow::NoChange;
  model::WindowState* w = ws->window_by_id(d.current_window);
  if (!w || !dock::apply_drop(w->dock, d.panel_id, t.panel_id, static_cast<model::DockSide>(t.zone)))
    return InWindow::NoChange;
  model::window_snapshot_dock(*w);
  return InWindow::Saved;
}

}  // namespace

// Places a torn-off window so that the pointer keeps its grip on it. Size and grab offset are
// logical, cursor and monitor physical, the result logical. For a 400 by 300 panel grabbed at (20,
// 10), cursor (1000, 500), scale 2 and a monitor of 3840 by 2160 at the origin, the corner is
// (960, 480) physical, returned as (480, 240).
model::WindowGeometry new_window_geometry(float w, float h, float gx, float gy, double cx, double cy, double s,
                                          const MonitorRect& a) {
  if (!(s > 0)) s = 1.0;
  // Small panels grow to at least 150 by 100 logical units. The grab offset is clamped to this
  // size below, so the pointer stays within the window before the monitor limits apply.
  float W = std::max(w, 150.0f), H = std::max(h, 100.0f);
  int64_t pw = std::max<int64_t>(round_away(W * s), 1);
  int64_t x0 = round_away(cx - std::clamp(gx, 0.0f, W) * s);
  int64_t y0 = round_away(cy - std::clamp(gy, 0.0f, H) * s);
  // At least 80 physical pixels of the width stay on the monitor: a window 800 wide on a monitor
  // spanning 0 to 1920 may start anywhere from -720 to 1840. Vertically the top edge stays between
  // the monitor's top and 40 pixels above its bottom.
  int64_t lo = int64_t{a.x} - pw + 80, hi = int64_t{a.x} + a.width - 80;
  // std::clamp is undefined when the lower bound exceeds the upper one, which a very small monitor
  // could cause; the lower bound is used then.
  int64_t x = lo < hi ? std::clamp(x0, lo, hi) : lo;
  int64_t ylo = a.y, yhi = int64_t{a.y} + a.height - 40;
  int64_t y = ylo < yhi ? std::clamp(y0, ylo, yhi) : ylo;
  return {static_cast<float>(x / s), static_cast<float>(y / s), W, H};
}

// The first monitor containing the point wins. Outside all of them the primary monitor is used,
// and the result is empty if that is unknown, in which case the tear-off is given up.
std::optional<MonitorRect> monitor_work_area_at(const WindowLayerState& win, double x, double y) {
  for (const auto& m : win.monitor_rects) {
    if (m.contains(x, y)) return m;
  }
  return win.primary_monitor_rect;
}

void dock_drag_drop(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, double x, double y) {
  auto it = win.windows.os_windows.find(os_id);
  if (it != win.windows.os_windows.end()) dock_drag_drop(ui, win, os_id, it->second, x, y);
}

void dock_drag_drop(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& os, double x,
                    double y) {
  PanelDragState& d = ui.dock_views().drag;
  if (d.phase == 2) return;
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return;
  double s = os.scale_factor > 0 ? os.scale_factor : 1.0;
  float lx = static_cast<float>(x / s), ly = static_cast<float>(y / s);
  uint64_t pw = 0;
  uint8_t zone = 255;
  render::Rect rect;
  // Without an outer position there are no screen coordinates: the phase stays as it was and the
  // zone stays 255, so any preview is cleared. The logical cursor is still updated, which is
  // enough for a drop inside the window.
  if (auto pos = render::window_outer_position(os)) {
    double sx = x + pos->x, sy = y + pos->y;
    DockDropTarget t = dock_drop_target_at(ui, win, sx, sy, false, 0, s);
    if (t.side != 255 && t.panel_id != d.panel_id) {
      pw = t.window_id;
      zone = t.side;
      rect = t.zone;
    } else if (auto u = window_under_screen_point(ui, win, sx, sy, d.source_window, s)) {
      pw = u->first;
      zone = 4;
      rect = u->second;
    }
    d.phase = 1;
    d.cursor_screen[0] = sx;
    d.cursor_screen[1] = sy;
  }
  d.current_window = *wid;
  d.cursor[0] = lx;
  d.cursor[1] = ly;
  const render::Rect& pr = d.preview_rect;
  // With no zone on either side the old window and rectangle do not matter, so they are not
  // compared. Moves within one zone count as the same and cause no new log line or immediate
  // redraw.
  bool same = zone == d.preview_zone &&
              (zone == 255 || (pw == d.preview_window && rect.x == pr.x && rect.y == pr.y && rect.w == pr.w && rect.h == pr.h));
  if (!same) {
    uint64_t before = d.preview_window;
    bool had = d.preview_zone != 255;
    d.preview_zone = zone;
    if (zone != 255) {
      d.preview_window = pw;
      d.preview_rect = rect;
      drag_log().debug("panel-drag preview window={} zone={} rect={{x: {}, y: {}, width: {}, height: {}}} t={}", pw,
                       dock::dock_zone_name(zone), rect.x, rect.y, rect.w, rect.h,
                       unix_millis(ui.time_source().system_now()));
    }
    // The window that showed the old preview must be redrawn too, or its highlight would remain.
    // When the pointer goes from a zone in window 3 to no zone, pw is 0, so window 3 is redrawn
    // here and the next line does nothing.
    if (had && before != pw) redraw_window_now(ui, win, before);
    if (zone != 255) redraw_window_now(ui, win, pw);
  }
  ui.redraw_all();
}

// The tear-off step of dock_drag_detach: the panel leaves for a new window at the pointer.
static void tear_off(kit::UiContext& ui, WindowLayerState& win, const PanelDragState& d, const WindowScreenRect* under,
                     double rel_scale) {
  auto finish = [&] { ui.redraw_all(); };
  // Tear-off: released outside every window, or in the source away from its drop zones.
  if (under && under->window_id != d.source_window) return finish();
  const WindowScreenRect* src = nullptr;
  for (const auto& r : win.window_screen_rects) {
    if (r.window_id == d.source_window) src = &r;
  }
  if (!src) {
    drag_log().info("detach: нет геометрии окна-источника {}", d.source_window);
    return finish();
  }
  double s = rel_scale;
  // The source window's own scale is preferred, because its screen rectangle is converted to
  // logical units below. The scale of the release window, 0 if there is none, is only the
  // fallback.
  if (auto os = window_registry_os_id(win.windows, d.source_window)) {
    if (auto it = win.windows.os_windows.find(*os); it != win.windows.os_windows.end()) s = it->second.scale_factor;
  }
  if (!(s > 0)) return finish();
  float pw = 0, ph = 0;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return finish();
    const model::WindowState* w = ws->window_by_id(d.source_window);
    if (!w) return finish();
    float W = static_cast<float>(src->width / s), H = static_cast<float>(src->height / s);
    render::Rect area = render::dock_area_rect(W, H, !w->child, !w->child || model::window_is_composite(*w));
    float lx = static_cast<float>((d.cursor_screen[0] - src->x) / s), ly = static_cast<float>((d.cursor_screen[1] - src->y) / s);
    const model::DockRect dock{area.x, area.y, area.w, area.h};
    if (dock::dock_drop_zone_at(w->dock, dock, lx, ly, w->panels).zone != dock::kNoZone) return finish();
    bool found = false;
    // The panel's present slot in the dock gives the size of the new window. A panel without a
    // slot ends the tear-off.
    for (const auto& leaf : dock::dock_leaf_rects(w->dock, dock)) {
      if (leaf.panel_id != d.panel_id) continue;
      pw = leaf.rect.width;
      ph = leaf.rect.height;
      found = true;
      break;
    }
    if (!found) {
      drag_log().info("detach: панель {} не найдена в слотах {}", d.panel_id, d.source_window);
      return finish();
    }
  }
  auto area = monitor_work_area_at(win, d.cursor_screen[0], d.cursor_screen[1]);
  if (!area) {
    drag_log().info("detach: неизвестен монитор под курсором");
    return finish();
  }
  model::WindowGeometry g = new_window_geometry(pw, ph, d.grab[0], d.grab[1], d.cursor_screen[0], d.cursor_screen[1], s, *area);
  std::optional<uint64_t> closed;
  {
    // detach_panel_to_new_window can still refuse if the panel has left the source since the read
    // lock ended. Removing an emptied source under the same lock keeps other threads from seeing
    // the window without panels.
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return finish();
    if (!model::detach_panel_to_new_window(*ws, d.panel_id, d.source_window, g)) {
      drag_log().info("detach: панель {} не в окне {}", d.panel_id, d.source_window);
      return finish();
    }
    take_emptied_source(win, *ws, d.source_window, closed);
  }
  close_taken(win, closed);
  if (Status st = ui.save_workspace(); !st) drag_log().warn("save_workspace after detach: {}", st.error().message);
  finish();
}

// A window missing from the map becomes a null release window. That rules out the move into
// another window and the drop inside one, and leaves only the tear-off.
void dock_drag_detach(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id) {
  auto it = win.windows.os_windows.find(os_id);
  dock_drag_detach(ui, win, os_id, it == win.windows.os_windows.end() ? nullptr : &it->second);
}

void dock_drag_detach(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id,
                      const render::OsWindow* release_window) {
  // The state is copied before the phase is set to 2, so the drag is over whichever return is
  // taken, and the rest works on the copy.
  PanelDragState d = ui.dock_views().drag;
  ui.dock_views().drag.phase = 2;
  if (d.phase == 2) return;
  float dx = d.cursor[0] - d.start[0], dy = d.cursor[1] - d.start[1];
  // Compares squared lengths, so less than 4 logical units of movement is not a drag: (2, 3) gives
  // 13 and stops here, (0, 4) gives 16 and goes on.
  if (dx * dx + dy * dy < 16) {
    ui.redraw_all();
    return;
  }
  auto finish = [&] { ui.redraw_all(); };
  double rel_scale = release_window != nullptr ? release_window->scale_factor : 0;
  const WindowScreenRect* under = nullptr;
  for (const auto& r : win.window_screen_rects) {
    // Both edges count as inside, so on a border shared by two windows the first one in the list
    // wins.
    if (d.cursor_screen[0] >= r.x && d.cursor_screen[0] <= static_cast<double>(r.x) + r.width &&
        d.cursor_screen[1] >= r.y && d.cursor_screen[1] <= static_cast<double>(r.y) + r.height) {
      under = &r;
      break;
    }
  }
  // Into another window.
  if (d.phase == 1 && under && under->window_id != d.source_window && rel_scale > 0) {
    // The target is worked out afresh at the release point; the stored preview only serves the
    // drawing.
    DockDropTarget t = dock_drop_target_at(ui, win, d.cursor_screen[0], d.cursor_screen[1], false, 0, rel_scale);
    uint64_t target_panel = t.panel_id;
    uint8_t side = t.side;
    uint64_t target = t.side != 255 ? t.window_id : under->window_id;
    if (t.side != 255 && t.panel_id == d.panel_id) return finish();
    if (t.side == 255) {
      auto ws = ui.shared_handles().workspace->read();
      if (ws.poisoned()) return finish();
      const model::WindowState* w = ws->window_by_id(under->window_id);
      if (!w) return finish();
      auto ids = model::dock_node_panel_ids(w->dock);
      // The pointer is over the window but in no drop zone. The panel then joins the first panel
      // of the dock with side 4; an empty dock is passed as side 255 and panel 0.
      if (ids.empty()) {
        side = 255;
        target_panel = 0;
      } else {
        side = 4;
        target_panel = ids.front();
      }
    }
    std::optional<uint64_t> closed;
    bool moved = false;
    {
      auto ws = ui.shared_handles().workspace->write();
      // If the move is refused, control goes on below. The drop inside the window may still apply,
      // and otherwise tear_off stops at its first test, because the window under the pointer is
      // not the source.
      if (!ws.poisoned() && ws->move_panel_to_window(d.panel_id, d.source_window, target, target_panel, side)) {
        moved = true;
        take_emptied_source(win, *ws, d.source_window, closed);
      }
    }
    if (moved) {
      close_taken(win, closed);
      if (Status s = ui.save_workspace(); !s) drag_log().warn("save_workspace after move: {}", s.error().message);
      return finish();
    }
  }
  // Inside the window of the release.
  if (release_window != nullptr && window_registry_workspace_id(win.windows, os_id) == d.current_window) {
    switch (drop_in_window(ui, d, *release_window)) {
      case InWindow::Done: return finish();
      case InWindow::Saved:
        if (Status s = ui.save_workspace(); !s) drag_log().warn("save_workspace after drop: {}", s.error().message);
        return finish();
      case InWindow::NoChange: break;
    }
  }
  // Phase 1 is set together with cursor_screen, so the tear-off runs only when a real screen
  // position was recorded.
  if (d.phase != 1) return finish();
  tear_off(ui, win, d, under, rel_scale);
}

DockFrameWindow dock_press_window(const render::OsWindow& os) {
  DockFrameWindow fw;
  fw.physical_width = static_cast<float>(os.config.width);
  fw.physical_height = static_cast<float>(os.config.height);
  fw.scale = static_cast<float>(os.scale_factor);
  fw.is_main = os.is_main;
  fw.has_title_bar = os.has_title_bar;
  return fw;
}

bool dock_pointer_press(kit::UiContext& ui, const WindowLayerState& win, const render::OsWindow& os, uint64_t os_id,
                        float x, float y) {
  // The title or a free part of the strip: the panel may be dragged from here.
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return false;
  const render::Rect area = dock_frame_area(dock_press_window(os));
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return false;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (w == nullptr) return false;
  for (const dock::HeaderEntry& e : dock::dock_header_entries(w->dock, {area.x, area.y, area.w, area.h}, w->panels)) {
    // Only the top kHeaderCell units of an entry start a drag, whatever its full height, and the
    // edges count as inside.
    if (x < e.rect.x || x > e.rect.x + e.rect.width || y < e.rect.y || y > e.rect.y + dock::kHeaderCell) continue;
    PanelDragState d;
    d.phase = 0;
    d.panel_id = e.panel_id;
    d.source_window = *wid;
    d.current_window = *wid;
    d.start[0] = d.cursor[0] = x;
    d.start[1] = d.cursor[1] = y;
    // The offset from the header's corner is what new_window_geometry later needs: a header at
    // (200, 40) pressed at (230, 52) gives (30, 12).
    d.grab[0] = x - e.rect.x;
    d.grab[1] = y - e.rect.y;
    // Stored as a candidate and not as the active drag, so a plain click on the title moves
    // nothing.
    ui.dock_views().pending_drag = d;
    return true;
  }
  return false;
}

}  // namespace korvid::ui::app
