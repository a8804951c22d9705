// The popups: the tab list, the panel menu, the header's more menu, the context menus and
// their rows' actions, the menu chain ahead of a left press, and the hover over the popups.
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/routing/pointer_shared.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/notes/panel.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/keys.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/bubble/edits.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

// The open list is known by a panel id alone, so its strip is found by looking for that id among
// the tabs of the pressed window. A press in a window without that panel returns false and leaves
// the list open.
bool tab_list_click(App& app, const PressContext& ctx) {
  const std::optional<uint64_t> open = app.panel_views.panel_list_open;
  if (!open) return false;
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  std::optional<dock::HeaderEntry> strip;
  {
    // The strip is copied out and the lock released at the end of this block, since the layout
    // below takes its own read lock and the tab actions run on the whole App.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    for (const dock::HeaderEntry& e : dock::dock_header_entries(w->dock, dock_rect_of(area), w->panels)) {
      if (std::find(e.tabs.begin(), e.tabs.end(), *open) != e.tabs.end()) {
        strip = e;
        break;
      }
    }
  }
  if (!strip) return false;
  auto layout = panel_header_geometry(app, ctx.window, *strip);
  if (!layout) return false;
  // From here on the press is consumed and the list is closed, whether it falls on a row, on the
  // list's button or elsewhere.
  app.panel_views.panel_list_open.reset();
  // A press on the list's own button does no more than close it; being consumed, it does not go on
  // to the header's TabListToggle.
  if (layout->tab_list_rect && layout->tab_list_rect->contains(ctx.x, ctx.y)) return true;
  const auto& r = strip->rect;
  if (auto hit = input::tab_list_hit(r.x, r.y, r.width, strip->tabs.size(), ctx.x, ctx.y)) {
    // The row indexes the same tabs whose count was given to tab_list_hit, so the two have to stay
    // in step.
    const uint64_t tab = strip->tabs[hit->row];
    if (hit->close) {
      close_panel(app, tab, ctx.window);
    } else {
      set_active_panel(app, tab, ctx.window);
    }
  }
  request_redraw_all_windows(app);
  return true;
}

namespace {
// Runs once the panel menu has been closed, with the panel id taken from it beforehand. The switch
// has no default, so a new entry without a case here would do nothing when chosen.
void run_panel_menu_entry(App& app, dock::PanelMenuEntry e, uint64_t panel_id) {
  using E = dock::PanelMenuEntry;
  switch (e) {
    case E::TradingModule: trading_module_focus(app, panel_id); return;
    case E::HeaderToggle: toggle_panel_header(app, panel_id); return;
    case E::ClustersToggle: panels::bubble::bubble_zone_menu_apply(app, panel_id); return;
    case E::OrderPresetEntry: panels::bubble::bubble_zone_edit_commit(app, panel_id); return;
    case E::OrderProfileEntry: panels::bubble::bubble_dom_order_profile_edit(app, panel_id); return;
    case E::SaveProfile: panels::bubble::bubble_dom_order_profile_save(app, panel_id); return;
    case E::OpenSettings: {
      // The clock and the timer have their own page; the settings window edits the rest.
      const uint8_t kind = panel_kind_by_id(app, panel_id);
      if (kind == static_cast<uint8_t>(model::PanelKind::Clock) || kind == static_cast<uint8_t>(model::PanelKind::Timer)) {
        panels::clock::clock_timer_open_settings(app, panel_id);
      } else {
        (void)app.open_dialog(model::PanelKind::PanelSettings, panel_id);
      }
      return;
    }
    case E::KeyBindings: dialogs::global_settings::open_hotkey_settings(app, dialog_rooms(app)); return;
  }
}
}  // namespace

// While an event runs its window is out of the registry, so the press chain passes event_os. With
// a null pointer the window is looked up by id instead. Once the menu is open the press is
// consumed on every path, wherever it lands.
bool panel_menu_click_at(App& app, uint64_t os_window, float x, float y, const render::OsWindow* event_os) {
  if (!app.panel_menu) return false;
  request_redraw_all_windows(app);
  const render::OsWindow* os = event_os;
  if (!os) {
    auto it = app.windows.os_windows.find(os_window);
    if (it != app.windows.os_windows.end()) os = &it->second;
  }
  std::optional<PanelMenuShown> shown;
  if (os) {
    auto [lw, lh] = render::window_inner_size_logical(*os);
    shown = panel_menu_shown(app, app, os_window, lw, lh);
  }
  // Without a window, or when the menu is not shown in it, the row is -1 and the press closes the
  // menu like one outside its rows.
  const int row = shown ? dock::panel_menu_row_at(shown->rect, x, y) : -1;
  if (row < 0) {
    app.panel_menu.reset();
    return true;
  }
  const uint64_t panel_id = shown->panel_id;
  // Row 0 holds the zoom cells and the entries begin at row 1, hence the shift by one further
  // down.
  if (row == 0) {
    // The zoom cells step the zoom and keep the menu open.
    if (!shown->view.zoom) return true;
    const auto cells = dock::menu_zoom_cells(dock::panel_menu_rows(shown->rect, 0)[0]);
    if (cells[0].contains(x, y))
      panel_header_button_action(app, app, app.notes_room, app.panel_ops, os_window, panel_id, app.panel_menu->first,
                                 HeaderAction::PanelZoomOut);
    else if (cells[1].contains(x, y))
      panel_header_button_action(app, app, app.notes_room, app.panel_ops, os_window, panel_id, app.panel_menu->first,
                                 HeaderAction::PanelZoomIn);
    return true;
  }
  const auto entries = dock::panel_menu_entries(shown->view);
  // Row 3 is entries[2]. Should the drawn rows and the entries ever disagree, at() throws instead
  // of reading past the end.
  const dock::PanelMenuEntry e = entries.at(static_cast<size_t>(row - 1));
  // A disabled entry consumes the press and leaves the menu open.
  if (dock::panel_menu_entry_disabled(shown->view, e)) return true;
  // Closed before the entry runs, so that any menu state the entry sets is not wiped afterwards.
  // The entry and the panel id are already local copies.
  app.panel_menu.reset();
  run_panel_menu_entry(app, e, panel_id);
  return true;
}

namespace {

// The header's more menu: a row runs its header action, a plain label stays, anything else
// closes it. True when the menu was open.
bool header_more_menu_press(App& app, const PressContext& ctx) {
  if (!app.header_more_menu) return false;
  const App::HeaderMoreMenu menu = *app.header_more_menu;
  std::vector<input::MenuItemShape> items;
  for (const auto& [label, action] : menu.items) {
    // The action 255 marks a plain label. It becomes an inert row, so that the menu piece does not
    // report it as one to run.
    items.push_back({action == 255 ? input::MenuItemShape::Kind::Inert : input::MenuItemShape::Kind::Action, action, {}});
  }
  input::MenuShape shape;
  shape.items = std::move(items);
  shape.x = menu.rect.x;
  shape.y = menu.rect.y;
  shape.w = menu.rect.w;
  shape.h = menu.rect.h;
  // The coordinates belong to the pressed window, so they are compared with the menu's rect only
  // when the menu is in that window; elsewhere the default MenuPress stands in for a result.
  const input::MenuPress r = menu.os_window == ctx.window ? input::menu_press(shape, ctx.x, ctx.y) : input::MenuPress{};
  if (r.kind == input::MenuPress::Kind::Stay || r.kind == input::MenuPress::Kind::OpenSubmenu) return true;
  if (r.kind == input::MenuPress::Kind::Run) return header_more_menu_run(app, static_cast<uint8_t>(r.action));
  app.header_more_menu.reset();
  request_redraw_all_windows(app);
  return true;
}

}  // namespace

bool header_more_menu_run(App& app, uint8_t action) {
  if (!app.header_more_menu || action == 255) return false;
  // Copied before the reset because the action still needs the window, the panel and the button's
  // rect. The reset comes first so that a menu opened by the action stays open.
  const App::HeaderMoreMenu menu = *app.header_more_menu;
  app.header_more_menu.reset();
  panel_header_button_action(app, app, app.notes_room, app.panel_ops, menu.os_window, menu.panel_id, menu.button,
                             static_cast<HeaderAction>(action));
  request_redraw_all_windows(app);
  return true;
}

void close_popups(App& app) {
  app.panel_menu.reset();
  app.window_menu_open = false;
  app.context_menu.reset();
  header_menu_close(app);
  app.header_more_menu.reset();
}

namespace {

// ---- the menus of a left press ----

bool first_run_tour_link(App& app, const PressContext& ctx) {
  return dialogs::first_run::first_run_tour_press(app, app.first_run_room, ctx);
}

// The context menus' rows come with the charts, notes and screener that build them. A press
// takes the row the menu piece finds there (in the open submenu first): a submenu row opens its
// submenu, separators and rows that run nothing keep the menu, anything else closes it.
bool context_menu_press_link(App& app, const PressContext& ctx) {
  if (!app.context_menu) return false;
  // A reference into the optional: the submenu case changes the open menu in place through it, and
  // it must not be used after the move and reset below.
  MenuPopup& cm = *app.context_menu;
  input::MenuPress r{};
  if (cm.os_window == ctx.window) {
    // Without its window the submenu is where it was drawn unclamped.
    const std::array<float, 2> wh =
        ctx.os ? render::window_inner_size_logical(*ctx.os) : std::array<float, 2>{1e9f, 1e9f};
    r = input::menu_press(context_menu_shape(cm, ctx.x, ctx.y, wh[0], wh[1]), ctx.x, ctx.y);
  }
  using P = input::MenuPress::Kind;
  if (r.kind == P::Stay) return true;
  if (r.kind == P::OpenSubmenu) {
    cm.hover = {1, r.row, true, r.row};
    request_redraw_all_windows(app);
    return true;
  }
  // The menu is moved out and the optional cleared before a row runs. The row's callback lives
  // inside the menu, so it must outlast the reset, and a callback that opens another context menu
  // would lose it if the reset came later.
  const MenuPopup menu = std::move(cm);
  app.context_menu.reset();
  if (r.kind == P::Run) {
    // A menu with its own row callback handles the row itself; the chart path is taken only
    // without one. A menu with neither just closes.
    if (menu.on_row) {
      menu.on_row(app, static_cast<size_t>(r.action));
    } else if (menu.chart_point) {
      const panels::chart::ChartMenuAction act = panels::chart::chart_menu_row_action(r.action);
      // The target's kind is left at its default, and context_menu_click drops the action unless
      // that default has the same number as the action's Chart kind.
      ContextMenuTarget target;
      target.point = menu.chart_point;
      ContextMenuAction a;
      a.kind = ContextMenuAction::Kind::Chart;
      a.command = act.code;
      a.param = act.arg;
      context_menu_click(app, ctx.window, menu.panel_id, target, a);
    }
  }
  request_redraw_all_windows(app);
  return true;
}

// The title popup, then the panel menu: while one is open every press is its own.
bool popup_menus_press_link(App& app, const PressContext& ctx) {
  // No row is looked up here: a press at any point, in any window, closes the title popup and is
  // spent on that.
  if (app.popup_menu) {
    header_menu_close(app);
    request_redraw_all_windows(app);
    return true;
  }
  return panel_menu_click_at(app, ctx.window, ctx.x, ctx.y, ctx.os);
}

// Not a menu but a step on the way: it ends the text edits and drags in progress and returns
// false, so the press goes on. Since it stands after the menus in the chain, a press that a menu
// consumes leaves the edits open.
bool commit_text_edits_link(App& app, const PressContext& ctx) {
  app.keyboard.press(app, ctx.window, ctx.x, ctx.y);
  // The rename commit is given the event's OsWindow because the registry does not hold that window
  // during the event.
  if (app.window_rename) window_rename_commit(app, app, ctx.window, ctx.os);
  panels::dom::price_note_commit(app, app.price_notes);
  panels::notes::notes_page_rename_commit(app, app.notes_room);
  // Forgets a title click armed by an earlier press. A header press handled after this link can
  // arm a new one.
  app.pending_header_click.reset();
  app.notes_room.focus_panel.reset();
  app.notes_room.select_drag.reset();
  app.notes_room.scroll_drag.reset();
  return false;
}

bool add_panel_popup_link(App& app, const PressContext& ctx) {
  if (!app.window_menu_open) return false;
  // Only the main window has rows to choose from. A press in another window, or beside the rows,
  // closes the menu and opens nothing. ctx.os must be set here.
  auto row = ctx.os->is_main ? window_menu_row(app, ctx.x, ctx.y) : std::nullopt;
  app.window_menu_open = false;
  if (row) open_aux_panel(app, static_cast<model::PanelKind>(*row));
  request_redraw_all_windows(app);
  return true;
}

}  // namespace

// The order is the priority: the tour is asked first, then the menus, and only a press none of
// them consumed commits the text edits. The add-panel popup comes last, so opening a panel from it
// happens with those edits already committed. The table is built once, on first use.
const MenuPressChain& default_menu_press_chain() {
  static const MenuPressChain chain = {{
      {"first_run_tour", first_run_tour_link},
      {"context_menu", context_menu_press_link},
      {"header_menu", header_more_menu_press},
      {"popup_menus", popup_menus_press_link},
      {"commit_text_edits", commit_text_edits_link},
      {"add_panel_popup", add_panel_popup_link},
  }};
  return chain;
}

void popup_menus_hover_step(App& app, const render::OsWindow& os, uint64_t window) {
  MenuPopup* cm = app.context_menu ? &*app.context_menu : nullptr;
  if (cm == nullptr || cm->os_window != window) return;
  const auto [lw, lh] = render::window_inner_size_logical(os);
  // The shape is a working copy that menu_hover_step updates, so its hover has to be written back.
  // That happens even when no redraw is asked for, as the next step starts from the stored hover.
  input::MenuShape s = context_menu_shape(*cm, os.cursor[0], os.cursor[1], lw, lh);
  const bool redraw = input::menu_hover_step(s, os.cursor[0], os.cursor[1]);
  cm->hover = s.hover;
  if (redraw) request_redraw(app, window);
}


void context_menu_click(App& app, uint64_t os_window, uint64_t panel, const ContextMenuTarget& target,
                        const ContextMenuAction& action) {
  using T = ContextMenuTarget::Kind;
  using A = ContextMenuAction::Kind;
  // A row acts only on a target of its own kind.
  if (static_cast<uint8_t>(action.kind) != static_cast<uint8_t>(target.kind)) return;
  switch (target.kind) {
    case T::Chart:
      return panels::chart::chart_menu_command(app, app.chart_views, os_window, panel, target.point, action.command,
                                               action.param);
    // The notes pages and their text come with the notes panel.
    case T::NotesPage:
    case T::NotesText: return;
    case T::ScreenerRow:
      if (action.kind != A::Screener) return;
      return panels::screener::screener_open_as(app, target.instrument, static_cast<uint8_t>(target.source),
                                                action.open_as);
  }
}

}  // namespace korvid::ui::app
