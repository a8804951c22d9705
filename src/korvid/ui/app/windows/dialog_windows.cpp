#include "korvid/ui/app/windows/dialog_windows.h"

#include <chrono>

#include <SDL.h>
#include <fmt/format.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/dialogs/common/dialog_panel.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/render/geometry.h"

namespace korvid::ui::app {

uint64_t dialog_now_ms(const App& app) {
  const auto d = app.clock->now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

bool escape_guarded(const App& app) { return dialogs::common::escape_guarded(app.dialogs_common, dialog_now_ms(app)); }
void escape_guard_arm(App& app) { dialogs::common::escape_guard_arm(app.dialogs_common, dialog_now_ms(app)); }
bool dialog_double_click(App& app) { return dialogs::common::dialog_double_click(app.dialogs_common, dialog_now_ms(app)); }

std::optional<uint64_t> dialog_window_add(App& app, std::string name, model::PanelKind kind, spdlog::logger& log,
                                          std::string_view poisoned) {
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) {
    log.warn("{}", poisoned);
    return std::nullopt;
  }
  const uint64_t id = ws->next_panel_id++;
  model::WindowState w;
  w.name = name;
  w.child = true;
  w.popped_out = true;
  w.dock = model::DockNode::leaf(id);
  (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, kind));
  model::window_snapshot_dock(w);
  const uint64_t wid = ws->add_window(std::move(name), std::move(w));
  // add_window renumbers a colliding id: report the one the panel ended with.
  if (const model::WindowState* added = ws->window_by_id(wid); added && !added->panels.count(id) && !added->panels.empty())
    return added->panels.begin()->first;
  return id;
}

std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(App& app, model::PanelKind kind, spdlog::logger& log,
                                                                std::string_view poisoned) {
  std::optional<std::pair<uint64_t, uint64_t>> found;  // window id, panel id
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) {
      if (!poisoned.empty()) log.warn("{}", poisoned);
      return std::nullopt;
    }
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels)
        if (p.kind == kind && (!found || id < found->second)) found = std::pair{w.id, id};
      if (found) break;
    }
  }
  if (!found) return std::nullopt;
  auto os = window_registry_os_id(app.windows, found->first);
  if (!os) return std::nullopt;
  return std::pair{*os, found->second};
}

std::optional<uint64_t> dialog_panel_in_window(App& app, uint64_t os_id, model::PanelKind kind) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  std::optional<uint64_t> best;
  for (const auto& [id, p] : w->panels)
    if (p.kind == kind && (!best || id < *best)) best = id;
  return best;
}

bool dialog_panel_exists(App& app, uint64_t panel_id, model::PanelKind kind) {
  return dialogs::common::dialog_panel_exists(app, panel_id, kind);
}

bool dialog_window_close(App& app, uint64_t os_id, uint64_t panel_id, spdlog::logger& log, std::string_view poisoned,
                         std::string_view save_label) {
  if (auto wid = window_registry_workspace_id(app.windows, os_id)) {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) {
      log.warn("{}", fmt::format(fmt::runtime(poisoned), panel_id));
      return false;
    }
    (void)workspace_take_window(*ws, *wid);
  }
  forget_os_window(app, os_id);
  app.closed_window = os_id;
  if (Status st = save_workspace(app); !st) log.warn("save_workspace after {}: {}", save_label, st.error().message);
  return true;
}

void dialog_window_raise(App& app, uint64_t os_id) {
  if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end() && it->second.window)
    SDL_RaiseWindow(it->second.window.get());
  request_redraw(app, os_id);
}

void dialog_window_rename(App& app, uint64_t os_id, const std::string& name) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return;
  std::string title;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w || w->name == name) return;
  }
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return;
    w->name = name;
    title = os_window_title(w->child, w->name);
  }
  if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end() && it->second.window)
    SDL_SetWindowTitle(it->second.window.get(), title.c_str());
}

std::optional<render::Rect> panel_rect_in_window(App& app, const render::OsWindow& os, uint64_t os_id,
                                                 uint64_t panel_id) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return std::nullopt;
  const auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  auto ws = app.handles.workspace->read();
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

void dialog_states_prune(App& app) {
  dialogs::connections::connections_prune(app, app.connections_room);
  dialogs::connection_settings::connection_settings_prune(app, app.connection_settings_room);
  dialogs::instrument_picker::instrument_picker_prune(app, app.instrument_picker_room);
  dialogs::account_picker::account_picker_prune(app, app.account_picker_room);
}

bool dialog_mouse_press(App& app, render::OsWindow& os, uint64_t os_window) {
  using K = model::PanelKind;
  const float px = os.cursor[0], py = os.cursor[1];
  auto rect_of = [&](uint64_t panel) { return panel_rect_in_window(app, os, os_window, panel); };
  if (auto p = dialog_panel_in_window(app, os_window, K::Connections))
    if (auto r = rect_of(*p))
      return dialogs::connections::connections_click(app, app.connections_room, os_window, *r, px, py);
  if (auto p = dialog_panel_in_window(app, os_window, K::ConnectionSettings))
    if (auto r = rect_of(*p))
      return dialogs::connection_settings::connection_settings_click(app, app.connection_settings_room, os_window, *r,
                                                                      px, py);
  if (auto p = dialog_panel_in_window(app, os_window, K::InstrumentPicker))
    if (auto r = rect_of(*p))
      return dialogs::instrument_picker::instrument_picker_click(app, app.instrument_picker_room, os_window, *r, px,
                                                                  py);
  if (auto p = dialog_panel_in_window(app, os_window, K::AccountPicker))
    if (auto r = rect_of(*p))
      return dialogs::account_picker::account_picker_click(app, app.account_picker_room, os_window, *r, px, py);
  return false;
}

bool dialog_lists_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window) {
  return dialogs::account_picker::account_picker_scroll(app, app.account_picker_room, steps, os, os_window) ||
         dialogs::connections::connections_scroll(app, app.connections_room, steps, os, os_window) ||
         dialogs::connection_settings::connection_settings_scroll(app, app.connection_settings_room, steps, os,
                                                                  os_window);
}

void connection_key_check_result(App& app, uint64_t connection_id, std::string text) {
  if (connection_id == 0) return dialogs::connections::connections_key_check_result(app.connections_room, std::move(text));
  dialogs::connection_settings::connection_settings_key_check_result(app.connection_settings_room, connection_id,
                                                                     std::move(text));
}

void connections_dialog_body(const kit::PanelBody& body) {
  const App* capp = app_of(body.frame);
  if (!capp) return panel_placeholder_body(body);
  const App& app = *capp;
  bool drawn = false;
  switch (body.panel.kind) {
    case model::PanelKind::Connections: {
      std::map<uint64_t, adapters::ConnectionStatus> status;
      if (app.handles.connection_status) status = app.handles.connection_status->snapshot();
      // Which sources are live changes only with a market: a frame in which none moved keeps
      // the last answer instead of walking every market again.
      auto& kept = dialog_rooms(app).connections_live_sources;
      if (!kept || kept->first != body.panel.id || body.frame.market_changed || !body.frame.market_store)
        kept.emplace(body.panel.id, body.frame.market_store ? live_market_sources(*body.frame.market_store)
                                                           : live_market_sources(app.handles));
      drawn = dialogs::connections::connections_body(body, app.connections_room, status, kept->second);
      break;
    }
    case model::PanelKind::ConnectionSettings:
      drawn = dialogs::connection_settings::connection_settings_body(body, app.connection_settings_room);
      break;
    case model::PanelKind::InstrumentPicker:
      drawn = dialogs::instrument_picker::instrument_picker_body(body, app.instrument_picker_room);
      break;
    case model::PanelKind::AccountPicker:
      drawn = dialogs::account_picker::account_picker_body(body, app.account_picker_room);
      break;
    default: break;
  }
  if (!drawn) panel_placeholder_body(body);
}

}  // namespace korvid::ui::app
