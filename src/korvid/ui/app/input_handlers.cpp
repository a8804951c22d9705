/*
 * Turns key presses and wheel movement into actions on the panel under the pointer. The shared
 * state is app.panel_views.hovered_panel, a map from OS window to panel id: update_hovered_panel
 * rewrites it from the dock layout, and the hotkey and wheel paths look their target up in it.
 * handle_hotkey refreshes the entry itself before an action aimed at the hovered panel, whereas
 * mouse_wheel uses the entry as it stands. Workspace and settings are read under guards held for
 * short blocks, and panels are changed after the guard is gone.
 */
#include "korvid/ui/app/input_handlers.h"

#include <cmath>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

spdlog::logger& hotkeys_log() { return log::get("korvid::ui::render::app::hotkeys"); }

using settings::HotkeyAction;

// Empty when the pointer is over no panel, when the workspace is poisoned, or when the map still
// names a panel the workspace no longer has.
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

// Tests the enumerator's number, so giving HotkeyAction entries other values changes which actions
// refresh the hovered panel first. For instance 12 to 18 are in, 19 to 22 are out, and everything
// from 23 up is in.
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
    // The ids are collected first so that this guard is released before recenter_panel runs on
    // them.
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
  // The stored entry can lag behind the pointer or a changed layout, so it is rebuilt before an
  // action that depends on it. Without an OS window in the context the old entry serves.
  if (targets_hovered_panel(*action) && ctx.os) update_hovered_panel(app, *ctx.os, ctx.window);
  const std::string_view name = settings::hotkey_action_info(*action).name;
  // A conflict is only logged; the action the lookup returned still runs.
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
    // Connections, panels to add, the clear bar, trading, the bubble DOM and the chart come
    // with their owners; the press still counts as handled.
    default: break;
  }
  request_redraw_all_windows(app);
  return true;
}

void update_hovered_panel(App& app, const render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  auto& hovered = app.panel_views.hovered_panel;
  // Written as a negation so that a NaN y also counts as outside, which y < 0 would miss. The top
  // 28 pixels of a main or titled window belong to no panel.
  if (!(y >= 0) || ((os.has_title_bar || os.is_main) && y < 28)) {
    hovered.erase(window);
    return;
  }
  std::optional<uint64_t> wid = window_registry_workspace_id(app.windows, window);
  // An unknown window, like a poisoned or missing workspace window below, leaves the previous
  // entry in place; only a completed search may erase it.
  if (!wid) return;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  std::optional<uint64_t> found;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return;
    std::vector<model::DockLeafRect> leaves;
    model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
    for (const model::DockLeafRect& l : leaves) {
      // Left and top edges belong to a leaf, right and bottom edges do not, so a point on the
      // border shared by two leaves matches just one of them.
      if (l.visible && x >= l.rect.x && x < l.rect.x + l.rect.width && y >= l.rect.y && y < l.rect.y + l.rect.height) {
        found = l.panel_id;
        break;
      }
    }
  }
  if (found) {
    hovered[window] = *found;
  } else {
    hovered.erase(window);
  }
}

void mouse_wheel(App& app, render::OsWindow&, const WheelDelta& delta, uint64_t window) {
  auto it = app.panel_views.hovered_panel.find(window);
  if (it == app.panel_views.hovered_panel.end()) return;
  const uint64_t panel = it->second;
  const float d = static_cast<float>(delta.y);
  if (d == 0 || !std::isfinite(d)) return;
  uint32_t fast = 10;
  std::optional<model::PanelKind> kind;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return;
    fast = s->dom.scroll_fast_multiplier;
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      // kind stays empty when the workspace is poisoned or the panel is gone, and the wheel then
      // takes the plain pixel offset branch below.
      if (const model::PanelState* p = model::workspace_panel(*ws, panel)) kind = p->kind;
    }
  }
  const float speed = (app.modifiers & kModShift) ? input::wheel_fast_speed(fast) : 1.0f;
  const float font = app.ui_metrics.row_height > 0 ? app.ui_metrics.row_height : 16.0f;
  PanelRuntime& r = panel_runtime_new(app.panel_views, panel, app.clock->system_now());
  const float next = input::wheel_pixel_offset(r.ladder_scroll, d, speed, font);
  if (kind == model::PanelKind::Dom) {
    // Away from the user (d > 0) moves the ladder towards higher prices, one row a notch.
    if (r.ladder_anchor) {
      // The result's index becomes the new anchor and its offset the remaining scroll. Both must
      // be stored together, because the offset only has meaning relative to that anchor.
      dock::LadderScroll l = dock::ladder_scroll_normalize(next, *r.ladder_anchor, font, UINT64_MAX / 2, 0);
      r.ladder_anchor = l.index;
      r.ladder_scroll = l.offset;
    } else {
      r.ladder_scroll = next;
    }
    r.view_moved = true;
    r.view_moved_at = app.clock->now();
    // The dock frame holds the anchor back while this re-centre waits.
    r.recenter_pending = true;
    r.recenter_at = app.clock->now();
  } else {
    r.ladder_scroll = next;
  }
  request_redraw(app, window);
}

}  // namespace korvid::ui::app
