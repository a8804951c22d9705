/*
 * Runs the first-start wizard and the tour that can follow it. The wizard's page, source and panel
 * id live in the dialog rooms; the press and key links change them, while the body link only reads
 * them. Going forward applies the chosen source on page 0, turns page 1 into page 2 and finishes
 * from page 2. Finishing or skipping sets the done flag, saves the settings and closes the window.
 * The tour runs while app.first_run.os_window holds a window id, and its steps are laid out afresh
 * on each call.
 */
#include "korvid/ui/app/first_run_ops.h"

#include "korvid/adapters/control.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dialogs/common/connection_ops.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {
namespace {

namespace fr = dialogs::first_run;

spdlog::logger& fr_log() { return log::get("korvid::ui::render::app::first_run"); }

// The panel id is compared as well as the kind, so a first-run panel other than the one in the
// wizard state is not taken for it. It finds nothing once that state is closed, so ask before
// closing.
std::optional<uint64_t> wizard_window(App& app) {
  if (!dialog_rooms(app).first_run.open()) return std::nullopt;
  auto found = dialog_window_find(app, model::PanelKind::FirstRun, fr_log(), {});
  if (!found || found->second != dialog_rooms(app).first_run.panel) return std::nullopt;
  return found->first;
}

bool wizard_in_window(App& app, uint64_t os_window) {
  if (!dialog_rooms(app).first_run.open()) return false;
  auto p = dialog_panel_in_window(app, os_window, model::PanelKind::FirstRun);
  return p && *p == dialog_rooms(app).first_run.panel;
}

// Returns a copy, so the caller can lay out the page after the read lock is gone; a poisoned lock
// gives an empty list.
std::vector<settings::ConnectionSettings> connection_items(App& app) {
  auto st = app.handles.settings->read();
  if (st.poisoned()) return {};
  return st->connection.items;
}

std::optional<uint64_t> main_os_window(App& app) {
  for (const auto& [id, os] : app.windows.os_windows)
    if (os.is_main) return id;
  return std::nullopt;
}

// An absent command channel becomes an error like a failed send, so callers have one failure path
// to log.
Status send(App& app, adapters::ControlCommand c) {
  if (!app.handles.control_commands) return Error(ErrorKind::Other, "channel closed");
  return app.handles.control_commands->try_send(std::move(c));
}

}  // namespace

void first_run_open_at_start(App& app) {
  {
    // The read lock ends with this block, before the dialog window is added. A poisoned lock is
    // treated like a finished first run: no wizard.
    auto st = app.handles.settings->read();
    if (st.poisoned() || st->first_run_done) return;
  }
  auto id = dialog_window_add(app, "Первый запуск", model::PanelKind::FirstRun, fr_log(),
                              "first run not opened: workspace lock poisoned");
  // On failure the done flag stays unset, so the next start can try again.
  if (!id) return;
  app.first_run.panel_id = *id;
  dialog_rooms(app).first_run = fr::WizardState{*id, 0, static_cast<uint8_t>(fr::Source::Binance)};
  fr_log().info("first run: wizard opened");
  request_redraw_all_windows(app);
}

void first_run_apply_source(App& app) {
  fr::WizardState& w = dialog_rooms(app).first_run;
  if (!w.open()) return;
  if (w.page >= 2) return first_run_mark_done(app, true);
  if (w.page == 1) {
    w.page = 2;
    request_redraw_all_windows(app);
    return;
  }
  // The copy lets the save and the commands below run after the write lock is released. It stays
  // empty when the lock is poisoned, which skips them, while the wizard still moves to page 1.
  std::optional<settings::ConnectionsSettings> copy;
  {
    auto st = app.handles.settings->write();
    if (st.poisoned()) {
      fr_log().warn("first run: settings lock poisoned");
    } else {
      (void)fr::connections_select_source(st->connection, w.source);
      copy = st->connection;
    }
  }
  if (copy) {
    if (Status s = save_settings_now(app); !s) fr_log().warn("first run: save after source apply: {}", s.error().message);
    // Brings the adapters in line with the settings: the active connection is started if it has
    // autoconnect and is stopped; other running ones are stopped, and so is an active one without
    // autoconnect. Demo entries are left alone. With a demo at 0, a stopped active autoconnect
    // entry at 1 and a running one at 2, the commands are start 1 and stop 2.
    for (size_t i = 0; i < copy->items.size(); ++i) {
      const settings::ConnectionSettings& c = copy->items[i];
      if (c.kind == settings::ConnectionKind::Demo) continue;
      const bool running = !std::holds_alternative<adapters::StatusStopped>(dialogs::common::adapter_status_of(app, c.id));
      if (i == copy->active && c.autoconnect) {
        if (running) continue;
        auto spec = adapters::adapter_spec_from_connection(c);
        auto* s = std::get_if<adapters::AdapterSpec>(&spec);
        // A connection that yields no adapter spec gets no start command, and the loop goes on to
        // the others.
        if (!s) continue;
        if (Status sent = send(app, adapters::ControlStart{c.id, *s}); !sent)
          fr_log().warn("first run: start not sent: {}", sent.error().message);
      } else if (running) {
        if (Status sent = send(app, adapters::ControlStop{c.id}); !sent)
          fr_log().warn("first run: stop not sent: {}", sent.error().message);
      }
    }
    fr_log().info("first run: source {} applied", fr::source_name(w.source));
  }
  if (dialog_rooms(app).first_run.open()) dialog_rooms(app).first_run.page = 1;
  request_redraw_all_windows(app);
}

void first_run_mark_done(App& app, bool start_tour) {
  {
    auto st = app.handles.settings->write();
    if (!st.poisoned()) st->first_run_done = true;
  }
  if (Status s = save_settings_now(app); !s) fr_log().warn("first run: save done flag: {}", s.error().message);
  // The open state, panel id and OS window are read before the source becomes kClosed:
  // wizard_window finds nothing for a closed wizard, and the panel would then never be closed.
  const bool was_open = dialog_rooms(app).first_run.open();
  const uint64_t panel = dialog_rooms(app).first_run.panel;
  const std::optional<uint64_t> os = wizard_window(app);
  dialog_rooms(app).first_run.source = fr::kClosed;
  app.first_run.panel_id.reset();
  if (was_open && os) close_panel(app, panel, *os);
  if (start_tour) {
    app.first_run.os_window = main_os_window(app);
    dialog_rooms(app).tour_step = 0;
    fr_log().info("first run: tour started");
  }
  request_redraw_all_windows(app);
}

std::vector<fr::TourStep> first_run_tour_layout(App& app, uint64_t os_window) {
  auto it = app.windows.os_windows.find(os_window);
  if (it == app.windows.os_windows.end()) return {};
  const render::OsWindow& os = it->second;
  auto wid = window_registry_workspace_id(app.windows, os_window);
  if (!wid) return {};
  std::optional<uint64_t> dom, tape;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return {};
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return {};
    // The lowest id wins when several panels share a kind, so the tour points at the same panel
    // whatever order they are walked in. With Dom panels 7 and 3, it takes 3.
    for (const auto& [id, p] : w->panels) {
      if (p.kind == model::PanelKind::Dom && (!dom || id < *dom)) dom = id;
      if (p.kind == model::PanelKind::Tape && (!tape || id < *tape)) tape = id;
    }
  }
  std::optional<render::Rect> dom_rect, tape_rect;
  if (dom) dom_rect = panel_rect_in_window(app, os, os_window, *dom);
  if (tape) tape_rect = panel_rect_in_window(app, os, os_window, *tape);
  auto [lw, lh] = render::window_inner_size_logical(os);
  // Ends as the index of the last menu entry of kind 1, or 0 when there is none.
  size_t window_button = 0;
  for (size_t i = 0; i < app.status_bar.menu.size(); ++i)
    if (app.status_bar.menu[i].kind == 1) window_button = i;
  return fr::tour_steps(dom_rect, tape_rect, os.is_main, lw, lh, window_button);
}

std::optional<fr::TourShown> first_run_tour_hit(App& app, uint64_t os_window) {
  // An empty optional differs from every id, so this also returns when no tour runs.
  if (app.first_run.os_window != os_window) return std::nullopt;
  auto it = app.windows.os_windows.find(os_window);
  if (it == app.windows.os_windows.end()) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(it->second);
  return fr::tour_shown(first_run_tour_layout(app, os_window), dialog_rooms(app).tour_step, lw, lh);
}

void first_run_tour_end(App& app) {
  app.first_run.os_window.reset();
  request_redraw_all_windows(app);
}

void first_run_tour_finish(App& app) {
  if (!app.first_run.os_window) return;
  ++dialog_rooms(app).tour_step;
  // The raised step is compared with a fresh layout: with 4 steps, going on from step 3 gives 4
  // and ends the tour. An empty layout ends it at once.
  if (dialog_rooms(app).tour_step >= first_run_tour_layout(app, *app.first_run.os_window).size()) {
    app.first_run.os_window.reset();
    fr_log().info("first run: tour finished");
  }
  request_redraw_all_windows(app);
}

bool first_run_tour_key(App& app, uint64_t os_window, bool enter, bool escape) {
  if (app.first_run.os_window != os_window) return false;
  if (enter) first_run_tour_finish(app);
  else if (escape && !escape_guarded(app)) first_run_tour_end(app);
  return true;
}

bool first_run_tour_press(App& app, const PressContext& ctx) {
  if (app.first_run.os_window != ctx.window) return false;
  if (auto t = first_run_tour_hit(app, ctx.window)) {
    if (t->overlay.forward.contains(ctx.x, ctx.y)) first_run_tour_finish(app);
    else if (t->overlay.back.contains(ctx.x, ctx.y)) first_run_tour_end(app);
  }
  return true;
}

bool first_run_key_link(App& app, const KeyContext& ctx) {
  if (!ctx.event || !ctx.event->pressed || !wizard_in_window(app, ctx.window)) return false;
  if (ctx.edit.escape) {
    if (escape_guarded(app)) return true;
    first_run_mark_done(app, false);
    // Armed after the close, so an Escape that arrives while the guard holds is swallowed by the
    // wizard and the tour instead of acted on.
    escape_guard_arm(app);
  } else if (ctx.edit.enter) {
    first_run_apply_source(app);
  }
  return true;
}

bool first_run_click_link(App& app, const PressContext& ctx) {
  if (!wizard_in_window(app, ctx.window)) return false;
  fr::WizardState& w = dialog_rooms(app).first_run;
  auto rect = panel_rect_in_window(app, *ctx.os, ctx.window, w.panel);
  if (!rect) return true;
  // Uses the same page, source and connection list as first_run_body, so the hit areas follow what
  // is drawn; change both calls together.
  auto l = fr::wizard_layout(*rect, w.page, w.source, connection_items(app));
  if (!l) return true;
  const uint8_t hit = fr::wizard_hit(*l, ctx.x, ctx.y);
  // Hits 0 to 2 are the source values themselves. Choosing one only marks it;
  // first_run_apply_source puts it into the settings.
  if (hit <= 2) w.source = hit;
  else if (hit == fr::kHitBack) w.page = w.page > 0 ? static_cast<uint8_t>(w.page - 1) : 0;
  else if (hit == fr::kHitForward) first_run_apply_source(app);
  else if (hit == fr::kHitSkip) first_run_mark_done(app, false);
  else if (hit == fr::kHitConnections) dialogs::connections::connections_window_open(app, app.connections_room);
  request_redraw(app, ctx.window);
  return true;
}

void first_run_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  // The id test keeps another first-run panel from drawing this wizard's state; such a panel, or a
  // frame without settings, gets the placeholder.
  if (!app || !dialog_rooms(*app).first_run.open() || dialog_rooms(*app).first_run.panel != b.panel.id || !b.frame.settings)
    return panel_placeholder_body(b);
  const fr::WizardState& w = dialog_rooms(*app).first_run;
  auto l = fr::wizard_layout(b.content, w.page, w.source, b.frame.settings->connection.items);
  if (!l) return;
  fr::wizard_render(*l, w.source, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

}  // namespace korvid::ui::app
