#include "korvid/ui/app/roll/roll.h"

#include <unistd.h>

#include "korvid/common/config_dir.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/panels/dom/col_buckets.h"
#include "korvid/util/log.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::app {

namespace {
bool col_buckets_step(App& app) {
  panels::dom::refresh_col_buckets(app, app.dom_views, app.now_unix_secs);
  return false;
}
}  // namespace

const RollTable& default_roll_steps() {
  static const RollTable table = {{
      {"refresh_col_buckets", col_buckets_step},
      {"apply_contract_multipliers", apply_contract_multipliers},
      {"drain_quik_exec_reports", drain_quik_exec_reports},
      {"sample_book_rings", sample_book_rings},
      {"tick_timers_and_clocks", tick_timers_and_clocks},
      {"refresh_instrument_picker", refresh_instrument_picker},
      {"refresh_connection_accounts", refresh_connection_accounts},
      {"apply_contract_expiry", apply_contract_expiry},
      {"room_roll_steps", room_roll_steps},
      {"load_price_notes", load_price_notes},
      {"load_chart_drawings", load_chart_drawings},
      {"history_pump", history_pump_step},
      {"apply_ring_depth", apply_ring_depth},
      {"trading_pump", trading_pump_step},
      {"poll_journal", poll_journal},
      {"update_mode_indicator", update_mode_indicator},
      {"apply_expired_recenter", apply_expired_recenter},
  }};
  return table;
}

namespace {
// The CPU line of the perf log, once a period of a second is over (the threads' stat files
// are read only then).
void perf_cpu_sample(App& app) {
  const Instant now = app.clock->now();
  CpuPeriod& p = app.perf_cpu;
  if (p.start && now >= *p.start && now - *p.start < std::chrono::seconds(1)) return;
  static const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  const ThreadCpu cpu = thread_cpu_read("/proc/self/task", static_cast<long>(gettid()));
  if (auto line = cpu_period_step(p, now, cpu, app.frames_presented, ticks_per_second))
    log::get("korvid::ui::render::app::redraw").info("{}", *line);
}
}  // namespace

bool step_demo_fills(App& app) {
  demo_fills_step(app);
  return false;
}

std::string storage_failure_text(const App& app) {
  std::vector<std::string> parts;
  if (app.settings_save_failed) parts.emplace_back("Настройки не сохраняются");
  if (!app.notes_room.save_failed.empty()) parts.emplace_back("Заметки не сохраняются");
  if (app.trading_ui.state && app.trading_ui.state->journal && app.trading_ui.state->journal->failing())
    parts.emplace_back("Журнал сделок не записывается");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

void roll(App& app, WakeKind kind) {
  app.now_unix_secs = unix_seconds(app.clock->system_now());
  if (app.perf_log) perf_cpu_sample(app);
  if (kind == WakeKind::Data) {
    step_demo_fills(app);
    request_data_redraw_all_windows(app);
    return;
  }
  bool redraw = false;
  for (const RollStep& step : app.roll_steps) redraw = step.run(app) || redraw;
  // Sends the adapters refused are tried again until they go.
  if (app.subscriptions_retry) sync_subscriptions(app, app);
  // Connection states reach the status bar only through its chips.
  auto chips = status_bar_chips(app);
  if (chips != app.last_chips) {
    places_taken_notice(app, app.last_chips, chips);
    app.last_chips = std::move(chips);
    redraw = true;
  }
  // Files set aside after the start (drawings and price notes load late) are named too.
  set_aside_notice_show(app, app, common::config_dir_of(app.config_dir));
  // A store that cannot write says so in the status bar while it cannot.
  if (std::string storage = storage_failure_text(app); storage != app.status_bar.status_text) {
    app.status_bar.status_text = std::move(storage);
    redraw = true;
  }
  // The card leaves the screen at its deadline.
  if (app.notice_shown && app.notice && unix_millis(app.clock->system_now()) >= app.notice->deadline_ms) redraw = true;
  if (redraw) request_redraw_all_windows(app);
}

}  // namespace korvid::ui::app
