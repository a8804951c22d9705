// What the window drags, the popups and the chains share: the dock area of a window, the hovered
// panel, the OsWindow put back in the registry for a dock call, and the steps one file runs for
// another.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

inline render::Rect window_dock_area(const render::OsWindow& os) {
  auto [lw, lh] = render::window_inner_size_logical(os);
  return render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
}
inline model::DockRect dock_rect_of(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }

inline std::optional<uint64_t> hovered_in(const App& app, uint64_t window) {
  return kit::window_hover_panel(app.panel_views, window);
}

// The dock handlers reach the event's OsWindow through the registry, where it is not while
// the event runs: it goes back for the call.
template <class F>
void with_window_registered(App& app, uint64_t window, render::OsWindow& os, F&& f) {
  window_registry_put_back(app.windows, window, std::move(os));
  f();
  if (auto back = window_registry_take(app.windows, window)) os = std::move(*back);
}

// Every popup closes (a right press).
void close_popups(App& app);

// The open header more menu closes and runs the header action of its row (255: a plain label,
// nothing runs). False without an open menu or for a label.
bool header_more_menu_run(App& app, uint8_t action);

// The left button came up on a window move: a click on the title opens the picker; a move drops
// the window into the dock under the pointer when the merge key is held, else leaves it there.
void window_move_release(App& app, render::OsWindow& os, uint64_t window);

// A left press on a window edge starts its resize (not while maximised).
bool edge_resize_begin(App& app, const render::OsWindow& os, uint64_t window, float x, float y);

}  // namespace korvid::ui::app
