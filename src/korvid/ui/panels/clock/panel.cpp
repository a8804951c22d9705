#include "korvid/ui/panels/clock/panel.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>


#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/clock/draw.h"
#include "korvid/ui/panels/clock/page.h"
#include "korvid/ui/panels/clock/page_draw.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::clock {

namespace {

spdlog::logger& clock_ops_log() { return log::get("korvid::ui::render::app::clock_timer_ops"); }

int64_t unix_now(const UiContext& ui) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(ui.time_source().system_now().time_since_epoch());
  return std::max<int64_t>(s.count(), 0);
}

std::optional<std::pair<uint64_t, uint64_t>> find_page_of_kind(UiContext& ui, model::PanelKind target) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels)
      if (p.kind == model::PanelKind::PanelSettings && p.target_kind == target) return std::make_pair(w.id, id);
  return std::nullopt;
}

std::pair<uint8_t, uint8_t> page_modes(UiContext& ui, bool& ok) {
  auto s = ui.shared_handles().settings->read();
  ok = !s.poisoned();
  if (!ok) return {0, 0};
  return {static_cast<uint8_t>(s->clock.mode), static_cast<uint8_t>(s->timer.mode)};
}

}  // namespace

void clock_panel_body(const PanelBody& b) {
  const auto now = static_cast<int64_t>(b.frame.now_unix_ms / 1000);
  clock_panel_render(b.frame.settings->clock, b.content, *b.frame.ui_metrics, now, b.main, b.text);
}

std::vector<std::pair<std::string, render::Rect>> clock_a11y_items(UiContext& ui, const render::Rect& content) {
  auto s = ui.shared_handles().settings->read();
  if (s.poisoned()) return {};
  return clock_nodes(s->clock, content, unix_now(ui));
}

// ---- the clock and timer settings page ----

void clock_timer_open_settings(UiContext& ui, uint64_t panel_id) {
  auto panel = trade_entry::panel_copy(ui, panel_id);
  if (!panel || (panel->kind != model::PanelKind::Clock && panel->kind != model::PanelKind::Timer)) return;
  const bool clock = panel->kind == model::PanelKind::Clock;
  if (auto found = find_page_of_kind(ui, panel->kind)) {
    if (auto os_id = ui.window_lookup().os_window_of(found->first)) return ui.dialog_windows().dialog_window_raise(*os_id);
  }
  auto id = ui.dialog_windows().dialog_window_add(fmt::format("Настройки: {}", model::panel_kind_name(panel->kind)),
                                                 model::PanelKind::PanelSettings, clock_ops_log(),
                                                 "clock-timer settings not opened: workspace lock poisoned");
  if (!id) return;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        if (auto p = w.panels.find(*id); p != w.panels.end()) p->second.target_kind = panel->kind;
  }
  clock_ops_log().info("clock-timer: {} settings window opened (panel_id={})", clock ? "Clock" : "Timer", *id);
  ui.redraw_all();
}

// The page is alone in its window, so the window's settings panel is the page when its target is.
std::optional<uint64_t> find_clock_settings_panel(UiContext& ui, uint64_t os_window) {
  auto id = ui.dialog_windows().dialog_panel_in_window(os_window, model::PanelKind::PanelSettings);
  if (!id || clock_settings_target_kind(ui, *id) == 255) return std::nullopt;
  return id;
}

uint8_t clock_settings_target_kind(UiContext& ui, uint64_t panel_id) {
  auto p = trade_entry::panel_copy(ui, panel_id);
  if (!p || p->kind != model::PanelKind::PanelSettings) return 255;
  const auto t = static_cast<uint8_t>(p->target_kind);
  return t == kPageClock || t == kPageTimer ? t : 255;
}

void clock_timer_apply_setting(UiContext& ui, uint8_t code) {
  kit::UiHandles& h = ui.shared_handles();
  uint32_t before = 0;
  {
    auto s = h.settings->read();
    if (!s.poisoned()) before = s->timer.interval_sec;
  }
  bool changed = false;
  {
    auto s = h.settings->write();
    if (s.poisoned()) {
      clock_ops_log().warn("clock-timer settings not applied: settings lock poisoned");
      return;
    }
    changed = clock_timer_settings_edit(code, *s);
  }
  if (!changed) return;
  if (Status saved = ui.save_settings(); !saved) clock_ops_log().warn("clock-timer settings save: {}", saved.error().message);
  std::optional<uint32_t> after;
  {
    auto s = h.settings->read();
    if (!s.poisoned()) after = s->timer.interval_sec;
  }
  if (after && *after != before) {
    auto ws = h.workspace->write();
    if (!ws.poisoned())
      for (auto& w : ws->windows)
        for (auto& [id, p] : w.panels)
          if (p.timer_run) {
            p.timer_run->phase = model::TimerRun::Phase::Idle;
            p.timer_run->started.reset();
          }
  }
  ui.redraw_all();
  clock_ops_log().info("clock-timer: setting {} applied", clock_timer_setting_name(code));
}

bool clock_settings_click(UiContext& ui, uint64_t os_window, const render::Rect& page, float x, float y) {
  auto panel = find_clock_settings_panel(ui, os_window);
  if (!panel) return false;
  const uint8_t target = clock_settings_target_kind(ui, *panel);
  if (target == 255) return false;
  bool ok = false;
  const auto [cm, tmode] = page_modes(ui, ok);
  if (!ok) return false;
  const uint8_t hit = clock_timer_settings_hit(target, cm, tmode, clock_timer_page_rects(page), x, y);
  if (hit == kHitOutside) return false;
  // Target 0: the columns-add dialog lists the clock's exchanges.
  if (hit == kHitExchanges) (void)ui.open_dialog(model::PanelKind::Columns, 0);
  else if (hit == kHitClose) {
    ui.close_panel(*panel, os_window);
  } else if (hit < kHitClose) {
    clock_timer_apply_setting(ui, hit);
  }
  return true;
}

bool clock_settings_mouse_down_link(UiContext& ui, const PressContext& p) {
  if (!p.os) return false;
  auto panel = find_clock_settings_panel(ui, p.window);
  if (!panel) return false;
  auto page = ui.panel_rect_in(*p.os, p.window, *panel);
  if (!page) return false;
  return clock_settings_click(ui, p.window, *page, p.x, p.y);
}

bool close_settings_in_window_link(UiContext& ui, const KeyContext& k) {
  if (!k.event || !k.event->pressed || k.event->named != kit::NamedKey::Escape) return false;
  auto panel = find_clock_settings_panel(ui, k.window);
  if (!panel) return false;
  ui.close_panel(*panel, k.window);
  return true;
}

bool clock_timer_page_body(const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return false;
  clock_timer_settings_render(static_cast<uint8_t>(b.panel.target_kind), *b.frame.settings, b.content,
                              *b.frame.ui_metrics, b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
  return true;
}

std::vector<std::pair<std::string, render::Rect>> clock_page_items(UiContext& ui, uint64_t panel_id,
                                                                    const render::Rect& page) {
  const uint8_t target = clock_settings_target_kind(ui, panel_id);
  bool ok = false;
  const auto [cm, tmode] = page_modes(ui, ok);
  std::vector<std::pair<std::string, render::Rect>> out;
  if (target == 255 || !ok) return out;
  for (auto& item : clock_timer_settings_layout(target, cm, tmode, clock_timer_page_rects(page)))
    out.emplace_back(std::move(item.text), item.rect);
  return out;
}

}  // namespace korvid::ui::panels::clock
