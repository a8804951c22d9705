// The window drags: the bare-modifier bindings, the panel-drag and divider presses, the window
// move and its release, the edge resize, the cursor steps of each drag and the cursor shape,
// and the cursor-move handler that runs them.
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/routing/pointer_shared.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/keys.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

spdlog::logger& move_log() { return log::get("korvid::ui::render::app::window_move"); }

// Wall-clock milliseconds from the app's own clock; here they only fill the t= field of the
// preview log lines.
uint64_t pointer_now_ms(const App& app) { return unix_millis(app.clock->system_now()); }

// Tests one bit of the mask: with mods = kModShift | kModAlt, Shift and Alt read as held, Ctrl and
// Super as not.
bool modifier_held(uint32_t mods, settings::HotkeyModifier m) {
  using M = settings::HotkeyModifier;
  switch (m) {
    case M::Ctrl: return mods & kModControl;
    case M::Alt: return mods & kModAlt;
    case M::Shift: return mods & kModShift;
    case M::Super: return mods & kModSuper;
  }
  return false;
}

// A divider, else any visible panel under the point (the binding grabs panels whose headers
// show too).
dock::DockPointerTarget divider_or_panel_at(const model::WindowState& w, const render::Rect& area, float x, float y) {
  // The divider is looked up first, so a point that counts both as divider and as panel resolves
  // to the divider.
  dock::DockPointerTarget t = dock::dock_divider_at(w.dock, dock_rect_of(area), w.panels, x, y);
  if (t.kind != dock::DockPointerTarget::Kind::Nothing) return t;
  const std::vector<model::DockLeafRect> leaves = dock::dock_leaf_rects(w.dock, dock_rect_of(area));
  const std::optional<uint64_t> id = dock::dock_leaf_at_point(leaves, x, y);
  // The point lookup yields only an id; this pass finds the rectangle that goes with it, which
  // panel_drag_press needs for its grab offset. A point over no leaf leaves id empty, and the
  // Nothing target is returned.
  for (const model::DockLeafRect& l : leaves)
    if (id && l.panel_id == *id) return {dock::DockPointerTarget::Kind::HeaderlessPanel, {}, l.panel_id, l.rect};
  return t;
}

// The optional always holds a value, so window_drag_step may dereference the result without a
// check.
std::optional<input::ScreenRect> screen_rect(const MonitorRect& m) { return input::ScreenRect{m.x, m.y, m.width, m.height}; }

}  // namespace

// True only when the DragPanel binding is one bare modifier and that modifier is held now. An
// unset or unparsable binding, one with extra modifier flags, or one whose key is an ordinary key
// gives false, as does a poisoned settings lock. Both the press and the cursor shape ask here, so
// they agree on when a panel can be grabbed.
bool drag_panel_modifier_down(App& app) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return false;
  auto text = settings::hotkey_binding_text(s->hotkeys, settings::HotkeyAction::DragPanel);
  if (!text) return false;
  auto combo = settings::parse_hotkey(*text);
  if (!combo || combo->ctrl || combo->alt || combo->shift || combo->super) return false;
  const auto* m = std::get_if<settings::HotkeyModifier>(&combo->key);
  return m != nullptr && modifier_held(app.modifiers, *m);
}

// Asked afresh on each preview step and again at the release, so pressing or letting go of the key
// in mid-drag takes effect without restarting the drag.
bool dock_merge_modifier_down(App& app) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return false;
  auto m = settings::dock_merge_modifier(s->hotkeys);
  return m && modifier_held(app.modifiers, *m);
}

// ---- press handlers ----

bool panel_drag_press(App& app, const PressContext& ctx) {
  // False hands the press on to the next link of the chain; without the modifier held this link
  // never consumes.
  if (!drag_panel_modifier_down(app)) return false;
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  dock::DockPointerTarget t;
  size_t panels = 0;
  {
    // The read lock lives only in this block; the target and the panel count are copied out, so
    // window_move_begin below runs with the lock released.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    t = divider_or_panel_at(*w, area, ctx.x, ctx.y);
    panels = model::dock_node_panel_ids(w->dock).size();
  }
  using K = dock::DockPointerTarget::Kind;
  if (t.kind == K::Nothing) return false;
  if (t.kind == K::Divider) {
    // No modifier is asked for again during the drag: from here on, cursor_moved keeps stepping
    // the divider for as long as divider_drag is set.
    app.divider_drag = t.divider;
    return true;
  }
  // With two or more panels the press only records a candidate, which candidate_step turns into a
  // drag once the cursor has travelled far enough. A window's sole panel has nothing to be split
  // from, so the whole window moves instead.
  if (panels > 1) {
    dock::PanelDragState c;
    c.phase = 0;
    if (auto pos = render::window_outer_position(*ctx.os)) {
      // Window position plus the logical cursor scaled back to physical: a window at 100, the
      // cursor at 50 and a scale of 2 give 200. If the position is unknown, the field keeps its
      // default.
      c.cursor_screen[0] = pos->x + ctx.x * ctx.os->scale_factor;
      c.cursor_screen[1] = pos->y + ctx.y * ctx.os->scale_factor;
    }
    c.panel_id = t.panel_id;
    c.source_window = *wid;
    c.current_window = *wid;
    c.cursor[0] = c.start[0] = ctx.x;
    c.cursor[1] = c.start[1] = ctx.y;
    // Offset of the cursor inside the panel: a panel starting at 300 and pressed at 340 gives 40.
    c.grab[0] = ctx.x - t.rect.x;
    c.grab[1] = ctx.y - t.rect.y;
    app.panel_views.pending_drag = c;
    return true;
  }
  return window_move_begin(app, *ctx.os, ctx.window, ctx.x, ctx.y, t.panel_id);
}

// Needs no modifier, unlike panel_drag_press, and takes only presses within kDividerTolerance of a
// divider. A miss returns false and leaves divider_drag untouched.
bool divider_press(App& app, const PressContext& ctx) {
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  std::optional<dock::DividerHit> hit;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    std::vector<size_t> path;
    hit = dock::dock_hit_divider(w->dock, dock_rect_of(area), ctx.x, ctx.y, dock::kDividerTolerance, path);
  }
  if (!hit) return false;
  // The hit carries the split's path, index, axis and rectangle, which divider_drag_step uses on
  // later moves without hit-testing again.
  app.divider_drag = std::move(hit);
  return true;
}

// ---- window-move release ----

// The picker's window comes with the pickers; its state opens here for the panel.
void window_move_release(App& app, render::OsWindow& os, uint64_t window) {
  // Copied before the reset, since the rest of the function works from it. The caller must make
  // sure a window move is in progress; the optional is dereferenced unchecked.
  const WindowDragState d = *app.window_move_state;
  app.window_move_state.reset();
  // Zone 255 means no preview. The flag is taken before the preview is cleared, so the redraw
  // happens only if there was a highlight to erase.
  const bool previewed = app.merge_preview.zone != 255;
  app.merge_preview = {};
  app.drop_preview_zone = 255;
  if (previewed) request_redraw_all_windows(app);
  const auto label = app.pending_header_click;
  app.pending_header_click.reset();
  // A press that never became a move is a click: it opens the instrument picker, but only if the
  // pending header click belongs to the panel the move was begun on.
  if (!d.moved) {
    if (label && label->panel_id == d.panel_id) dialogs::instrument_picker::instrument_picker_open_for_panel(app, app.instrument_picker_room, d.panel_id);
    request_redraw_all_windows(app);
    return;
  }
  auto pointer = window_drag_pointer(os);
  // With no pointer position there is no drop target to look for, so the move just ends where the
  // window stands.
  if (!pointer) {
    window_move_end(app, app, window, os);
    return;
  }
  const auto [sx, sy] = *pointer;
  if (!dock_merge_modifier_down(app)) {
    move_log().debug("window-move release abs=({}, {}): no merge key, free placement", sx, sy);
    window_move_end(app, app, window, os);
    return;
  }
  const DockDropTarget t = dock_drop_target_at(app, app, sx, sy, true, d.window_id, os.scale_factor);
  move_log().debug("window-move release abs=({}, {}) target={} rects={}", sx, sy, t.side != 255 ? t.window_id : 0,
                   app.window_screen_rects.size());
  // Three outcomes: a side of another panel moves the panel there and merges the windows; no side
  // but a window under the pointer drops the panel into that window; a target that is the dragged
  // panel itself changes nothing.
  if (t.side != 255 && t.panel_id != d.panel_id) {
    bool moved = false;
    {
      // The write lock is confined to this block, so it is released before merge_window_into runs.
      auto ws = app.handles.workspace->write();
      if (!ws.poisoned()) moved = ws->move_panel_to_window(d.panel_id, d.window_id, t.window_id, t.panel_id, t.side);
    }
    // The windows are merged only if the workspace accepted the move; a poisoned lock or a refused
    // move leaves both as they were.
    if (moved) merge_window_into(app, app, d.window_id, t.window_id);
  } else if (t.side == 255) {
    if (auto u = window_under_screen_point(app, app, sx, sy, d.window_id, os.scale_factor))
      drop_panel_into_window(app, app, d.panel_id, d.window_id, u->first);
  }
  (void)window;
  window_move_end(app, app, window, os);
}

namespace {

bool maximised(const render::OsWindow& os) {
  return os.window && (SDL_GetWindowFlags(os.window.get()) & SDL_WINDOW_MAXIMIZED) != 0;
}

}  // namespace

bool edge_resize_begin(App& app, const render::OsWindow& os, uint64_t window, float x, float y) {
  // A maximised window is not resized by its edges, so the press is left to others.
  if (maximised(os)) return false;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const uint8_t edges = input::window_edge_at(x, y, lw, lh);
  // Zero means the point is on no edge. Otherwise the value is a bit set, and a corner sets two
  // bits.
  if (edges == 0) return false;
  App::EdgeResize r{window, edges, {0, 0}, {0, 0, 0, 0}};
  if (SDL_Window* w = os.window.get()) {
    // Mouse and window rectangle are both recorded at the press, because edge_resize_step measures
    // from this start and not from the previous motion.
    SDL_GetGlobalMouseState(&r.start_mouse[0], &r.start_mouse[1]);
    SDL_GetWindowPosition(w, &r.start_rect[0], &r.start_rect[1]);
    SDL_GetWindowSize(w, &r.start_rect[2], &r.start_rect[3]);
  }
  app.edge_resize = r;
  return true;
}

// ---- cursor moves ----

namespace {

void divider_drag_step(App& app, const render::OsWindow& os, uint64_t window) {
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return;
  // divider_drag must be set; cursor_moved checks it before calling.
  const dock::DividerHit& d = *app.divider_drag;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return;
  model::WindowState* w = ws->window_by_id(*wid);
  if (w == nullptr) return;
  // A horizontal split lays its children side by side, so its divider follows x and the width;
  // otherwise the children are stacked, and y and the height count.
  const bool stacked = d.axis != model::SplitAxis::Horizontal;
  const float pos = stacked ? os.cursor[1] : os.cursor[0];
  // No fraction leaves the divider where it is for this step.
  if (auto f = input::divider_fraction(pos, stacked ? d.rect.y : d.rect.x, stacked ? d.rect.height : d.rect.width))
    (void)model::dock_move_divider(w->dock, d.path, d.index, *f);
  model::window_snapshot_dock(*w);
}

// Works out what a release at this point would hit, using the same lookups as window_move_release,
// and redraws only the windows whose highlight changes.
void merge_preview_step(App& app, double sx, double sy, const WindowDragState& d, double scale) {
  App::MergePreview next;
  if (dock_merge_modifier_down(app)) {
    const DockDropTarget t = dock_drop_target_at(app, app, sx, sy, true, d.window_id, scale);
    if (t.side != 255) {
      next = {t.zone, t.window_id, t.side};
    } else if (auto u = window_under_screen_point(app, app, sx, sy, d.window_id, scale)) {
      next = {u->second, u->first, 4};
    }
  }
  App::MergePreview& cur = app.merge_preview;
  const uint64_t t = pointer_now_ms(app);
  if (next.zone == 255) {
    if (cur.zone == 255) return;
    move_log().debug("window-move preview none abs=({}, {}) t={}", sx, sy, t);
    // cur refers to app.merge_preview itself, so the window id must be saved before the clear; the
    // redraw comes after it, so that the new frame no longer shows the highlight.
    const uint64_t old = cur.window;
    cur = {};
    app.drop_preview_zone = 255;
    redraw_window_now(app, app, old);
    return;
  }
  const render::Rect& a = cur.rect;
  const render::Rect& b = next.rect;
  // Motion within the same zone, window and rectangle stops here, which spares a redraw per mouse
  // event.
  if (cur.zone == next.zone && cur.window == next.window && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) return;
  move_log().debug("window-move preview window={} zone={} rect=({}, {}, {}, {}) abs=({}, {}) t={}", next.window,
                   dock::dock_zone_name(next.zone), b.x, b.y, b.w, b.h, sx, sy, t);
  const uint64_t old = cur.window;
  const bool had = cur.zone != 255;
  cur = next;
  app.drop_preview_zone = next.zone;
  // When the preview passes from window 1 to window 2, window 1 must be redrawn too, or its old
  // highlight would stay on screen.
  if (had && old != next.window) redraw_window_now(app, app, old);
  redraw_window_now(app, app, next.window);
}

void window_drag_step(App& app, render::OsWindow& os, uint64_t window) {
  WindowDragState& d = *app.window_move_state;
  // The window the drag began in moves, whichever window the motion came through.
  render::OsWindow* moved = nullptr;
  const auto dragged_os = window_registry_os_id(app.windows, d.window_id);
  if (!dragged_os) return;
  // The window handling the event is out of the registry, so it is recognised by id and used
  // through os; another window is looked up in the map. cursor_in_window changes only in the first
  // case, as os.cursor belongs to the event's window.
  if (*dragged_os == window) {
    moved = &os;
    d.cursor_in_window[0] = os.cursor[0];
    d.cursor_in_window[1] = os.cursor[1];
  } else if (auto it = app.windows.os_windows.find(*dragged_os); it != app.windows.os_windows.end()) {
    moved = &it->second;
  } else {
    return;
  }
  auto pointer = window_drag_pointer(os);
  if (!pointer) return;
  const auto [sx, sy] = *pointer;
  // Total travel since the drag began, not since the last event: a start at 500 and a pointer at
  // 530 give 30, however many events lie between.
  const double dx = sx - d.cursor_screen[0], dy = sy - d.cursor_screen[1];
  std::vector<input::ScreenRect> monitors;
  for (const MonitorRect& m : app.monitor_rects) monitors.push_back(*screen_rect(m));
  std::optional<input::ScreenRect> work;
  if (app.primary_monitor_rect) work = screen_rect(*app.primary_monitor_rect);
  const auto monitor = input::drag_monitor(monitors, work, sx, sy);
  const auto step = input::window_drag_step(dx, dy, d.scale, d.moved, d.origin[0], d.origin[1],
                                            static_cast<int32_t>(moved->config.width), monitor);
  // Returning before moved is set keeps the gesture a click for window_move_release.
  if (!step) return;
  d.moved = true;
  if (moved->window) SDL_SetWindowPosition(moved->window.get(), step->x, step->y);
  merge_preview_step(app, sx, sy, d, moved->scale_factor);
}

void edge_resize_step(App& app, const render::OsWindow& os) {
  const App::EdgeResize& r = *app.edge_resize;
  SDL_Window* w = os.window.get();
  if (w == nullptr) return;
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  // Global coordinates are needed because the window itself may move under the cursor when its
  // left or top edge is dragged.
  const int dx = gx - r.start_mouse[0], dy = gy - r.start_mouse[1];
  int x = r.start_rect[0], y = r.start_rect[1], wd = r.start_rect[2], ht = r.start_rect[3];
  // Bits are 1 left, 2 right, 4 top, 8 bottom. The left edge moves the origin and takes the same
  // amount off the width, so the right side stays put: x 100 and width 800 with dx 30 become 130
  // and 770, both ending at 900.
  if (r.edges & 1) {
    x += dx;
    wd -= dx;
  }
  if (r.edges & 2) wd += dx;
  if (r.edges & 4) {
    y += dy;
    ht -= dy;
  }
  if (r.edges & 8) ht += dy;
  int min_w = 1, min_h = 1;
  SDL_GetWindowMinimumSize(w, &min_w, &min_h);
  // A step below the minimum in either direction is dropped whole, so a left or top drag cannot
  // push the window along once it is at its smallest. The floor of 1 covers windows with no
  // minimum set, for which SDL reports 0.
  if (wd < std::max(min_w, 1) || ht < std::max(min_h, 1)) return;
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, wd, ht);
}

void candidate_step(App& app, render::OsWindow& os, uint64_t window, double px, double py) {
  const dock::PanelDragState& c = *app.panel_views.pending_drag;
  // The distance is in logical units, so the threshold does not depend on the display's scale.
  if (!input::drag_threshold_passed(os.cursor[0] - c.start[0], os.cursor[1] - c.start[1])) return;
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return;
  // A copy, because c refers into pending_drag, which is reset below.
  dock::PanelDragState d = c;
  d.phase = 0;
  d.preview_zone = 255;
  d.current_window = *wid;
  d.cursor[0] = os.cursor[0];
  d.cursor[1] = os.cursor[1];
  app.panel_views.drag = d;
  app.panel_views.pending_drag.reset();
  app.pending_header_click.reset();  // a drag, not a click on the title
  // The window is put back in the registry for the call, and the first drag step runs on the same
  // motion that passed the threshold.
  with_window_registered(app, window, os, [&] { dock_drag_drop(app, app, window, px, py); });
}

SDL_SystemCursor sdl_cursor_of(input::CursorIcon c) {
  using C = input::CursorIcon;
  switch (c) {
    case C::Grab: return SDL_SYSTEM_CURSOR_HAND;
    case C::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case C::EwResize: return SDL_SYSTEM_CURSOR_SIZEWE;
    case C::NsResize: return SDL_SYSTEM_CURSOR_SIZENS;
    case C::NwseResize: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case C::NeswResize: return SDL_SYSTEM_CURSOR_SIZENESW;
    case C::Default: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

void set_cursor_icon(App& app, const render::OsWindow& os, input::CursorIcon icon) {
  // Recorded even when there is no SDL window to show it on.
  app.cursor_icon = icon;
  if (!os.window) return;
  // Cursors are created on first use and kept for the whole run, so repeated moves allocate
  // nothing. If creation fails, the slot stays null, the current cursor remains and the next call
  // tries again.
  static SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
  const SDL_SystemCursor id = sdl_cursor_of(icon);
  if (cursors[id] == nullptr) cursors[id] = SDL_CreateSystemCursor(id);
  if (cursors[id] != nullptr && SDL_GetCursor() != cursors[id]) SDL_SetCursor(cursors[id]);
}

std::optional<input::CursorIcon> divider_icon(const std::optional<dock::DividerHit>& hit) {
  if (!hit) return std::nullopt;
  return hit->axis == model::SplitAxis::Horizontal ? input::CursorIcon::EwResize : input::CursorIcon::NsResize;
}

input::CursorIcon cursor_icon_for(App& app, const render::OsWindow& os, uint64_t window) {
  using C = input::CursorIcon;
  // Order decides the shape: a running or pending drag first, then the window's edge, then a
  // divider gap, and last the panel under the cursor if the drag modifier is held.
  if (app.panel_views.drag.active() || app.divider_drag || app.panel_views.pending_drag || app.window_move_state)
    return C::Grabbing;
  const float x = os.cursor[0], y = os.cursor[1];
  auto [lw, lh] = render::window_inner_size_logical(os);
  if (auto e = input::edge_cursor_icon(x, y, lw, lh)) return *e;
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return C::Default;
  const render::Rect area = window_dock_area(os);
  if (!area.contains(x, y)) return C::Default;
  dock::DockPointerTarget under;
  std::optional<dock::DividerHit> gap;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return C::Default;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return C::Default;
    std::vector<size_t> path;
    gap = dock::dock_hit_divider(w->dock, dock_rect_of(area), x, y, dock::kDividerTolerance, path);
    // Looked up only when there is no gap, since a gap already settles the icon.
    if (!gap) under = divider_or_panel_at(*w, area, x, y);
  }
  if (auto icon = divider_icon(gap)) return *icon;
  // The bubble DOM's splitter shapes come with its layout; then the drag-panel binding.
  if (!drag_panel_modifier_down(app)) return C::Default;
  switch (under.kind) {
    case dock::DockPointerTarget::Kind::HeaderlessPanel: return C::Grab;
    case dock::DockPointerTarget::Kind::Divider: return *divider_icon(under.divider);
    case dock::DockPointerTarget::Kind::Nothing: break;
  }
  return C::Default;
}

}  // namespace

void cursor_moved(App& app, double x, double y, render::OsWindow& os, uint64_t window) {
  // A scale of zero or less counts as 1, which avoids dividing by zero. At 1.5, a physical x of
  // 300 becomes a logical 200.
  const double s = os.scale_factor > 0 ? os.scale_factor : 1.0;
  os.cursor[0] = static_cast<float>(x) / static_cast<float>(s);
  os.cursor[1] = static_cast<float>(y) / static_cast<float>(s);
  // At most one drag advances per motion, in this order. The steps read os.cursor, so it has to be
  // updated first.
  if (app.divider_drag) {
    divider_drag_step(app, os, window);
  } else if (app.window_move_state) {
    window_drag_step(app, os, window);
  } else if (app.panel_views.drag.active()) {
    with_window_registered(app, window, os, [&] { dock_drag_drop(app, app, window, x, y); });
  } else if (app.panel_views.pending_drag) {
    candidate_step(app, os, window, x, y);
  } else if (app.edge_resize && app.edge_resize->os_window == window) {
    edge_resize_step(app, os);
  }
  update_hovered_panel(app, os, window);
  popup_menus_hover_step(app, os, window);
  // The rooms' own drags and hovers come with their owners.
  for (const RoomBinding& r : room_bindings())
    if (r.pointer_moved) r.pointer_moved(app, os, window);
  // Last, so the shape reflects what this motion has just changed, such as a candidate that became
  // a drag.
  set_cursor_icon(app, os, cursor_icon_for(app, os, window));
}

}  // namespace korvid::ui::app
