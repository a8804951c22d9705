/*
 * Connects the timer's run to the window: a frame draws it, a press changes it and an
 * accessibility query describes it. The run is changed in place inside the workspace, so the next
 * frame shows the result of a press. Frames take their settings and clocks from the frame data,
 * while presses and queries read the shared settings and the time source themselves.
 */
#include "korvid/ui/panels/timer/panel.h"

#include <algorithm>
#include <chrono>

#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/timer/draw.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::timer {

namespace {

// A system clock set before 1970 gives a negative count, which becomes 0.
int64_t unix_now(const UiContext& ui) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(ui.time_source().system_now().time_since_epoch());
  return std::max<int64_t>(s.count(), 0);
}

}  // namespace

void timer_panel_body(const PanelBody& b) {
  if (!b.panel.timer_run) return;
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  const TimerShown shown = timer_shown(*b.panel.timer_run, b.frame.settings->timer, b.frame.now, now);
  timer_panel_render(shown, b.content, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

void timer_button_press(UiContext& ui, uint64_t panel_id, int button) {
  kit::UiHandles& h = ui.shared_handles();
  // In milliseconds, so five minutes: the full length used when the settings are poisoned.
  uint64_t full = 300000;
  {
    auto s = h.settings->read();
    if (!s.poisoned()) full = timer_full_ms(s->timer);
  }
  {
    // The settings guard has ended by here, so the two are not held together. This one ends before
    // the redraw.
    auto ws = h.workspace->write();
    if (ws.poisoned()) return;
    for (auto& w : ws->windows) {
      auto p = w.panels.find(panel_id);
      if (p == w.panels.end() || !p->second.timer_run) continue;
      timer_button(*p->second.timer_run, button, full, ui.time_source().now());
      log::get("korvid::ui::render::app::clock_timer_ops")
          .info("clock-timer: timer panel={} button {}", panel_id, button == 0 ? "start/pause" : "reset");
    }
  }
  ui.redraw_all();
}

bool timer_panel_mouse_down_link(UiContext& ui, const PressContext& p) {
  if (!p.panel || p.panel->kind != model::PanelKind::Timer) return false;
  const render::Rect& content = p.panel->content;
  if (p.y < content.y) return false;
  bool candle = false;
  {
    auto s = ui.shared_handles().settings->read();
    candle = !s.poisoned() && s->timer.mode == settings::TimerMode::Candle;
  }
  const TimerLayout l = timer_panel_layout(content, candle);
  // Left and top edges are inside, right and bottom outside: x 10 with width 20 takes 10 up to,
  // but not including, 30.
  const auto in = [&](const render::Rect& r) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; };
  if (in(l.first)) timer_button_press(ui, p.panel->panel_id, 0);
  else if (in(l.second)) timer_button_press(ui, p.panel->panel_id, 1);
  return true;
}

std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(UiContext& ui, uint64_t panel_id,
                                                                    const render::Rect& content) {
  kit::UiHandles& h = ui.shared_handles();
  settings::TimerSettings ts;
  {
    auto s = h.settings->read();
    if (s.poisoned()) return {};
    // Copied so that the settings guard ends before the workspace is read.
    ts = s->timer;
  }
  auto ws = h.workspace->read();
  if (ws.poisoned()) return {};
  for (const auto& w : ws->windows) {
    auto p = w.panels.find(panel_id);
    if (p == w.panels.end() || !p->second.timer_run) continue;
    return timer_nodes(timer_shown(*p->second.timer_run, ts, ui.time_source().now(), unix_now(ui)), content);
  }
  return {};
}

}  // namespace korvid::ui::panels::timer
