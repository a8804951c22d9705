/*
 * Opens, focuses, closes and adjusts panels by editing the shared workspace and then bringing the
 * rest of the application into line with it. The usual path is to look up the window or panel,
 * change it under a write guard in its own block, and, once the guard is released, sync
 * subscriptions, redraw or save as the change needs. Opening goes through open_aux_panel or
 * new_panel, which end in append_panel_window; closing goes through close_panel, which calls
 * forget_panel_state for what is kept outside the workspace. Dock edits are followed by
 * window_snapshot_dock under the same guard. A poisoned lock abandons the edit.
 */
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/panels/dom/price_note_input.h"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/kit/ladder_view.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/model/templates.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& logger_of(std::string_view module) {
  return log::get(std::string("korvid::ui::render::app::") + std::string(module));
}
spdlog::logger& new_panel_log() { return logger_of("new_panel_ops"); }
spdlog::logger& state_log() { return logger_of("state"); }
spdlog::logger& header_log() { return logger_of("header_hiding"); }

// Do-nothing defaults rather than empty hooks, because close_panel calls the file hook without
// testing it.
void no_notes_files(App&, uint64_t) {}
void no_notes_state(kit::UiContext&, panels::notes::NotesRoom&, uint64_t) {}

// A failed save is only logged: the change stays in memory and the caller carries on.
void save_after(kit::UiContext& ui, spdlog::logger& log, std::string_view what) {
  if (Status st = ui.save_workspace(); !st) log.warn("{}: {}", what, st.error().message);
}

// A child window named `name` whose dock is the single leaf of `panel`.
model::WindowState window_of_panel(std::string name, model::PanelState panel) {
  model::WindowState w;
  w.name = std::move(name);
  w.child = true;
  // The leaf takes the id before the panel is moved into the map on the next line; dock and map
  // must name the same id.
  w.dock = model::DockNode::leaf(panel.id);
  (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(panel));
  model::window_snapshot_dock(w);
  return w;
}

// Appends a new window holding only `panel` (its id taken from the workspace here) and
// returns the id the panel ended with (add_window remaps a colliding one).
uint64_t append_panel_window(model::Workspace& ws, std::string name, model::PanelState panel) {
  // The caller must hold the workspace write lock. The id is kept in a local because the panel is
  // moved away before it is compared.
  panel.id = ws.take_panel_id();
  const uint64_t asked = panel.id;
  uint64_t window_id = ws.add_window(name, window_of_panel(name, std::move(panel)));
  const model::WindowState* w = ws.window_by_id(window_id);
  // The new window holds a single panel, so when the asked id is absent the first entry is the
  // remapped one: asked 7, stored as 9, returns 9.
  if (w && !w->panels.count(asked) && !w->panels.empty()) return w->panels.begin()->first;
  return asked;
}

// Brings the OS window of a workspace window to the front and redraws it.
void focus_window_of(App& app, uint64_t window_id) {
  auto os = window_registry_os_id(app.windows, window_id);
  if (!os) return;
  // The registry can know an OS window whose entry is missing or has no window object; raising is
  // then skipped, but the redraw is still requested.
  if (auto it = app.windows.os_windows.find(*os); it != app.windows.os_windows.end() && it->second.window)
    raise_window_with_dialogs(app, app, it->second.window.get(), *os);
  request_redraw(app, *os);
}

// A window of its own for an auxiliary panel; none (after the warning) on a poisoned lock.
// A new notebook starts with the keyboard on its page text.
std::optional<uint64_t> add_aux_window(App& app, model::PanelKind kind, spdlog::logger& log, std::string_view poisoned) {
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) {
    log.warn("{}", poisoned);
    return std::nullopt;
  }
  // The id 0 is a placeholder; append_panel_window replaces it with one taken from the workspace.
  model::PanelState p = model::PanelState::make(0, kind);
  if (p.notes) {
    p.notes->editor_focus = true;
    p.notes->search_focus = false;
  }
  return append_panel_window(*ws, std::string(aux_window_name(kind)), std::move(p));
}

// Reuses an existing notebook if the workspace has one and otherwise opens a window for a new one.
// A poisoned lock leaves found empty, so control falls through to add_aux_window, which logs the
// warning and returns none.
void open_notes(App& app) {
  auto& log = logger_of("notes_ops");
  std::optional<NotebookFocus> found;
  {
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned()) found = focus_existing_notebook(*ws);
  }
  if (found) {
    app.notes_room.focus_panel = found->panel_id;
    {
      auto ws = app.handles.workspace->write();
      if (!ws.poisoned()) {
        // The lock was released after the search, so the panel is looked up again by id instead of
        // keeping a pointer across the gap.
        if (model::PanelState* p = model::workspace_panel(*ws, found->panel_id); p && p->notes) {
          p->notes->editor_focus = true;
          p->notes->search_focus = false;
        }
      }
    }
    focus_window_of(app, found->window_id);
    request_redraw_all_windows(app);
    save_after(app, log, "save_workspace after notes focus");
    log.info("notes-pages: focused the existing notebook (panel_id={}, window_switched={}, tab_activated={})",
             found->panel_id, found->window_switched, found->tab_activated);
    return;
  }
  auto id = add_aux_window(app, model::PanelKind::Notes, log, "notes-panel: window not created: workspace lock poisoned");
  if (!id) return;
  app.notes_room.focus_panel = *id;
  save_after(app, log, "save_workspace after notes add");
  request_redraw_all_windows(app);
  log.info("notes-panel: window opened (panel_id={})", *id);
}
}  // namespace

// The hooks are given by position, so their order here must match the member order of
// PanelOpsHooks.
PanelOpsHooks default_panel_ops_hooks() {
  return {model::template_load_default_dom, model::template_load_default_tape,
          model::template_load_default_chart, model::template_load_default_bubble_dom,
          [](App& a, model::PanelKind k) { dialogs::instrument_picker::instrument_picker_open_create(a, a.instrument_picker_room, k); },
          journal_reload_hook,
          no_notes_files,              no_notes_state, {}};
}

std::string_view aux_window_name(model::PanelKind k) { return settings::panel_kind_row(k).title; }

// Creates a market panel in a child window of its own; other kinds are refused with a warning.
// Subscriptions are synced once the panel is in the workspace and the lock is released, and the
// save comes after that.
void new_panel(App& app, model::PanelKind kind, std::string symbol, std::optional<settings::AccountRef> account) {
  if (!model::panel_kind_is_market(kind)) {
    new_panel_log().warn("new panel: {} has no symbol, use the Window list", panel_kind_log_name(kind));
    return;
  }
  uint64_t id = 0;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::PanelState p = model::PanelState::make(0, kind, symbol);
    p.account = account;
    // The room's defaults run with the workspace write lock held and before the panel has its real
    // id, so they can fill in the panel but must not rely on p.id.
    if (const auto defaults = room_binding(kind).defaults) defaults(app, p);
    id = append_panel_window(*ws, symbol, std::move(p));
  }
  sync_subscriptions(app, app);
  save_after(app, new_panel_log(), "save_workspace after new panel");
  std::string acc = account ? fmt::format("account {}/{}", account->connection, account->account) : "no account";
  new_panel_log().info("new panel: {} for {} ({}, panel_id={})", panel_kind_log_name(kind), symbol, acc, id);
}

// Finds a trading panel for the source panel's symbol and account and focuses it, or opens a new
// one. The source's values are copied out under a read lock, and the search takes a lock of its
// own. The first match in window order wins.
void trading_module_focus(App& app, uint64_t panel_id) {
  std::string symbol;
  std::optional<settings::AccountRef> account;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p) return;
    if (model::panel_kind_is_market(p->kind)) symbol = p->symbol;
    account = p->account;
  }
  std::optional<std::pair<uint64_t, uint64_t>> found;  // window id, trading panel id
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        // A panel on another account than the source's would trade for the wrong account.
        if (p.kind == model::PanelKind::Trading && p.symbol == symbol && (!account || p.account == account)) {
          found = {w.id, id};
          break;
        }
      }
      if (found) break;
    }
  }
  if (!found) {
    new_panel(app, model::PanelKind::Trading, symbol, account);
    return;
  }
  focus_window_of(app, found->first);
  app.trading_focus_panel = found->second;
  new_panel_log().info("trading module: focused panel={} for {}", found->second, symbol);
}

namespace {

// Its Window-menu row's "own window" rule: a new window at every request, in the kind's log lines.
void open_own_window(App& app, model::PanelKind kind) {
  const settings::OwnWindowTexts& texts = settings::panel_kind_row(kind).own_window;
  auto& log = logger_of(texts.channel);
  const std::string_view name = panel_kind_log_name(kind);
  // The texts are format strings resolved at run time, so each may use only the names passed to
  // it: not_created gets kind alone, while opened below also gets id. With any other name fmt
  // throws.
  auto id = add_aux_window(app, kind, log, fmt::format(fmt::runtime(texts.not_created), fmt::arg("kind", name)));
  if (!id) return;
  save_after(app, log, texts.save);
  // The room's opened hook runs after the lock is released and after the save, so a workspace
  // change it makes is not part of that save.
  if (const auto opened = room_binding(kind).opened) opened(app, *id);
  log.info("{}", fmt::format(fmt::runtime(texts.opened), fmt::arg("kind", name), fmt::arg("id", *id)));
}

// The trading module of the focused market panel, else of the active one, else the picker.
void open_trading_module(App& app) {
  // The remembered id may belong to a panel closed since, so it counts only if the panel still
  // exists and is of a market kind. With a poisoned lock both lookups come up empty and the
  // instrument picker opens.
  if (app.trading_focus_panel) {
    bool market = false;
    {
      auto ws = app.handles.workspace->read();
      if (!ws.poisoned()) {
        const model::PanelState* p = model::workspace_panel(*ws, *app.trading_focus_panel);
        market = p && model::panel_kind_is_market(p->kind);
      }
    }
    if (market) {
      trading_module_focus(app, *app.trading_focus_panel);
      return;
    }
  }
  std::optional<uint64_t> source;
  {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) source = model::active_market_panel(*ws);
  }
  if (source) {
    trading_module_focus(app, *source);
  } else {
    app.panel_ops.instrument_picker_open_create(app, model::PanelKind::Trading);
  }
}

}  // namespace

void open_aux_panel(App& app, model::PanelKind kind) {
  using O = settings::PanelOpens;
  switch (settings::panel_kind_row(kind).opens) {
    case O::AskInstrument: app.panel_ops.instrument_picker_open_create(app, kind); return;
    case O::TradingModule: open_trading_module(app); return;
    case O::OwnWindow: open_own_window(app, kind); return;
    case O::Notebook: open_notes(app); return;
    case O::NotListed: return;  // a dialog opens from what it serves
  }
}

// Drops what the application keeps for a panel id outside the workspace: views, drags, menus,
// dialogs, settings windows and drawings. It does not touch the workspace itself; close_panel
// removes the panel there first. Entries are compared with the id before they are reset, so
// another panel's open menu or drag survives.
void forget_panel_state(App& app, uint64_t id) {
  PanelViews& v = app.panel_views;
  v.runtime.erase(id);
  for (const RoomBinding& r : room_bindings())
    if (r.forget) r.forget(app, id);
  v.layouts.erase(id);
  v.row_hover.erase(id);
  // The panel id is the value in this map, not the key, so the entries have to be searched instead
  // of erased by key.
  std::erase_if(v.hovered_panel, [&](const auto& e) { return e.second == id; });
  if (v.panel_list_open == id) v.panel_list_open.reset();
  if (v.drag.active() && v.drag.panel_id == id) v.drag = {};
  if (v.pending_drag && v.pending_drag->panel_id == id) v.pending_drag.reset();
  if (app.panel_menu && app.panel_menu->second == id) app.panel_menu.reset();
  for (std::optional<uint64_t>* d : {&app.connections_room.open_panel, &app.connection_settings_room.open_panel,
                                     &app.instrument_picker_room.open_panel, &app.account_picker_room.open_panel,
                                     &app.drawing_properties_room.open_panel}) {
    if (*d && **d == id) d->reset();
  }
  if (app.global_settings_dialog && app.global_settings_dialog->panel_id == id) app.global_settings_dialog.reset();
  app.settings_windows.erase(id);
  app.panel_settings_room.windows.erase(id);
  if (app.tick_group_edit && app.tick_group_edit->panel_id == id) app.tick_group_edit.reset();
  // An open price note editor is committed instead of reset, so text being typed when its panel
  // closes is not simply discarded.
  if (app.price_notes.editor && app.price_notes.editor->panel == id) panels::dom::price_note_commit(app, app.price_notes);
  app.chart_drawings.erase(id);
  app.chart_drawings_errors.erase(id);
  trade_entry::trading_panel_gone(app.trading_ui, id);
  dialog_rooms_drop_gone(app, [id](uint64_t p) { return p == id; });
}

// Recentres the ladder and also clears the DOM view's transient state; a bubble view is set to
// follow live again only if the panel has one.
void recenter_panel(kit::UiContext& ui, panels::dom::DomViews& dom, panels::bubble::BubbleViews& bubble,
                    uint64_t panel_id) {
  kit::ladder_recenter(ui.dock_views(), panel_id, ui.time_source());
  panels::dom::dom_view_clear_transient(dom[panel_id]);
  if (panels::bubble::BubblePanelView* v = bubble.find(panel_id))
    panels::bubble::bubble_view_follow_live(*v);
}

// Closes a panel in order: flush the rooms, remove it from the workspace, forget its state, set
// its notes files aside, sync subscriptions, save. The flush runs before the write lock is taken,
// so the rooms' flush hooks are not called under it.
void close_panel(App& app, uint64_t panel_id, uint64_t os_window) {
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return;
  // The last edits reach the notebook before its files are set aside as the closed copy.
  for (const RoomBinding& r : room_bindings())
    if (r.flush) r.flush(app, panel_id);
  bool had_notes = false, removed = false;
  // A settings window's panel closes as that window, under its own name.
  bool settings_window = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    const model::PanelState* p = model::panel_by_id(w->panels, panel_id);
    // These facts and the title are copied out now because p points into the panel map and dangles
    // once the panel is removed below.
    had_notes = p && p->notes;
    settings_window = p && p->kind == model::PanelKind::PanelSettings;
    const std::string gone_title = p ? model::panel_title(*p) : std::string();
    (void)model::dock_remove_panel(w->dock, panel_id);
    (void)model::panel_map_remove(w->panels, panel_id);
    model::window_snapshot_dock(*w);
    if (!gone_title.empty()) model::window_name_after_leave(*w, gone_title);
    // Only an empty child window is taken out of the workspace; an empty window that is not a
    // child stays.
    if (model::window_is_empty(*w) && w->child) {
      (void)workspace_take_window(*ws, *wid);
      removed = true;
    }
  }
  state_log().info("{}: panel closed panel={} window={}", settings_window ? "settings" : "dock", panel_id, *wid);
  forget_panel_state(app, panel_id);
  if (removed) {
    forget_os_window(app, os_window);  // drops the OsWindow when it is not lent to an event
    app.closed_window = os_window;
  }
  // Runs after forget_panel_state, and relies on had_notes because the panel can no longer be
  // asked.
  if (had_notes) app.panel_ops.notes_delete_panel_files(app, panel_id);
  sync_subscriptions(app, app);
  save_after(app, state_log(), settings_window ? "save_workspace after settings close" : "save_workspace after close_panel");
}

void set_active_panel(App& app, uint64_t panel_id, uint64_t os_window) {
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    (void)model::dock_activate_panel(w->dock, panel_id);
    // The snapshot follows the activation under the same guard, so the save below sees the new
    // active tab in both.
    model::window_snapshot_dock(*w);
  }
  save_after(app, state_log(), "save_workspace after set_active_panel");
}

void toggle_panel_header(App& app, uint64_t panel_id) {
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p) return;
    p->header_hidden = !p->header_hidden;
  }
  save_after(app, header_log(), "panel header toggle save");
  request_redraw_all_windows(app);
}

// Hides every header in the window if at least one is shown, otherwise shows them all. With hidden
// flags true, false, true the first call sets all to true and the next sets all to false.
void toggle_window_headers(App& app, uint64_t os_window) {
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return;
  bool changed = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    bool any_shown = false;
    for (const auto& [id, p] : w->panels) any_shown = any_shown || !p.header_hidden;
    for (auto& [id, p] : w->panels) {
      // Compared before the assignment on the next line, which would otherwise make the two equal
      // every time. In a window with panels at least one flag differs, so changed stays false only
      // when there are none, and the save and redraw are skipped.
      changed = changed || p.header_hidden != any_shown;
      p.header_hidden = any_shown;
    }
  }
  if (!changed) return;
  save_after(app, header_log(), "window headers toggle save");
  request_redraw_all_windows(app);
}

// Here window_id is the workspace's own id, not an OS window id, so no registry lookup is made.
// The settings are copied under their lock and that lock is released before the workspace is
// locked, so the two are never held together here.
void header_menu_bubble_zoom(kit::UiContext& ui, uint64_t panel_id, uint64_t window_id, int32_t step) {
  settings::BubbleDomPanelSettings global;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return;
    global.bubble_dom = s->bubble_dom;
    global.style = {s->theme.row_height, s->theme.font_size_normal, s->theme.font_size_small};
  }
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(window_id);
    model::PanelState* p = w ? model::panel_by_id(w->panels, panel_id) : nullptr;
    if (!p) return;
    // The first zoom starts from the global values and stores the result as the panel's own
    // settings; later zooms continue from those.
    settings::BubbleDomPanelSettings r = p->bubble_dom_settings ? *p->bubble_dom_settings : global;
    const float d = static_cast<float>(step);
    // Each size is clamped on its own, so they can drift apart at a limit: row height 20 and
    // normal font 14 become 21 and 14 after a step of 1, then 20 and 13 after a step of -1.
    r.style.row_height = std::clamp(r.style.row_height + d, 8.0f, 32.0f);
    r.style.font_size_normal = std::clamp(r.style.font_size_normal + d, 8.0f, 14.0f);
    r.style.font_size_small = std::clamp(r.style.font_size_small + d, 8.0f, 14.0f);
    p->bubble_dom_settings = std::move(r);
  }
  save_after(ui, logger_of("header_menu"), "save_workspace after bubble zoom");
}

}  // namespace korvid::ui::app
