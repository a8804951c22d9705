/*
 * Carries out a header action by sending it to the workspace, the menu state, a hook or the
 * UiContext. The notes actions change the workspace under its write lock, let the lock go, and
 * only then log and save through the hooks. They return true even when the panel has vanished and
 * nothing changed; a bubble zoom with no workspace window returns false, and a tick step returns
 * what its call gives.
 */
#include "korvid/ui/app/routing/panel_header_actions.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/routing/menus.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

bool toggle_navigator(kit::UiContext& ui, panels::notes::NotesRoom& notes, const PanelOpsHooks& ops, uint64_t panel_id) {
  // Holds the new state past the lock for the log line; the paths that leave it empty return
  // first.
  std::optional<bool> now_open;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return true;
    model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (p == nullptr || !p->notes) return true;
    p->notes->nav_open = !p->notes->nav_open;
    now_open = p->notes->nav_open;
  }
  log::get("korvid::ui::render::app::notes_ops")
      .info("notes-panel-onenote: panel {} navigator {}", panel_id, *now_open ? "opened" : "closed");
  ops.notes_save_panel_state(ui, notes, panel_id);
  return true;
}

// A page for the window's instrument, made current. The pending notebook save is one slot: a
// notebook of another panel still waiting is written first, so its edits are not lost.
bool add_dated_page(kit::UiContext& ui, panels::notes::NotesRoom& notes, const PanelOpsHooks& ops, uint64_t panel_id) {
  {
    // Adding the page and taking the editors' snapshot share one write lock, so no other writer
    // can change the notebook in between.
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return true;
    model::WindowState* win = nullptr;
    for (auto& w : ws->windows)
      if (w.panels.count(panel_id)) win = &w;
    model::PanelState* p = win ? &win->panels.at(panel_id) : nullptr;
    if (p == nullptr || !p->notes) return true;
    std::string ticker;
    // The first market panel of the window with a symbol gives the ticker; ones with an empty
    // symbol are passed over, and if none has one the ticker stays empty.
    for (const auto& [id, other] : win->panels) {
      if (model::panel_kind_is_market(other.kind) && !other.symbol.empty()) {
        ticker = other.symbol;
        break;
      }
    }
    panels::notes::notebook_add_page(*p->notes, std::move(ticker), {}, std::nullopt);
    panels::notes::notes_editors_snapshot(notes, panel_id, *p->notes);
  }
  notes.focus_panel = panel_id;
  panels::notes::notes_mark_dirty(ui, notes, panel_id);
  ops.notes_save_panel_state(ui, notes, panel_id);
  log::get("korvid::ui::render::app::notes_pages").info("notes-pages: panel {} sheet added (caret={})", panel_id, 0);
  return true;
}

}  // namespace

bool panel_header_button_action(kit::UiContext& ui, MenuState& menus, panels::notes::NotesRoom& notes,
                                const PanelOpsHooks& ops, uint64_t os_window_id, uint64_t panel_id,
                                const render::Rect& anchor, HeaderAction action) {
  using A = HeaderAction;
  switch (action) {
    case A::TickStepDown:
    case A::TickStepUp: return set_panel_tick_group(ui, panel_id, os_window_id, action == A::TickStepUp);
    case A::BubbleZoomOut:
    case A::BubbleZoomIn: {
      auto wid = ui.window_lookup().workspace_window_of(os_window_id);
      if (!wid) return false;
      header_menu_bubble_zoom(ui, panel_id, *wid, action == A::BubbleZoomIn ? 1 : -1);
      return true;
    }
    case A::Recenter:
      ops.recenter_panel(ui, panel_id);
      ui.redraw_all();
      return true;
    case A::NotesNavigatorToggle: return toggle_navigator(ui, notes, ops, panel_id);
    case A::NotesNewPage: return add_dated_page(ui, notes, ops, panel_id);
    case A::PanelZoomOut:
    case A::PanelZoomIn: {
      const size_t i = panel_zoom_step_index(panel_zoom_by_id(ui, panel_id).value_or(1.0f));
      // With i = 0 zooming out stays at 0; zooming in turns 3 into 4 and keeps 4 at 4, so
      // kPanelZoomSteps must hold an index 4.
      const size_t next = action == A::PanelZoomOut ? (i == 0 ? 0 : i - 1) : std::min<size_t>(i, 3) + 1;
      set_panel_zoom(ui, notes, ops, panel_id, kPanelZoomSteps[next]);
      return true;
    }
    case A::TabListToggle: {
      auto& open = ui.dock_views().panel_list_open;
      // One list is open at most: with panel 7's open, a toggle on 9 moves it to 9, and a second
      // toggle on 9 closes it.
      open = open == panel_id ? std::nullopt : std::optional<uint64_t>(panel_id);
      return true;
    }
    case A::PanelMenuOpen:
      // The tab list, context menu and more menu give way to the panel menu.
      ui.dock_views().panel_list_open.reset();
      menus.context_menu.reset();
      menus.header_more_menu.reset();
      menus.panel_menu = std::pair{anchor, panel_id};
      return true;
    case A::PanelClose: ui.close_panel(panel_id, os_window_id); return true;
    case A::AccountPicker: ui.open_dialog(model::PanelKind::AccountPicker, panel_id); return true;
  }
  // Reached only by a value outside the named actions, as each case returns.
  return true;
}

}  // namespace korvid::ui::app
