/*
 * Looks up settings, panels and dock leaves under a read lock and returns copies, so callers can
 * go on without holding it. The leaf search lays out the dock from the window's current size, then
 * returns the picked leaf with its panel. A poisoned lock or an unknown window or panel gives
 * none.
 */
#include "korvid/ui/app/trade_entry_common.h"

#include <functional>

#include <cmath>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/trading_app.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

std::optional<settings::Settings> settings_copy(App& app) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return std::nullopt;
  return *s;
}

std::optional<model::PanelState> panel_copy(App& app, uint64_t panel_id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p) return std::nullopt;
  return *p;
}

std::optional<PanelLeafHit> panel_leaf_find(App& app, const render::OsWindow& os, uint64_t os_id,
                                            const std::function<bool(const model::DockLeafRect&)>& pick) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  std::vector<model::DockLeafRect> leaves;
  model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
  for (const auto& l : leaves) {
    // `pick` runs while the workspace is locked, so it should be brief and leave that lock alone.
    if (!l.visible || !pick(l)) continue;
    auto p = w->panels.find(l.panel_id);
    // A picked leaf without a panel ends the search; later leaves are not tried.
    if (p == w->panels.end()) return std::nullopt;
    const auto& r = l.rect;
    return PanelLeafHit{p->second, render::Rect{r.x, r.y, r.width, r.height}, *wid};
  }
  return std::nullopt;
}

std::optional<PanelLeafHit> panel_leaf_at(App& app, const render::OsWindow& os, uint64_t os_id, float x, float y) {
  return panel_leaf_find(app, os, os_id, [&](const model::DockLeafRect& l) {
    const auto& r = l.rect;
    // Neighbouring leaves both contain their shared edge, and the first in walk order wins.
    return !(x < r.x || x > r.x + r.width || y < r.y || y > r.y + r.height);
  });
}

std::optional<double> typed_volume(std::string_view text) {
  auto v = core::trading::parse_decimal_text(text);
  if (v && std::isfinite(*v) && *v > 0) return v;
  return std::nullopt;
}

// Needs the trading state to exist. The texts are moved out, so the list is emptied afterwards and
// a second call has nothing to deliver.
void trade_entry_take_statuses(App& app) {
  auto& list = app.trading_ui.state->statuses;
  for (auto& st : list) trading_panel_status(app, st.panel_id, std::move(st.text), st.ok);
  list.clear();
}

}  // namespace korvid::ui::app
