/*
 * Carries out a press on a panel header button: a single switch turns the pressed action into a
 * change of the workspace, of the panel's runtime view or of the open menus. The tick step and the
 * close edit the workspace in an inner block, so their write guard is gone before save_workspace
 * runs. Zoom and navigator changes stay in the in-memory workspace and are not saved here. Panels
 * are found by id at each press, and a panel that is gone or a poisoned lock leaves the workspace
 * unchanged.
 */
#include "korvid/ui/app/panel_header_actions.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

// ---- Stand-ins for App operations not built yet (the application object's own land in
// their place): the tick step, the panel zoom, re-centring and closing a panel. ----

// One tick-group step of a DOM or bubble DOM of the OS window's workspace window.
bool set_panel_tick_group(App& app, uint64_t panel_id, uint64_t os_window_id, bool up) {
  // Workspace windows have ids of their own, so the OS window's id is translated first; an OS
  // window without a workspace window refuses the step.
  auto wid = window_registry_workspace_id(app.windows, os_window_id);
  if (!wid) return false;
  uint32_t value = 0;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return false;
    model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr || !model::panel_step_tick_group(w->panels, panel_id, up ? 1 : -1)) return false;
    // The step reports only success or failure, so the new value is read back while the same lock
    // still holds the panel in place.
    value = model::panel_by_id(w->panels, panel_id)->tick_group;
  }
  auto& log = log::get("korvid::ui::render::app::settings_ops");
  log.info("panel {}: tick_group -> {}", panel_id, value);
  if (Status s = save_workspace(app); !s) log.warn("save_workspace after tick_group: {}", s.error().message);
  return true;
}

// Only a notes panel's zoom is kept by the workspace so far.
std::optional<float> panel_zoom_by_id(App& app, uint64_t panel_id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (p == nullptr || p->kind != model::PanelKind::Notes || !p->notes) return std::nullopt;
  // A stored NaN or infinity reads as 1.0. The range accepted here is wider than the 0.75 to 1.25
  // that set_panel_zoom writes: a stored 1.8 comes back as 1.8, a stored 3.0 as 2.0.
  return std::clamp(std::isfinite(p->notes->zoom) ? p->notes->zoom : 1.0f, 0.5f, 2.0f);
}

void set_panel_zoom(App& app, uint64_t panel_id, float zoom) {
  if (!std::isfinite(zoom)) return;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return;
  model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (p != nullptr && p->kind == model::PanelKind::Notes && p->notes) p->notes->zoom = std::clamp(zoom, 0.75f, 1.25f);
}

// Puts the ladder back to no scroll and no anchor, and cancels a recentre still waiting, so that
// it does not fire again after this one.
void recenter_panel(App& app, uint64_t panel_id) {
  PanelRuntime& r = panel_runtime_new(app.panel_views, panel_id, app.clock->system_now());
  r.ladder_scroll = 0;
  r.ladder_anchor.reset();
  r.recenter_pending = false;
  r.recenter_at.reset();
}

void close_panel(App& app, uint64_t panel_id) {
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    for (model::WindowState& w : ws->windows) {
      if (!model::panel_by_id(w.panels, panel_id)) continue;
      // Removal repeats until the dock reports failure, so no dock entry of the panel outlives its
      // entry in the panel map; only then is the dock snapshot taken.
      while (model::dock_remove_panel(w.dock, panel_id).ok()) {
      }
      model::panel_map_remove(w.panels, panel_id);
      model::window_snapshot_dock(w);
      break;
    }
  }
  if (app.panel_menu && app.panel_menu->second == panel_id) app.panel_menu.reset();
  if (app.panel_views.panel_list_open == panel_id) app.panel_views.panel_list_open.reset();
  if (Status s = save_workspace(app); !s)
    log::get("korvid::ui::render::app::state").warn("save_workspace after close_panel: {}", s.error().message);
}

bool toggle_navigator(App& app, uint64_t panel_id) {
  std::optional<bool> now_open;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return true;
    model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (p == nullptr || !p->notes) return true;
    p->notes->nav_open = !p->notes->nav_open;
    now_open = p->notes->nav_open;
  }
  // Dereferencing now_open is valid here because the paths that leave it empty have already
  // returned.
  log::get("korvid::ui::render::app::notes_ops")
      .info("notes-panel-onenote: panel {} navigator {}", panel_id, *now_open ? "opened" : "closed");
  return true;
}

}  // namespace

// Gives an index from 0 to 4. A zoom within 0.02 of a step counts as that step, which absorbs
// float rounding; otherwise the first step not below it is taken, so a zoom between steps 1 and 2
// gives 2, and one above the steps tested gives 4.
size_t panel_zoom_step_index(float z) {
  for (size_t i = 0; i < kPanelZoomSteps.size(); ++i)
    if (std::fabs(kPanelZoomSteps[i] - z) < 0.02f) return i;
  for (size_t i = 0; i < 4; ++i)
    if (!(kPanelZoomSteps[i] < z)) return i;
  return 4;
}

// False comes only from the tick step and bubble zoom cases, when the window is unknown or the
// tick step is refused; the other actions return true even when nothing changed.
bool panel_header_button_action(App& app, uint64_t os_window_id, uint64_t panel_id, const render::Rect& anchor,
                                HeaderAction action) {
  using A = HeaderAction;
  switch (action) {
    case A::TickStepDown:
    case A::TickStepUp: return set_panel_tick_group(app, panel_id, os_window_id, action == A::TickStepUp);
    case A::BubbleZoomOut:
    case A::BubbleZoomIn:
      // The bubble DOM's own sizes are not kept yet: only the window check stands.
      return window_registry_workspace_id(app.windows, os_window_id).has_value();
    case A::Recenter:
      recenter_panel(app, panel_id);
      request_redraw_all_windows(app);
      return true;
    case A::NotesNavigatorToggle: return toggle_navigator(app, panel_id);
    case A::NotesNewPage: return true;  // the notes pages are not built yet
    case A::PanelZoomOut:
    case A::PanelZoomIn: {
      const size_t i = panel_zoom_step_index(panel_zoom_by_id(app, panel_id).value_or(1.0f));
      // Both ends saturate: zooming out from 0 stays at 0, and zooming in from 4 gives min(4, 3) +
      // 1 = 4, while 2 goes to 1 or 3. The min keeps the index within the table.
      const size_t next = action == A::PanelZoomOut ? (i == 0 ? 0 : i - 1) : std::min<size_t>(i, 3) + 1;
      set_panel_zoom(app, panel_id, kPanelZoomSteps[next]);
      return true;
    }
    case A::TabListToggle: {
      auto& open = app.panel_views.panel_list_open;
      // One list is open at a time: a second press on the same panel closes it, a press on another
      // panel moves it there.
      open = open == panel_id ? std::nullopt : std::optional<uint64_t>(panel_id);
      return true;
    }
    case A::PanelMenuOpen:
      app.panel_views.panel_list_open.reset();
      app.context_menu.reset();
      app.header_more_menu.reset();
      app.panel_menu = std::pair{anchor, panel_id};
      return true;
    case A::PanelClose: close_panel(app, panel_id); return true;
    case A::AccountPicker: {
      bool market = false;
      {
        auto ws = app.handles.workspace->read();
        // A poisoned lock is treated like a missing panel, so it also ends in the warning below.
        const model::PanelState* p = ws.poisoned() ? nullptr : model::workspace_panel(*ws, panel_id);
        market = p != nullptr && model::panel_kind_is_market(p->kind);
      }
      if (!market)
        log::get("korvid::ui::render::app::account_picker_ops").warn("account picker: panel {} has no instrument", panel_id);
      return true;  // the picker window itself is not built yet
    }
  }
  return true;
}

}  // namespace korvid::ui::app
