/*
 * Carries window geometry from the screen into the model and handles window moves, panel drops,
 * merges and in-place renames. Outer rectangles in physical pixels are divided by the scale
 * factor, checked against ranges and stored only if they changed: a child's in the workspace, the
 * main window's in the settings. window_move_begin sets window_move_state, which holds back
 * storing on each move event, and window_move_end records the result. Registry lookups translate
 * between OS window ids and workspace window ids, which must not be mixed up. Workspace and
 * settings locks are released before the matching save is called.
 */
#include "korvid/ui/app/windows/window_geometry.h"

#include "korvid/texts/kit_texts.h"

#include <SDL.h>

#include <cmath>

#include "korvid/settings/settings.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& geom_log() { return log::get("korvid::ui::render::app::window_geom"); }
spdlog::logger& move_log() { return log::get("korvid::ui::render::app::window_move"); }

// Both ends are included. NaN fails the comparisons and so counts as out of range.
bool in(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Physical pixels, before the scale factor is divided out.
struct Outer {
  int32_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
};
std::optional<Outer> outer_of(const render::OsWindow& w) {
  auto p = render::window_outer_position(w);
  if (!p || !w.window) return std::nullopt;
  int ww = 0, hh = 0;
  SDL_GetWindowSize(w.window.get(), &ww, &hh);
  // A negative size becomes 0 rather than wrapping to a huge unsigned value, and logical_geometry
  // then refuses it.
  return Outer{p->x, p->y, static_cast<uint32_t>(std::max(ww, 0)), static_cast<uint32_t>(std::max(hh, 0))};
}

bool maximized(const render::OsWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window.get()) & SDL_WINDOW_MAXIMIZED);
}

// The first `limit` scalar values of the text.
std::string cut_scalars(std::string_view s, size_t limit) {
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls in front of a lead
    // byte and never inside a character. With "жук" and limit 2 the lead bytes are at 0, 2 and 4;
    // the third stops the loop at i = 4, which leaves the four bytes of "жу".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == limit) break;
  }
  return std::string(s.substr(0, i));
}

// Only a composite child window without a dialog panel can be renamed; a single dialog among its
// panels rules it out.
bool renamable(const model::WindowState& w) {
  if (!w.child || !model::window_is_composite(w)) return false;
  for (const auto& [id, p] : w.panels) {
    if (model::panel_kind_is_dialog(p.kind)) return false;
  }
  return true;
}

}  // namespace

std::optional<model::WindowGeometry> logical_geometry(int32_t x, int32_t y, uint32_t w, uint32_t h, double s) {
  // Written as !(s > 0) so that a NaN scale is refused as well. At scale 1.5 a window at x 300 and
  // 1200 wide becomes x 200 and 800 wide.
  if (!(s > 0) || w == 0 || h == 0) return std::nullopt;
  return model::WindowGeometry{static_cast<float>(x / s), static_cast<float>(y / s), static_cast<float>(w / s),
                               static_cast<float>(h / s)};
}

bool geometry_moved(const model::WindowGeometry& a, const model::WindowGeometry& b) {
  // A difference of exactly 0.5 is not a move. One physical pixel is 0.5 at scale 2 and is
  // ignored, but 1 at scale 1 and counts.
  return std::fabs(a.x - b.x) > 0.5f || std::fabs(a.y - b.y) > 0.5f || std::fabs(a.width - b.width) > 0.5f ||
         std::fabs(a.height - b.height) > 0.5f;
}

// A geometry out of range is refused as a whole, not clamped, so the callers keep what was stored
// before.
bool child_geometry_storable(const model::WindowGeometry& g) {
  return in(g.width, 150, 4000) && in(g.height, 100, 4000) && in(g.x, -8000, 8000) && in(g.y, -8000, 8000);
}
bool main_geometry_storable(const model::WindowGeometry& g) {
  return in(g.width, 200, 20000) && in(g.height, 150, 20000) && in(g.x, -20000, 20000) && in(g.y, -20000, 20000);
}

// True only when the model changed, which lets sync_child_window_geom skip the save otherwise.
// Saving is left to the caller.
bool store_child_window_geometry(kit::UiContext& ui, uint64_t window_id, const render::OsWindow& w) {
  auto o = outer_of(w);
  if (!o) return false;
  auto g = logical_geometry(o->x, o->y, o->w, o->h, w.scale_factor);
  if (!g || !child_geometry_storable(*g)) return false;
  auto ws = ui.shared_handles().workspace->write();
  if (ws.poisoned()) return false;
  model::WindowState* st = ws->window_by_id(window_id);
  // A window with no stored geometry yet takes the new one without the comparison.
  if (!st || (st->geometry && !geometry_moved(*st->geometry, *g))) return false;
  st->geometry = *g;
  return true;
}

void sync_main_window_geometry(kit::UiContext& ui, WindowLayerState& win, const render::OsWindow& w) {
  bool m = maximized(w);
  std::optional<Outer> rect = outer_of(w);
  uint64_t os_id = w.window ? SDL_GetWindowID(w.window.get()) : 0;
  if (m) {
    // A maximised window is stored with its last rectangle from before, so that there is a normal
    // size to return to. When none was kept, the current rectangle is used.
    auto it = win.normal_rects.find(os_id);
    if (it != win.normal_rects.end()) rect = Outer{it->second.x, it->second.y, it->second.width, it->second.height};
  }
  if (!rect) return;
  auto g = logical_geometry(rect->x, rect->y, rect->w, rect->h, w.scale_factor);
  if (!g || !main_geometry_storable(*g)) return;
  {
    auto st = ui.shared_handles().settings->write();
    if (st.poisoned()) return;
    const auto& cur = st->main_window;
    // The fallback to *g only fills the variable: without a stored geometry the test below fails
    // on `cur` and the new one is written.
    model::WindowGeometry old = cur ? model::WindowGeometry{cur->x, cur->y, cur->width, cur->height} : *g;
    // A change of the maximised flag alone is enough to store and save, even with the same
    // rectangle.
    if (cur && !geometry_moved(old, *g) && cur->maximized == m) return;
    st->main_window = settings::MainWindowGeometry{g->x, g->y, g->width, g->height, m};
  }
  if (Status s = ui.save_settings(); !s)
    log::get("korvid::ui::render::app::window_main_sync").warn("save_settings (main_window): {}", s.error().message);
}

void sync_child_window_geom(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& w) {
  // Done ahead of the early return below, so the kept rectangle follows the window during a drag
  // too.
  if (!maximized(w)) {
    if (auto o = outer_of(w); o && o->w > 0 && o->h > 0) win.normal_rects[os_id] = {o->x, o->y, o->w, o->h};
  }
  // During a window move nothing is stored or saved for the single events; window_move_end does it
  // once at the end.
  if (win.window_move_state || win.windows.workspace_of.empty()) return;
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return;
  // Stays false under a poisoned lock. The child path then runs, and store_child_window_geometry
  // checks the lock for itself.
  bool main = false;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (!ws.poisoned()) {
      const model::WindowState* st = ws->window_by_id(*wid);
      main = st && !st->child;
    }
  }
  if (main) {
    sync_main_window_geometry(ui, win, w);
    return;
  }
  if (store_child_window_geometry(ui, *wid, w)) {
    if (Status s = ui.save_workspace(); !s) geom_log().warn("save_workspace after child geom: {}", s.error().message);
  }
}

void sync_window_geometry_all_windows(kit::UiContext& ui, WindowLayerState& win) {
  // The loop runs over a copy of the links, so it holds no iterator into the registry while the
  // store functions run.
  std::vector<std::pair<uint64_t, uint64_t>> pairs(win.windows.workspace_of.begin(), win.windows.workspace_of.end());
  for (const auto& [os_id, wid] : pairs) {
    auto it = win.windows.os_windows.find(os_id);
    // A window taken out of the registry while its event is handled is passed over here, which is
    // why window_move_end stores the moved one itself.
    if (it == win.windows.os_windows.end()) continue;
    bool child = true;
    {
      auto ws = ui.shared_handles().workspace->read();
      if (!ws.poisoned()) {
        const model::WindowState* st = ws->window_by_id(wid);
        // A window missing from the workspace counts as a child, and the child store then finds no
        // state and does nothing. This keeps it from overwriting the main window's settings.
        child = !st || st->child;
      }
    }
    if (child) {
      // The result is ignored: saving the workspace is the caller's part, while the main window's
      // branch saves the settings by itself.
      store_child_window_geometry(ui, wid, it->second);
    } else {
      sync_main_window_geometry(ui, win, it->second);
    }
  }
}

std::optional<std::pair<double, double>> window_drag_pointer(const render::OsWindow& w) {
  if (w.window) {
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    return std::make_pair(static_cast<double>(gx), static_cast<double>(gy));
  }
  auto outer = render::window_outer_position(w);
  if (!outer) return std::nullopt;
  // The cursor is in logical pixels of the window, the outer position in physical ones: position
  // 100, scale 2 and cursor 30 give 160.
  return std::make_pair(outer->x + w.scale_factor * w.cursor[0], outer->y + w.scale_factor * w.cursor[1]);
}

bool window_move_begin(WindowLayerState& win, const render::OsWindow& w, uint64_t os_id, float x, float y,
                       uint64_t panel_id) {
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return false;
  auto pos = render::window_outer_position(w);
  double s = w.scale_factor;
  // Without a position or a usable scale the press has no screen point, and no move starts.
  if (!pos || !(s > 0)) return false;
  WindowDragState d;
  // The press itself: the window has not moved yet, so its coordinates hold (the display's
  // pointer may already be further on when the press is handled).
  d.cursor_screen[0] = pos->x + s * x;
  d.cursor_screen[1] = pos->y + s * y;
  // The workspace window id, not os_id.
  d.window_id = *wid;
  d.panel_id = panel_id;
  d.origin[0] = pos->x;
  d.origin[1] = pos->y;
  d.cursor_in_window[0] = x;
  d.cursor_in_window[1] = y;
  d.scale = s;
  win.window_move_state = d;
  // 255 means no side, so a preview left from an earlier drag is not shown for this one.
  win.drop_preview_zone = 255;
  move_log().debug("window-move start window={} panel={} abs=({}, {})", *wid, panel_id, d.cursor_screen[0],
                   d.cursor_screen[1]);
  return true;
}

void window_move_end(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, const render::OsWindow& moved) {
  if (auto wid = window_registry_workspace_id(win.windows, os_id)) {
    bool child = true;
    {
      auto ws = ui.shared_handles().workspace->read();
      if (!ws.poisoned()) {
        const model::WindowState* st = ws->window_by_id(*wid);
        child = !st || st->child;
      }
    }
    if (child) {
      store_child_window_geometry(ui, *wid, moved);
    } else {
      sync_main_window_geometry(ui, win, moved);
    }
  }
  // Covers the windows still in the registry; the moved one was stored above.
  sync_window_geometry_all_windows(ui, win);
  if (Status s = ui.save_workspace(); !s) move_log().warn("save_workspace after window move: {}", s.error().message);
}

// Takes a screen point in physical pixels and narrows it down step by step: window, dock area,
// panel, side. A step that fails returns the empty target with side 255.
DockDropTarget dock_drop_target_at(kit::UiContext& ui, const WindowLayerState& win, double x, double y, bool skip,
                                   uint64_t skip_window, double s) {
  DockDropTarget none;
  if (!(s > 0) || win.window_screen_rects.empty()) return none;
  const WindowScreenRect* hit = nullptr;
  for (const auto& r : win.window_screen_rects) {
    // Lets the caller leave out one window, such as one that lies under the pointer because it is
    // being dragged.
    if (skip && r.window_id == skip_window) continue;
    if (x >= r.x && x <= static_cast<double>(r.x) + r.width && y >= r.y && y <= static_cast<double>(r.y) + r.height) {
      hit = &r;
      // The first rectangle that holds the point wins, so where windows overlap the order of
      // window_screen_rects decides.
      break;
    }
  }
  if (!hit) return none;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return none;
  const model::WindowState* w = ws->window_by_id(hit->window_id);
  if (!w) return none;
  for (const auto& [id, p] : w->panels) {
    // A window with a dialog panel takes no drops at all.
    if (model::panel_kind_is_dialog(p.kind)) return none;
  }
  float W = static_cast<float>(hit->width / s), H = static_cast<float>(hit->height / s);
  render::Rect area = render::dock_area_rect(W, H, !w->child, model::window_is_composite(*w));
  float px = static_cast<float>((x - hit->x) / s), py = static_cast<float>((y - hit->y) / s);
  // The right and bottom edges are excluded here, though the screen test above includes them. With
  // a window at x 100, 800 wide and scale 2, the point x 900 passes that test but gives px 400,
  // which is not below W 400.
  if (!(px >= 0 && px < W && py >= area.y && py < area.y + area.h)) return none;
  dock::DockDropTarget h = dock::dock_panel_at_point(w->dock, {area.x, area.y, area.w, area.h}, px, py, w->panels);
  if (h.zone == dock::kNoZone) return none;
  return {w->id, h.panel_id, dock::to_rect(h.rect), h.zone};
}

bool drop_panel_into_window(kit::UiContext& ui, WindowLayerState& win, uint64_t panel_id, uint64_t source,
                            uint64_t target) {
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return false;
    // A refused move ends here, before the source window is touched. The lock's scope closes ahead
    // of merge_window_into, which takes the same write lock again.
    if (!ws->move_panel_to_window(panel_id, source, target, 0, 255)) return false;
  }
  merge_window_into(ui, win, source, target);
  return true;
}

void merge_window_into(kit::UiContext& ui, WindowLayerState& win, uint64_t source, uint64_t target) {
  // A poisoned lock keeps the source listed but still closes its OS window.
  bool close = false;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) {
      close = true;
    } else {
      const model::WindowState* w = ws->window_by_id(source);
      // Only an emptied child window goes: a source still holding panels would lose them.
      if (w && w->child && w->panels.empty()) close = workspace_take_window(*ws, source).has_value();
    }
  }
  // The registry link outlives the removal from the workspace, so the source's OS id can still be
  // found here.
  if (auto os = close ? window_registry_os_id(win.windows, source) : std::nullopt) {
    auto it = win.windows.os_windows.find(*os);
    // A source that is not in the registry has no is_main flag to check and is closed as well.
    if (it == win.windows.os_windows.end() || !it->second.is_main) {  // never the main window
      win.closed_window = *os;
      win.hooks.forget(*os);
    }
  }
  if (auto os = window_registry_os_id(win.windows, target)) {
    auto it = win.windows.os_windows.find(*os);
    if (it != win.windows.os_windows.end() && it->second.window)
      raise_window_with_dialogs(ui, win, it->second.window.get(), *os);
  }
  // Saved even when the source stays open, since a panel moved just before the merge has to be
  // kept too.
  if (Status s = ui.save_workspace(); !s) move_log().warn("save_workspace after window merge: {}", s.error().message);
  ui.redraw_all();
}

void redraw_window_now(kit::UiContext& ui, WindowLayerState& win, uint64_t window_id) {
  auto os = window_registry_os_id(win.windows, window_id);
  if (!os) return;
  // Taken out for the time of the draw and put back after it; a return between the two would lose
  // the window from the registry.
  auto taken = window_registry_take(win.windows, *os);
  if (!taken) return;
  // Set before the draw, so that the mark is already there when draw_now runs.
  win.force_frames.insert(*os);
  win.hooks.draw_now(*os, *taken);
  window_registry_put_back(win.windows, *os, std::move(*taken));
  move_log().debug("window-move redraw-now window={} t={}", window_id, unix_millis(ui.time_source().system_now()));
}

// None means the window cannot be renamed or the lock is poisoned; an empty name is still a value.
std::optional<std::string> renamable_window_name(kit::UiContext& ui, uint64_t window_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(window_id);
  if (!w || !renamable(*w)) return std::nullopt;
  return w->name;
}

bool window_rename_begin(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id) {
  auto wid = window_registry_workspace_id(win.windows, os_id);
  if (!wid) return false;
  auto name = renamable_window_name(ui, *wid);
  if (!name) return false;
  // The old name is cut to the same 40 characters that the field and the commit allow, so editing
  // never starts above the limit.
  win.window_rename = WindowRenameState{cut_scalars(*name, 40), 40, *wid};
  ui.redraw_all();
  return true;
}

// True means the key was used up. While a rename is open that holds for every key, including those
// the field refuses.
bool window_rename_key(kit::UiContext& ui, WindowLayerState& win, const kit::KeyEditInput& key, uint64_t event_os,
                       render::OsWindow* event_window) {
  if (!win.window_rename) return false;
  if (key.escape) {
    win.window_rename.reset();
    ui.redraw_all();
    return true;
  }
  if (key.enter) {
    window_rename_commit(ui, win, event_os, event_window);
    return true;
  }
  // The kit's field: control characters (below 32, 127..159) and a 41st character are refused.
  WindowRenameState& ed = *win.window_rename;
  // The text is moved into a temporary field and back below; an early return in between would
  // leave the rename with an emptied text.
  texts::TextField f{std::move(ed.text), ed.limit, true, false, ed.selected};
  (void)kit::field_key(f, key);
  ed.text = std::move(f.text);
  ed.selected = f.selected;
  ui.redraw_all();
  return true;
}

void window_rename_commit(kit::UiContext& ui, WindowLayerState& win, uint64_t event_os, render::OsWindow* event_window) {
  if (!win.window_rename) return;
  WindowRenameState ed = std::move(*win.window_rename);
  // Cleared before anything can fail, so the rename is over on every return below.
  win.window_rename.reset();
  std::string old = renamable_window_name(ui, ed.window_id).value_or(std::string());
  // Trimmed before the cut, so spaces around the name do not use up its 40 characters.
  std::string name = cut_scalars(utf8::trim(ed.text), 40);
  // A blank entry falls back to the old name, which makes the next test true and ends the rename
  // without a save.
  if (name.empty()) name = old;
  if (name == old) {
    ui.redraw_all();
    return;
  }
  std::string title;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(ed.window_id);
    if (!w) return;
    w->name = name;
    // Built under the lock from the stored state; the SDL call comes after the lock is released.
    title = os_window_title(w->child, w->name);
  }
  if (auto os = window_registry_os_id(win.windows, ed.window_id)) {
    auto it = win.windows.os_windows.find(*os);
    // The registry is tried first, then the window whose event is running, if its id matches. With
    // neither, the new name is still saved and only the title stays as it was.
    SDL_Window* sdl = it != win.windows.os_windows.end() ? it->second.window.get()
                      : *os == event_os && event_window ? event_window->window.get()
                                                        : nullptr;
    if (sdl) SDL_SetWindowTitle(sdl, title.c_str());
  }
  if (Status s = ui.save_workspace(); !s)
    log::get("korvid::ui::render::app::window_rename").warn("save_workspace after rename: {}", s.error().message);
  ui.redraw_all();
}

}  // namespace korvid::ui::app
