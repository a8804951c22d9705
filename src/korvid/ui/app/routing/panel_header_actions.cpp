#include "korvid/ui/app/routing/panel_header_actions.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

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
  log::get("korvid::ui::render::app::notes_ops")
      .info("notes-panel-onenote: panel {} navigator {}", panel_id, *now_open ? "opened" : "closed");
  app.panel_ops.notes_save_panel_state(app, panel_id);
  return true;
}

// A page for the window's instrument, made current. The pending notebook save is one slot: a
// notebook of another panel still waiting is written first, so its edits are not lost.
bool add_dated_page(App& app, uint64_t panel_id) {
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return true;
    model::WindowState* win = nullptr;
    for (auto& w : ws->windows)
      if (w.panels.count(panel_id)) win = &w;
    model::PanelState* p = win ? &win->panels.at(panel_id) : nullptr;
    if (p == nullptr || !p->notes) return true;
    std::string ticker;
    for (const auto& [id, other] : win->panels) {
      if (model::panel_kind_is_market(other.kind) && !other.symbol.empty()) {
        ticker = other.symbol;
        break;
      }
    }
    panels::notes::notebook_add_page(*p->notes, std::move(ticker), {}, std::nullopt);
  }
  app.notes_room.focus_panel = panel_id;
  panels::notes::notes_mark_dirty(app, app.notes_room, panel_id);
  app.panel_ops.notes_save_panel_state(app, panel_id);
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet added (caret={})", panel_id, 0);
  return true;
}

}  // namespace

bool panel_header_button_action(App& app, uint64_t os_window_id, uint64_t panel_id, const render::Rect& anchor,
                                HeaderAction action) {
  using A = HeaderAction;
  switch (action) {
    case A::TickStepDown:
    case A::TickStepUp: return set_panel_tick_group(app, panel_id, os_window_id, action == A::TickStepUp);
    case A::BubbleZoomOut:
    case A::BubbleZoomIn: {
      auto wid = window_registry_workspace_id(app.windows, os_window_id);
      if (!wid) return false;
      header_menu_bubble_zoom(app, panel_id, *wid, action == A::BubbleZoomIn ? 1 : -1);
      return true;
    }
    case A::Recenter:
      recenter_panel(app, panel_id);
      request_redraw_all_windows(app);
      return true;
    case A::NotesNavigatorToggle: return toggle_navigator(app, panel_id);
    case A::NotesNewPage: return add_dated_page(app, panel_id);
    case A::PanelZoomOut:
    case A::PanelZoomIn: {
      const size_t i = panel_zoom_step_index(panel_zoom_by_id(app, panel_id).value_or(1.0f));
      const size_t next = action == A::PanelZoomOut ? (i == 0 ? 0 : i - 1) : std::min<size_t>(i, 3) + 1;
      set_panel_zoom(app, app.panel_ops, panel_id, kPanelZoomSteps[next]);
      return true;
    }
    case A::TabListToggle: {
      auto& open = app.panel_views.panel_list_open;
      open = open == panel_id ? std::nullopt : std::optional<uint64_t>(panel_id);
      return true;
    }
    case A::PanelMenuOpen:
      app.panel_views.panel_list_open.reset();
      app.context_menu.reset();
      app.header_more_menu.reset();
      app.panel_menu = std::pair{anchor, panel_id};
      return true;
    case A::PanelClose: close_panel(app, panel_id, os_window_id); return true;
    case A::AccountPicker: dialogs::account_picker::account_picker_open_for_panel(app, app.account_picker_room, panel_id); return true;
  }
  return true;
}

}  // namespace korvid::ui::app
