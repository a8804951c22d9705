/*
 * Turns hotkeys and wheel turns into actions on the panel under the pointer, and offers a paste to
 * the open connection forms. A key press is resolved to a bound action, the window's stored hover
 * is refreshed if that action needs it, and a switch then runs it. The hover is kept per window in
 * the app's panel views, written from the cursor and read back by the hotkeys; the wheel carries
 * its own lookup in its context instead. Settings and workspace locks are held just long enough to
 * copy values out.
 */
#include "korvid/ui/app/routing/input_handlers.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "korvid/texts/small_parsers.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/dialog_rooms.h"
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
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/dom/clear_press.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/keys.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/split_gaps.h"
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

// Pairs the stored hover with the panel's kind. The id may outlast its panel, so it is looked up
// in the workspace again; no hover, a poisoned lock or a panel no longer there gives none.
std::optional<std::pair<uint64_t, model::PanelKind>> hotkey_focus_panel(App& app, uint64_t window) {
  const std::optional<uint64_t> id = kit::window_hover_panel(app.panel_views, window);
  if (!id) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, *id);
  if (p == nullptr) return std::nullopt;
  return std::pair{*id, p->kind};
}

bool is_ladder(model::PanelKind k) { return k == model::PanelKind::Dom || k == model::PanelKind::BubbleDom; }

// Picks the actions whose hover must be fresh, by the enum's numeric values: 12 to 18 pass, 19 to
// 22 do not, and 23 upwards all do. Reordering HotkeyAction changes the set, and an action
// appended past 23 joins it.
bool targets_hovered_panel(HotkeyAction a) {
  auto n = static_cast<uint8_t>(a);
  return n == 4 || n == 5 || n == 8 || (n >= 12 && n <= 18) || n >= 23;
}

}  // namespace

void recenter_panel_and_redraw(App& app, uint64_t panel_id) {
  recenter_panel(app, app.dom_views, app.bubble_views, panel_id);
  request_redraw_all_windows(app);
}

void recenter_all_ladders(App& app) {
  std::vector<uint64_t> ids;
  {
    // Ids are copied out so the read lock ends with this block, before any panel is recentered; a
    // poisoned workspace recenters nothing.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    for (const model::WindowState& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (is_ladder(p.kind)) ids.push_back(id);
      }
    }
  }
  for (uint64_t id : ids) recenter_panel(app, app.dom_views, app.bubble_views, id);
  if (!ids.empty()) request_redraw_all_windows(app);
}

bool handle_hotkey(App& app, const KeyContext& ctx) {
  const KeyEvent& e = *ctx.event;
  input::LogicalKey logical{e.logical_named, e.named == NamedKey::Escape, e.logical};
  std::optional<settings::HotkeyKey> key = input::key_event_combo(e.code, logical);
  // A key with no hotkey form returns false, as an unbound combination does further down, so the
  // press is not reported as taken.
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
  // The stored hover may predate the current cursor or layout, so it is rewritten before the
  // switch reads it; with no OS window the stored value is used as it stands.
  if (targets_hovered_panel(*action) && ctx.os) update_hovered_panel(app, *ctx.os, ctx.window);
  const std::string_view name = settings::hotkey_action_info(*action).name;
  if (!conflicts.empty()) {
    std::string list;
    for (HotkeyAction c : conflicts) {
      if (!list.empty()) list += ", ";
      list += settings::hotkey_action_info(c).name;
    }
    // A conflict is only logged; the action chosen for the combination still runs.
    hotkeys_log().warn("hotkey conflict: {} also bound to [{}]", name, list);
  }
  hotkeys_log().info("hotkey: {} -> {}", input::hotkey_key_debug(*key), name);
  auto hovered = [&] { return kit::window_hover_panel(app.panel_views, ctx.window); };
  // In the cases below a missing panel or OS window means nothing is done, yet the press still
  // counts as taken. An action without its own case falls to the order path at the end, so a new
  // one that is not an order needs a case here.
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
    case HotkeyAction::ToggleBubbleZone: if (ctx.os) panels::bubble::bubble_zone_toggle_at_cursor(app, app.bubble_views, *ctx.os, ctx.window); break;
    case HotkeyAction::BubbleSignalLevel: if (ctx.os) panels::bubble::bubble_level_mode_toggle(app, app.bubble_views, *ctx.os, ctx.window); break;
    case HotkeyAction::BubbleManualRuler: if (ctx.os) panels::bubble::bubble_dom_hotkey_action(app, app.bubble_views, *ctx.os, ctx.window); break;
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
      if (auto p = hovered()) panels::chart::chart_view_hotkey(app, app.chart_views, *p, *action);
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
      if (auto p = hovered()) panels::chart::chart_drawing_hotkey(app, app.chart_views, *p, *action);
      break;
    // The DOM's clear bar under the cursor.
    case HotkeyAction::ClearDomColumn:
      if (ctx.os) panels::dom::dom_clear_bar_hotkey(app, app.dom_views, ctx);
      break;
    case HotkeyAction::ResetDom:
      if (ctx.os) panels::dom::dom_clear_bar_key(app, app.dom_views, ctx);
      break;
    // The order actions: the one order path.
    default: trade_entry_hotkey(app, app.trading_ui, *action, ctx); break;
  }
  // Every case breaks to here, so all windows redraw even when the action found no panel.
  request_redraw_all_windows(app);
  return true;
}

// The rooms' point lookups go through the same search routing runs for an event.
std::optional<kit::PointerPanel> App::panel_at(const render::OsWindow& os, uint64_t os_window, float x, float y) {
  return pointer_panel_at(*this, os, os_window, x, y);
}

void update_hovered_panel(App& app, const render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  // The negated test also catches a NaN y, which clears the hover like a cursor above the window.
  // In a window with a title bar, or the main one, y = 27.5 clears it and y = 28 goes on to the
  // lookup.
  if (!(y >= 0) || ((os.has_title_bar || os.is_main) && y < 28)) {
    kit::window_hover_panel_set(app.panel_views, window, std::nullopt);
    return;
  }
  // An OS window tied to no workspace window keeps whatever hover it had.
  if (!window_registry_workspace_id(app.windows, window)) return;
  std::optional<uint64_t> found;
  if (auto under = pointer_panel_at(app, os, window, x, y)) {
    found = under->panel_id;
  }
  // Written even when nothing was found, which clears the old hover once the cursor is over no
  // panel.
  kit::window_hover_panel_set(app.panel_views, window, found);
}

// The context keeps a pointer to `os`, so it must not outlive that object, and its panel is the
// one under the cursor at this moment.
WheelContext wheel_context(App& app, render::OsWindow& os, uint64_t window, float steps) {
  const float x = os.cursor[0], y = os.cursor[1];
  return {window, &os, steps, x, y, pointer_panel_at(app, os, window, x, y)};
}

void mouse_wheel(App& app, const WheelContext& ctx) {
  if (!ctx.panel) return;
  const uint64_t window = ctx.window, panel = ctx.panel->panel_id;
  const model::PanelKind kind = ctx.panel->kind;
  const float d = ctx.steps;
  // NaN or infinite steps would spread into the scroll offsets, and a zero step has nothing to
  // move.
  if (d == 0 || !std::isfinite(d)) return;
  uint32_t fast = 10;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return;
    fast = s->dom.scroll_fast_multiplier;
  }
  // Shift scales the step by a speed made from the fast multiplier; without it the factor is 1.
  const float speed = (app.modifiers & kModShift) ? input::wheel_fast_speed(fast) : 1.0f;
  // A row of the panel's last frame, else one of its font size: a wheel with no layout scrolls by it.
  const float row = kit::panel_row_metrics(app.panel_views, panel, panel_font_size(app, panel).first).row_height;
  // A kind with its own wheel handler is done here; the redraw below is for kinds that have none.
  if (const auto wheel = room_binding(kind).wheel) return wheel(app, RoomWheel{ctx, speed, row});
  request_redraw(app, window);
}


// ---- form paste ----

bool clipboard_paste_into_form(App& app, uint64_t os_window) {
  // The clipboard is read only while a connection window is open.
  if (!app.connections_room.state && !app.connection_settings_room.state) return false;
  const std::string text = app.text_clipboard().read_text().value_or(std::string());
  // The connections form is asked first; if it takes the text, the settings form is not asked, so
  // one paste goes to one form. A failed clipboard read is offered as an empty text.
  const bool taken = dialogs::connections::connections_paste(app, app.connections_room, os_window, text) ||
                     dialogs::connection_settings::connection_settings_paste(app, app.connection_settings_room, os_window, text);
  // Keys are pasted here: the line names no text and no length.
  if (taken) log::get("korvid::ui::render::app::connections_ops").info("connections: paste into the form taken");
  return taken;
}

}  // namespace korvid::ui::app
