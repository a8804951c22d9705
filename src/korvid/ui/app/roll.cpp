/*
 * Runs the App's periodic work and decides whether its windows need repainting. roll stamps
 * app.now_unix_secs first, because a step such as the column bucket refresh reads it, then either
 * answers a data wake at once or walks the step table held in App. A step returns true to ask for
 * a redraw; those answers, changed status chips and an expired notice are gathered into one
 * request at the end.
 */
#include "korvid/ui/app/roll.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/status_bar.h"
#include "korvid/ui/app/subscriptions.h"

namespace korvid::ui::app {

namespace {
bool not_landed(App&) { return false; }

// The QUIK execution items are taken whole; nothing applies them until the trading core lands.
bool drain_quik_exec_reports(App& app) {
  if (!app.handles.quik_exec_queue) return false;
  std::lock_guard lock(app.handles.quik_exec_queue->mutex);
  app.handles.quik_exec_queue->items.clear();
  return false;
}

bool col_buckets_step(App& app) {
  refresh_col_buckets(app, app.now_unix_secs);
  return false;
}

// The settings lock is released before the connection snapshot is taken, so the two are not held
// together. One switched-on demo connection is enough for demo, one connected status for live;
// without a connection_status handle live comes out false.
bool update_mode_indicator(App& app) {
  ModeIndicator& m = app.status_bar.mode_indicator;
  bool live = false, demo = false;
  {
    auto s = app.handles.settings->read();
    // A poisoned lock leaves the indicator as it was and asks for no redraw.
    if (s.poisoned()) return false;
    for (const auto& c : s->connection.items) demo = demo || (c.kind == settings::ConnectionKind::Demo && c.demo_on);
  }
  if (app.handles.connection_status) {
    for (const auto& [id, st] : app.handles.connection_status->snapshot())
      live = live || std::holds_alternative<adapters::StatusConnected>(st);
  }
  bool changed = m.live != live || m.demo != demo;
  m.live = live;
  m.demo = demo;
  connection_mode_label(m);
  return changed;
}
}  // namespace

const RollTable& default_roll_steps() {
  static const RollTable table = {{
      {"refresh_col_buckets", col_buckets_step},
      {"apply_contract_multipliers", not_landed},
      {"drain_quik_exec_reports", drain_quik_exec_reports},
      {"sample_book_rings", not_landed},
      {"tick_timers_and_clocks", not_landed},
      {"refresh_instrument_picker", not_landed},
      {"refresh_connection_accounts", not_landed},
      {"apply_contract_expiry", not_landed},
      {"autosave_notebook", not_landed},
      {"load_price_notes", not_landed},
      {"load_chart_drawings", not_landed},
      {"history_pump", not_landed},
      {"apply_ring_depth", not_landed},
      {"trading_pump", not_landed},
      {"poll_journal", not_landed},
      {"update_mode_indicator", update_mode_indicator},
      {"apply_expired_recenter", not_landed},
  }};
  return table;
}

bool step_demo_fills(App&) { return false; }

void roll(App& app, WakeKind kind) {
  app.now_unix_secs = unix_seconds(app.clock->system_now());
  // A data wake redraws unconditionally and leaves the steps, the subscription retry and the chips
  // to other wakes.
  if (kind == WakeKind::Data) {
    step_demo_fills(app);
    request_redraw_all_windows(app);
    return;
  }
  bool redraw = false;
  // step.run stands first in the ||, so a step still runs after an earlier one has asked for a
  // redraw.
  for (const RollStep& step : app.roll_steps) redraw = step.run(app) || redraw;
  // Sends the adapters refused are tried again until they go.
  if (app.subscriptions_retry) sync_subscriptions(app);
  // Connection states reach the status bar only through its chips.
  auto chips = status_bar_chips(app);
  if (chips != app.last_chips) {
    app.last_chips = std::move(chips);
    redraw = true;
  }
  // The card leaves the screen at its deadline.
  if (app.notice_shown && app.notice && unix_millis(app.clock->system_now()) >= app.notice->deadline_ms) redraw = true;
  if (redraw) request_redraw_all_windows(app);
}

}  // namespace korvid::ui::app
