/*
 * Gives the dialogs their windows and passes input and drawing on to them. A dialog lives as one
 * panel in a child window of the workspace, so opening one adds such a window and closing one
 * takes it out again, marks the OS window closed and saves. Presses and drawing are sent on by
 * panel kind, each dialog keeping its state in its own room of DialogWindowsState. Lookups go from
 * the OS window to the workspace window and then to the panel, and any missing link gives an empty
 * result. Workspace guards are kept short, and a poisoned one ends the operation.
 */
#include "korvid/ui/app/windows/dialog_windows.h"

#include <SDL.h>
#include <fmt/format.h>

#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

// The one clock for the Escape guard and the double click: the times stored by one call and
// compared by a later one must come from the same source.
uint64_t dialog_now_ms(const kit::UiContext& ui) { return dialogs::common::dialog_clock_ms(ui.time_source()); }

bool escape_guarded(const kit::UiContext& ui, const DialogWindowsState& d) {
  return dialogs::common::escape_guarded(d.dialogs_common, dialog_now_ms(ui));
}
// Hands the present time to the state that escape_guarded asks, so both must be given the same
// DialogWindowsState.
void escape_guard_arm(const kit::UiContext& ui, DialogWindowsState& d) {
  dialogs::common::escape_guard_arm(d.dialogs_common, dialog_now_ms(ui));
}
bool dialog_double_click(const kit::UiContext& ui, DialogWindowsState& d) {
  return dialogs::common::dialog_double_click(d.dialogs_common, dialog_now_ms(ui));
}

// Takes the panel id, builds the window and adds it under one write guard, so no other writer gets
// in between. It adds the workspace window and asks for no OS window itself. On a poisoned
// workspace the caller's text is logged and nothing is added.
std::optional<uint64_t> dialog_window_add(kit::UiContext& ui, std::string name, model::PanelKind kind,
                                          spdlog::logger& log, std::string_view poisoned) {
  auto ws = ui.shared_handles().workspace->write();
  if (ws.poisoned()) {
    log.warn("{}", poisoned);
    return std::nullopt;
  }
  const uint64_t id = ws->take_panel_id();
  model::WindowState w;
  // Copied, not moved, because name is handed on to add_window below.
  w.name = name;
  w.child = true;
  w.popped_out = true;
  w.dock = model::DockNode::leaf(id);
  (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kind));
  // Comes after the dock leaf and the panel are in place, since the snapshot is taken from the
  // window as it stands.
  model::window_snapshot_dock(w);
  const uint64_t wid = ws->add_window(std::move(name), std::move(w));
  // add_window renumbers a colliding id: report the one the panel ended with.
  if (const model::WindowState* added = ws->window_by_id(wid); added && !added->panels.count(id) && !added->panels.empty())
    return added->panels.begin()->first;
  return id;
}

// Picks the first workspace window that holds a panel of this kind and, inside it, the lowest
// panel id: with panels 9 and 4 of the kind the answer is 4. The result pairs the OS window id
// with the panel id, while the search itself works with workspace window ids.
std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(kit::UiContext& ui, model::PanelKind kind,
                                                                spdlog::logger& log, std::string_view poisoned) {
  std::optional<std::pair<uint64_t, uint64_t>> found;  // window id, panel id
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) {
      // An empty text lets a caller look without logging.
      if (!poisoned.empty()) log.warn("{}", poisoned);
      return std::nullopt;
    }
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels)
        if (p.kind == kind && (!found || id < found->second)) found = std::pair{w.id, id};
      // Stops at the first window with a match, so a lower panel id in a later window does not
      // count.
      if (found) break;
    }
  }
  if (!found) return std::nullopt;
  auto os = ui.window_lookup().os_window_of(found->first);
  // A workspace window without an OS window gives nothing, even if a later window holds a panel of
  // the same kind.
  if (!os) return std::nullopt;
  return std::pair{*os, found->second};
}

// Takes the lowest id when the window holds several panels of the kind, the same choice as
// dialog_window_find makes, so both name the same panel of a window.
std::optional<uint64_t> dialog_panel_in_window(kit::UiContext& ui, uint64_t os_id, model::PanelKind kind) {
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid) return std::nullopt;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  std::optional<uint64_t> best;
  for (const auto& [id, p] : w->panels)
    if (p.kind == kind && (!best || id < *best)) best = id;
  return best;
}

// The workspace entry goes first, because that is the step that can be refused: on a poisoned
// guard the function returns false with the OS window and its hooks untouched. An OS window
// unknown to the workspace skips that step and is still closed.
bool dialog_window_close(kit::UiContext& ui, WindowLayerState& win, uint64_t os_id, uint64_t panel_id,
                         spdlog::logger& log, std::string_view poisoned, std::string_view save_label) {
  if (auto wid = ui.window_lookup().workspace_window_of(os_id)) {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) {
      // The text is a format string from the caller, so fmt::runtime is needed in place of the
      // compile-time check. Its one argument is the panel id, and a malformed text throws when it
      // is formatted.
      log.warn("{}", fmt::format(fmt::runtime(poisoned), panel_id));
      return false;
    }
    (void)workspace_take_window(*ws, *wid);
  }
  win.hooks.forget(os_id);
  win.closed_window = os_id;
  // Runs after the write guard has ended and the window is out, so the dialog is not saved with
  // the workspace. A failed save is only logged; the dialog counts as closed all the same.
  if (Status st = ui.save_workspace(); !st) log.warn("save_workspace after {}: {}", save_label, st.error().message);
  return true;
}

void dialog_window_raise(kit::UiContext& ui, uint64_t os_id) {
  if (const render::OsWindow* w = ui.window_lookup().os_window(os_id); w && w->window) SDL_RaiseWindow(w->window.get());
  // Asked for even when there was no SDL window to raise.
  ui.redraw(os_id);
}

// Compares under a read guard first, so an unchanged name takes no write guard and makes no SDL
// call.
void dialog_window_rename(kit::UiContext& ui, uint64_t os_id, const std::string& name) {
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid) return;
  std::string title;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w || w->name == name) return;
  }
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) return;
    // Looked up again because the window may have gone between the two guards; the pointer from
    // the read guard must not be used here.
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    w->name = name;
    // Built under the guard and kept as a string, so the SDL call below runs without holding the
    // workspace.
    title = os_window_title(w->child, w->name);
  }
  if (const render::OsWindow* w = ui.window_lookup().os_window(os_id); w && w->window)
    SDL_SetWindowTitle(w->window.get(), title.c_str());
}

// Lays the dock out over the window's current logical size and returns the content part of the
// panel's leaf. The panel must be both in the window's panels and in its dock; if either is
// missing there is no rect.
std::optional<render::Rect> panel_rect_in_window(kit::UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                                 uint64_t panel_id) {
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid) return std::nullopt;
  const auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  const model::PanelState* p = model::panel_by_id(w->panels, panel_id);
  if (!p) return std::nullopt;
  for (const auto& leaf : dock::dock_leaf_rects(w->dock, {area.x, area.y, area.w, area.h})) {
    if (leaf.panel_id != panel_id) continue;
    return dock::to_rect(dock::panel_content_rect(*p, leaf.rect));
  }
  return std::nullopt;
}

void dialog_states_prune(kit::UiContext& ui, DialogWindowsState& d) {
  dialogs::connections::connections_prune(ui, d.connections_room);
  dialogs::connection_settings::connection_settings_prune(ui, d.connection_settings_room);
  dialogs::instrument_picker::instrument_picker_prune(ui, d.instrument_picker_room);
  dialogs::account_picker::account_picker_prune(ui, d.account_picker_room);
}

// The result has three states: no value means this window has no such dialog to ask, while true or
// false is the dialog's own answer to the press.
std::optional<bool> dialog_press_in(kit::UiContext& ui, DialogWindowsState& d, render::OsWindow& os,
                                    uint64_t os_window, model::PanelKind kind, float px, float py) {
  using K = model::PanelKind;
  const auto panel = dialog_panel_in_window(ui, os_window, kind);
  if (!panel) return std::nullopt;
  const auto r = panel_rect_in_window(ui, os, os_window, *panel);
  if (!r) return std::nullopt;
  switch (kind) {
    case K::Connections: return dialogs::connections::connections_click(ui, d.connections_room, os_window, *r, px, py);
    case K::ConnectionSettings:
      return dialogs::connection_settings::connection_settings_click(ui, d.connection_settings_room, os_window, *r, px,
                                                                     py);
    case K::InstrumentPicker:
      return dialogs::instrument_picker::instrument_picker_click(ui, d.instrument_picker_room, os_window, *r, px, py);
    case K::AccountPicker:
      return dialogs::account_picker::account_picker_click(ui, d.account_picker_room, os_window, *r, px, py);
    default: return std::nullopt;
  }
}

// The first kind present in the window settles the press, even with false. In a window with only
// connection settings, Connections yields no value, the settings dialog answers, and the two
// pickers are not asked.
bool dialog_mouse_press(kit::UiContext& ui, DialogWindowsState& d, render::OsWindow& os, uint64_t os_window,
                        float px, float py) {
  using K = model::PanelKind;
  for (K kind : {K::Connections, K::ConnectionSettings, K::InstrumentPicker, K::AccountPicker})
    if (auto took = dialog_press_in(ui, d, os, os_window, kind, px, py)) return *took;
  return false;
}

// Stops at the first dialog that takes the wheel, so one turn scrolls one list at most.
bool dialog_lists_wheel_link(kit::UiContext& ui, DialogWindowsState& d, float steps, render::OsWindow& os,
                             uint64_t os_window) {
  return dialogs::account_picker::account_picker_scroll(ui, d.account_picker_room, steps, os, os_window) ||
         dialogs::connections::connections_scroll(ui, d.connections_room, steps, os, os_window) ||
         dialogs::connection_settings::connection_settings_scroll(ui, d.connection_settings_room, steps, os, os_window);
}

// Id 0 routes the result to the connections dialog, which is given no id; any other id goes along
// to the settings dialog.
void connection_key_check_result(DialogWindowsState& d, uint64_t connection_id, std::string text) {
  if (connection_id == 0)
    return dialogs::connections::connections_key_check_result(d.connections_room, std::move(text));
  dialogs::connection_settings::connection_settings_key_check_result(d.connection_settings_room, connection_id,
                                                                     std::move(text));
}

void connections_dialog_body(const kit::PanelBody& body, const DialogWindowsState& d, const kit::UiHandles& handles,
                             DialogRooms& kept_in) {
  bool drawn = false;
  switch (body.panel.kind) {
    case model::PanelKind::Connections: {
      std::map<uint64_t, adapters::ConnectionStatus> status;
      // Without a status handle the map stays empty and the dialog is still drawn.
      if (handles.connection_status) status = handles.connection_status->snapshot();
      // Which sources are live changes only with a market: a frame in which none moved keeps
      // the last answer instead of walking every market again.
      auto& kept = kept_in.connections_live_sources;
      // One answer is kept, tagged with its panel id: if panel 5 was drawn last, drawing panel 8
      // recomputes and replaces it. A frame without a market store recomputes from the handles
      // each time.
      if (!kept || kept->first != body.panel.id || body.frame.market_changed || !body.frame.market_store)
        kept.emplace(body.panel.id, body.frame.market_store ? live_market_sources(*body.frame.market_store)
                                                           : live_market_sources(handles));
      drawn = dialogs::connections::connections_body(body, d.connections_room, status, kept->second);
      break;
    }
    case model::PanelKind::ConnectionSettings:
      drawn = dialogs::connection_settings::connection_settings_body(body, d.connection_settings_room);
      break;
    case model::PanelKind::InstrumentPicker:
      drawn = dialogs::instrument_picker::instrument_picker_body(body, d.instrument_picker_room);
      break;
    case model::PanelKind::AccountPicker:
      drawn = dialogs::account_picker::account_picker_body(body, d.account_picker_room);
      break;
    default: break;
  }
  // Covers both a kind not handled above and a dialog whose body reported that it drew nothing.
  if (!drawn) panel_placeholder_body(body);
}

}  // namespace korvid::ui::app
