/*
 * Keeps the OS windows by OS id next to two id maps that link them to workspace windows, and
 * answers where the windows are and how they are stacked. An OsWindow can be taken out for one
 * event and put back while its links stay; a removal uses the same take and then cuts the links.
 * The geometry and raise functions look only at windows in the map at that moment, so one that is
 * out for an event is passed over. Both ask the X11 display for the stacking order only when it
 * can change the result.
 */
#include "korvid/ui/app/windows/window_registry.h"

#include <SDL.h>

#include <algorithm>
#include <unordered_map>

#include "korvid/ui/kit/steps.h"

// Last: Xlib's macros (Status, None, Bool) would clash with the headers above.
#include <SDL_syswm.h>

namespace korvid::ui::app {

// Replaces whatever was stored under `os_id`. Linking a workspace window again moves only its own
// link: after (5, 1) and then (9, 1), `workspace_of` holds 5 -> 1 and 9 -> 1, while `os_window_of`
// holds 1 -> 9.
void window_registry_insert(WindowRegistry& r, uint64_t os_id, uint64_t window_id, render::OsWindow window) {
  r.os_windows.insert_or_assign(os_id, std::move(window));
  r.workspace_of[os_id] = window_id;
  r.os_window_of[window_id] = os_id;
}

std::optional<render::OsWindow> window_registry_remove(WindowRegistry& r, uint64_t os_id) {
  // Empty when the window is out for an event; the links below are dropped all the same.
  std::optional<render::OsWindow> out = window_registry_take(r, os_id);
  if (auto it = r.workspace_of.find(os_id); it != r.workspace_of.end()) {
    auto back = r.os_window_of.find(it->second);
    // With 5 -> 1 and 9 -> 1 linked and 1 -> 9 the newer link, removing 5 must leave 1 -> 9 alone.
    if (back != r.os_window_of.end() && back->second == os_id) r.os_window_of.erase(back);
    r.workspace_of.erase(it);
  }
  return out;
}

std::optional<uint64_t> window_registry_os_id(const WindowRegistry& r, uint64_t window_id) {
  auto it = r.os_window_of.find(window_id);
  if (it == r.os_window_of.end()) return std::nullopt;
  return it->second;
}

std::optional<uint64_t> window_registry_workspace_id(const WindowRegistry& r, uint64_t os_id) {
  auto it = r.workspace_of.find(os_id);
  if (it == r.workspace_of.end()) return std::nullopt;
  return it->second;
}

std::optional<render::OsWindow> window_registry_take(WindowRegistry& r, uint64_t os_id) {
  auto it = r.os_windows.find(os_id);
  if (it == r.os_windows.end()) return std::nullopt;
  // Moved out before the erase, which destroys the map's element and would close a window still
  // held there.
  std::optional<render::OsWindow> out(std::move(it->second));
  r.os_windows.erase(it);
  return out;
}

// Restores the OsWindow only: links removed while it was out are not made again.
void window_registry_put_back(WindowRegistry& r, uint64_t os_id, render::OsWindow window) {
  r.os_windows.insert_or_assign(os_id, std::move(window));
}

namespace {
// The client size plus the frame's borders: 800x600 with borders of 1 left, right and bottom and
// 30 on top gives 802x631. `window_id` stays 0 here.
std::optional<WindowScreenRect> sdl_outer_rect(const render::OsWindow& w) {
  auto pos = render::window_outer_position(w);
  if (!pos || !w.window) return std::nullopt;
  int wd = 0, ht = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowSize(w.window.get(), &wd, &ht);
  // Borders can't be read on every platform; the client size then stands for the outer one.
  if (SDL_GetWindowBordersSize(w.window.get(), &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  WindowScreenRect out;
  out.x = pos->x;
  out.y = pos->y;
  out.width = static_cast<uint32_t>(std::max(0, wd + left + right));
  out.height = static_cast<uint32_t>(std::max(0, ht + top + bottom));
  return out;
}

bool overlap(const WindowScreenRect& a, const WindowScreenRect& b) {
  // Summed in 64 bits, as a position plus a width may pass the 32-bit range. Windows that only
  // touch don't overlap: x 0 with width 100 against x 100 fails on 100 < 100.
  return int64_t{a.x} < int64_t{b.x} + b.width && int64_t{b.x} < int64_t{a.x} + a.width &&
         int64_t{a.y} < int64_t{b.y} + b.height && int64_t{b.y} < int64_t{a.y} + a.height;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The place of each window in the display's stacking order, larger = higher; -1 unknown. A
// window manager puts our windows into frames: the frame's place among the root's children counts.
std::vector<long> x11_stack_places(const std::vector<SDL_Window*>& windows) {
  std::vector<long> places(windows.size(), -1);
  Display* dpy = nullptr;
  ::Window root = 0;
  std::vector<::Window> tops(windows.size(), 0);
  for (size_t i = 0; i < windows.size(); ++i) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know its layout, so it has to be set before the
    // call.
    SDL_VERSION(&info.version);
    if (!windows[i] || SDL_GetWindowWMInfo(windows[i], &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) continue;
    dpy = info.info.x11.display;
    ::Window w = info.info.x11.window;
    // Climbs from SDL's window to the ancestor directly under the root, the one the root's
    // stacking order lists. If 16 levels don't reach it or a query fails, tops[i] stays 0 and the
    // place unknown.
    for (int depth = 0; depth < 16; ++depth) {
      ::Window r = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, w, &r, &parent, &kids, &n)) break;
      // Xlib allocates the child list on each query; only the parent matters here, but the list
      // must still be freed.
      if (kids) XFree(kids);
      root = r;
      if (parent == r || parent == 0) {
        tops[i] = w;
        break;
      }
      w = parent;
    }
  }
  if (!dpy || !root) return places;
  ::Window r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &r, &parent, &kids, &n)) return places;
  std::unordered_map<::Window, long> place;  // the root's children, bottom first
  // XQueryTree lists children from the bottom up, so the index itself is the height.
  for (unsigned k = 0; k < n; ++k) place[kids[k]] = static_cast<long>(k);
  if (kids) XFree(kids);
  for (size_t i = 0; i < windows.size(); ++i)
    if (auto it = place.find(tops[i]); tops[i] && it != place.end()) places[i] = it->second;
  return places;
}

// Restacks without the activation SDL_RaiseWindow asks of a window manager: the keyboard stays
// with the window that has it.
void raise_without_focus(SDL_Window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return SDL_RaiseWindow(w);
  XRaiseWindow(info.info.x11.display, info.info.x11.window);
  // Xlib buffers requests; without the flush the raise could wait for some later call.
  XFlush(info.info.x11.display);
}
#else
std::vector<long> x11_stack_places(const std::vector<SDL_Window*>& windows) {
  // Equal places leave the callers' stable sorts with the order they were given.
  return std::vector<long>(windows.size(), -1);
}
void raise_without_focus(SDL_Window* w) { SDL_RaiseWindow(w); }
#endif
}  // namespace

std::vector<WindowScreenRect> window_screen_rects(const WindowRegistry& r, OuterRectFn outer) {
  if (!outer) outer = sdl_outer_rect;
  std::vector<WindowScreenRect> out;
  if (r.workspace_of.empty()) return out;
  std::vector<SDL_Window*> sdl;
  SDL_Window* last = nullptr;
  // The walk returns only rectangles, so this notes the SDL window behind the latest one. It keeps
  // `sdl` index for index with `out`, as long as the rectangle returned comes from the walk's last
  // call.
  auto outer_noted = [&](const render::OsWindow& w) {
    last = w.window.get();
    return outer(w);
  };
  auto pos = r.os_windows.begin();
  while (auto rect = kit::window_geometry_next(pos, r.os_windows.end(), r.workspace_of, outer_noted)) {
    out.push_back(*rect);
    sdl.push_back(last);
  }
  // Whoever looks for the window under a point takes the first hit: the topmost comes first.
  // The display is asked only when windows overlap (it costs a round trip per window).
  bool overlapping = false;
  for (size_t i = 0; i < out.size() && !overlapping; ++i)
    for (size_t k = i + 1; k < out.size() && !overlapping; ++k) overlapping = overlap(out[i], out[k]);
  // Without overlap a point lies in at most one window, so the order can't change a hit.
  if (!overlapping) return out;
  const std::vector<long> places = x11_stack_places(sdl);
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Highest first: places 3, 7, -1 give the order 1, 0, 2. Windows of unknown place go last, and
  // equal ones keep the order of the walk.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] > places[b]; });
  std::vector<WindowScreenRect> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(out[i]);
  return sorted;
}

void window_registry_raise(const WindowRegistry& r, const std::vector<uint64_t>& os_ids) {
  std::vector<SDL_Window*> windows;
  for (uint64_t id : os_ids)
    if (auto it = r.os_windows.find(id); it != r.os_windows.end() && it->second.window)
      windows.push_back(it->second.window.get());
  if (windows.empty()) return;
  // A single window has no order to keep, which saves the round trips.
  const std::vector<long> places = windows.size() > 1 ? x11_stack_places(windows) : std::vector<long>{-1};
  std::vector<size_t> order(windows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Lowest first, since each raise puts its window above those before: with places 7 and 3 the
  // second is raised first and the first ends on top, as it was.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] < places[b]; });
  for (size_t i : order) raise_without_focus(windows[i]);
}

}  // namespace korvid::ui::app
