#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/notes/panel.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/app/routing/panel_header_press.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/dom/clear_press.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/keys.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/dom/layout.h"
#include "korvid/ui/panels/dom/wheel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/panels/bubble/edits.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/panels/tape/wheel.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

spdlog::logger& hotkeys_log() { return log::get("korvid::ui::render::app::hotkeys"); }

using settings::HotkeyAction;

std::optional<std::pair<uint64_t, model::PanelKind>> hotkey_focus_panel(App& app, uint64_t window) {
  auto it = app.panel_views.hovered_panel.find(window);
  if (it == app.panel_views.hovered_panel.end()) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, it->second);
  if (p == nullptr) return std::nullopt;
  return std::pair{it->second, p->kind};
}

bool is_ladder(model::PanelKind k) { return k == model::PanelKind::Dom || k == model::PanelKind::BubbleDom; }

bool targets_hovered_panel(HotkeyAction a) {
  auto n = static_cast<uint8_t>(a);
  return n == 4 || n == 5 || n == 8 || (n >= 12 && n <= 18) || n >= 23;
}

}  // namespace

void recenter_panel_and_redraw(App& app, uint64_t panel_id) {
  recenter_panel(app, panel_id);
  request_redraw_all_windows(app);
}

void recenter_all_ladders(App& app) {
  std::vector<uint64_t> ids;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    for (const model::WindowState& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (is_ladder(p.kind)) ids.push_back(id);
      }
    }
  }
  for (uint64_t id : ids) recenter_panel(app, id);
  if (!ids.empty()) request_redraw_all_windows(app);
}

bool handle_hotkey(App& app, const KeyContext& ctx) {
  const KeyEvent& e = *ctx.event;
  input::LogicalKey logical{e.logical_named, e.named == NamedKey::Escape, e.logical};
  std::optional<settings::HotkeyKey> key = input::key_event_combo(e.code, logical);
  if (!key) return false;
  const uint32_t m = app.modifiers;
  settings::KeyCombo combo = input::event_combo(*key, m & kModControl, m & kModAlt, m & kModShift, m & kModSuper);
  std::optional<HotkeyAction> action;
  std::vector<HotkeyAction> conflicts;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return false;
    action = settings::hotkey_action_for_combo(s->hotkeys, combo);
    if (action) conflicts = settings::hotkey_conflicts(s->hotkeys, *action);
  }
  if (!action) return false;
  // Holding an order key must not send one order per auto-repeat.
  if (e.repeat && !input::hotkey_action_repeats(*action)) return true;
  if (targets_hovered_panel(*action) && ctx.os) update_hovered_panel(app, *ctx.os, ctx.window);
  const std::string_view name = settings::hotkey_action_info(*action).name;
  if (!conflicts.empty()) {
    std::string list;
    for (HotkeyAction c : conflicts) {
      if (!list.empty()) list += ", ";
      list += settings::hotkey_action_info(c).name;
    }
    hotkeys_log().warn("hotkey conflict: {} also bound to [{}]", name, list);
  }
  hotkeys_log().info("hotkey: {} -> {}", input::hotkey_key_debug(*key), name);
  auto hovered = [&]() -> std::optional<uint64_t> {
    auto it = app.panel_views.hovered_panel.find(ctx.window);
    if (it == app.panel_views.hovered_panel.end()) return std::nullopt;
    return it->second;
  };
  switch (*action) {
    case HotkeyAction::OpenConnections: (void)app.open_dialog(model::PanelKind::Connections, 0); break;
    case HotkeyAction::AddDom: open_aux_panel(app, model::PanelKind::Dom); break;
    case HotkeyAction::AddTape: open_aux_panel(app, model::PanelKind::Tape); break;
    case HotkeyAction::ToggleAllHeaders: toggle_window_headers(app, ctx.window); break;
    // Mouse modifiers: the press that drags or merges reads them.
    case HotkeyAction::DragPanel:
    case HotkeyAction::DockMerge: break;
    case HotkeyAction::ClosePanel:
      if (auto p = hovered()) close_panel(app, *p, ctx.window);
      break;
    case HotkeyAction::TogglePanelHeader:
      if (auto p = hovered()) toggle_panel_header(app, *p);
      break;
    case HotkeyAction::Recenter:
      if (auto f = hotkey_focus_panel(app, ctx.window); f && is_ladder(f->second)) recenter_panel_and_redraw(app, f->first);
      break;
    case HotkeyAction::RecenterAll: recenter_all_ladders(app); break;
    case HotkeyAction::ToggleBubbleZone: if (ctx.os) panels::bubble::bubble_zone_toggle_at_cursor(app, *ctx.os, ctx.window); break;
    case HotkeyAction::BubbleSignalLevel: if (ctx.os) panels::bubble::bubble_level_mode_toggle(app, *ctx.os, ctx.window); break;
    case HotkeyAction::BubbleManualRuler: if (ctx.os) panels::bubble::bubble_dom_hotkey_action(app, *ctx.os, ctx.window); break;
    case HotkeyAction::BubbleVolumeUnit: if (ctx.os) panels::bubble::bubble_volume_unit_hotkey(app, *ctx.os, ctx.window); break;
    case HotkeyAction::ChartReset:
    case HotkeyAction::ChartZoomIn:
    case HotkeyAction::ChartZoomOut:
    case HotkeyAction::ChartPanLeft:
    case HotkeyAction::ChartPanRight:
    case HotkeyAction::ChartHome:
    case HotkeyAction::ChartLogScale:
    case HotkeyAction::ChartPercentScale:
    case HotkeyAction::ChartInvertScale:
      if (auto p = hovered()) panels::chart::chart_view_hotkey(app, *p, *action);
      break;
    case HotkeyAction::ChartToolTrend:
    case HotkeyAction::ChartToolHorizontal:
    case HotkeyAction::ChartToolVertical:
    case HotkeyAction::ChartToolRectangle:
    case HotkeyAction::ChartToolFibonacci:
    case HotkeyAction::ChartToolElliott:
    case HotkeyAction::ChartDrawingMagnet:
    case HotkeyAction::ChartDrawingKeep:
    case HotkeyAction::ChartDrawingLockAll:
    case HotkeyAction::ChartDrawingHideAll:
    case HotkeyAction::ChartDrawingRemoveAll:
      if (auto p = hovered()) panels::chart::chart_drawing_hotkey(app, *p, *action);
      break;
    // The DOM's clear bar under the cursor.
    case HotkeyAction::ClearDomColumn:
      if (ctx.os) panels::dom::dom_clear_bar_hotkey(app, *ctx.os, ctx.window);
      break;
    case HotkeyAction::ResetDom:
      if (ctx.os) panels::dom::dom_clear_bar_key(app, *ctx.os, ctx.window);
      break;
    // The order actions: the one order path.
    default: trade_entry_hotkey(app, app.trading_ui, *action, ctx); break;
  }
  request_redraw_all_windows(app);
  return true;
}

void update_hovered_panel(App& app, const render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  auto& hovered = app.panel_views.hovered_panel;
  if (!(y >= 0) || ((os.has_title_bar || os.is_main) && y < 28)) {
    hovered.erase(window);
    return;
  }
  if (!window_registry_workspace_id(app.windows, window)) return;
  if (auto found = trade_entry::pointer_panel_at(app, os, window, x, y)) {
    hovered[window] = found->panel_id;
  } else {
    hovered.erase(window);
  }
}

namespace {

}  // namespace

void mouse_wheel(App& app, render::OsWindow& os, const WheelDelta& delta, uint64_t window) {
  auto it = app.panel_views.hovered_panel.find(window);
  if (it == app.panel_views.hovered_panel.end()) return;
  const uint64_t panel = it->second;
  const float d = static_cast<float>(delta.y);
  if (d == 0 || !std::isfinite(d)) return;
  uint32_t fast = 10;
  std::optional<model::PanelKind> kind;
  settings::HeatmapSettings heat;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return;
    fast = s->dom.scroll_fast_multiplier;
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      if (const model::PanelState* p = model::workspace_panel(*ws, panel)) {
        kind = p->kind;
        if (p->kind == model::PanelKind::Heatmap) heat = model::effective_heatmap_settings(*p, *s).heatmap;
      }
    }
  }
  const float speed = (app.modifiers & kModShift) ? input::wheel_fast_speed(fast) : 1.0f;
  const float font = app.ui_metrics.row_height > 0 ? app.ui_metrics.row_height : 16.0f;
  if (kind == model::PanelKind::Chart) {
    (void)panels::chart::chart_wheel(app, os, window, panel, d);
    return;
  }
  if (kind == model::PanelKind::Screener) return panels::screener::screener_wheel_at(app, app.screener_room, os, window, panel, d);
  if (kind == model::PanelKind::Heatmap) return panels::heatmap_wheel(app, window, panel, d, (app.modifiers & kModShift) != 0, heat);
  if (kind == model::PanelKind::Tape) {
    panels::tape_wheel(app, app.tape_views, panel, d, speed, font);
    request_redraw(app, window);
    return;
  }
  if (kind == model::PanelKind::BubbleDom) return panels::bubble::bubble_dom_wheel(app, panel, d, window);
  if (kind == model::PanelKind::Dom) panels::dom_wheel(app, panel, d, speed, font);
  request_redraw(app, window);
}

}  // namespace korvid::ui::app

// ---------------------------------------------------------------- pointer

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

spdlog::logger& mouse_log() { return log::get("korvid::ui::render::app::input::mouse"); }
spdlog::logger& move_log() { return log::get("korvid::ui::render::app::window_move"); }

uint64_t pointer_now_ms(const App& app) { return unix_millis(app.clock->system_now()); }

render::Rect window_dock_area(const render::OsWindow& os) {
  auto [lw, lh] = render::window_inner_size_logical(os);
  return render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
}
model::DockRect dock_rect_of(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }

std::optional<uint64_t> hovered_in(const App& app, uint64_t window) {
  auto it = app.panel_views.hovered_panel.find(window);
  if (it == app.panel_views.hovered_panel.end()) return std::nullopt;
  return it->second;
}

bool modifier_held(uint32_t mods, settings::HotkeyModifier m) {
  using M = settings::HotkeyModifier;
  switch (m) {
    case M::Ctrl: return mods & kModControl;
    case M::Alt: return mods & kModAlt;
    case M::Shift: return mods & kModShift;
    case M::Super: return mods & kModSuper;
  }
  return false;
}

// The dock handlers reach the event's OsWindow through the registry, where it is not while
// the event runs: it goes back for the call.
template <class F>
void with_window_registered(App& app, uint64_t window, render::OsWindow& os, F&& f) {
  window_registry_put_back(app.windows, window, std::move(os));
  f();
  if (auto back = window_registry_take(app.windows, window)) os = std::move(*back);
}

// A divider, else any visible panel under the point (the binding grabs panels whose headers
// show too).
dock::DockPointerTarget divider_or_panel_at(const model::WindowState& w, const render::Rect& area, float x, float y) {
  dock::DockPointerTarget t = dock::dock_divider_at(w.dock, dock_rect_of(area), w.panels, x, y);
  if (t.kind != dock::DockPointerTarget::Kind::Nothing) return t;
  for (const model::DockLeafRect& l : dock::dock_leaf_rects(w.dock, dock_rect_of(area))) {
    if (l.visible && x >= l.rect.x && x < l.rect.x + l.rect.width && y >= l.rect.y && y < l.rect.y + l.rect.height)
      return {dock::DockPointerTarget::Kind::HeaderlessPanel, {}, l.panel_id, l.rect};
  }
  return t;
}

std::optional<input::ScreenRect> screen_rect(const MonitorRect& m) { return input::ScreenRect{m.x, m.y, m.width, m.height}; }

}  // namespace

bool drag_panel_modifier_down(App& app) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return false;
  auto text = settings::hotkey_binding_text(s->hotkeys, settings::HotkeyAction::DragPanel);
  if (!text) return false;
  auto combo = settings::parse_hotkey(*text);
  if (!combo || combo->ctrl || combo->alt || combo->shift || combo->super) return false;
  const auto* m = std::get_if<settings::HotkeyModifier>(&combo->key);
  return m != nullptr && modifier_held(app.modifiers, *m);
}

bool dock_merge_modifier_down(App& app) {
  auto s = app.handles.settings->read();
  if (s.poisoned()) return false;
  auto m = settings::dock_merge_modifier(s->hotkeys);
  return m && modifier_held(app.modifiers, *m);
}

// ---- press handlers ----

bool panel_drag_press(App& app, const PressContext& ctx) {
  if (!drag_panel_modifier_down(app)) return false;
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  dock::DockPointerTarget t;
  size_t panels = 0;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    t = divider_or_panel_at(*w, area, ctx.x, ctx.y);
    panels = model::dock_node_panel_ids(w->dock).size();
  }
  using K = dock::DockPointerTarget::Kind;
  if (t.kind == K::Nothing) return false;
  if (t.kind == K::Divider) {
    app.divider_drag = t.divider;
    return true;
  }
  if (panels > 1) {
    dock::PanelDragState c;
    c.phase = 0;
    if (auto pos = render::window_outer_position(*ctx.os)) {
      c.cursor_screen[0] = pos->x + ctx.x * ctx.os->scale_factor;
      c.cursor_screen[1] = pos->y + ctx.y * ctx.os->scale_factor;
    }
    c.panel_id = t.panel_id;
    c.source_window = *wid;
    c.current_window = *wid;
    c.cursor[0] = c.start[0] = ctx.x;
    c.cursor[1] = c.start[1] = ctx.y;
    c.grab[0] = ctx.x - t.rect.x;
    c.grab[1] = ctx.y - t.rect.y;
    app.panel_views.pending_drag = c;
    return true;
  }
  return window_move_begin(app, *ctx.os, ctx.window, ctx.x, ctx.y, t.panel_id);
}

bool divider_press(App& app, const PressContext& ctx) {
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  std::optional<dock::DividerHit> hit;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    std::vector<size_t> path;
    hit = dock::dock_hit_divider(w->dock, dock_rect_of(area), ctx.x, ctx.y, dock::kDividerTolerance, path);
  }
  if (!hit) return false;
  app.divider_drag = std::move(hit);
  return true;
}

bool tab_list_click(App& app, const PressContext& ctx) {
  const std::optional<uint64_t> open = app.panel_views.panel_list_open;
  if (!open) return false;
  auto wid = window_registry_workspace_id(app.windows, ctx.window);
  if (!wid) return false;
  const render::Rect area = window_dock_area(*ctx.os);
  std::optional<dock::HeaderEntry> strip;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    for (const dock::HeaderEntry& e : dock::dock_header_entries(w->dock, dock_rect_of(area), w->panels)) {
      if (std::find(e.tabs.begin(), e.tabs.end(), *open) != e.tabs.end()) {
        strip = e;
        break;
      }
    }
  }
  if (!strip) return false;
  auto layout = panel_header_geometry(app, ctx.window, *strip);
  if (!layout) return false;
  app.panel_views.panel_list_open.reset();
  if (layout->tab_list_rect && layout->tab_list_rect->contains(ctx.x, ctx.y)) return true;
  const auto& r = strip->rect;
  if (auto hit = input::tab_list_hit(r.x, r.y, r.width, strip->tabs.size(), ctx.x, ctx.y)) {
    const uint64_t tab = strip->tabs[hit->row];
    if (hit->close) {
      close_panel(app, tab, ctx.window);
    } else {
      set_active_panel(app, tab, ctx.window);
    }
  }
  request_redraw_all_windows(app);
  return true;
}

std::optional<HeatmapPanelLayout> heatmap_layout_for_panel(App& app, const render::OsWindow& os, uint64_t panel,
                                                           uint64_t window) {
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return std::nullopt;
  const render::Rect area = window_dock_area(os);
  std::optional<render::Rect> content;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(*wid);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel) : nullptr;
    if (p == nullptr || p->kind != model::PanelKind::Heatmap) return std::nullopt;
    std::vector<model::DockLeafRect> leaves;
    model::dock_leaf_walk(w->dock, dock_rect_of(area), leaves);
    for (const model::DockLeafRect& l : leaves) {
      if (l.panel_id == panel && l.visible) content = dock::to_rect(dock::panel_content_rect(*p, l.rect));
    }
  }
  if (!content) return std::nullopt;
  return panels::heatmap_panel_layout(app, *content, panel);
}

bool heatmap_press(App& app, const PressContext& ctx) {
  if (!ctx.panel || ctx.panel->kind != model::PanelKind::Heatmap) return false;
  const uint64_t panel = ctx.panel->panel_id;
  return panels::heatmap_press(app, ctx.window, panel, panels::heatmap_panel_layout(app, ctx.panel->content, panel),
                               ctx.x, ctx.y);
}

bool heatmap_drag_end(App& app, const render::OsWindow&, uint64_t window) {
  // The hovered heatmap's drag, else one the cursor left before the release.
  std::vector<uint64_t> candidates;
  if (auto panel = hovered_in(app, window)) candidates.push_back(*panel);
  for (uint64_t id : panels_of_kind_in_window(app, window, model::PanelKind::Heatmap)) candidates.push_back(id);
  return panels::heatmap_drag_end(app, window, candidates);
}

namespace {

// ---- the press chain ----

bool empty_slot(App&, const PressContext&) { return false; }

// The connections, connection-settings and picker windows take the presses of their own windows.
bool dialog_windows_press(App& app, const PressContext& ctx) {
  return !ctx.os->is_main && dialog_mouse_press(app, app, *ctx.os, ctx.window);
}

bool status_bar_link(App& app, const PressContext& ctx) {
  if (!ctx.os->is_main) return false;
  auto [lw, lh] = render::window_inner_size_logical(*ctx.os);
  return status_bar_click(app, app, lw, lh, ctx.x, ctx.y);
}

// A header button runs its action; a press on the title or a free part of the strip makes a
// panel-drag candidate.
bool panel_header_link(App& app, const PressContext& ctx) {
  return panel_header_press(app, app, app.notes_room, app.panel_ops, dock_press_window(*ctx.os), ctx.x, ctx.y,
                            ctx.window) ||
         dock_pointer_press(app, app, *ctx.os, ctx.window, ctx.x, ctx.y);
}

// ---- menus ----

}  // namespace

namespace {
void run_panel_menu_entry(App& app, dock::PanelMenuEntry e, uint64_t panel_id) {
  using E = dock::PanelMenuEntry;
  switch (e) {
    case E::TradingModule: trading_module_focus(app, panel_id); return;
    case E::HeaderToggle: toggle_panel_header(app, panel_id); return;
    case E::ClustersToggle: panels::bubble::bubble_zone_menu_apply(app, panel_id); return;
    case E::OrderPresetEntry: panels::bubble::bubble_zone_edit_commit(app, panel_id); return;
    case E::OrderProfileEntry: panels::bubble::bubble_dom_order_profile_edit(app, panel_id); return;
    case E::SaveProfile: panels::bubble::bubble_dom_order_profile_save(app, panel_id); return;
    case E::OpenSettings: {
      // The clock and the timer have their own page; the settings window edits the rest.
      const uint8_t kind = panel_kind_by_id(app, panel_id);
      if (kind == static_cast<uint8_t>(model::PanelKind::Clock) || kind == static_cast<uint8_t>(model::PanelKind::Timer)) {
        panels::clock::clock_timer_open_settings(app, panel_id);
      } else {
        (void)app.open_dialog(model::PanelKind::PanelSettings, panel_id);
      }
      return;
    }
    case E::KeyBindings: dialogs::global_settings::open_hotkey_settings(app, dialog_rooms(app)); return;
  }
}
}  // namespace

bool panel_menu_click_at(App& app, uint64_t os_window, float x, float y, const render::OsWindow* event_os) {
  if (!app.panel_menu) return false;
  request_redraw_all_windows(app);
  const render::OsWindow* os = event_os;
  if (!os) {
    auto it = app.windows.os_windows.find(os_window);
    if (it != app.windows.os_windows.end()) os = &it->second;
  }
  std::optional<PanelMenuShown> shown;
  if (os) {
    auto [lw, lh] = render::window_inner_size_logical(*os);
    shown = panel_menu_shown(app, app, os_window, lw, lh);
  }
  const int row = shown ? dock::panel_menu_row_at(shown->rect, x, y) : -1;
  if (row < 0) {
    app.panel_menu.reset();
    return true;
  }
  const uint64_t panel_id = shown->panel_id;
  if (row == 0) {
    // The zoom cells step the zoom and keep the menu open.
    const float left = shown->rect.x;
    if (!shown->view.zoom) return true;
    if (x < left + 22)
      panel_header_button_action(app, app, app.notes_room, app.panel_ops, os_window, panel_id, app.panel_menu->first,
                                 HeaderAction::PanelZoomOut);
    else if (x >= left + dock::kPanelMenuWidth - 22)
      panel_header_button_action(app, app, app.notes_room, app.panel_ops, os_window, panel_id, app.panel_menu->first,
                                 HeaderAction::PanelZoomIn);
    return true;
  }
  const auto entries = dock::panel_menu_entries(shown->view);
  const dock::PanelMenuEntry e = entries.at(static_cast<size_t>(row - 1));
  if (dock::panel_menu_entry_disabled(shown->view, e)) return true;
  app.panel_menu.reset();
  run_panel_menu_entry(app, e, panel_id);
  return true;
}

namespace {

// The header's more menu: a row runs its header action, a plain label stays, anything else
// closes it. True when the menu was open.
bool header_more_menu_press(App& app, const PressContext& ctx) {
  if (!app.header_more_menu) return false;
  const App::HeaderMoreMenu menu = *app.header_more_menu;
  std::vector<input::MenuItemShape> items;
  for (const auto& [label, action] : menu.items) {
    items.push_back({action == 255 ? input::MenuItemShape::Kind::Inert : input::MenuItemShape::Kind::Action, action, {}});
  }
  input::MenuShape shape{std::move(items), menu.rect.x, menu.rect.y, menu.rect.w, menu.rect.h, 22, 9, {}};
  const input::MenuPress r = menu.os_window == ctx.window ? input::menu_press(shape, ctx.x, ctx.y) : input::MenuPress{};
  if (r.kind == input::MenuPress::Kind::Stay || r.kind == input::MenuPress::Kind::OpenSubmenu) return true;
  app.header_more_menu.reset();
  if (r.kind == input::MenuPress::Kind::Run)
    panel_header_button_action(app, app, app.notes_room, app.panel_ops, ctx.window, menu.panel_id, menu.button,
                               static_cast<HeaderAction>(r.action));
  request_redraw_all_windows(app);
  return true;
}

void close_popups(App& app) {
  app.panel_menu.reset();
  app.window_menu_open = false;
  app.context_menu.reset();
  header_menu_close(app);
  app.header_more_menu.reset();
}

// ---- window-move release ----

// The picker's window comes with the pickers; its state opens here for the panel.
void window_move_release(App& app, render::OsWindow& os, uint64_t window) {
  const WindowDragState d = *app.window_move_state;
  app.window_move_state.reset();
  const bool previewed = app.merge_preview.zone != 255;
  app.merge_preview = {};
  app.drop_preview_zone = 255;
  if (previewed) request_redraw_all_windows(app);
  const auto label = app.pending_header_click;
  app.pending_header_click.reset();
  if (!d.moved) {
    if (label && label->panel_id == d.panel_id) dialogs::instrument_picker::instrument_picker_open_for_panel(app, app.instrument_picker_room, d.panel_id);
    request_redraw_all_windows(app);
    return;
  }
  auto pointer = window_drag_pointer(os);
  if (!pointer) {
    window_move_end(app, app, window, os);
    return;
  }
  const auto [sx, sy] = *pointer;
  if (!dock_merge_modifier_down(app)) {
    move_log().debug("window-move release abs=({}, {}): no merge key, free placement", sx, sy);
    window_move_end(app, app, window, os);
    return;
  }
  const DockDropTarget t = dock_drop_target_at(app, app, sx, sy, true, d.window_id, os.scale_factor);
  move_log().debug("window-move release abs=({}, {}) target={} rects={}", sx, sy, t.side != 255 ? t.window_id : 0,
                   app.window_screen_rects.size());
  if (t.side != 255 && t.panel_id != d.panel_id) {
    bool moved = false;
    {
      auto ws = app.handles.workspace->write();
      if (!ws.poisoned()) moved = ws->move_panel_to_window(d.panel_id, d.window_id, t.window_id, t.panel_id, t.side);
    }
    if (moved) merge_window_into(app, app, d.window_id, t.window_id);
  } else if (t.side == 255) {
    if (auto u = window_under_screen_point(app, app, sx, sy, d.window_id, os.scale_factor))
      drop_panel_into_window(app, app, d.panel_id, d.window_id, u->first);
  }
  (void)window;
  window_move_end(app, app, window, os);
}

bool maximised(const render::OsWindow& os) {
  return os.window && (SDL_GetWindowFlags(os.window.get()) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool edge_resize_begin(App& app, const render::OsWindow& os, uint64_t window, float x, float y) {
  if (maximised(os)) return false;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const uint8_t edges = input::window_edge_at(x, y, lw, lh);
  if (edges == 0) return false;
  App::EdgeResize r{window, edges, {0, 0}, {0, 0, 0, 0}};
  if (SDL_Window* w = os.window.get()) {
    SDL_GetGlobalMouseState(&r.start_mouse[0], &r.start_mouse[1]);
    SDL_GetWindowPosition(w, &r.start_rect[0], &r.start_rect[1]);
    SDL_GetWindowSize(w, &r.start_rect[2], &r.start_rect[3]);
  }
  app.edge_resize = r;
  return true;
}

template <size_t N>
bool first_link_takes(App& app, const std::array<PressLink, N>& chain, const PressContext& ctx) {
  for (const PressLink& link : chain) {
    if (link.run(app, ctx)) return true;
  }
  return false;
}

// The panel under the pointer is looked up here once for every link of the chain.
PressContext press_context(App& app, render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  return {window, &os, x, y, pointer_panel_at(app, os, window, x, y)};
}

// ---- the right press ----

bool bubble_dom_press_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_press_link(app, app.trading_ui, ctx);
}

bool bubble_dom_right_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_secondary_press(app, app.trading_ui, *ctx.os, ctx.x, ctx.y, ctx.window);
}

bool dom_band_cancel_link(App& app, const PressContext& ctx) {
  return dom_band_cancel_press(app, app.trading_ui, *ctx.os, ctx.x, ctx.y, ctx.window);
}

bool chart_context_menu_link(App& app, const PressContext& ctx) { return panels::chart::chart_context_menu_press(app, ctx); }

// Over no panel the press ends here.
bool right_press_popups_link(App& app, const PressContext& ctx) {
  if (ctx.os->window) SDL_RaiseWindow(ctx.os->window.get());
  close_popups(app);
  update_hovered_panel(app, *ctx.os, ctx.window);
  return !hovered_in(app, ctx.window);
}

// ---- the left release ----

bool left_button_up_link(App& app, const PressContext&) {
  app.left_button_down = false;
  app.edge_resize.reset();
  return false;
}

bool release_popup_open_link(App& app, const PressContext&) { return app.window_menu_open || app.panel_menu; }

bool window_move_release_link(App& app, const PressContext& ctx) {
  if (!app.window_move_state) return false;
  window_move_release(app, *ctx.os, ctx.window);
  return true;
}

// A drag that never passed its threshold: the press may still be a click on the title, so
// the release goes on.
bool drag_candidate_release_link(App& app, const PressContext&) {
  app.panel_views.pending_drag.reset();
  return false;
}

bool heatmap_release_link(App& app, const PressContext& ctx) { return heatmap_drag_end(app, *ctx.os, ctx.window); }

// The bubble DOM's splitter, column and footer drags and its order drag.
bool bubble_release_link(App& app, const PressContext& ctx) {
  return panels::bubble::bubble_dom_release(app, app.trading_ui, *ctx.os, ctx.window);
}

bool dom_band_drag_release_link(App& app, const PressContext& ctx) {
  return dom_band_drag_end(app, app.trading_ui, app.dom_trading, *ctx.os, ctx.window);
}

// ---- the trade entry's, the order-confirm dialog's and the trading panel's presses ----

bool order_confirm_press_link(App& app, const PressContext& ctx) {
  return dialogs::order_confirm::trade_form_press_link(app, app.trading_ui, ctx);
}
bool dom_trading_link(App& app, const PressContext& ctx) {
  return dom_trading_press_link(app, app.trading_ui, app.dom_trading, ctx);
}
bool dom_row_order_link(App& app, const PressContext& ctx) { return dom_row_order_click_link(app, app.trading_ui, ctx); }
bool dom_clear_bar_link(App& app, const PressContext& ctx) { return dom_clear_bar_click_link(app, ctx); }
bool trading_panel_link(App& app, const PressContext& ctx) {
  return panels::trading::trading_panel_press_link(app, app.trading_ui, ctx);
}

bool divider_release_link(App& app, const PressContext&) {
  if (!app.divider_drag) return false;
  app.divider_drag.reset();
  if (Status s = save_workspace(app); !s) mouse_log().warn("save_workspace after splitter: {}", s.error().message);
  return true;
}

bool dock_drag_release_link(App& app, const PressContext& ctx) {
  if (!app.panel_views.drag.active()) return false;
  with_window_registered(app, ctx.window, *ctx.os, [&] { dock_drag_detach(app, app, ctx.window); });
  return true;
}

bool label_click_release_link(App& app, const PressContext& ctx) {
  auto label = app.pending_header_click;
  if (!label) return false;
  app.pending_header_click.reset();
  if (input::label_click(label->x, label->y, ctx.x, ctx.y)) dialogs::instrument_picker::instrument_picker_open_for_panel(app, app.instrument_picker_room, label->panel_id);
  return true;
}

// ---- the menus of a left press ----

bool first_run_tour_link(App& app, const PressContext& ctx) {
  return dialogs::first_run::first_run_tour_press(app, app.first_run_room, ctx);
}

// The context menus' rows come with the charts, notes and screener that build them.
bool context_menu_press_link(App& app, const PressContext& ctx) {
  if (!app.context_menu) return false;
  if (const MenuPopup& cm = *app.context_menu; cm.on_row && cm.os_window == ctx.window) {
    const render::Rect f = context_menu_frame_rect(cm, ctx.x, ctx.y);
    if (f.contains(ctx.x, ctx.y)) {
      const auto row = static_cast<size_t>((ctx.y - f.y) / 22);
      auto run = cm.on_row;
      app.context_menu.reset();
      run(app, row);
      request_redraw_all_windows(app);
      return true;
    }
  }
  if (const MenuPopup& cm = *app.context_menu; cm.chart_types && cm.os_window == ctx.window) {
    const render::Rect f = context_menu_frame_rect(cm, ctx.x, ctx.y);
    if (f.contains(ctx.x, ctx.y)) {
      const auto row = static_cast<uint8_t>((ctx.y - f.y) / 22);
      const uint64_t panel = cm.panel_id;
      app.context_menu.reset();
      ContextMenuAction a;
      a.kind = ContextMenuAction::Kind::Chart;
      a.command = 9;
      a.param = row;
      context_menu_click(app, ctx.window, panel, ContextMenuTarget{}, a);
      request_redraw_all_windows(app);
      return true;
    }
  }
  if (const MenuPopup& cm = *app.context_menu; !cm.chart_actions.empty() && cm.os_window == ctx.window) {
    const render::Rect f = context_menu_frame_rect(cm, ctx.x, ctx.y);
    if (f.contains(ctx.x, ctx.y)) {
      const auto row = static_cast<size_t>((ctx.y - f.y) / 22);
      const std::optional<dock::ChartMenuAction> act = row < cm.chart_actions.size() ? cm.chart_actions[row] : std::nullopt;
      ContextMenuTarget target;
      target.point = cm.chart_point;
      const uint64_t panel = cm.panel_id;
      app.context_menu.reset();
      if (act) {
        ContextMenuAction a;
        a.kind = ContextMenuAction::Kind::Chart;
        a.command = act->code;
        a.param = act->arg;
        context_menu_click(app, ctx.window, panel, target, a);
      }
      request_redraw_all_windows(app);
      return true;
    }
  }
  app.context_menu.reset();
  request_redraw_all_windows(app);
  return true;
}

// The title popup, then the panel menu: while one is open every press is its own.
bool popup_menus_press_link(App& app, const PressContext& ctx) {
  if (app.popup_menu) {
    header_menu_close(app);
    request_redraw_all_windows(app);
    return true;
  }
  return panel_menu_click_at(app, ctx.window, ctx.x, ctx.y, ctx.os);
}

bool commit_text_edits_link(App& app, const PressContext& ctx) {
  app.keyboard.press(app, ctx.window, ctx.x, ctx.y);
  if (app.window_rename) window_rename_commit(app, app, ctx.window, ctx.os);
  panels::dom::price_note_commit(app, app.price_notes);
  panels::notes::notes_page_rename_commit(app, app.notes_room);
  app.pending_header_click.reset();
  app.notes_room.focus_panel.reset();
  app.notes_room.select_drag.reset();
  app.notes_room.scroll_drag.reset();
  return false;
}

bool add_panel_popup_link(App& app, const PressContext& ctx) {
  if (!app.window_menu_open) return false;
  auto row = ctx.os->is_main ? window_menu_row(app, ctx.x, ctx.y) : std::nullopt;
  app.window_menu_open = false;
  if (row) open_aux_panel(app, static_cast<model::PanelKind>(*row));
  request_redraw_all_windows(app);
  return true;
}

void left_press(App& app, render::OsWindow& os, uint64_t window) {
  if (os.window) {
    SDL_RaiseWindow(os.window.get());
    // Without a window manager nothing else moves the keyboard focus: the keys meant for a
    // pressed dialog would still go to the window that had it.
    SDL_SetWindowInputFocus(os.window.get());
  }
  app.left_button_down = true;
  const PressContext ctx = press_context(app, os, window);
  panels::screener::screener_search_blur(app.screener_room, ctx);
  if (first_link_takes(app, app.menu_press_chain, ctx)) return;
  if (edge_resize_begin(app, os, window, ctx.x, ctx.y)) return;
  (void)first_link_takes(app, app.press_chain, ctx);
  request_redraw(app, window);
}

}  // namespace

const PressChain& default_press_chain() {
  static const PressChain chain = {{
      {"columns_add_click", [](App& a, const PressContext& c) { return dialogs::columns_add::columns_add_click_link(a, columns_add_room(a), c); }},
      {"color_picker_click", [](App& a, const PressContext& c) { return dialogs::color_picker::color_picker_click_link(a, a.color_picker_room, c); }},
      {"drawing_edit_press", [](App& a, const PressContext& c) { return dialogs::drawing_properties::drawing_properties_press_link(a, a.drawing_properties_room, c); }},
      {"first_run_click", [](App& a, const PressContext& c) { return dialogs::first_run::first_run_click_link(a, a.first_run_room, c); }},
      {"global_settings_mouse_down", [](App& a, const PressContext& c) { return dialogs::global_settings::global_settings_mouse_down_link(a, dialog_rooms(a), c); }},
      {"connections_mouse_press", dialog_windows_press},
      {"connection_settings_click", empty_slot},
      {"instrument_picker_mouse_press", empty_slot},
      {"account_picker_mouse_down", empty_slot},
      {"trade_form_click", order_confirm_press_link},
      // Taken with the other popups before this chain, so that no press falls through.
      {"panel_menu_click_at", empty_slot},
      {"tab_list_click", tab_list_click},
      {"chart_pointer_press", empty_slot},
      {"timer_panel_mouse_down", [](App& a, const PressContext& p) { return panels::timer::timer_panel_mouse_down_link(a, p); }},
      {"clock_settings_mouse_down", [](App& a, const PressContext& p) { return panels::clock::clock_settings_mouse_down_link(a, p); }},
      {"notes_mouse_press", [](App& a, const PressContext& p) { return panels::notes::notes_press_link(a, a.notes_room, p); }},
      {"settings_window_mouse_down", [](App& a, const PressContext& c) { return dialogs::panel_settings::settings_window_press_link(a, a.panel_settings_room, c); }},
      {"panel_drag_press", panel_drag_press},
      {"status_bar_click", status_bar_link},
      // The main window's toolbar items open their dialogs from the title-bar link for now.
      {"toolbar", empty_slot},
      {"panel_header_press", panel_header_link},
      {"dom_clear_bar_click", dom_clear_bar_link},
      {"dom_trading_press", dom_trading_link},
      {"price_note_click", [](App& a, const PressContext& p) { return panels::dom::price_note_click_link(a, a.price_notes, p); }},
      {"dom_row_order_click", dom_row_order_link},
      {"chart_press", [](App& a, const PressContext& c) { return panels::chart::chart_press(a, c); }},
      {"heatmap_press", heatmap_press},
      {"bubble_dom_pointer_press", bubble_dom_press_link},
      {"journal_click", [](App& a, const PressContext& p) { return panels::journal::journal_click_link(a, a.journal, p); }},
      {"screener_click", [](App& a, const PressContext& p) { return panels::screener::screener_click_link(a, a.screener_room, p); }},
      {"trading_panel_click", trading_panel_link},
      {"mouse_title_bar_press", title_bar_press},
      {"divider_press", divider_press},
  }};
  return chain;
}

// The chart, notes and screener links come with their panels.
const RightPressChain& default_right_press_chain() {
  static const RightPressChain chain = {{
      {"bubble_dom_order_bands", bubble_dom_right_link},
      {"dom_order_bands", dom_band_cancel_link},
      {"close_popups_and_hover", right_press_popups_link},
      {"chart_tool_disarm", [](App& a, const PressContext& p) { return panels::chart::chart_disarm_drawing_tool(a, p.window); }},
      {"notes_sheet_menu", [](App& a, const PressContext& p) { return panels::notes::notes_sheet_menu_link(a, a.notes_room, p); }},
      {"screener_row_menu", [](App& a, const PressContext& p) { return panels::screener::screener_row_menu_link(a, a.screener_room, p); }},
      {"chart_hit_region", chart_context_menu_link},
  }};
  return chain;
}

const ReleaseChain& default_release_chain() {
  static const ReleaseChain chain = {{
      {"left_button_up", left_button_up_link},
      {"popup_open", release_popup_open_link},
      {"notes_selection_drag", [](App& a, const PressContext& p) { return panels::notes::notes_selection_release_link(a.notes_room, p); }},
      {"notes_scrollbar_drag", [](App& a, const PressContext& p) { return panels::notes::notes_scrollbar_release_link(a, a.notes_room, p); }},
      {"window_move_release", window_move_release_link},
      {"panel_drag_candidate", drag_candidate_release_link},
      {"color_picker_drag", [](App& a, const PressContext& c) { return dialogs::color_picker::color_picker_release_link(a, a.color_picker_room, c); }},
      {"chart_pane_split", [](App& a, const PressContext& c) { return panels::chart::chart_release(a, c); }},
      {"heatmap_drag_end", heatmap_release_link},
      {"bubble_drag_commits", bubble_release_link},
      {"screener_column_resize", [](App& a, const PressContext& p) { return panels::screener::screener_release_link(a.screener_room, p); }},
      {"dom_order_drag_commit", dom_band_drag_release_link},
      {"divider_drag", divider_release_link},
      {"dock_drag", dock_drag_release_link},
      {"pending_label_click", label_click_release_link},
  }};
  return chain;
}

const MenuPressChain& default_menu_press_chain() {
  static const MenuPressChain chain = {{
      {"first_run_tour", first_run_tour_link},
      {"context_menu", context_menu_press_link},
      {"header_menu", header_more_menu_press},
      {"popup_menus", popup_menus_press_link},
      {"commit_text_edits", commit_text_edits_link},
      {"add_panel_popup", add_panel_popup_link},
  }};
  return chain;
}

void mouse_input(App& app, bool pressed, uint8_t button, render::OsWindow& os, uint64_t window) {
  if (button == 3 && pressed) {
    (void)first_link_takes(app, app.right_press_chain, press_context(app, os, window));
    request_redraw(app, window);
    return;
  }
  if (button != 1) return;
  if (pressed) return left_press(app, os, window);
  (void)first_link_takes(app, app.release_chain, press_context(app, os, window));
  request_redraw(app, window);
}

// ---- cursor moves ----

namespace {

void divider_drag_step(App& app, const render::OsWindow& os, uint64_t window) {
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return;
  const dock::DividerHit& d = *app.divider_drag;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return;
  model::WindowState* w = ws->window_by_id(*wid);
  if (w == nullptr) return;
  const bool stacked = d.axis != model::SplitAxis::Horizontal;
  const float pos = stacked ? os.cursor[1] : os.cursor[0];
  if (auto f = input::divider_fraction(pos, stacked ? d.rect.y : d.rect.x, stacked ? d.rect.height : d.rect.width))
    (void)model::dock_move_divider(w->dock, d.path, d.index, *f);
  model::window_snapshot_dock(*w);
}

void merge_preview_step(App& app, double sx, double sy, const WindowDragState& d, double scale) {
  App::MergePreview next;
  if (dock_merge_modifier_down(app)) {
    const DockDropTarget t = dock_drop_target_at(app, app, sx, sy, true, d.window_id, scale);
    if (t.side != 255) {
      next = {t.zone, t.window_id, t.side};
    } else if (auto u = window_under_screen_point(app, app, sx, sy, d.window_id, scale)) {
      next = {u->second, u->first, 4};
    }
  }
  App::MergePreview& cur = app.merge_preview;
  const uint64_t t = pointer_now_ms(app);
  if (next.zone == 255) {
    if (cur.zone == 255) return;
    move_log().debug("window-move preview none abs=({}, {}) t={}", sx, sy, t);
    const uint64_t old = cur.window;
    cur = {};
    app.drop_preview_zone = 255;
    redraw_window_now(app, app, old);
    return;
  }
  const render::Rect& a = cur.rect;
  const render::Rect& b = next.rect;
  if (cur.zone == next.zone && cur.window == next.window && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) return;
  move_log().debug("window-move preview window={} zone={} rect=({}, {}, {}, {}) abs=({}, {}) t={}", next.window,
                   dock::dock_zone_name(next.zone), b.x, b.y, b.w, b.h, sx, sy, t);
  const uint64_t old = cur.window;
  const bool had = cur.zone != 255;
  cur = next;
  app.drop_preview_zone = next.zone;
  if (had && old != next.window) redraw_window_now(app, app, old);
  redraw_window_now(app, app, next.window);
}

void window_drag_step(App& app, render::OsWindow& os, uint64_t window) {
  WindowDragState& d = *app.window_move_state;
  // The window the drag began in moves, whichever window the motion came through.
  render::OsWindow* moved = nullptr;
  const auto dragged_os = window_registry_os_id(app.windows, d.window_id);
  if (!dragged_os) return;
  if (*dragged_os == window) {
    moved = &os;
    d.cursor_in_window[0] = os.cursor[0];
    d.cursor_in_window[1] = os.cursor[1];
  } else if (auto it = app.windows.os_windows.find(*dragged_os); it != app.windows.os_windows.end()) {
    moved = &it->second;
  } else {
    return;
  }
  auto pointer = window_drag_pointer(os);
  if (!pointer) return;
  const auto [sx, sy] = *pointer;
  const double dx = sx - d.cursor_screen[0], dy = sy - d.cursor_screen[1];
  std::vector<input::ScreenRect> monitors;
  for (const MonitorRect& m : app.monitor_rects) monitors.push_back(*screen_rect(m));
  std::optional<input::ScreenRect> work;
  if (app.primary_monitor_rect) work = screen_rect(*app.primary_monitor_rect);
  const auto monitor = input::drag_monitor(monitors, work, sx, sy);
  const auto step = input::window_drag_step(dx, dy, d.scale, d.moved, d.origin[0], d.origin[1],
                                            static_cast<int32_t>(moved->config.width), monitor);
  if (!step) return;
  d.moved = true;
  if (moved->window) SDL_SetWindowPosition(moved->window.get(), step->x, step->y);
  merge_preview_step(app, sx, sy, d, moved->scale_factor);
}

void edge_resize_step(App& app, const render::OsWindow& os) {
  const App::EdgeResize& r = *app.edge_resize;
  SDL_Window* w = os.window.get();
  if (w == nullptr) return;
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  const int dx = gx - r.start_mouse[0], dy = gy - r.start_mouse[1];
  int x = r.start_rect[0], y = r.start_rect[1], wd = r.start_rect[2], ht = r.start_rect[3];
  if (r.edges & 1) {
    x += dx;
    wd -= dx;
  }
  if (r.edges & 2) wd += dx;
  if (r.edges & 4) {
    y += dy;
    ht -= dy;
  }
  if (r.edges & 8) ht += dy;
  int min_w = 1, min_h = 1;
  SDL_GetWindowMinimumSize(w, &min_w, &min_h);
  if (wd < std::max(min_w, 1) || ht < std::max(min_h, 1)) return;
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, wd, ht);
}

void candidate_step(App& app, render::OsWindow& os, uint64_t window, double px, double py) {
  const dock::PanelDragState& c = *app.panel_views.pending_drag;
  if (!input::drag_threshold_passed(os.cursor[0] - c.start[0], os.cursor[1] - c.start[1])) return;
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return;
  dock::PanelDragState d = c;
  d.phase = 0;
  d.preview_zone = 255;
  d.current_window = *wid;
  d.cursor[0] = os.cursor[0];
  d.cursor[1] = os.cursor[1];
  app.panel_views.drag = d;
  app.panel_views.pending_drag.reset();
  app.pending_header_click.reset();  // a drag, not a click on the title
  with_window_registered(app, window, os, [&] { dock_drag_drop(app, app, window, px, py); });
}

void heatmap_pointer_step(App& app, const render::OsWindow& os, uint64_t window) {
  const std::optional<uint64_t> hovered = hovered_in(app, window);
  std::optional<HeatmapPanelLayout> layout;
  if (hovered) {
    const model::HeatmapView* v = app.heatmap_views.find(*hovered);
    if (v == nullptr || !v->drag)
      layout = heatmap_layout_for_panel(app, os, *hovered, window);
  }
  panels::heatmap_pointer_step(app, window, hovered, layout, panels_of_kind_in_window(app, window, model::PanelKind::Heatmap),
                               os.cursor[0], os.cursor[1]);
}

SDL_SystemCursor sdl_cursor_of(input::CursorIcon c) {
  using C = input::CursorIcon;
  switch (c) {
    case C::Grab: return SDL_SYSTEM_CURSOR_HAND;
    case C::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case C::EwResize: return SDL_SYSTEM_CURSOR_SIZEWE;
    case C::NsResize: return SDL_SYSTEM_CURSOR_SIZENS;
    case C::NwseResize: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case C::NeswResize: return SDL_SYSTEM_CURSOR_SIZENESW;
    case C::Default: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

void set_cursor_icon(App& app, const render::OsWindow& os, input::CursorIcon icon) {
  app.cursor_icon = icon;
  if (!os.window) return;
  static SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
  const SDL_SystemCursor id = sdl_cursor_of(icon);
  if (cursors[id] == nullptr) cursors[id] = SDL_CreateSystemCursor(id);
  if (cursors[id] != nullptr && SDL_GetCursor() != cursors[id]) SDL_SetCursor(cursors[id]);
}

std::optional<input::CursorIcon> divider_icon(const std::optional<dock::DividerHit>& hit) {
  if (!hit) return std::nullopt;
  return hit->axis == model::SplitAxis::Horizontal ? input::CursorIcon::EwResize : input::CursorIcon::NsResize;
}

input::CursorIcon cursor_icon_for(App& app, const render::OsWindow& os, uint64_t window) {
  using C = input::CursorIcon;
  if (app.panel_views.drag.active() || app.divider_drag || app.panel_views.pending_drag || app.window_move_state)
    return C::Grabbing;
  const float x = os.cursor[0], y = os.cursor[1];
  auto [lw, lh] = render::window_inner_size_logical(os);
  if (auto e = input::edge_cursor_icon(x, y, lw, lh)) return *e;
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return C::Default;
  const render::Rect area = window_dock_area(os);
  if (!area.contains(x, y)) return C::Default;
  dock::DockPointerTarget under;
  std::optional<dock::DividerHit> gap;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return C::Default;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return C::Default;
    std::vector<size_t> path;
    gap = dock::dock_hit_divider(w->dock, dock_rect_of(area), x, y, dock::kDividerTolerance, path);
    if (!gap) under = divider_or_panel_at(*w, area, x, y);
  }
  if (auto icon = divider_icon(gap)) return *icon;
  // The bubble DOM's splitter shapes come with its layout; then the drag-panel binding.
  if (!drag_panel_modifier_down(app)) return C::Default;
  switch (under.kind) {
    case dock::DockPointerTarget::Kind::HeaderlessPanel: return C::Grab;
    case dock::DockPointerTarget::Kind::Divider: return *divider_icon(under.divider);
    case dock::DockPointerTarget::Kind::Nothing: break;
  }
  return C::Default;
}

// One action row per label, the row index its action.
input::MenuShape label_menu_shape(const render::Rect& frame, size_t rows, const input::MenuHover& hover) {
  input::MenuShape s;
  for (size_t i = 0; i < rows; ++i) s.items.push_back({input::MenuItemShape::Kind::Action, i, {}});
  s.x = frame.x;
  s.y = frame.y;
  s.w = frame.w;
  s.h = frame.h;
  s.hover = hover;
  return s;
}

}  // namespace

void popup_menus_hover_step(App& app, const render::OsWindow& os, uint64_t window) {
  bool redraw = false;
  auto step = [&](MenuPopup& menu, const render::Rect& frame, size_t rows) {
    input::MenuShape s = label_menu_shape(frame, rows, menu.hover);
    redraw = input::menu_hover_step(s, os.cursor[0], os.cursor[1]) || redraw;
    menu.hover = s.hover;
  };
  if (MenuPopup* cm = app.context_menu ? &*app.context_menu : nullptr; cm && cm->os_window == window)
    step(*cm, context_menu_frame_rect(*cm, os.cursor[0], os.cursor[1]), cm->rows.size());
  if (redraw) request_redraw(app, window);
}

void cursor_moved(App& app, double x, double y, render::OsWindow& os, uint64_t window) {
  const double s = os.scale_factor > 0 ? os.scale_factor : 1.0;
  os.cursor[0] = static_cast<float>(x) / static_cast<float>(s);
  os.cursor[1] = static_cast<float>(y) / static_cast<float>(s);
  if (app.divider_drag) {
    divider_drag_step(app, os, window);
  } else if (app.window_move_state) {
    window_drag_step(app, os, window);
  } else if (app.panel_views.drag.active()) {
    with_window_registered(app, window, os, [&] { dock_drag_drop(app, app, window, x, y); });
  } else if (app.panel_views.pending_drag) {
    candidate_step(app, os, window, x, y);
  } else if (app.edge_resize && app.edge_resize->os_window == window) {
    edge_resize_step(app, os);
  }
  update_hovered_panel(app, os, window);
  popup_menus_hover_step(app, os, window);
  // The chart, bubble-DOM and screener steps and the left-button drags of the colour picker and
  // the notes come with their owners.
  heatmap_pointer_step(app, os, window);
  panels::chart::chart_pointer_step(app, os, window);
  if (app.left_button_down) panels::bubble::bubble_dom_drag_moved(app, os, window);
  if (app.left_button_down) panels::notes::notes_pointer_drag_step(app, app.notes_room, os, window);
  if (app.left_button_down) panels::screener::screener_drag_step(app, app.screener_room, os, window);
  dialogs::color_picker::color_picker_drag_step(app, app.color_picker_room, os, window);
  panels::bubble::bubble_dom_hover_step(app, os, window);
  set_cursor_icon(app, os, cursor_icon_for(app, os, window));
}

}  // namespace korvid::ui::app

// ---- context menus ----

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

namespace {

void chart_menu_action(App& app, uint64_t os_window, uint64_t panel, const ContextMenuTarget& t,
                       const ContextMenuAction& a) {
  switch (a.command) {
    case 6: {
      if (!t.point) return;
      std::string symbol;
      uint64_t interval = 60;
      {
        auto s = app.handles.settings->read();
        auto ws = app.handles.workspace->read();
        if (s.poisoned() || ws.poisoned()) return;
        const model::PanelState* p = model::workspace_panel(*ws, panel);
        if (p == nullptr || p->symbol.empty()) return;
        symbol = p->symbol;
        interval = std::max<uint64_t>(model::effective_chart_settings(*p, *s).chart.interval_sec, 1);
      }
      // The instrument's price decimals, as the chart's model holds them.
      const panels::chart::ChartViewState* view = app.chart_views.find(panel);
      const uint8_t decimals = view != nullptr ? view->model.price_decimals : 2;
      const std::string text = dock::chart_copy_price_text(symbol, dock::chart_interval_label(interval), *t.point, decimals);
      if (!app.clipboard || !app.clipboard->copy_text(text))
        log::get("korvid::ui::render::app::context_menu_click").warn("clipboard: copy failed");
      return;
    }
    case 9:
      if (a.param > static_cast<uint8_t>(settings::ChartType::Footprint)) return;
      if (panels::chart::chart_settings_apply(
              app, panel, [](settings::ChartSettings& c, uint64_t v) { c.chart_type = static_cast<settings::ChartType>(v); },
              a.param))
        request_redraw(app, os_window);
      return;
    default: return panels::chart::chart_menu_command(app, os_window, panel, t.point, a.command, a.param);
  }
}

}  // namespace

void context_menu_click(App& app, uint64_t os_window, uint64_t panel, const ContextMenuTarget& target,
                        const ContextMenuAction& action) {
  using T = ContextMenuTarget::Kind;
  using A = ContextMenuAction::Kind;
  // A row acts only on a target of its own kind.
  if (static_cast<uint8_t>(action.kind) != static_cast<uint8_t>(target.kind)) return;
  switch (target.kind) {
    case T::Chart: return chart_menu_action(app, os_window, panel, target, action);
    // The notes pages and their text come with the notes panel.
    case T::NotesPage:
    case T::NotesText: return;
    case T::ScreenerRow:
      if (action.kind != A::Screener) return;
      return panels::screener::screener_open_as(app, target.instrument, static_cast<uint8_t>(target.source),
                                                action.open_as);
  }
}

// ---- form paste ----

bool clipboard_paste_into_form(App& app, uint64_t os_window) {
  // The clipboard is read only while a connection window is open.
  if (!app.connections_room.state && !app.connection_settings_room.state) return false;
  const std::string text = app.text_clipboard().read_text().value_or(std::string());
  const bool taken = dialogs::connections::connections_paste(app, app.connections_room, os_window, text) ||
                     dialogs::connection_settings::connection_settings_paste(app, app.connection_settings_room, os_window, text);
  // Keys are pasted here: the line names no text and no length.
  if (taken) log::get("korvid::ui::render::app::connections_ops").info("connections: paste into the form taken");
  return taken;
}

}  // namespace korvid::ui::app

// ---- hover marks ----

namespace korvid::ui::app {

using namespace trade_entry;
using namespace panels::dom;

void heatmap_clear_hover_in_window(App& app, uint64_t window) {
  panels::heatmap_clear_hover(app, panels_of_kind_in_window(app, window, model::PanelKind::Heatmap));
}

}  // namespace korvid::ui::app
