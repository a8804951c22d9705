#include "korvid/ui/app/windows/window_registry.h"

#include <SDL.h>

#include "korvid/ui/kit/steps.h"

namespace korvid::ui::app {

void window_registry_insert(WindowRegistry& r, uint64_t os_id, uint64_t window_id, render::OsWindow window) {
  r.os_windows.insert_or_assign(os_id, std::move(window));
  r.workspace_of[os_id] = window_id;
  r.os_window_of[window_id] = os_id;
}

std::optional<render::OsWindow> window_registry_remove(WindowRegistry& r, uint64_t os_id) {
  std::optional<render::OsWindow> out = window_registry_take(r, os_id);
  if (auto it = r.workspace_of.find(os_id); it != r.workspace_of.end()) {
    auto back = r.os_window_of.find(it->second);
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
  std::optional<render::OsWindow> out(std::move(it->second));
  r.os_windows.erase(it);
  return out;
}

void window_registry_put_back(WindowRegistry& r, uint64_t os_id, render::OsWindow window) {
  r.os_windows.insert_or_assign(os_id, std::move(window));
}

namespace {
std::optional<WindowScreenRect> sdl_outer_rect(const render::OsWindow& w) {
  auto pos = render::window_outer_position(w);
  if (!pos || !w.window) return std::nullopt;
  int wd = 0, ht = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowSize(w.window.get(), &wd, &ht);
  if (SDL_GetWindowBordersSize(w.window.get(), &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  WindowScreenRect out;
  out.x = pos->x;
  out.y = pos->y;
  out.width = static_cast<uint32_t>(std::max(0, wd + left + right));
  out.height = static_cast<uint32_t>(std::max(0, ht + top + bottom));
  return out;
}
}  // namespace

std::vector<WindowScreenRect> window_screen_rects(const WindowRegistry& r, OuterRectFn outer) {
  if (!outer) outer = sdl_outer_rect;
  std::vector<WindowScreenRect> out;
  if (r.workspace_of.empty()) return out;
  auto pos = r.os_windows.begin();
  while (auto rect = kit::window_geometry_next(pos, r.os_windows.end(), r.workspace_of, outer)) out.push_back(*rect);
  return out;
}

}  // namespace korvid::ui::app
