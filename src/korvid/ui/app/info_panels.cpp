#include "korvid/ui/app/info_panels.h"

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/app/trade_entry_common.h"
#include "korvid/ui/panels/clock/draw.h"
#include "korvid/ui/panels/timer/draw.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace ck = panels::clock;
namespace tm = panels::timer;

namespace {

int64_t unix_now(const App& app) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(app.clock->system_now().time_since_epoch());
  return std::max<int64_t>(s.count(), 0);
}

}  // namespace

void clock_panel_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  ck::clock_panel_render(b.frame.settings->clock, b.content, *b.frame.ui_metrics, now, b.main, b.text);
}

void timer_panel_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  if (!b.panel.timer_state) return;
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  const tm::TimerShown shown = tm::timer_shown(*b.panel.timer_state, b.frame.settings->timer, b.frame.now, now);
  tm::timer_panel_render(shown, b.content, *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
}

void timer_button_press(App& app, uint64_t panel_id, int button) {
  uint64_t full = 300000;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) full = tm::timer_full_ms(s->timer);
  }
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return;
    for (auto& w : ws->windows) {
      auto p = w.panels.find(panel_id);
      if (p == w.panels.end() || !p->second.timer_state) continue;
      tm::timer_button(*p->second.timer_state, button, full, app.clock->now());
      log::get("korvid::ui::render::app::clock_timer_ops")
          .info("clock-timer: timer panel={} button {}", panel_id, button == 0 ? "start/pause" : "reset");
    }
  }
  request_redraw_all_windows(app);
}

bool timer_panel_mouse_down_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  auto hit = panel_leaf_at(app, *p.os, p.window, p.x, p.y);
  if (!hit || hit->panel.kind != model::PanelKind::Timer) return false;
  const render::Rect content = panel_content_rect(hit->panel, hit->rect);
  if (p.y < content.y) return false;
  bool candle = false;
  {
    auto s = app.handles.settings->read();
    candle = !s.poisoned() && s->timer.mode == settings::TimerMode::Candle;
  }
  const tm::TimerLayout l = tm::timer_panel_layout(content, candle);
  const auto in = [&](const render::Rect& r) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; };
  if (in(l.first)) timer_button_press(app, hit->panel.id, 0);
  else if (in(l.second)) timer_button_press(app, hit->panel.id, 1);
  return true;
}

std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(const App& app, const render::Rect& content) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return {};
  return ck::clock_nodes(s->clock, content, unix_now(app));
}

std::vector<std::pair<std::string, render::Rect>> timer_a11y_items(const App& app, uint64_t panel_id,
                                                                    const render::Rect& content) {
  settings::TimerSettings ts;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return {};
    ts = s->timer;
  }
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return {};
  for (const auto& w : ws->windows) {
    auto p = w.panels.find(panel_id);
    if (p == w.panels.end() || !p->second.timer_state) continue;
    return tm::timer_nodes(tm::timer_shown(*p->second.timer_state, ts, app.clock->now(), unix_now(app)), content);
  }
  return {};
}

}  // namespace korvid::ui::app
