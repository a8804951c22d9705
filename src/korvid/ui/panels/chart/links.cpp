/*
 * Connects window input to the charts: presses, releases, wheel, pointer moves, keys, hotkeys and
 * menu commands. Most handlers find a chart, get its ChartPlacement from chart_layout_for_panel,
 * and pass both to the drawing, view or overlay code, whose result decides on a redraw and on
 * whether the event is used up. A press is offered to the overlays, then the drawings, then the
 * view. Settings changes go through chart_settings_store, which writes them into the shared
 * workspace under its lock; saving is a separate step after the lock is released. Code that takes
 * both locks takes settings before workspace.
 */
#include "korvid/ui/panels/chart/links.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <spdlog/spdlog.h>

#include "korvid/settings/loader.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/input/clipboard.h"
#include "korvid/ui/input/keys.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/common/laid_out.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::chart {

namespace {

spdlog::logger& toolbar_log() { return log::get("korvid::ui::render::app::chart_toolbar"); }
spdlog::logger& input_log() { return log::get("korvid::ui::render::app::input::chart_input"); }

// The panel under the pointer in this window, of whatever kind: callers that need a chart must
// check the kind or look up a view.
std::optional<uint64_t> hovered(kit::UiContext& ui, uint64_t window) {
  const auto& over = ui.dock_views().hovered_panel;
  auto it = over.find(window);
  if (it == over.end()) return std::nullopt;
  return it->second;
}

ChartViewState* view_of(ChartViews& views, uint64_t panel) { return views.find(panel); }

uint64_t now_ms(kit::UiContext& ui) { return unix_millis(ui.time_source().system_now()); }

// A failed save is only logged. The change stays in the workspace in memory, and the caller
// carries on as if it had been saved.
void save_after_toolbar(kit::UiContext& ui) {
  if (Status st = ui.save_workspace(); !st) toolbar_log().warn("save_workspace after chart toolbar: {}", st.error().message);
}

// Rail codes 6 (rail hidden), 10 (magnet) and 11 (keep tool): settings commands.
void drawing_settings_command(kit::UiContext& ui, uint64_t panel, uint8_t code) {
  // The change is passed as a plain function pointer, so the lambda cannot capture anything; the
  // code travels in as the argument instead.
  chart_settings_apply(
      ui, panel,
      [](settings::ChartSettings& c, uint64_t k) {
        if (k == 6) c.drawing_rail_hidden = !c.drawing_rail_hidden;
        if (k == 10) c.drawing_magnet = !c.drawing_magnet;
        if (k == 11) c.drawing_keep = !c.drawing_keep;
      },
      code);
  // Only the rail switch asks for a redraw here, and for all windows.
  if (code == 6) ui.redraw_all();
}

// Drops the pending target and the not-found mark together with the field, so neither outlasts the
// field it belonged to.
void go_to_input_close(kit::UiContext& ui) {
  history::HistoryPumpState& h = ui.history_state();
  h.go_to_input.reset();
  h.go_to.reset();
  h.go_to_not_found = false;
}

// The history overlays, the legend and the gear; false when the press goes on.
bool chart_overlay_press_link(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx, uint64_t panel, ChartViewState& v,
                              const ChartPlacement& at) {
  history::HistoryPumpState& h = ui.history_state();
  // The go-to-date field belongs to one chart: a press on another closes it and goes on.
  if (h.go_to_input && h.go_to_panel != panel) go_to_input_close(ui);
  // Worked out after the close above, so a field owned by another chart never counts as open for
  // the hit test.
  const bool goto_open = h.go_to_input && h.go_to_panel == panel;
  const ChartOverlayHit hit = chart_overlay_press(v, at.layout, at.settings, goto_open, ctx.x, ctx.y);
  using O = ChartOverlayPress;
  switch (hit.what) {
    // The only outcome that lets the press go on to the drawings and the view; every other one
    // redraws and uses it up, even when it does nothing else.
    case O::None: return false;
    case O::LoadBox:
      history::history_window_fetch_stop(h, v.overlays.data_key);
      input_log().info("chart history: {} — the reader stopped the window fetch", v.overlays.data_key);
      break;
    // The press is used up without an action, so it cannot start a drag on the chart beneath.
    case O::GotoField: break;
    case O::GotoClose: go_to_input_close(ui); break;
    case O::HistoryBadge:
      // In other history states the badge still takes the press but loads nothing.
      if (v.overlays.history == 0 || v.overlays.history == 2 || v.overlays.history == 4)
        history::chart_load_earlier(ui, h, panel);
      break;
    case O::LegendChip: break;
    case O::IndicatorRow: views.hooks.open_indicator_settings(panel, hit.row); break;
    // A press on the legend opens the menu a context press there would. Its result does not
    // matter, as the press is used up either way.
    case O::Legend: (void)chart_context_menu_press(ui, views, ctx); break;
    case O::SettingsGear: (void)ui.open_dialog(model::PanelKind::PanelSettings, panel); break;
  }
  ui.redraw(ctx.window);
  return true;
}

// The change on the panel's effective settings, stored as its own; false when not found.
bool chart_settings_store(kit::UiContext& ui, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t),
                          uint64_t arg) {
  // The settings are read-locked first, then the workspace is write-locked. Keep this order, which
  // chart_layout_for_panel and chart_copy_price follow too: taking the two in opposite orders on
  // different threads can deadlock. Both locks end with this function, and the save is left to the
  // caller.
  kit::UiHandles& handles = ui.shared_handles();
  auto s = handles.settings->read();
  if (s.poisoned()) return false;
  auto ws = handles.workspace->write();
  if (ws.poisoned()) return false;
  // Panels are spread over the windows, so each window is searched; the break keeps p on the
  // match, and without one it ends as null.
  model::PanelState* p = nullptr;
  for (model::WindowState& w : ws->windows)
    if ((p = model::panel_by_id(w.panels, panel)) != nullptr) break;
  if (p == nullptr) return false;
  // The change is made on a copy of what is in effect now, and the whole copy becomes the panel's
  // own. A panel that was following shared settings therefore gets all the chart settings stored,
  // not just the changed one.
  settings::ChartPanelSettings own = model::effective_chart_settings(*p, *s);
  change(own.chart, arg);
  p->chart_settings = std::move(own);
  return true;
}

}  // namespace

// Gives none when the window is unknown, a lock is poisoned, the panel is not a chart of this
// window, its leaf is not visible, or it has no view yet. Callers take none as "not ours" and
// leave the event alone.
std::optional<ChartPlacement> chart_layout_for_panel(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t panel,
                                                     uint64_t window) {
  auto wid = ui.window_lookup().workspace_window_of(window);
  if (!wid) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  ChartPlacement out;
  std::optional<render::Rect> content;
  {
    // The locks live only in this block. Pointers into the workspace die with it, so the settings
    // and the content rectangle are copied out before the layout is computed.
    kit::UiHandles& handles = ui.shared_handles();
    auto s = handles.settings->read();
    if (s.poisoned()) return std::nullopt;
    auto ws = handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(*wid);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel) : nullptr;
    if (p == nullptr || p->kind != model::PanelKind::Chart) return std::nullopt;
    out.settings = model::effective_chart_settings(*p, *s).chart;
    std::vector<model::DockLeafRect> leaves;
    model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
    // A leaf that is not visible sets no rectangle, so a chart hidden behind another tab gets no
    // placement and cannot be hit.
    for (const model::DockLeafRect& l : leaves)
      if (l.panel_id == panel && l.visible) content = dock::to_rect(dock::panel_content_rect(*p, l.rect));
  }
  const ChartViewState* v = view_of(views, panel);
  if (!content || v == nullptr) return std::nullopt;
  out.content = *content;
  out.layout = chart_layout_from_settings(v->model, out.settings, *content);
  return out;
}

settings::ChartSettings chart_settings_for_panel(kit::UiContext& ui, uint64_t panel) {
  kit::UiHandles& handles = ui.shared_handles();
  return kit::panel_chart_settings_locked(*handles.settings, *handles.workspace, panel);
}

// The store has returned and dropped its locks before the workspace is saved. False means nothing
// was changed; a change that could not be written to disk still returns true.
bool chart_settings_apply(kit::UiContext& ui, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t),
                          uint64_t arg) {
  if (!chart_settings_store(ui, panel, change, arg)) return false;
  save_after_toolbar(ui);
  return true;
}

// `value` matters only for the interval slot, where it becomes interval_sec. Slots that change
// settings store and save them; the jump to live moves the view and stores nothing.
void chart_toolbar_press(kit::UiContext& ui, ChartViews& views, uint64_t panel, ToolbarSlotKind kind, uint64_t value) {
  using K = ToolbarSlotKind;
  switch (kind) {
    case K::Interval:
      chart_settings_apply(ui, panel, [](settings::ChartSettings& c, uint64_t v) { c.interval_sec = v; }, value);
      return;
    case K::ChartType:
      chart_settings_apply(
          ui, panel,
          [](settings::ChartSettings& c, uint64_t) {
            // Steps to the next type and wraps: 3 becomes 4, and 4 becomes 0. The 5 must match the
            // number of chart types. chart_press_panel opens the type menu for this slot instead
            // of coming here.
            c.chart_type = static_cast<settings::ChartType>((static_cast<uint8_t>(c.chart_type) + 1) % 5);
          },
          0);
      return;
    case K::MovingAverages:
      chart_settings_apply(ui, panel, [](settings::ChartSettings& c, uint64_t) { (void)settings::toggle_chart_moving_averages(c); }, 0);
      return;
    case K::JumpToLive:
      if (ChartViewState* v = view_of(views, panel)) (void)chart_zoom_bars_view(*v, {}, 3);
      return;
    case K::Indicators: views.hooks.open_indicator_settings(panel, 0); return;
    case K::None: return;
  }
}

// Handles codes 6 to 9 only; false for the others lets chart_view_hotkey try them on the view.
// These numbers are separate from those of drawing_settings_command, where 6 switches the rail.
bool chart_toolbar_hotkey(kit::UiContext& ui, uint64_t panel, uint8_t code) {
  if (code < 6 || code > 9) return false;
  return chart_settings_apply(
      ui, panel,
      [](settings::ChartSettings& c, uint64_t k) {
        if (k == 6) c.price_scale = settings::PriceScale::Log;
        if (k == 7) c.price_scale = settings::PriceScale::Percent;
        if (k == 8) c.price_scale = settings::PriceScale::Regular;
        if (k == 9) c.invert_scale = !c.invert_scale;
      },
      code);
}

void chart_view_hotkey(kit::UiContext& ui, ChartViews& views, uint64_t panel, settings::HotkeyAction action) {
  // Indexed by the action's distance from ChartReset, so those actions must stay consecutive and
  // in this order. The table skips 8: the ninth action, at distance 8, maps to 9, the inverted
  // scale.
  static constexpr uint8_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
  // The subtraction is unsigned, so an action before ChartReset wraps to a huge number and the
  // single size check turns away both ends.
  const auto i = static_cast<size_t>(action) - static_cast<size_t>(settings::HotkeyAction::ChartReset);
  if (i >= std::size(kCodes)) return;
  const uint8_t code = kCodes[i];
  if (!common::panel_is_chart(ui, panel)) return;
  // Scale codes are settings and end here once stored; the rest go on to the view, which needs no
  // save.
  if (chart_toolbar_hotkey(ui, panel, code)) return;
  ChartViewState* v = view_of(views, panel);
  if (v == nullptr) return;
  (void)chart_view_command(*v, chart_settings_for_panel(ui, panel), code);
}

// Serves the chart under the pointer only. chart_armed_tool_key covers a chart with an armed tool
// wherever the pointer is.
bool chart_drawing_key_link(kit::UiContext& ui, ChartViews& views, const kit::KeyContext& k) {
  if (k.event == nullptr) return false;
  const std::optional<uint64_t> panel = hovered(ui, k.window);
  if (!panel || !common::panel_is_chart(ui, *panel)) return false;
  ChartViewState* v = view_of(views, *panel);
  if (v == nullptr) return false;
  return chart_drawing_key(ui, *panel, *v, chart_settings_for_panel(ui, *panel), *k.event, ui.held_modifiers());
}

namespace {

// The tool hotkey a press is bound to (Alt+T, Alt+H, ... as the hotkey table has them), logged
// as the hotkeys log them; none for any other key.
std::optional<settings::HotkeyAction> tool_hotkey_of(kit::UiContext& ui, const kit::KeyEvent& e) {
  using A = settings::HotkeyAction;
  const input::LogicalKey logical{e.logical_named, e.named == kit::NamedKey::Escape, e.logical};
  const std::optional<settings::HotkeyKey> key = input::key_event_combo(e.code, logical);
  if (!key) return std::nullopt;
  const uint32_t m = ui.held_modifiers();
  const settings::KeyCombo combo =
      input::event_combo(*key, m & kit::kModControl, m & kit::kModAlt, m & kit::kModShift, m & kit::kModSuper);
  // Declared outside the block so that the settings lock is gone before the action is logged and
  // returned.
  std::optional<A> action;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return std::nullopt;
    action = settings::hotkey_action_for_combo(s->hotkeys, combo);
  }
  // A range test over the enum: tool actions must stay between ChartToolTrend and
  // ChartToolElliott. A combo bound to anything else counts as no tool key.
  if (!action || *action < A::ChartToolTrend || *action > A::ChartToolElliott) return std::nullopt;
  log::get("korvid::ui::render::app::hotkeys")
      .info("hotkey: {} -> {}", input::hotkey_key_debug(*key), settings::hotkey_action_info(*action).name);
  return action;
}

}  // namespace

// The first chart in the window with an armed tool takes the key, hovered or not. It returns true
// for any key, releases included, so other shortcuts stay quiet until the tool is put away.
bool chart_armed_tool_key(kit::UiContext& ui, ChartViews& views, const kit::KeyContext& k) {
  if (k.event == nullptr) return false;
  for (uint64_t id : common::panels_of_kind_in_window(ui, k.window, model::PanelKind::Chart)) {
    ChartViewState* v = view_of(views, id);
    if (v == nullptr || v->drawing_ui.active_tool == kNoDrawingKind) continue;
    // The tool keys are drawing keys: one arms its tool in place of the armed one (once per
    // press: a held key's repeats would drop the points placed).
    if (k.event->pressed) {
      if (const auto tool = tool_hotkey_of(ui, *k.event)) {
        // A repeat of a tool key is still used up; it just does not arm again.
        if (!k.event->repeat) chart_drawing_hotkey(ui, views, id, *tool);
      } else {
        (void)chart_drawing_key(ui, id, *v, chart_settings_for_panel(ui, id), *k.event, ui.held_modifiers());
        // Escape always ends with the tool put away, whatever chart_drawing_key made of it.
        if (k.event->named == kit::NamedKey::Escape) drawing_ui_arm(v->drawing_ui, kNoDrawingKind);
      }
    }
    ui.redraw(k.window);
    return true;
  }
  return false;
}

// Actions are numbered from ChartToolTrend: distances 0 to 5 select a tool, later ones become tool
// commands counted from 0, so distance 7 is command 1. The enum order is part of this contract.
void chart_drawing_hotkey(kit::UiContext& ui, ChartViews& views, uint64_t panel, settings::HotkeyAction action) {
  using A = settings::HotkeyAction;
  if (!common::panel_is_chart(ui, panel)) return;
  ChartViewState* v = view_of(views, panel);
  const auto i = static_cast<uint8_t>(static_cast<size_t>(action) - static_cast<size_t>(A::ChartToolTrend));
  // Magnet and keep are settings, so they are handled before the view is needed and work on a
  // chart that has no view or symbol yet.
  if (action == A::ChartDrawingMagnet) return drawing_settings_command(ui, panel, 10);
  if (action == A::ChartDrawingKeep) return drawing_settings_command(ui, panel, 11);
  if (v == nullptr || v->drawing_ui.symbol.empty()) return;
  if (i < 6) chart_select_drawing_tool(ui, panel, *v, i);
  else (void)chart_drawing_tool_command(ui, panel, *v, static_cast<uint8_t>(i - 6));
}

// chart_drawing_press only reports what should follow; it happens here. The three effects are
// independent, and one press may ask for several.
void chart_drawing_press_effects(kit::UiContext& ui, uint64_t panel, const DrawingPress& d) {
  if (d.settings_command) drawing_settings_command(ui, panel, *d.settings_command);
  if (d.open_properties) (void)ui.open_dialog(model::PanelKind::DrawingProperties, panel);
  if (d.pick_color) (void)ui.open_color_picker(panel, kit::ColorTarget{kit::ColorTargetKind::DrawingColor}, *d.pick_color);
}

namespace {

// A chart menu as every menu is sized: its widest label (submenus included, measured by the text
// layer the frame draws with) plus the marks, within the window; placed at (x, y) inside it.
void chart_menu_open(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window,
                     uint64_t panel, const std::vector<ChartMenuItem>& items, float x, float y, const ChartMenuHit& hit) {
  const auto [lw, lh] = render::window_inner_size_logical(os);
  ChartMenuOpen menu;
  menu.os_window = window;
  menu.panel_id = panel;
  menu.chart_point = hit;
  // The rows come first because the placement needs their kinds to work out the menu's size and
  // its marks.
  menu.rows = chart_menu_rows(items);
  // Flipped left or up where the window would cut it.
  const dock::MenuPlace at = kit::menu_place_for(ui.text_layer(), items, dock::menu_row_kinds(menu.rows), x, y, lw, lh);
  menu.placed = at.frame;
  menu.metrics = at.metrics;
  views.hooks.open_menu(std::move(menu));
}

}  // namespace

// Opens at the button's lower left corner. The hit stays empty, as this menu was not opened on a
// point of the chart.
void chart_type_menu_open(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window,
                          uint64_t panel, const render::Rect& button) {
  const settings::ChartSettings s = chart_settings_for_panel(ui, panel);
  chart_menu_open(ui, views, os, window, panel, chart_type_menu_items(static_cast<uint8_t>(s.chart_type)), button.x,
                  button.y + button.h, ChartMenuHit{});
}

bool chart_press(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx) {
  const std::optional<uint64_t> panel = hovered(ui, ctx.window);
  if (!panel) return false;
  return chart_press_panel(ui, views, ctx, *panel);
}

// Offers the press to each layer in turn and stops at the first that takes it. False means that no
// part of the chart wanted it, and the caller may use it for something else.
bool chart_press_panel(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx, uint64_t chart) {
  const std::optional<uint64_t> panel = chart;
  const std::optional<ChartPlacement> at = chart_layout_for_panel(ui, views, *ctx.os, *panel, ctx.window);
  if (!at) return false;
  // A placement exists only for a panel that has a view, so this finds the existing one.
  ChartViewState& v = views[*panel];
  const std::optional<Rect> flyout = chart_drawing_flyout_rect(v, at->layout, ui.text_layer());
  // With a tool armed a press in the plot places the drawing's point, over the legend too.
  const bool tool_press = v.drawing_ui.active_tool != kNoDrawingKind && at->layout.plot.contains(ctx.x, ctx.y);
  // The overlay call comes last in the condition because it acts on what it hits. A tool press,
  // the drawing strip and its open flyout must rule it out first, or a press there could also
  // trigger an overlay lying underneath.
  if (!tool_press && !(at->layout.strip_visible && at->layout.strip.contains(ctx.x, ctx.y)) && !(flyout && flyout->contains(ctx.x, ctx.y)) &&
      chart_overlay_press_link(ui, views, ctx, *panel, v, *at))
    return true;
  const DrawingPress d = chart_drawing_press(ui, {*panel, v, v.drawing_ui.symbol, at->layout, at->settings}, ctx.x, ctx.y);
  // Carried out even when the press is not marked as handled, so a reported effect is never lost.
  chart_drawing_press_effects(ui, *panel, d);
  if (d.handled) {
    v.pan.mode = 2;
    ui.redraw(ctx.window);
    return true;
  }
  const ChartPress p =
      chart_view_press(v, at->layout, at->settings, ctx.x, ctx.y, now_ms(ui), (ui.held_modifiers() & kit::kModControl) != 0);
  if (p.outcome == ChartPressOutcome::None) return false;
  // The level is checked first, so nothing is rounded or formatted when debug output is off.
  if (input_log().should_log(spdlog::level::debug))
    input_log().debug("chart press: {},{} outcome={}", std::lround(ctx.x), std::lround(ctx.y), static_cast<int>(p.outcome));
  if (p.outcome == ChartPressOutcome::Toolbar && p.slot) {
    const ToolbarSlot& slot = p.slot->second;
    if (slot.kind == ToolbarSlotKind::ChartType)
      chart_type_menu_open(ui, views, *ctx.os, ctx.window, *panel, slot.rect);
    else
      chart_toolbar_press(ui, views, *panel, slot.kind, static_cast<uint64_t>(slot.value));
  }
  // Grabbing a split changes nothing on screen yet; chart_pointer_step redraws as soon as the drag
  // moves.
  if (p.outcome != ChartPressOutcome::VolumeSplit && p.outcome != ChartPressOutcome::PaneSeparator) ui.redraw(ctx.window);
  return true;
}

bool chart_release(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx) {
  // The hovered chart's drag, else one the pointer left before the release.
  std::vector<uint64_t> candidates;
  // The hovered panel goes first so that its drag is preferred. It may turn up again in the
  // window's list, or not be a chart at all, in which case it has no view and is passed over.
  if (auto p = hovered(ui, ctx.window)) candidates.push_back(*p);
  for (uint64_t id : common::panels_of_kind_in_window(ui, ctx.window, model::PanelKind::Chart))
    candidates.push_back(id);
  for (uint64_t id : candidates) {
    ChartViewState* v = view_of(views, id);
    // Read before the release calls, since these may end the drag and clear the flags.
    const bool split = v != nullptr && (v->volume_split.active || v->pane_split.active);
    // A drawing takes the release before the view does: when chart_drawing_release returns true
    // the view's release is not run.
    if (v != nullptr && (chart_drawing_release(ui, id, *v) || chart_view_release(*v))) {
      // While a split moves, chart_pointer_step only stores the new size in memory. This one save
      // at the end writes it out, instead of one for each pointer step.
      if (split)
        if (Status st = ui.save_workspace(); !st) input_log().warn("save_workspace after pane split: {}", st.error().message);
      ui.redraw(ctx.window);
      return true;
    }
  }
  return false;
}

// Goes through every chart of the window, unlike chart_armed_tool_key, which stops at the first.
// True only if some tool was armed, so the caller can tell whether its press or key did anything
// here.
bool chart_disarm_drawing_tool(kit::UiContext& ui, ChartViews& views, uint64_t window) {
  bool did = false;
  for (uint64_t id : common::panels_of_kind_in_window(ui, window, model::PanelKind::Chart)) {
    ChartViewState* v = view_of(views, id);
    if (v == nullptr || v->drawing_ui.active_tool == kNoDrawingKind) continue;
    drawing_ui_arm(v->drawing_ui, kNoDrawingKind);
    did = true;
  }
  if (did) ui.redraw(window);
  return did;
}

// True means the wheel was over a laid-out chart, not that the view moved; only a real change
// brings a redraw.
bool chart_wheel(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window, uint64_t panel, float steps) {
  const std::optional<ChartPlacement> at = chart_layout_for_panel(ui, views, os, panel, window);
  if (!at) return false;
  ChartViewState& v = views[panel];
  if (chart_view_wheel(v, at->layout, at->settings, os.cursor[0], os.cursor[1], steps)) ui.redraw(window);
  return true;
}

// Runs through all charts of the window, not just the hovered one: a drag may go on after the
// pointer has left its chart, and a chart the pointer left must drop its hover marks.
void chart_pointer_step(kit::UiContext& ui, ChartViews& views, const render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  const std::optional<uint64_t> over = hovered(ui, window);
  const bool left_down = ui.left_button_held();
  const bool ctrl = (ui.held_modifiers() & kit::kModControl) != 0;
  bool redraw = false;
  for (uint64_t id : common::panels_of_kind_in_window(ui, window, model::PanelKind::Chart)) {
    ChartViewState* v = view_of(views, id);
    if (v == nullptr) continue;
    if (left_down && chart_view_drag_move(*v, x, y)) {
      redraw = true;
      // A split's share or height goes into the panel's settings at once; the release saves them.
      if (v->volume_split.active)
        (void)chart_settings_store(
            ui, id, [](settings::ChartSettings& c, uint64_t share) { c.volume_share = static_cast<uint32_t>(share); },
            v->volume_split.share);
      if (v->pane_split.active)
        (void)chart_settings_store(
            ui, id, [](settings::ChartSettings& c, uint64_t h) { c.pane_height = static_cast<uint32_t>(h); },
            v->pane_split.height);
    }
    std::optional<ChartPlacement> at;
    const bool drawing_drag = v->drawing_ui.drag || v->drawing_ui.measure_origin;
    // A layout takes both locks and walks the dock tree, so it is built only for the hovered chart
    // or one whose drawing is being dragged.
    if (over == id || (left_down && drawing_drag)) at = chart_layout_for_panel(ui, views, os, id, window);
    if (left_down && drawing_drag && at)
      redraw = chart_drawing_drag_move({id, *v, v->drawing_ui.symbol, at->layout, at->settings}, x, y, ctrl) || redraw;
    // A chart dragged from outside needed its layout for the move above, but for hover it counts
    // as left: with no placement `inside` is false and the two calls below get an empty layout.
    if (over != id) at.reset();
    const bool inside = at && at->content.contains(x, y);
    // The call stands before `|| redraw` on purpose: the other way round, an earlier true would
    // skip it and leave stale hover state.
    redraw = chart_view_hover(*v, at ? at->layout : ChartLayout{}, x, y, inside) || redraw;
    redraw = chart_drawing_hover(*v, at ? at->layout : ChartLayout{}, x, y, inside, ui.text_layer()) || redraw;
  }
  if (redraw) ui.redraw(window);
}

bool chart_context_menu_press(kit::UiContext& ui, ChartViews& views, const kit::PressContext& ctx) {
  const std::optional<uint64_t> panel = hovered(ui, ctx.window);
  if (!panel || ctx.os == nullptr) return false;
  const std::optional<ChartPlacement> at = chart_layout_for_panel(ui, views, *ctx.os, *panel, ctx.window);
  ChartViewState* v = view_of(views, *panel);
  if (!at || v == nullptr) return false;
  const ChartLayout& l = at->layout;
  // Only the rectangle is used below, so the 0 given as the time has no effect.
  const LegendInputs legend = chart_legend_inputs(*v, v->symbol, l, at->settings, 0);
  using R = ChartMenuRegion;
  std::optional<R> region;
  // The legend lies inside the plot and has to be tested first, or the plot would claim its
  // presses.
  if (legend.rect && legend.rect->contains(ctx.x, ctx.y))
    region = R::Legend;
  else if (l.plot.contains(ctx.x, ctx.y))
    region = R::Plot;
  else if (l.price_axis.contains(ctx.x, ctx.y))
    region = R::PriceAxis;
  else if (l.time_axis.contains(ctx.x, ctx.y))
    region = R::TimeAxis;
  if (!region) return false;
  ChartMenuLayout ml;
  ml.plot_x = l.plot.x;
  ml.plot_y = l.plot.y;
  ml.plot_w = l.plot.w;
  ml.plot_h = l.plot.h;
  ml.bar_step = l.slot_width;
  ml.slots = l.slots;
  ml.bars_shown = l.filled;
  ml.right_slots = l.future;
  // Holds a reference to the layout in `at`, so ml must not be kept beyond this call.
  ml.y_to_price = [&l](float y) { return chart_y_to_price(l, y); };
  std::vector<ChartMenuBar> bars;
  bars.reserve(v->model.bars.size());
  // Times are capped at INT64_MAX before the cast, as in chart_legend_inputs, so none turns
  // negative.
  for (const core::Bar& b : v->model.bars)
    bars.push_back({static_cast<int64_t>(std::min<uint64_t>(b.time, INT64_MAX)), b.close});
  ChartMenuContext mc;
  mc.hit = chart_menu_hit(*region, ml, ctx.x, ctx.y, bars);
  mc.live = v->model.live;
  mc.crosshair_pinned = v->price_marker.set;
  mc.invert_scale = at->settings.invert_scale;
  mc.price_scale = at->settings.price_scale == settings::PriceScale::Log       ? 1
                   : at->settings.price_scale == settings::PriceScale::Percent ? 2
                                                                               : 0;
  // The hit is stored in the menu, so a command chosen later acts on the point where the menu
  // opened and not on where the pointer is by then.
  chart_menu_open(ui, views, *ctx.os, ctx.window, *panel, chart_context_menu_items(*region, mc), ctx.x, ctx.y, mc.hit);
  ui.redraw(ctx.window);
  return true;
}

namespace {

// The chart's symbol, interval and the price at the point the menu opened on, on the clipboard.
void chart_copy_price(kit::UiContext& ui, const ChartViews& views, uint64_t panel,
                      const std::optional<ChartMenuHit>& hit) {
  if (!hit) return;
  std::string symbol;
  uint64_t interval = 60;
  {
    // Symbol and interval are copied out under the locks, which end with the block before the
    // clipboard is touched. An interval of 0 is raised to 1.
    auto s = ui.shared_handles().settings->read();
    auto ws = ui.shared_handles().workspace->read();
    if (s.poisoned() || ws.poisoned()) return;
    const model::PanelState* p = model::workspace_panel(*ws, panel);
    if (p == nullptr || p->symbol.empty()) return;
    symbol = p->symbol;
    interval = std::max<uint64_t>(model::effective_chart_settings(*p, *s).chart.interval_sec, 1);
  }
  // The instrument's price decimals, as the chart's model holds them.
  const ChartViewState* view = views.find(panel);
  // A chart without a view has no model to ask, so two decimals are used.
  const uint8_t decimals = view != nullptr ? view->model.price_decimals : 2;
  const std::string text = chart_copy_price_text(symbol, chart_interval_label(interval), *hit, decimals);
  if (!ui.text_clipboard().copy_text(text))
    log::get("korvid::ui::render::app::context_menu_click").warn("clipboard: copy failed");
}

void chart_type_pick(kit::UiContext& ui, uint64_t window, uint64_t panel, uint8_t type) {
  // The value comes from a menu argument, so a number past the last chart type is ignored before
  // the cast. This relies on Footprint staying last in the enum.
  if (type > static_cast<uint8_t>(settings::ChartType::Footprint)) return;
  if (chart_settings_apply(
          ui, panel, [](settings::ChartSettings& c, uint64_t v) { c.chart_type = static_cast<settings::ChartType>(v); },
          type))
    ui.redraw(window);
}

}  // namespace

// Runs the row picked in a chart menu. `hit` is the point the menu was opened on, and `arg` is
// read only by the view and chart-type commands. Commands that get past the view check end in a
// redraw, whether or not they changed anything.
void chart_menu_command(kit::UiContext& ui, ChartViews& views, uint64_t window, uint64_t panel, const std::optional<ChartMenuHit>& hit,
                        uint8_t code, uint8_t arg) {
  using C = ChartMenuCommand;
  const auto command = static_cast<C>(code);
  // These two act without the chart's view.
  if (command == C::CopyPrice) return chart_copy_price(ui, views, panel, hit);
  if (command == C::ChartType) return chart_type_pick(ui, window, panel, arg);
  ChartViewState* v = view_of(views, panel);
  if (v == nullptr) return;
  const settings::ChartSettings s = chart_settings_for_panel(ui, panel);
  switch (command) {
    case C::View:
      // Argument 0 resets through the view; others are scale codes for chart_toolbar_hotkey, which
      // stores and saves them and ignores those outside 6 to 9.
      if (arg == 0)
        (void)chart_view_command(*v, s, 0);
      else
        (void)chart_toolbar_hotkey(ui, panel, arg);
      break;
    case C::ResetTimeZoom: chart_view_reset_time_zoom(*v, s); break;
    case C::FitPrice:
      // Both go together: a price drag left in place would carry on from a range that no longer
      // exists.
      v->zoom_range.reset();
      v->price_drag = {};
      break;
    case C::LiveEdge: (void)chart_zoom_bars_view(*v, s, 3); break;
    case C::PinCrosshair:
      // Pins only a hit of kind 1 with a finite price, because the marker's price is later turned
      // into a screen position. The bar index is kept as it is; marker_present checks it against
      // the bars at each use.
      if (hit && hit->kind == 1 && std::isfinite(hit->price)) v->price_marker = {true, hit->bar_index, hit->price};
      break;
    case C::UnpinCrosshair: v->price_marker = {}; break;
    case C::GoToDate: {
      // Only a chart whose data source resolves can fetch what the date needs.
      if (!history::connection_data_source_keys(ui, panel)) break;
      history::HistoryPumpState& h = ui.history_state();
      // Clears what an earlier search left before opening an empty field. go_to_panel records the
      // owner, by which chart_overlay_press_link decides whether a press closes the field.
      h.go_to.reset();
      h.go_to_input = texts::TextField{};
      h.go_to_input->char_limit = kGotoDateChars;
      h.go_to_not_found = false;
      h.go_to_panel = panel;
      break;
    }
    case C::Settings: (void)ui.open_dialog(model::PanelKind::PanelSettings, panel); break;
    // An unknown code is logged and otherwise ignored.
    default: input_log().info("chart menu: command {} has no action here", code); break;
  }
  ui.redraw(window);
}

}  // namespace korvid::ui::panels::chart
