#include "korvid/ui/dialogs/first_run/room.h"

#include <algorithm>

#include "korvid/adapters/control.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/common/connection_ops.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::first_run {
namespace {

spdlog::logger& fr_log() { return log::get("korvid::ui::render::app::first_run"); }

std::optional<uint64_t> wizard_window(UiContext& ui, FirstRunRoom& room) {
  if (!room.wizard.open()) return std::nullopt;
  auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::FirstRun, fr_log(), {});
  if (!found || found->second != room.wizard.panel) return std::nullopt;
  return found->first;
}

bool wizard_in_window(UiContext& ui, FirstRunRoom& room, uint64_t os_window) {
  if (!room.wizard.open()) return false;
  auto p = ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::FirstRun);
  return p && *p == room.wizard.panel;
}

std::vector<settings::ConnectionSettings> connection_items(UiContext& ui) {
  auto st = ui.shared_handles().settings->read();
  if (st.poisoned()) return {};
  return st->connection.items;
}

// A configuration nobody has set up: no stored workspace, and no connection but the one a
// fresh start makes. A flag lost with a damaged file must not reopen the wizard over real work.
bool fresh_configuration(const settings::Settings& s) {
  if (!s.workspace.windows.empty()) return false;
  if (s.connection.items.empty()) return true;
  settings::ConnectionsSettings fresh = settings::settings_default().connection, mine = s.connection;
  settings::connections_normalize(fresh);
  settings::connections_normalize(mine);
  return mine == fresh;
}

// Starts the active autoconnecting entry and stops the other running ones; the ids in
// `stop_anyway` are stopped unless they are to run, whatever the status table shows yet (a
// start just sent). Returns the ids it sent a start for.
std::vector<uint64_t> sync_adapters(UiContext& ui, const settings::ConnectionsSettings& c,
                                    const std::vector<uint64_t>& stop_anyway) {
  std::vector<uint64_t> started;
  for (size_t i = 0; i < c.items.size(); ++i) {
    const settings::ConnectionSettings& e = c.items[i];
    if (e.kind == settings::ConnectionKind::Demo) continue;
    // A failed adapter may have ended: the chosen one is started unless it is connected (a
    // start of one still running is nothing to the supervisor), any other stopped unless stopped.
    const adapters::ConnectionStatus status = common::adapter_status_of(ui, e.id);
    if (i == c.active && e.autoconnect) {
      if (std::holds_alternative<adapters::StatusConnected>(status)) continue;
      auto spec = adapters::adapter_spec_from_connection(e);
      auto* s = std::get_if<adapters::AdapterSpec>(&spec);
      if (!s) continue;
      if (Status sent = common::send_control(ui, adapters::ControlStart{e.id, *s}); !sent)
        fr_log().warn("first run: start not sent: {}", sent.error().message);
      else
        started.push_back(e.id);
    } else if (!std::holds_alternative<adapters::StatusStopped>(status) ||
               std::find(stop_anyway.begin(), stop_anyway.end(), e.id) != stop_anyway.end()) {
      if (Status sent = common::send_control(ui, adapters::ControlStop{e.id}); !sent)
        fr_log().warn("first run: stop not sent: {}", sent.error().message);
    }
  }
  return started;
}

}  // namespace

void first_run_open_at_start(UiContext& ui, FirstRunRoom& room) {
  {
    auto st = ui.shared_handles().settings->read();
    if (st.poisoned() || st->first_run_done) return;
    if (!fresh_configuration(*st)) {
      fr_log().info("first run: not opened over a configured workspace or connections");
      return;
    }
  }
  auto id = ui.dialog_windows().dialog_window_add("Первый запуск", model::PanelKind::FirstRun, fr_log(),
                                 "first run not opened: workspace lock poisoned");
  if (!id) return;
  room.panel_id = *id;
  room.wizard = WizardState{*id, 0, static_cast<uint8_t>(Source::Binance)};
  fr_log().info("first run: wizard opened");
  ui.redraw_all();
}

void first_run_apply_source(UiContext& ui, FirstRunRoom& room) {
  WizardState& w = room.wizard;
  if (!w.open()) return;
  if (w.page >= 2) return first_run_mark_done(ui, room, true);
  if (w.page == 1) {
    w.page = 2;
    ui.redraw_all();
    return;
  }
  std::optional<settings::ConnectionsSettings> copy;
  SourceApplied applied{w.source, std::nullopt, {}, std::nullopt, {}};
  {
    auto st = ui.shared_handles().settings->write();
    if (st.poisoned()) {
      fr_log().warn("first run: settings lock poisoned");
    } else {
      settings::ConnectionsSettings& c = st->connection;
      for (const auto& e : c.items) applied.autoconnect.emplace_back(e.id, e.autoconnect);
      if (c.active < c.items.size()) applied.active = c.items[c.active].id;
      if (auto chosen = connections_select_source(c, w.source)) {
        const uint64_t id = c.items[*chosen].id;
        const bool earlier = std::any_of(applied.autoconnect.begin(), applied.autoconnect.end(),
                                         [&](const auto& p) { return p.first == id; });
        if (!earlier) applied.added = id;
      }
      copy = c;
    }
  }
  if (copy) {
    if (Status s = ui.save_settings(); !s) fr_log().warn("first run: save after source apply: {}", s.error().message);
    applied.started = sync_adapters(ui, *copy, {});
    room.applied = std::move(applied);
    fr_log().info("first run: source {} applied", source_name(w.source));
  }
  if (room.wizard.open()) room.wizard.page = 1;
  ui.redraw_all();
}

void first_run_back(UiContext& ui, FirstRunRoom& room) {
  WizardState& w = room.wizard;
  if (!w.open() || w.page == 0) return;
  w.page = static_cast<uint8_t>(w.page - 1);
  ui.redraw_all();
  if (w.page != 0 || !room.applied) return;
  const SourceApplied a = std::move(*room.applied);
  room.applied.reset();
  std::optional<settings::ConnectionsSettings> copy;
  {
    auto st = ui.shared_handles().settings->write();
    if (st.poisoned()) {
      fr_log().warn("first run: source {} not taken back: settings lock poisoned", source_name(a.source));
      return;
    }
    settings::ConnectionsSettings& c = st->connection;
    auto by_id = [&](uint64_t id) {
      return std::find_if(c.items.begin(), c.items.end(), [&](const auto& e) { return e.id == id; });
    };
    if (a.added) {
      if (auto it = by_id(*a.added); it != c.items.end()) c.items.erase(it);
    }
    for (const auto& [id, on] : a.autoconnect)
      if (auto it = by_id(id); it != c.items.end()) it->autoconnect = on;
    const auto active = a.active ? by_id(*a.active) : c.items.end();
    c.active = active != c.items.end() ? static_cast<uint64_t>(active - c.items.begin()) : 0;
    copy = c;
  }
  if (Status s = ui.save_settings(); !s) fr_log().warn("first run: save after source taken back: {}", s.error().message);
  if (a.added) {
    if (Status sent = common::send_control(ui, adapters::ControlForget{*a.added}); !sent)
      fr_log().warn("first run: forget not sent: {}", sent.error().message);
  }
  (void)sync_adapters(ui, *copy, a.started);
  fr_log().info("first run: source {} taken back", source_name(a.source));
}

void first_run_mark_done(UiContext& ui, FirstRunRoom& room, bool start_tour) {
  {
    auto st = ui.shared_handles().settings->write();
    if (!st.poisoned()) st->first_run_done = true;
  }
  if (Status s = ui.save_settings(); !s) fr_log().warn("first run: save done flag: {}", s.error().message);
  const bool was_open = room.wizard.open();
  const uint64_t panel = room.wizard.panel;
  const std::optional<uint64_t> os = wizard_window(ui, room);
  room.wizard.source = kClosed;
  room.panel_id.reset();
  room.applied.reset();
  if (was_open && os) ui.close_panel(panel, *os);
  if (start_tour) {
    room.tour_window = room.main_os_window();
    room.tour_step = 0;
    fr_log().info("first run: tour started");
  }
  ui.redraw_all();
}

std::vector<TourStep> first_run_tour_layout(UiContext& ui, FirstRunRoom& room, uint64_t os_window,
                                            const render::OsWindow* event_os) {
  // During one of its events a window is out of the registry: the event hands it over.
  const render::OsWindow* os = event_os ? event_os : ui.window_lookup().os_window(os_window);
  if (!os) return {};
  auto wid = ui.window_lookup().workspace_window_of(os_window);
  if (!wid) return {};
  std::optional<uint64_t> dom, tape;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return {};
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return {};
    for (const auto& [id, p] : w->panels) {
      if (p.kind == model::PanelKind::Dom && (!dom || id < *dom)) dom = id;
      if (p.kind == model::PanelKind::Tape && (!tape || id < *tape)) tape = id;
    }
  }
  std::optional<render::Rect> dom_rect, tape_rect;
  if (dom) dom_rect = ui.panel_rect_in(*os, os_window, *dom);
  if (tape) tape_rect = ui.panel_rect_in(*os, os_window, *tape);
  auto [lw, lh] = render::window_inner_size_logical(*os);
  return tour_steps(dom_rect, tape_rect, os->is_main, lw, lh, room.status_bar_window_button());
}

std::optional<TourShown> first_run_tour_hit(UiContext& ui, FirstRunRoom& room, uint64_t os_window,
                                            const render::OsWindow* event_os) {
  if (room.tour_window != os_window) return std::nullopt;
  const render::OsWindow* os = event_os ? event_os : ui.window_lookup().os_window(os_window);
  if (!os) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(*os);
  return tour_shown(first_run_tour_layout(ui, room, os_window, os), room.tour_step, lw, lh);
}

void first_run_tour_end(UiContext& ui, FirstRunRoom& room) {
  room.tour_window.reset();
  ui.redraw_all();
}

void first_run_tour_finish(UiContext& ui, FirstRunRoom& room, const render::OsWindow* event_os) {
  if (!room.tour_window) return;
  ++room.tour_step;
  if (room.tour_step >= first_run_tour_layout(ui, room, *room.tour_window, event_os).size()) {
    room.tour_window.reset();
    fr_log().info("first run: tour finished");
  }
  ui.redraw_all();
}

void first_run_drop_gone(FirstRunRoom& room, const std::function<bool(uint64_t panel)>& gone) {
  if (room.panel_id && gone(*room.panel_id)) {
    room.panel_id.reset();
    room.tour_window.reset();
  }
  if (room.wizard.open() && gone(room.wizard.panel)) {
    room.wizard = WizardState{};
    room.applied.reset();
  }
}

bool first_run_tour_key(UiContext& ui, FirstRunRoom& room, uint64_t os_window, const render::OsWindow& os, bool enter,
                        bool escape) {
  if (room.tour_window != os_window) return false;
  if (enter) first_run_tour_finish(ui, room, &os);
  else if (escape && !ui.dialog_windows().escape_guarded()) first_run_tour_end(ui, room);
  return true;
}

bool first_run_tour_press(UiContext& ui, FirstRunRoom& room, const PressContext& ctx) {
  if (room.tour_window != ctx.window) return false;
  if (auto t = first_run_tour_hit(ui, room, ctx.window, ctx.os)) {
    if (t->overlay.forward.contains(ctx.x, ctx.y)) first_run_tour_finish(ui, room, ctx.os);
    else if (t->overlay.back.contains(ctx.x, ctx.y)) first_run_tour_end(ui, room);
  }
  return true;
}

bool first_run_key_link(UiContext& ui, FirstRunRoom& room, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed || !wizard_in_window(ui, room, ctx.window)) return false;
  if (ctx.edit.escape) {
    if (ui.dialog_windows().escape_guarded()) return true;
    first_run_mark_done(ui, room, false);
    ui.dialog_windows().escape_guard_arm();
  } else if (ctx.edit.enter) {
    first_run_apply_source(ui, room);
  }
  return true;
}

std::string first_run_bridge_failure(const FirstRunRoom& room, const std::vector<settings::ConnectionSettings>& items) {
  const settings::ConnectionSettings* quik = wizard_quik_connection(items);
  if (!quik || !room.connection_failure) return {};
  return room.connection_failure(quik->id).value_or(std::string());
}

bool first_run_click_link(UiContext& ui, FirstRunRoom& room, const PressContext& ctx) {
  if (!wizard_in_window(ui, room, ctx.window)) return false;
  WizardState& w = room.wizard;
  auto rect = ui.panel_rect_in(*ctx.os, ctx.window, w.panel);
  if (!rect) return true;
  const auto items = connection_items(ui);
  auto l = wizard_layout(*rect, w.page, w.source, items, first_run_bridge_failure(room, items));
  if (!l) return true;
  const uint8_t hit = wizard_hit(*l, ctx.x, ctx.y);
  if (hit <= 2) w.source = hit;
  else if (hit == kHitBack) first_run_back(ui, room);
  else if (hit == kHitForward) first_run_apply_source(ui, room);
  else if (hit == kHitSkip) first_run_mark_done(ui, room, false);
  else if (hit == kHitConnections) (void)ui.open_dialog(model::PanelKind::Connections, 0);
  ui.redraw(ctx.window);
  return true;
}

bool first_run_body(const kit::PanelBody& b, const FirstRunRoom& room) {
  const WizardState& w = room.wizard;
  if (!w.open() || w.panel != b.panel.id || !b.frame.settings) return false;
  const auto& items = b.frame.settings->connection.items;
  auto l = wizard_layout(b.content, w.page, w.source, items, first_run_bridge_failure(room, items));
  if (!l) return true;
  wizard_render(*l, w.source, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
  return true;
}

}  // namespace korvid::ui::dialogs::first_run
