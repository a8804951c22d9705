/*
 * Works out which popups cover the panels of an OS window, as rectangles tagged with their kind.
 * The panel menu's rect is rebuilt from the App's menu state and the entry count of its panel; the
 * header menu and the open tab list follow from App state and the header entries passed in.
 */
#include "korvid/ui/app/dock_overlays.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/split_gaps.h"

namespace korvid::ui::app {

std::optional<render::Rect> panel_menu_overlay_rect(const App& app, const model::Workspace& ws, uint64_t os_window_id,
                                                    float window_w, float window_h) {
  if (!app.panel_menu) return std::nullopt;
  auto wid = window_registry_workspace_id(app.windows, os_window_id);
  // The menu state names a panel and no OS window, so the panel is looked up among this window's
  // own; a menu open elsewhere gives nothing.
  const model::WindowState* w = wid ? ws.window_by_id(*wid) : nullptr;
  const model::PanelState* p = w ? model::panel_by_id(w->panels, app.panel_menu->second) : nullptr;
  if (p == nullptr) return std::nullopt;
  // The entry count as the menu lists it for this kind.
  dock::PanelMenuView view;
  const auto kind = static_cast<uint8_t>(p->kind);
  // True for kinds 0, 2 and 4 only: 3 fails the parity test and 6 the bound.
  view.trading_module = kind < 5 && kind % 2 == 0;
  if (p->kind == model::PanelKind::BubbleDom) {
    view.order_preset = 0;
    view.clusters = true;
  }
  return dock::panel_menu_rect(app.panel_menu->first, dock::panel_menu_entries(view).size(), window_w, window_h);
}

std::vector<OverlayRect> pointer_overlay_rects(const App& app, const model::Workspace& ws, uint64_t os_window_id,
                                               float window_w, float window_h,
                                               const std::vector<dock::HeaderEntry>& entries) {
  std::vector<OverlayRect> out;
  if (auto r = panel_menu_overlay_rect(app, ws, os_window_id, window_w, window_h)) out.push_back({*r, OverlayKind::PanelMenu});
  if (app.header_more_menu && app.header_more_menu->os_window == os_window_id)
    out.push_back({app.header_more_menu->rect, OverlayKind::ContextMenu});
  if (app.panel_views.panel_list_open) {
    for (const dock::HeaderEntry& e : entries) {
      if (e.panel_id != *app.panel_views.panel_list_open) continue;
      // A header with one tab adds no rect, and the search ends at the matching panel either way.
      if (e.tabs.size() >= 2) out.push_back({dock::dock_tab_list_rect(e), OverlayKind::DockDropdown});
      break;
    }
  }
  return out;
}

}  // namespace korvid::ui::app
