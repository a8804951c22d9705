/*
 * Carries out actions that assistive technology requested on tree nodes, by leading them into the
 * same operations the pointer uses. Queued actions are taken in one batch, and each one's tag
 * selects a row of a constant table whose handler unpacks the payload and calls an app function or
 * a replaceable hook. A handler's answer decides whether all windows are redrawn. The hooks are
 * filled with defaults that connect the handlers to the dialog rooms, the header actions and the
 * OS windows.
 */
#include "korvid/ui/app/a11y_replay.h"

#include <SDL.h>

#include <cmath>

#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/routing/pointer_shared.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& handlers_log() { return log::get("korvid::ui::render::app::handlers"); }

// ---- defaults of the slots the App binds at start (a fixture keeps them) ----
void none(kit::UiContext&) {}
// A code outside the thirteen header actions does nothing.
bool header_action(App& app, uint64_t os, uint64_t panel_id, const render::Rect& rect, uint32_t code) {
  if (code > static_cast<uint32_t>(HeaderAction::PanelClose)) return false;
  return panel_header_button_action(app, app, app.notes_room, app.panel_ops, os, panel_id, rect,
                                    static_cast<HeaderAction>(code));
}

// The title-bar buttons, as their clicks run them; the OS window is in the registry.
void chrome_button(kit::UiContext&, WindowLayerState& layer, uint64_t os, uint32_t button) {
  // A window that has left the registry since its tree was built is ignored.
  auto it = layer.windows.os_windows.find(os);
  if (it == layer.windows.os_windows.end()) return;
  SDL_Window* sdl = it->second.window.get();
  switch (button) {
    case 0:
      if (sdl) SDL_MinimizeWindow(sdl);
      return;
    case 1:
      // A registry entry may hold no SDL window; minimizing and maximizing are then skipped, while
      // closing below does not need one.
      if (sdl) {
        bool maximized = false;
        render::window_toggle_maximize(sdl, layer.restore_rects[os], maximized);
      }
      return;
    case 2:
      // `is_main` is read through the iterator before either close hook runs; afterwards only `os`
      // is used, so it does not matter whether the entry survived the close.
      if (it->second.is_main) {
        layer.hooks.close_main();
      } else {
        layer.hooks.close(os);
      }
      layer.closed_window.reset();
      layer.hooks.forget(os);
      return;
    default: return;
  }
}

// ---- the table ----

using Replay = bool (*)(App&, const A11yAction&, uint64_t os);  // answers: redraw all
// One table row. `index_optional` admits actions whose key names no window; their handlers get 0
// as `os`, so they must not rely on it.
struct ReplayRow {
  ActionTag tag;
  bool index_optional;
  Replay run;
};

const A11yReplayHooks& hooks(App& app) { return app.a11y_replay; }
render::Rect rect_of(const a11y::LRect& r) { return {r.x, r.y, r.w, r.h}; }
// The payload word as a 32-bit code (codes, indices); anything wider names no item.
uint32_t code_of(const A11yAction& a) { return a.value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(a.value); }

// A dialog's control pressed from the tree: a press at the centre of the control as its tree
// placed it, through the press chain a click runs there, so the codes need no rule of their
// own. The trade form's buttons go by their code. The OS window is out of the registry
// for the press, as for a window event, and a press that closed it drops it after.
bool dialog_press(App& app, uint8_t kind, uint64_t os, const A11yAction& a) {
  // Kind 6 returns before the registry is touched, so its window stays registered during the
  // action.
  if (kind == 6) {
    return dialogs::order_confirm::trade_form_a11y_action(app, app.trading_ui, code_of(a), os, nullptr);
  }
  std::optional<render::OsWindow> taken = window_registry_take(app.windows, os);
  if (!taken) return false;
  // The centre is the point least affected by rounding at the control's edges: x 100 with w 40
  // presses at 120.
  const float x = a.rect.x + a.rect.w / 2, y = a.rect.y + a.rect.h / 2;
  const bool changed = press_chain_at(app, *taken, os, x, y);
  // Exactly one branch must take the window back: a closed one is handed over to be dropped, any
  // other returns to the registry. Without the second branch the window would be lost to later
  // lookups after a single press.
  if (app.closed_window == os) {
    app.closed_window.reset();
    drop_closed_window(app, os, std::move(taken));
  } else {
    window_registry_put_back(app.windows, os, std::move(*taken));
  }
  return changed;
}

// Values 0 and 1 run the same data press and differ in its flag; 2 closes the dialog. Other values
// do nothing but still ask for a redraw.
bool global_action(App& app, const A11yAction& a, uint64_t) {
  if (!app.global_settings_dialog) return false;
  switch (a.value) {
    case 0: dialogs::global_settings::global_settings_data_press(app, dialog_rooms(app), false); break;
    case 1: dialogs::global_settings::global_settings_data_press(app, dialog_rooms(app), true); break;
    case 2: hooks(app).close_global_settings(app, app); break;
    default: break;
  }
  return true;
}
bool global_tab(App& app, const A11yAction& a, uint64_t) {
  if (app.global_settings_dialog) {
    // Clamped before narrowing: 7 selects tab 2, and 256 does too instead of wrapping to 0. Only
    // an exact 1 refreshes the storage summary, after the tab has been set.
    hooks(app).global_settings_set_tab(app, app, static_cast<uint8_t>(std::min<uint64_t>(a.value, 2)));
    if (a.value == 1) hooks(app).refresh_storage_summary(app, app);
  }
  return true;
}
bool global_scroll(App& app, const A11yAction& a, uint64_t) {
  if (app.global_settings_dialog) hooks(app).global_settings_scroll(app, app, a.delta);
  return true;
}
bool global_option(App& app, const A11yAction& a, uint64_t) {
  hooks(app).apply_color_scheme(app, app, rect_of(a.dialog), a.value);
  return true;
}
bool settings_close(App& app, const A11yAction&, uint64_t os) { return hooks(app).close_panel_settings_in(app, app, os); }
bool settings_tab(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).set_settings_tab(app, app, os, static_cast<uint8_t>(a.code));
  return true;
}
// Rows carry no identity of their own here: the row is found again from its centre and the dialog
// rectangle, so both must come from the same layout.
bool global_row(App& app, const A11yAction& a, uint64_t) {
  return hooks(app).global_settings_click(app, app, a.rect.x + a.rect.w / 2, a.rect.y + a.rect.h / 2, rect_of(a.dialog));
}
bool header_button(App& app, const A11yAction& a, uint64_t os) {
  if (a.code == a11y::kHeaderMoreCode) {
    // The more button has no action of its own: it is pressed where the tree put it.
    auto it = app.windows.os_windows.find(os);
    // The press needs the OS window's own data, so a missing window ends it without a redraw.
    if (it == app.windows.os_windows.end()) return false;
    return panel_header_press(app, app, app.notes_room, app.panel_ops, dock_press_window(it->second),
                              a.rect.x + a.rect.w / 2, a.rect.y + a.rect.h / 2, os);
  }
  (void)hooks(app).panel_header_button_action(app, os, a.value, rect_of(a.rect), a.code);
  // The action's own answer is dropped and a redraw follows in either case. For these buttons
  // `value` is the panel id and `code` the action.
  return true;
}
bool main_header_button(App& app, const A11yAction& a, uint64_t) {
  // The width test precedes the cast, since 4294967296 would otherwise narrow to 0 and open the
  // connections window. A disabled entry is refused here too, because a tree may be older than the
  // current state.
  if (a.value > UINT32_MAX || !main_header_entry_enabled(app, static_cast<uint32_t>(a.value))) return false;
  switch (a.value) {
    case 0: hooks(app).connections_window_open(app, app); return true;
    case 1: window_type_list_open(app, app); return true;
    case 2: hooks(app).open_global_settings(app, app); return true;
    default: return false;
  }
}
// Which chip was pressed matters for the log alone; each opens the connections window.
bool status_chip(App& app, const A11yAction& a, uint64_t) {
  handlers_log().info("a11y: status chip {} clicked", a.value);
  hooks(app).connections_window_open(app, app);
  return true;
}
bool settings_scroll(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).settings_window_scroll(app, app, os, a.delta);
  return true;
}
// Unlike scrolling, a click reports whether it changed something, and that answer decides the
// redraw.
bool settings_click(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).settings_window_click(app, app, os, rect_of(a.dialog), a.value);
}
bool chrome(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).window_chrome_button(app, app, os, code_of(a));
  return true;
}
bool list_row(App& app, const A11yAction& a, uint64_t os) {
  set_active_panel(app, a.value, os);
  // The list is closed after a row is used, since its contents describe the state before the
  // press.
  app.panel_views.panel_list_open.reset();
  return true;
}
bool list_close(App& app, const A11yAction& a, uint64_t os) {
  close_panel(app, a.value, os);
  app.panel_views.panel_list_open.reset();
  return true;
}
// Bakes the dialog kind into a plain function, because a table row stores a function pointer with
// no place for an extra argument.
template <uint8_t Kind>
bool dialog(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).dialog_click(app, Kind, os, a);
}
bool window_menu_item(App& app, const A11yAction& a, uint64_t) {
  // The flag falls before the row is looked up, so a point that hits no row still closes the menu;
  // that is why the answer is true either way. A row number doubles as the PanelKind to open.
  app.window_menu_open = false;
  if (auto row = window_menu_row(app, a.point[0], a.point[1])) open_aux_panel(app, static_cast<model::PanelKind>(*row));
  return true;
}
bool header_menu_item(App& app, const A11yAction& a, uint64_t os) {
  // The more menu is asked first and, when open in this window, settles the action alone: an index
  // past its items is refused, not tried on the popup menu.
  if (app.header_more_menu && app.header_more_menu->os_window == os) {
    if (a.value >= app.header_more_menu->items.size()) return false;
    return header_more_menu_run(app, app.header_more_menu->items[a.value].second);
  }
  // The menu may have closed, moved to another window or been replaced by a shorter one since the
  // tree was built, so owner and index are both checked before the row is read.
  if (!app.popup_menu || app.popup_menu->os_window != os || a.value >= app.popup_menu->actions.size()) return false;
  const std::optional<uint32_t> code = app.popup_menu->actions[a.value];
  if (!code) return false;  // a label or separator row
  // Moved out before the reset, so the panel id and rectangle outlive the popup and the action
  // runs with the menu already closed.
  const MenuPopup menu = std::move(*app.popup_menu);
  app.popup_menu.reset();
  return hooks(app).panel_header_button_action(app, os, menu.panel_id, menu.panel_rect, *code);
}
// The item is found by its point and not by its index, so the menu's own hit test decides what
// runs.
bool panel_menu_item(App& app, const A11yAction& a, uint64_t os) {
  return hooks(app).panel_menu_click_at(app, os, a.point[0], a.point[1]);
}
bool chart_control(App& app, const A11yAction& a, uint64_t os) {
  hooks(app).chart_control(app, os, a);
  return true;
}

// Valid for kinds 0 to 6, whose tags are consecutive. Kind 7 has a separate tag further on: adding
// 7 would land on WindowMenuItem.
constexpr ActionTag dialog_tag(uint8_t kind) {
  return static_cast<ActionTag>(static_cast<uint8_t>(ActionTag::DialogButton0) + kind);
}
// A new tag needs its row at the matching position. The rows with `true` are those that work
// without a window index.
constexpr std::array<ReplayRow, kA11yTags> kReplay = {{
    {ActionTag::GlobalSettingsButton, false, global_action},
    {ActionTag::GlobalSettingsTab, true, global_tab},
    {ActionTag::GlobalSettingsScroll, true, global_scroll},
    {ActionTag::GlobalSettingsOption, true, global_option},
    {ActionTag::PanelSettingsClose, false, settings_close},
    {ActionTag::PanelSettingsTab, false, settings_tab},
    {ActionTag::GlobalSettingsRow, true, global_row},
    {ActionTag::PanelHeaderButton, false, header_button},
    {ActionTag::MainHeaderButton, true, main_header_button},
    {ActionTag::StatusChip, true, status_chip},
    {ActionTag::PanelSettingsScroll, false, settings_scroll},
    {ActionTag::PanelSettingsClick, false, settings_click},
    {ActionTag::WindowChrome, false, chrome},
    {ActionTag::PanelListRow, false, list_row},
    {ActionTag::PanelListClose, false, list_close},
    {dialog_tag(0), false, dialog<0>},
    {dialog_tag(1), false, dialog<1>},
    {dialog_tag(2), false, dialog<2>},
    {dialog_tag(3), false, dialog<3>},
    {dialog_tag(4), false, dialog<4>},
    {dialog_tag(5), false, dialog<5>},
    {dialog_tag(6), false, dialog<6>},
    {ActionTag::WindowMenuItem, false, window_menu_item},
    {ActionTag::ContextMenuItem, false, header_menu_item},
    {ActionTag::PanelMenuItem, false, panel_menu_item},
    {ActionTag::DialogButton7, false, dialog<7>},
    {ActionTag::ChartControl, false, chart_control},
}};
// The table is indexed by tag.
constexpr bool table_in_tag_order() {
  // Catches a forgotten row as well as a swapped one: a missing last row is zero-filled, so its
  // tag reads 0 instead of its position and the build fails.
  for (size_t i = 0; i < kReplay.size(); ++i) {
    if (static_cast<size_t>(kReplay[i].tag) != i) return false;
  }
  return true;
}
static_assert(table_in_tag_order());
}  // namespace

// Default slots, each of which can be replaced on its own. The lambdas capture nothing and receive
// the app's state as arguments, so the result is tied to no particular App.
A11yReplayHooks default_a11y_replay_hooks() {
  A11yReplayHooks h;
  h.take_actions = a11y::a11y_take_actions;
  h.history_check_data = none;
  h.history_clear_data = none;
  namespace gs = dialogs::global_settings;
  h.close_global_settings = [](kit::UiContext& ui, DialogsState& d) {
    // With no room state there is no panel to close, so clearing the dialog flag is enough.
    // Otherwise the panel id is copied first, and nothing happens when no window holds the dialog.
    if (!dialog_rooms(d).global_settings) return d.global_settings_dialog.reset();
    const uint64_t panel = dialog_rooms(d).global_settings->panel;
    if (auto found = dialog_window_find(ui, model::PanelKind::GlobalSettings, handlers_log(), {}))
      gs::close_global_settings(ui, dialog_rooms(d), panel, found->first);
  };
  h.global_settings_set_tab = [](kit::UiContext& ui, DialogsState& d, uint8_t tab) {
    gs::global_settings_set_tab(ui, dialog_rooms(d), tab);
  };
  h.refresh_storage_summary = [](kit::UiContext& ui, DialogsState& d) { gs::refresh_storage_summary(ui, dialog_rooms(d)); };
  h.global_settings_scroll = [](kit::UiContext& ui, DialogsState& d, float delta) {
    gs::global_settings_scroll(ui, dialog_rooms(d), delta);
  };
  h.apply_color_scheme = [](kit::UiContext& ui, DialogsState& d, const render::Rect& dialog, uint64_t option) {
    gs::global_settings_option_press(ui, dialog_rooms(d), dialog, option);
  };
  h.close_panel_settings_in = [](kit::UiContext& ui, DialogsState& d, uint64_t os) {
    auto id = dialog_panel_in_window(ui, os, model::PanelKind::PanelSettings);
    // The tests run left to right: the id must exist before it is dereferenced, and its settings
    // state must be open before the close is tried. A failed test answers false, so no redraw
    // follows.
    return id && d.panel_settings_room.windows.count(*id) &&
           dialogs::panel_settings::panel_settings_close(ui, d.panel_settings_room, *id);
  };
  h.set_settings_tab = [](kit::UiContext& ui, DialogsState& d, uint64_t os, uint8_t tab) {
    if (auto id = dialog_panel_in_window(ui, os, model::PanelKind::PanelSettings))
      (void)dialogs::panel_settings::select_tab(ui, d.panel_settings_room, *id, tab);
  };
  h.global_settings_click = [](kit::UiContext& ui, DialogsState& d, float x, float y, const render::Rect& dialog) {
    return gs::global_settings_click(ui, dialog_rooms(d), dialog, x, y);
  };
  h.panel_header_button_action = header_action;
  h.connections_window_open = [](kit::UiContext& ui, DialogsState& d) {
    dialogs::connections::connections_window_open(ui, d.connections_room);
  };
  h.open_global_settings = [](kit::UiContext& ui, DialogsState& d) { gs::open_global_settings(ui, dialog_rooms(d)); };
  h.settings_window_scroll = [](kit::UiContext& ui, DialogsState& d, uint64_t os, float delta) {
    dialogs::panel_settings::panel_settings_scroll(ui, d.panel_settings_room, os, delta);
  };
  // The dialog rectangle is ignored here; `data` alone names the control.
  h.settings_window_click = [](kit::UiContext& ui, DialogsState& d, uint64_t os, const render::Rect&, uint64_t data) {
    return dialogs::panel_settings::panel_settings_click_data(ui, d.panel_settings_room, os, data);
  };
  h.window_chrome_button = chrome_button;
  h.dialog_click = dialog_press;
  h.panel_menu_click_at = [](App& app, uint64_t os, float x, float y) { return panel_menu_click_at(app, os, x, y, nullptr); };
  h.chart_control = [](App& app, uint64_t os, const A11yAction& action) {
    auto it = app.windows.os_windows.find(os);
    // The action goes through even for an unregistered window, with a null pointer in the window's
    // place.
    panels::chart::chart_a11y_control(app, app.chart_views, os, it == app.windows.os_windows.end() ? nullptr : &it->second,
                                      action);
  };
  return h;
}

// The frame rectangle is derived from the status bar state, so the answer follows the bar's
// present layout and not the one the tree was built from.
std::optional<uint8_t> window_menu_row(const StatusBarState& bar, float x, float y) {
  return dock::window_type_list_row_at(window_menu_frame_rect(bar), x, y);
}

// True means that a handler ran, not that it changed something; the handler's own answer goes only
// into the redraw. False means an unknown tag, or a missing window index on a row that needs one.
bool a11y_replay_action(App& app, const A11yAction& a) {
  const auto i = static_cast<size_t>(a.tag);
  if (i >= kReplay.size()) return false;
  const ReplayRow& row = kReplay[i];
  // With key tag 1 and index 5 the handler gets `os` 5; with tag 0 a status chip still runs, with
  // `os` 0, while a chrome button is refused.
  const bool indexed = a.key.tag == 1;  // tag 0 carries no window index
  if (!indexed && !row.index_optional) return false;
  if (row.run(app, a, indexed ? a.key.index : 0)) request_redraw_all_windows(app);
  return true;
}

void a11y_replay_actions(App& app) {
  // The queue is taken once, before the first action, so whatever is queued during the loop waits
  // for the next call. A refused action does not stop the ones after it.
  for (const A11yAction& a : app.a11y_replay.take_actions()) (void)a11y_replay_action(app, a);
}

}  // namespace korvid::ui::app
