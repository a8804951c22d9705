/*
 * Turns the workspace's window list into SDL windows: what each window needs is copied into plans
 * under the read locks, and the SDL work runs after the locks are released. Sizes and positions
 * come from stored geometry that passes the range checks, otherwise from the ranked sizes of the
 * panel kinds and the monitor rectangles cached in the layer. The placement sums take plain values
 * and touch neither SDL nor the layer; the helpers in the unnamed namespace read both. A new
 * window enters the registry only after it is placed, drawn once and shown, so helpers that walk
 * the registry during placement see just the windows made before it.
 */
#include "korvid/ui/app/windows/os_windows.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvid/settings/settings.h"
#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::app {

using model::PanelKind;

namespace {

spdlog::logger& sync_log() { return log::get("korvid::ui::render::app::window_sync"); }

// The shell's size of a main window without a stored one.
constexpr int kMainDefaultWidth = 1280, kMainDefaultHeight = 800;

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN

// The size the lowest-ranked panel of the window gives by its kind's row: `own` the kind's,
// `of_settings` its settings window's (a settings panel takes its target's where that has one).
std::optional<SizeF> ranked_size(const model::PanelMap& panels, settings::PanelSize settings::PanelKindRow::*own,
                                 settings::PanelSize settings::PanelKindRow::*of_settings) {
  settings::PanelSize best;
  for (const auto& [id, p] : panels) {
    settings::PanelSize s = settings::panel_kind_row(p.kind).*own;
    if (p.kind == PanelKind::PanelSettings) {
      const settings::PanelSize target = settings::panel_kind_row(p.target_kind).*of_settings;
      if (target.rank) s = target;
    }
    // A zero rank means the kind gives no size and is skipped. The lowest rank wins, so ranks 3, 1
    // and 2 yield the size of rank 1; the strict comparison keeps the first panel in map order on
    // a tie.
    if (s.rank && (!best.rank || s.rank < best.rank)) best = s;
  }
  if (!best.rank) return std::nullopt;
  return SizeF{best.w, best.h};
}

// Negative sizes become 0 before the cast, since -1 would otherwise turn into 4294967295.
MonitorRect from_sdl(const SDL_Rect& r) {
  return {r.x, r.y, static_cast<uint32_t>(std::max(r.w, 0)), static_cast<uint32_t>(std::max(r.h, 0))};
}

// Everything creation needs from one workspace window, copied so that no lock is held while SDL
// works. Either `position` is set or `needs_placement` is true, never both.
struct Plan {
  uint64_t window_id = 0;
  std::string title;
  bool is_main = false;
  bool title_bar = false;
  // None only for a main window without accepted geometry, which then takes the default 1280x800.
  std::optional<SizeF> inner;
  std::optional<Pos> position;
  bool maximized = false;
  SizeF minimum;
  // Takes precedence over `minimum` when the panels give one.
  std::optional<SizeF> content_min;
  bool needs_placement = false;
};

// Monitors and work areas seldom change, and each read asks the display and waits for it: the
// loop reads them at most once a second, and again before a window is made.
constexpr std::chrono::seconds kMonitorsReadEvery{1};

void refresh_monitors(WindowLayerState& layer) {
  layer.monitors_read_at = std::chrono::steady_clock::now();
  layer.monitor_rects.clear();
  int n = SDL_GetNumVideoDisplays();
  std::optional<MonitorRect> primary;
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    // The usable bounds leave out bars and docks; the full bounds stand in when they cannot be
    // read, and a display that gives neither is left out.
    if (SDL_GetDisplayUsableBounds(i, &r) != 0 && SDL_GetDisplayBounds(i, &r) != 0) continue;
    MonitorRect m = from_sdl(r);
    layer.monitor_rects.push_back(m);
    // The primary is the first rectangle holding the desktop origin. A usable area that starts
    // below a top bar, say at y = 30, does not hold it; if no other does either, the first
    // rectangle in the list is taken.
    if (!primary && m.contains(0, 0)) primary = m;
  }
  if (!primary && !layer.monitor_rects.empty()) primary = layer.monitor_rects.front();
  layer.primary_monitor_rect = primary;
}

// Outer rectangle of a registered window, physical pixels.
std::optional<std::pair<Pos, std::pair<uint32_t, uint32_t>>> outer_rect(const render::OsWindow& w) {
  // The size is SDL's client size, which equals the outer size because the windows are created
  // without a border.
  auto p = render::window_outer_position(w);
  if (!p || !w.window) return std::nullopt;
  int ww = 0, hh = 0;
  SDL_GetWindowSize(w.window.get(), &ww, &hh);
  return std::make_pair(Pos{p->x, p->y}, std::make_pair(static_cast<uint32_t>(std::max(ww, 0)),
                                                        static_cast<uint32_t>(std::max(hh, 0))));
}

// Dialog windows of other workspace windows whose centre lies on the monitor.
uint32_t dialog_windows_on(kit::UiContext& ui, WindowLayerState& layer, uint64_t self, const MonitorRect& m) {
  std::vector<uint64_t> dialogs;
  {
    // The lock covers only the collection of ids; the SDL queries below run without it.
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return 0;
    for (const auto& w : ws->windows) {
      // all_of is true for an empty range, so a window without panels would count as a dialog if
      // it were not skipped here.
      if (w.id == self || w.panels.empty()) continue;
      bool all = std::all_of(w.panels.begin(), w.panels.end(),
                             [](const auto& e) { return model::panel_kind_is_dialog(e.second.kind); });
      if (all) dialogs.push_back(w.id);
    }
  }
  uint32_t k = 0;
  for (uint64_t id : dialogs) {
    // A dialog that has no OS window yet has no rectangle to test and is not counted.
    auto os = window_registry_os_id(layer.windows, id);
    if (!os) continue;
    auto it = layer.windows.os_windows.find(*os);
    if (it == layer.windows.os_windows.end()) continue;
    auto r = outer_rect(it->second);
    if (r && m.contains(r->first.x + 0.5 * r->second.first, r->first.y + 0.5 * r->second.second)) ++k;
  }
  return k;
}

// Takes the workspace read lock itself on each call. A poisoned lock, an unknown id and a window
// without panels all answer false, so the caller treats the window as an ordinary one.
bool is_dialog_window(kit::UiContext& ui, uint64_t id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return false;
  const model::WindowState* w = ws->window_by_id(id);
  return w && !w->panels.empty() &&
         std::all_of(w->panels.begin(), w->panels.end(),
                     [](const auto& e) { return model::panel_kind_is_dialog(e.second.kind); });
}

// The OS windows of the open dialogs but `self`.
std::vector<uint64_t> dialog_os_windows(kit::UiContext& ui, const WindowLayerState& layer, uint64_t self) {
  std::vector<uint64_t> out;
  for (const auto& [os, wid] : layer.windows.workspace_of)
    if (os != self && is_dialog_window(ui, wid)) out.push_back(os);
  // Sorting makes the raise order independent of the table's iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

// A dialog belongs to the window it was opened from: the one under the pointer, else the main one.
SDL_Window* dialog_owner(const WindowLayerState& layer) {
  // A hovered id that is no longer registered falls through to the main window. The hovered window
  // may itself be a dialog, which then owns the new one.
  if (layer.hovered_window)
    if (auto it = layer.windows.os_windows.find(*layer.hovered_window); it != layer.windows.os_windows.end())
      return it->second.window.get();
  for (const auto& [id, ow] : layer.windows.os_windows)
    if (ow.is_main) return ow.window.get();
  return nullptr;
}

// `self` is the workspace window id, not the SDL id, as the new window is not registered yet. The
// anchor is chosen in the same order as the owner in dialog_owner; with no anchor, or one whose
// rectangle cannot be read, the window is centred on the primary monitor.
void place_new_window(kit::UiContext& ui, WindowLayerState& layer, SDL_Window* win, uint64_t self) {
  int w = 0, h = 0;
  SDL_GetWindowSize(win, &w, &h);
  const auto uw = static_cast<uint32_t>(std::max(w, 0)), uh = static_cast<uint32_t>(std::max(h, 0));
  const bool dialog = is_dialog_window(ui, self);
  auto place = [&](Pos p, const MonitorRect& m) {
    // The cascade and the centring may leave part of a window off the monitor; a dialog is pulled
    // in further so that all of it shows where it fits.
    if (dialog) p = dialog_into_work_area(p, uw, uh, m);
    SDL_SetWindowPosition(win, p.x, p.y);
  };
  const render::OsWindow* anchor = nullptr;
  if (layer.hovered_window) {
    auto it = layer.windows.os_windows.find(*layer.hovered_window);
    if (it != layer.windows.os_windows.end()) anchor = &it->second;
  }
  if (!anchor) {
    for (const auto& [id, ow] : layer.windows.os_windows) {
      if (ow.is_main) {
        anchor = &ow;
        break;
      }
    }
  }
  if (anchor) {
    if (auto r = outer_rect(*anchor)) {
      double cx = r->first.x + 0.5 * r->second.first, cy = r->first.y + 0.5 * r->second.second;
      if (auto m = monitor_at(layer.monitor_rects, layer.primary_monitor_rect, cx, cy)) {
        // Each dialog already on the anchor's monitor pushes the new window one step further, so
        // that they do not cover each other exactly.
        uint32_t k = dialog_windows_on(ui, layer, self, *m);
        place(placement_cascade(r->first, r->second.first, r->second.second, anchor->scale_factor, k, uw, *m), *m);
        return;
      }
    }
  }
  std::optional<MonitorRect> m = layer.primary_monitor_rect;
  if (!m && !layer.monitor_rects.empty()) m = layer.monitor_rects.front();
  if (!m) return;  // the shell's own position
  place(placement_centred(uw, uh, *m), *m);
}

// The work area is that of the display holding the main window (not the primary one).
void clamp_main_window(SDL_Window* win) {
  // The rectangle of a maximized window belongs to the window manager and is left alone.
  if (SDL_GetWindowFlags(win) & SDL_WINDOW_MAXIMIZED) return;
  int d = SDL_GetWindowDisplayIndex(win);
  SDL_Rect area;
  if (d < 0 || SDL_GetDisplayUsableBounds(d, &area) != 0 || area.w <= 0 || area.h <= 0) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(win, &x, &y);
  SDL_GetWindowSize(win, &w, &h);
  auto c = work_area_clamp({x, y}, static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0)),
                           from_sdl(area));
  if (!c) return;
  log::get("korvid::ui::render::app::window_restore")
      .info("main window clamped into the work area: {}x{} at ({}, {})", c->width, c->height, c->pos.x, c->pos.y);
  SDL_SetWindowSize(win, static_cast<int>(c->width), static_cast<int>(c->height));
  SDL_SetWindowPosition(win, c->pos.x, c->pos.y);
}

// `ok` is false only for a poisoned workspace lock, and the list is then empty. A poisoned
// settings lock costs just the stored main geometry: the main window falls back to its default
// size and placement.
std::vector<Plan> build_plans(kit::UiContext& ui, bool& ok) {
  std::optional<settings::MainWindowGeometry> main_geo;
  {
    // The inner scope releases the settings lock before the workspace lock is taken, so the two
    // are not held together.
    auto st = ui.shared_handles().settings->read();
    if (!st.poisoned()) main_geo = st->main_window;
  }
  std::vector<Plan> plans;
  auto ws = ui.shared_handles().workspace->read();
  ok = !ws.poisoned();
  if (!ok) return plans;
  for (const auto& w : ws->windows) {
    Plan p;
    p.window_id = w.id;
    p.is_main = !w.child;
    p.title = os_window_title(w.child, w.name);
    p.title_bar = model::window_is_composite(w);
    p.content_min = content_minimum(w.panels);
    if (p.is_main) {
      p.minimum = {400, 200};
      if (main_geo && main_geometry_accepted(*main_geo)) {
        p.inner = SizeF{main_geo->width, main_geo->height};
        p.position = Pos{saturating_round<int32_t>(main_geo->x), saturating_round<int32_t>(main_geo->y)};
        p.maximized = main_geo->maximized;
      } else {
        p.needs_placement = true;
      }
    } else {
      p.minimum = {200, 150};
      if (w.geometry && child_geometry_accepted(*w.geometry)) {
        p.inner = SizeF{w.geometry->width, w.geometry->height};
        p.position = Pos{saturating_round<int32_t>(w.geometry->x), saturating_round<int32_t>(w.geometry->y)};
      } else {
        // Unlike the main window, a child always gets a size here, from its panels or the 600x400
        // fallback.
        p.inner = child_default_size(w.panels);
        p.needs_placement = true;
      }
    }
    plans.push_back(std::move(p));
  }
  return plans;
}

}  // namespace

// The order matters: the window goes up first and the dialogs after it, or it would cover them. A
// dialog is raised alone. An id without a workspace window counts as no dialog, so the open
// dialogs still come up.
void raise_window_with_dialogs(kit::UiContext& ui, WindowLayerState& layer, SDL_Window* window, uint64_t os_id) {
  if (window) SDL_RaiseWindow(window);
  auto wid = window_registry_workspace_id(layer.windows, os_id);
  if (wid && is_dialog_window(ui, *wid)) return;
  window_registry_raise(layer.windows, dialog_os_windows(ui, layer, os_id));
}

// All four edges are inclusive, so a point at x = 1920 lies on both of two 1920-wide monitors
// standing side by side, and monitor_at returns the one listed first. The sums are done in double,
// so x + width cannot wrap.
bool MonitorRect::contains(double px, double py) const {
  return px >= x && px <= static_cast<double>(x) + width && py >= y && py <= static_cast<double>(y) + height;
}

std::string os_window_title(bool child, const std::string& name) {
  return child && !name.empty() ? "KORVID — " + name : "KORVID";
}

// The bounds are inclusive and one bad field refuses the whole record: a width of 199 also
// discards a good position.
bool main_geometry_accepted(const settings::MainWindowGeometry& g) {
  return within(g.width, 200, 20000) && within(g.height, 150, 20000) && within(g.x, -20000, 20000) &&
         within(g.y, -20000, 20000);
}

bool child_geometry_accepted(const model::WindowGeometry& g) {
  return within(g.width, 150, 4000) && within(g.height, 100, 4000) && within(g.x, -8000, 8000) &&
         within(g.y, -8000, 8000);
}

// The fallback also serves an empty panel map. content_minimum has no such fallback and leaves the
// choice to the caller.
SizeF child_default_size(const model::PanelMap& p) {
  using R = settings::PanelKindRow;
  return ranked_size(p, &R::size, &R::settings_size).value_or(SizeF{600, 400});
}

std::optional<SizeF> content_minimum(const model::PanelMap& p) {
  using R = settings::PanelKindRow;
  return ranked_size(p, &R::minimum, &R::settings_minimum);
}

// On a monitor at 0,0 of 1920x1080 a window 600 wide may have x from -520 to 1840 and y from 0 to
// 1040, so x = 2000 becomes 1840 and 80 px stay visible.
Pos clamp_into_monitor(int64_t x, int64_t y, int64_t w, const MonitorRect& m) {
  // std::clamp is undefined when the low bound exceeds the high one. A monitor only 30 px high
  // gives such a range, 0 to -10, and the low bound wins.
  auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return lo < hi ? std::clamp(v, lo, hi) : lo; };
  int64_t cx = clamp(x, int64_t{m.x} - w + 80, int64_t{m.x} + m.width - 80);
  int64_t cy = clamp(y, int64_t{m.y}, int64_t{m.y} + m.height - 40);
  return {saturating_trunc<int32_t>(static_cast<double>(cx)), saturating_trunc<int32_t>(static_cast<double>(cy))};
}

std::optional<MonitorRect> monitor_at(const std::vector<MonitorRect>& monitors, const std::optional<MonitorRect>& primary,
                                      double x, double y) {
  for (const auto& m : monitors) {
    if (m.contains(x, y)) return m;
  }
  if (primary) return primary;
  if (!monitors.empty()) return monitors.front();
  return std::nullopt;
}

Pos placement_cascade(Pos anchor, uint32_t, uint32_t, double scale, uint32_t k, uint32_t w, const MonitorRect& m) {
  // One step is 24 logical pixels at the anchor's scale and at least 1, so the window always moves
  // off the anchor; a NaN scale gives no shift. At scale 1.5 with k = 2 the step is 36 and the
  // shift 108, so an anchor at 100,100 yields 208,208 before the clamp.
  int64_t step = std::isnan(scale) ? 0 : std::max<int64_t>(saturating_round<int64_t>(scale * 24.0), 1);
  int64_t shift = std::clamp<int64_t>(step * (int64_t{k} + 1), INT32_MIN, INT32_MAX);
  return clamp_into_monitor(int64_t{anchor.x} + shift, int64_t{anchor.y} + shift, w, m);
}

// A window larger than the monitor gets a negative offset: 2000x1200 on 1920x1080 at 0,0 gives
// -40,-60, and the clamp then brings the top back to 0 but leaves x at -40.
Pos placement_centred(uint32_t w, uint32_t h, const MonitorRect& m) {
  int64_t x = int64_t{m.x} + (int64_t{m.width} - int64_t{w}) / 2;
  int64_t y = int64_t{m.y} + (int64_t{m.height} - int64_t{h}) / 2;
  return clamp_into_monitor(x, y, w, m);
}

Pos dialog_into_work_area(Pos p, uint32_t w, uint32_t h, const MonitorRect& a) {
  // This check also guarantees that the ranges below are not reversed. In an area of 1920x1080 at
  // 0,0 a 600x400 dialog asked for at 1500,900 lands at 1320,680.
  if (w > a.width || h > a.height) return {a.x, a.y};
  const int64_t x = std::clamp<int64_t>(p.x, a.x, int64_t{a.x} + a.width - w);
  const int64_t y = std::clamp<int64_t>(p.y, a.y, int64_t{a.y} + a.height - h);
  return {saturating_trunc<int32_t>(static_cast<double>(x)), saturating_trunc<int32_t>(static_cast<double>(y))};
}

std::optional<ClampResult> work_area_clamp(Pos pos, uint32_t w, uint32_t h, const MonitorRect& a) {
  if (a.width == 0 || a.height == 0) return std::nullopt;
  int64_t left = a.x, top = a.y, right = left + a.width, bottom = top + a.height;
  int64_t x = pos.x, y = pos.y;
  if (x >= left && y >= top && x + w <= right && y + h <= bottom) return std::nullopt;
  // The size shrinks first because the position limits depend on it. A 2000x900 window at 100,300
  // in a 1920x1040 area at 0,0 becomes 1920x900 at 0,140.
  uint32_t nw = std::min<uint32_t>(w, a.width), nh = std::min<uint32_t>(h, a.height);
  int64_t nx = x < left ? left : std::min(x, std::max(left, right - nw));
  int64_t ny = y < top ? top : std::min(y, std::max(top, bottom - nh));
  if (nw == w && nh == h && nx == x && ny == y) return std::nullopt;
  return ClampResult{{saturating_trunc<int32_t>(static_cast<double>(nx)), saturating_trunc<int32_t>(static_cast<double>(ny))}, nw, nh};
}

void sync_os_windows(kit::UiContext& ui, WindowLayerState& layer) {
  bool ok = false;
  std::vector<Plan> plans = build_plans(ui, ok);
  // A plan without a registered OS window means one is about to be made, and its placement needs
  // fresh monitor rectangles whatever the age of the cached ones.
  const bool opens = ok && std::any_of(plans.begin(), plans.end(), [&](const Plan& p) {
    return !window_registry_os_id(layer.windows, p.window_id);
  });
  if (opens || !layer.monitors_read_at ||
      std::chrono::steady_clock::now() - *layer.monitors_read_at >= kMonitorsReadEvery)
    refresh_monitors(layer);
  if (!ok) return;
  // Opening only: every path that removes a workspace window closes its OS window itself.
  for (const Plan& p : plans) {
    if (auto os = window_registry_os_id(layer.windows, p.window_id)) {
      // A child window's title follows its name (a panel that leaves may rename the window);
      // the main window's title is its own.
      auto it = layer.windows.os_windows.find(*os);
      // Comparing with SDL's current title avoids setting it again on each sync.
      if (!p.is_main && it != layer.windows.os_windows.end() && it->second.window &&
          p.title != SDL_GetWindowTitle(it->second.window.get()))
        SDL_SetWindowTitle(it->second.window.get(), p.title.c_str());
      continue;
    }
    // Without a GPU the plan stays unregistered, so a later sync takes it up again; the same holds
    // after a failed creation below.
    if (!layer.gpu) continue;
    int w = p.inner ? saturating_round<int>(p.inner->width) : kMainDefaultWidth;
    int h = p.inner ? saturating_round<int>(p.inner->height) : kMainDefaultHeight;
    render::SdlWindowHandle handle = render::sdl_window_create(p.title.c_str(), w, h, true);
    if (!handle) {
      sync_log().warn("create_window(model_id={}): {}", p.window_id, SDL_GetError());
      continue;
    }
    SDL_Window* win = handle.get();
    SDL_SetWindowBordered(win, SDL_FALSE);
    SizeF min = p.content_min.value_or(p.minimum);
    SDL_SetWindowMinimumSize(win, saturating_round<int>(min.width), saturating_round<int>(min.height));
    if (p.position) SDL_SetWindowPosition(win, p.position->x, p.position->y);
    // Rounded corners are the compositor's on X11.
    uint64_t os_id = SDL_GetWindowID(win);
    // The bridge may ask from its own thread: the callback holds the size, not the window.
    int cw = 0, ch = 0;
    SDL_GL_GetDrawableSize(win, &cw, &ch);
    // The OS window keeps only a raw pointer to the bridge. The shared pointer stored in
    // `a11y_bridges` below keeps it alive and must last as long as that window uses it.
    auto bridge = std::make_shared<a11y::A11yBridge>(
        [cw, ch, main = p.is_main] { return a11y::a11y_window_root_node(cw, ch, main); });
    if (p.needs_placement) place_new_window(ui, layer, win, p.window_id);
    // A window without a surface cannot be drawn: the program stops.
    render::OsWindow os = render::os_window_new(handle, *layer.gpu, p.is_main, p.title_bar);
    os.accessibility = bridge.get();
    // Runs after both the stored position and the computed placement, so it corrects either one,
    // for example when the display that held the window is gone.
    if (p.is_main) clamp_main_window(win);
    // Made once with the first window and shared by the later ones.
    if (!layer.measure_text) layer.measure_text = render::text_measure_context_new();
    if (!layer.frame_text) layer.frame_text = render::text_context_new(render::TextGpuOptions{});
    {
      int pw = 0, ph = 0, lw = 0, lh = 0;
      SDL_GL_GetDrawableSize(win, &pw, &ph);
      SDL_GetWindowSize(win, &lw, &lh);
      // Drawable pixels over window units: 2400 over 1600 gives 1.5. A zero size keeps the scale
      // the window already has and skips the surface resize.
      if (lw > 0 && pw > 0) os.scale_factor = static_cast<double>(pw) / lw;
      if (pw > 0 && ph > 0) render::window_resize_surface(os, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), *layer.gpu);
      // An empty list draws just the theme's background while the window is still hidden, so it
      // does not appear with undefined content.
      render::DrawList first;
      first.rects.reserve(2048);
      auto [fw, fh] = render::window_inner_size_logical(os);
      first.reset(fw, fh);
      render::window_render(os, *layer.gpu, ui.theme_metrics().background, first, {}, nullptr, {});
    }
    // Transient for its window: a window manager keeps it above that window.
    const bool dialog = is_dialog_window(ui, p.window_id);
    // Set before the window is shown, so the window manager knows the relation when it first maps
    // it. The result is ignored: a platform that refuses still gets a working window.
    if (SDL_Window* owner = dialog ? dialog_owner(layer) : nullptr; owner && owner != win)
      (void)SDL_SetWindowModalFor(win, owner);
    SDL_ShowWindow(win);
    // Follows the placement and the clamp, so the normal rectangle is set before the window is
    // maximized.
    if (p.maximized) SDL_MaximizeWindow(win);
    os.shown = true;
    layer.a11y_bridges[os_id] = std::move(bridge);
    // Moves `os` away, so its fields must be set before this call.
    window_registry_insert(layer.windows, os_id, p.window_id, std::move(os));
    // A new ordinary window would open over the dialogs already there, so they are raised again.
    if (!dialog) window_registry_raise(layer.windows, dialog_os_windows(ui, layer, os_id));
    // The window has shown only its background so far; its content needs a real frame.
    layer.force_frames.insert(os_id);
    ui.redraw(os_id);
    sync_log().info("window {} shown: «{}» {}x{}", p.window_id, p.title, w, h);
  }

  // Title-bar flags follow the windows' content.
  std::vector<std::pair<uint64_t, bool>> flags;
  {
    // Read again rather than taken from the plans, so the flags reflect the workspace as it is
    // after the windows were made.
    auto ws = ui.shared_handles().workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows) flags.emplace_back(w.id, model::window_is_composite(w));
    }
  }
  for (const auto& [wid, composite] : flags) {
    auto os_id = window_registry_os_id(layer.windows, wid);
    if (!os_id) continue;
    auto it = layer.windows.os_windows.find(*os_id);
    // A redraw is requested only where the flag really changes, so a steady workspace causes none.
    if (it == layer.windows.os_windows.end() || it->second.has_title_bar == composite) continue;
    it->second.has_title_bar = composite;
    ui.redraw(*os_id);
  }

  if (layer.window_rename) {
    auto ws = ui.shared_handles().workspace->read();
    // A poisoned lock also closes the editor, since its window can no longer be confirmed.
    if (ws.poisoned() || !ws->window_by_id(layer.window_rename->window_id)) layer.window_rename.reset();
  }
}

}  // namespace korvid::ui::app
