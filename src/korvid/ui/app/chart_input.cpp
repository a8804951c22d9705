/*
 * Turns pointer, wheel, key, hotkey, menu and accessibility input for chart panels into changes of
 * a chart's view or settings. Most pointer paths find the hovered panel, rebuild its layout from
 * the dock and the effective settings, and offer the input to the overlays, the drawings and the
 * view in that order. View state lives per panel in app.panel_views.runtime and changes in place;
 * settings change under the store locks and are saved afterwards. The drawing properties window
 * edits a copy held in the chart's view, tied to the window by its panel id, and that copy is
 * committed or dropped when the window closes. Chart menus are built here as popups, and their
 * commands come back through chart_menu_command.
 */
#include "korvid/ui/app/chart_input.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "korvid/settings/loader.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/app/panel_settings_app.h"
#include "korvid/ui/app/dialog_windows.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/dialogs/drawing_properties/properties.h"
#include "korvid/ui/app/input_handlers.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/dock/chart_menus.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

namespace chart = panels::chart;

spdlog::logger& toolbar_log() { return log::get("korvid::ui::render::app::chart_toolbar"); }
spdlog::logger& input_log() { return log::get("korvid::ui::render::app::input::chart_input"); }

// The hovered panel can be of any kind, so callers still have to check that it is a chart;
// chart_layout_for_panel does so by itself.
std::optional<uint64_t> hovered(const App& app, uint64_t window) {
  auto it = app.panel_views.hovered_panel.find(window);
  if (it == app.panel_views.hovered_panel.end()) return std::nullopt;
  return it->second;
}

// Unlike runtime[panel], this lookup never creates an entry, so a panel without state gives null.
// The pointer leads into the runtime map and is meant for use within one call.
chart::ChartViewState* view_of(App& app, uint64_t panel) {
  auto it = app.panel_views.runtime.find(panel);
  return it == app.panel_views.runtime.end() ? nullptr : &it->second.chart;
}

uint64_t now_ms(const App& app) { return unix_millis(app.clock->system_now()); }

// A failed save is logged and nothing is rolled back: the new setting stays in force in memory,
// and a later save can still write it.
void save_after_toolbar(App& app) {
  if (Status st = save_workspace(app); !st) toolbar_log().warn("save_workspace after chart toolbar: {}", st.error().message);
}

// Rail codes 6 (rail hidden), 10 (magnet) and 11 (keep tool): settings commands.
void drawing_settings_command(App& app, uint64_t panel, uint8_t code) {
  chart_settings_apply(
      app, panel,
      [](settings::ChartSettings& c, uint64_t k) {
        // The command's code travels as the callback's argument because the callback is a plain
        // function pointer and cannot capture. Each code flips its flag, so the same command twice
        // restores the old value.
        if (k == 6) c.drawing_rail_hidden = !c.drawing_rail_hidden;
        if (k == 10) c.drawing_magnet = !c.drawing_magnet;
        if (k == 11) c.drawing_keep = !c.drawing_keep;
      },
      code);
  if (code == 6) request_redraw_all_windows(app);
}

spdlog::logger& properties_log() { return log::get("korvid::ui::render::app::drawing_edit"); }

// The chart whose drawing the properties window `dialog` edits.
std::optional<std::pair<uint64_t, chart::ChartViewState*>> edited_chart(App& app, uint64_t dialog) {
  // The link between window and chart is the dialog_panel id inside the edit. A chart without an
  // edit, or with one bound to another window, is passed over.
  for (auto& [id, rt] : app.panel_views.runtime)
    if (rt.chart.drawing_ui.edit && rt.chart.drawing_ui.edit->dialog_panel == dialog) return std::pair{id, &rt.chart};
  return std::nullopt;
}

void drawing_properties_close(App& app, uint64_t os_id, uint64_t dialog, bool ok) {
  // The edit is settled before the window goes. When no chart carries it any more, for instance
  // because the panel was removed, the window is still closed and the dialog record still cleared.
  if (auto c = edited_chart(app, dialog)) {
    if (ok)
      (void)chart::chart_drawing_edit_commit(app, c->first, *c->second);
    else
      c->second->drawing_ui.edit.reset();
  }
  (void)dialog_window_close(app, os_id, dialog, properties_log(), "drawing properties {} not closed: workspace lock poisoned",
                            "drawing properties close");
  app.drawing_edit.reset();
  request_redraw_all_windows(app);
}

void go_to_input_close(App& app) {
  // go_to_panel keeps its old value, so it means something only while go_to_input is set. That is
  // why the tests elsewhere look at both.
  chart_history::HistoryPumpState& h = app.history_pump;
  h.go_to_input.reset();
  h.go_to.reset();
  h.go_to_not_found = false;
}

// The settings window of the chart on its Indicators tab, the indicator of the row selected.
void indicator_settings_open(App& app, uint64_t panel, size_t indicator) {
  panel_settings_open(app, panel);
  // Looked up after the open call, by target, so a settings window that was already up for this
  // chart is switched too. The tab state is keyed by the window's id, not by the chart's.
  for (auto& [id, w] : app.panel_settings_room.windows)
    if (w.target == panel) {
      w.tab = dialogs::panel_settings::SettingsTab::Indicators;
      dialogs::panel_settings::tabs_state(id).indicators.selected = indicator;
    }
}

// What a drawing press leaves to the application: settings commands, the properties window, the picker.
void drawing_press_effects(App& app, uint64_t panel, const chart::DrawingPress& d) {
  // The three effects are independent, and one press may ask for none or for several. They run
  // here, after the chart code has returned, since they reach settings, windows and dialogs that
  // belong to the application.
  if (d.settings_command) drawing_settings_command(app, panel, *d.settings_command);
  if (d.open_properties) drawing_properties_open(app, panel);
  if (d.pick_color)
    (void)app.open_color_picker(panel, kit::ColorTarget{kit::ColorTargetKind::DrawingColor}, *d.pick_color);
}

// The history overlays, the legend and the gear; false when the press goes on.
bool chart_overlay_press_link(App& app, const kit::PressContext& ctx, uint64_t panel, chart::ChartViewState& v,
                              const ChartPlacement& at) {
  chart_history::HistoryPumpState& h = app.history_pump;
  // The go-to-date field belongs to one chart: a press on another closes it and goes on.
  if (h.go_to_input && h.go_to_panel != panel) go_to_input_close(app);
  // Computed after the line above, which may just have closed the field: the hit test must not
  // find a field that is no longer there.
  const bool goto_open = h.go_to_input && h.go_to_panel == panel;
  const chart::ChartOverlayHit hit = chart::chart_overlay_press(v, at.layout, at.settings, goto_open, ctx.x, ctx.y);
  using O = chart::ChartOverlayPress;
  switch (hit.what) {
    case O::None: return false;
    case O::LoadBox:
      // The fetch is stopped by data key and not by panel, so what ends is the fetch for that
      // data.
      chart_history::history_window_fetch_stop(h, v.overlays.data_key);
      input_log().info("chart history: {} — the reader stopped the window fetch", v.overlays.data_key);
      break;
    case O::GotoField: break;
    case O::GotoClose: go_to_input_close(app); break;
    case O::HistoryBadge:
      // Only the history states 0, 2 and 4 start a load. In any other state the badge still takes
      // the press, so that it does not fall through and start a drag on the plot.
      if (v.overlays.history == 0 || v.overlays.history == 2 || v.overlays.history == 4)
        chart_history::chart_load_earlier(app, h, panel);
      break;
    case O::LegendChip: break;
    case O::IndicatorRow: indicator_settings_open(app, panel, hit.row); break;
    // A press on the legend opens the context menu, which works out the region again from the same
    // pointer position.
    case O::Legend: (void)chart_context_menu_press(app, ctx); break;
    case O::SettingsGear: panel_settings_open(app, panel); break;
  }
  // Each hit apart from None ends here: it redraws and counts as handled, even where the case
  // itself did nothing, as with the go-to field or a legend chip.
  request_redraw(app, ctx.window);
  return true;
}

Result<size_t> drawings_load_hook(App& app, uint64_t panel, const std::string& symbol) {
  // The index operator creates the panel's runtime entry when there is none, so drawings can be
  // loaded for a panel that has not built its state yet.
  return chart::chart_drawings_load(app.config_dir, panel, app.panel_views.runtime[panel].chart, symbol);
}

}  // namespace

// Gives the settings, content rectangle and layout of one chart as they stand now, without
// changing anything. It is nullopt when the window has no workspace id, a lock is poisoned, the
// panel is not a chart in that window, it is not visible in the dock, or it has no view state yet.
std::optional<ChartPlacement> chart_layout_for_panel(App& app, const render::OsWindow& os, uint64_t panel,
                                                     uint64_t window) {
  auto wid = window_registry_workspace_id(app.windows, window);
  if (!wid) return std::nullopt;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  ChartPlacement out;
  std::optional<render::Rect> content;
  {
    // Settings are locked before the workspace, the same order as in chart_settings_store. Keeping
    // to one order everywhere is what prevents two threads from each waiting for the other's lock.
    auto s = app.handles.settings->read();
    if (s.poisoned()) return std::nullopt;
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(*wid);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel) : nullptr;
    if (p == nullptr || p->kind != model::PanelKind::Chart) return std::nullopt;
    // Copied out, because the layout below is computed after both locks have been released.
    out.settings = model::effective_chart_settings(*p, *s).chart;
    std::vector<model::DockLeafRect> leaves;
    model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
    // Hidden leaves, such as a tab behind another, are walked too, so the visible flag has to be
    // tested. Without it a press could reach a chart that nobody sees.
    for (const model::DockLeafRect& l : leaves)
      if (l.panel_id == panel && l.visible) content = dock::to_rect(dock::panel_content_rect(*p, l.rect));
  }
  const chart::ChartViewState* v = view_of(app, panel);
  if (!content || v == nullptr) return std::nullopt;
  out.content = *content;
  out.layout = chart::chart_layout_from_settings(v->model, out.settings, *content);
  return out;
}

settings::ChartSettings chart_settings_for_panel(App& app, uint64_t panel) {
  return kit::panel_chart_settings_locked(*app.handles.settings, *app.handles.workspace, panel);
}

namespace {

// The change on the panel's effective settings, stored as its own; false when not found.
bool chart_settings_store(App& app, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t), uint64_t arg) {
  // Both guards last until the return, so the change callback runs under them and must not take
  // either lock itself.
  auto s = app.handles.settings->read();
  if (s.poisoned()) return false;
  auto ws = app.handles.workspace->write();
  if (ws.poisoned()) return false;
  model::PanelState* p = nullptr;
  // p is overwritten for each window and the loop stops at the first hit, so a null p after the
  // loop means that no window holds the panel.
  for (model::WindowState& w : ws->windows)
    if ((p = model::panel_by_id(w.panels, panel)) != nullptr) break;
  if (p == nullptr) return false;
  // The change is made on a copy of the effective settings, and the whole copy becomes the panel's
  // own. Changing just the interval therefore also stores the chart type, the scale and the rest
  // as they are at that moment.
  settings::ChartPanelSettings own = model::effective_chart_settings(*p, *s);
  change(own.chart, arg);
  p->chart_settings = std::move(own);
  return true;
}

}  // namespace

// The callback has to be a lambda without captures, so any value it needs goes through arg. The
// save comes after the store has returned and its locks are gone. Code that changes a value many
// times during a drag calls chart_settings_store instead and saves once at the end.
bool chart_settings_apply(App& app, uint64_t panel, void (*change)(settings::ChartSettings&, uint64_t), uint64_t arg) {
  if (!chart_settings_store(app, panel, change, arg)) return false;
  save_after_toolbar(app);
  return true;
}

// Carries out one toolbar button. The interval, the chart type and the averages are panel settings
// and get saved; jumping to live moves only the view and stores nothing.
void chart_toolbar_press(App& app, uint64_t panel, chart::ToolbarSlotKind kind, uint64_t value) {
  using K = chart::ToolbarSlotKind;
  switch (kind) {
    case K::Interval:
      chart_settings_apply(app, panel, [](settings::ChartSettings& c, uint64_t v) { c.interval_sec = v; }, value);
      return;
    case K::ChartType:
      chart_settings_apply(
          app, panel,
          [](settings::ChartSettings& c, uint64_t) {
            // Steps through the values 0 to 4 and wraps round: 1 becomes 2, and 4 becomes (4 + 1)
            // % 5 = 0. A sixth chart type would need the divisor changed as well.
            c.chart_type = static_cast<settings::ChartType>((static_cast<uint8_t>(c.chart_type) + 1) % 5);
          },
          0);
      return;
    case K::MovingAverages:
      chart_settings_apply(app, panel, [](settings::ChartSettings& c, uint64_t) { (void)settings::toggle_chart_moving_averages(c); }, 0);
      return;
    case K::JumpToLive:
      if (chart::ChartViewState* v = view_of(app, panel)) (void)chart::chart_zoom_bars_view(*v, {}, 3);
      return;
    // The indicator settings open with the panel settings window.
    case K::Indicators:
    case K::None: return;
  }
}

bool chart_toolbar_hotkey(App& app, uint64_t panel, uint8_t code) {
  // Codes outside 6 to 9 are refused, so that callers can go on and treat them as view commands.
  // False can also mean that the setting could not be stored.
  if (code < 6 || code > 9) return false;
  return chart_settings_apply(
      app, panel,
      [](settings::ChartSettings& c, uint64_t k) {
        if (k == 6) c.price_scale = settings::PriceScale::Log;
        if (k == 7) c.price_scale = settings::PriceScale::Percent;
        if (k == 8) c.price_scale = settings::PriceScale::Regular;
        if (k == 9) c.invert_scale = !c.invert_scale;
      },
      code);
}

void chart_view_hotkey(App& app, uint64_t panel, settings::HotkeyAction action) {
  // Maps an action's distance from ChartReset to a command code. The table is not a straight
  // count: the last entry, at distance 8, gives code 9, and code 8 cannot be reached by hotkey. It
  // relies on those actions staying in this order in the enum.
  static constexpr uint8_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
  const auto i = static_cast<size_t>(action) - static_cast<size_t>(settings::HotkeyAction::ChartReset);
  // An action that lies before ChartReset wraps round to a huge unsigned number, so this one test
  // rejects both sides of the range.
  if (i >= std::size(kCodes)) return;
  const uint8_t code = kCodes[i];
  if (!panel_is_chart(app, panel)) return;
  // The scale codes are tried as settings first; whatever is not taken there, such as code 0, goes
  // to the view below.
  if (chart_toolbar_hotkey(app, panel, code)) return;
  auto it = app.panel_views.runtime.find(panel);
  if (it == app.panel_views.runtime.end()) return;
  (void)chart::chart_view_command(it->second.chart, chart_settings_for_panel(app, panel), code);
}

// Begins an edit of the chart's current drawing and ties it to the properties window, which is
// reused when it is already open. If the chart has nothing to edit, the function returns before it
// touches other charts or windows.
void drawing_properties_open(App& app, uint64_t chart_panel) {
  chart::ChartViewState* v = view_of(app, chart_panel);
  if (v == nullptr || !chart::chart_drawing_edit_begin(*v)) return;
  // One window: a copy pending on another chart is dropped.
  for (auto& [id, rt] : app.panel_views.runtime)
    if (id != chart_panel) rt.chart.drawing_ui.edit.reset();
  if (auto found = dialog_window_find(app, model::PanelKind::DrawingProperties, properties_log(), {})) {
    // The open window now edits the new copy under the same panel id; raising it is enough, and no
    // second window is made.
    v->drawing_ui.edit->dialog_panel = found->second;
    app.drawing_edit = DialogState{found->second, std::nullopt};
    dialog_window_raise(app, found->first);
    return;
  }
  auto id = dialog_window_add(app, "Свойства рисунка", model::PanelKind::DrawingProperties, properties_log(),
                              "drawing properties not opened: workspace lock poisoned");
  if (!id) {
    // Without a window nothing could commit or cancel the copy, so it is dropped at once.
    v->drawing_ui.edit.reset();
    return;
  }
  v->drawing_ui.edit->dialog_panel = *id;
  app.drawing_edit = DialogState{*id, std::nullopt};
  properties_log().info("drawing properties: opened for panel {} drawing {}", chart_panel, v->drawing_ui.edit->index);
  request_redraw_all_windows(app);
}

void drawing_properties_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  if (app == nullptr || b.frame.ui_metrics == nullptr) return panel_placeholder_body(b);
  // The window's body finds its edit by its own panel id, the way edited_chart does. When no chart
  // carries such an edit, the placeholder is drawn instead.
  for (const auto& [id, rt] : app->panel_views.runtime) {
    const auto& e = rt.chart.drawing_ui.edit;
    if (!e || e->dialog_panel != b.panel.id) continue;
    const render::UiMetrics& m = *b.frame.ui_metrics;
    dialogs::drawing_properties::draw_drawing_properties({e->copy, e->typing, true}, b.content, m, b.frame.pointer[0],
                                                         b.frame.pointer[1], m.font_size_normal,
                                                         static_cast<int64_t>(b.frame.now_unix_ms), b.main, b.text);
    return;
  }
  panel_placeholder_body(b);
}

// Takes presses inside the properties window. Once the window, its edit and its content rectangle
// are found, the result is always true, so even a press on an empty spot does not go on to other
// handlers.
bool drawing_properties_press_link(App& app, const kit::PressContext& ctx) {
  if (ctx.os == nullptr || !app.drawing_edit) return false;
  const std::optional<uint64_t> dialog = dialog_panel_in_window(app, ctx.window, model::PanelKind::DrawingProperties);
  if (!dialog) return false;
  auto c = edited_chart(app, *dialog);
  const std::optional<render::Rect> content = panel_rect_in_window(app, *ctx.os, ctx.window, *dialog);
  if (!c || !content) return false;
  chart::DrawingEdit& e = *c->second->drawing_ui.edit;
  namespace dp = dialogs::drawing_properties;
  const uint8_t zone = dp::drawing_properties_hit(*content, e.copy.kind, ctx.x, ctx.y);
  // The text field ends with a press on any other control, before that control acts.
  if (zone != dp::kZoneText) dp::drawing_properties_text_apply(e.typing, e.copy);
  if (zone == dp::kZoneOk || zone == dp::kZoneCancel) {
    // Closing commits or drops the edit that e refers to, so e must not be used after this call;
    // hence the immediate return.
    drawing_properties_close(app, ctx.window, *dialog, zone == dp::kZoneOk);
    return true;
  }
  if (zone == 0)
    (void)app.open_color_picker(c->first, kit::ColorTarget{kit::ColorTargetKind::DrawingColor}, e.copy.color);
  else if (zone == dp::kZoneText)
    (void)dp::drawing_properties_text_open(e.typing, e.copy);
  else if (zone != dp::kZoneNone)
    e.copy = dp::drawing_properties_edit(zone, e.copy);
  request_redraw(app, ctx.window);
  return true;
}

bool drawing_properties_key_link(App& app, const kit::KeyContext& k) {
  if (k.event == nullptr || !k.event->pressed || !app.drawing_edit) return false;
  const std::optional<uint64_t> dialog = dialog_panel_in_window(app, k.window, model::PanelKind::DrawingProperties);
  if (!dialog) return false;
  // Typing is looked at before Enter and Escape: while the text field is active both keys belong
  // to it, and the window stays open. A second Enter, with typing over, closes the window and
  // commits.
  if (auto c = edited_chart(app, *dialog); c && c->second->drawing_ui.edit->typing) {
    chart::DrawingEdit& e = *c->second->drawing_ui.edit;
    const kit::KeyEditInput in = key_edit_input(*k.event, (app.modifiers & (kModControl | kModAlt)) != 0);
    dialogs::drawing_properties::drawing_properties_text_key(e.typing, e.copy,
                                                             {in.character, in.backspace, in.escape, in.enter});
    request_redraw(app, k.window);
    return true;
  }
  // Keys the window has no use for are passed on as not handled. Enter confirms and Escape
  // cancels, through the same close routine as the two buttons.
  if (k.event->named != kit::NamedKey::Enter && k.event->named != kit::NamedKey::Escape) return false;
  drawing_properties_close(app, k.window, *dialog, k.event->named == kit::NamedKey::Enter);
  return true;
}

void install_chart_drawings(App& app) { app.roll_hooks.drawings_load = drawings_load_hook; }

bool chart_drawing_key_link(App& app, const kit::KeyContext& k) {
  if (k.event == nullptr) return false;
  // Drawing keys go to the chart under the pointer. With the pointer outside any chart they are
  // not taken.
  const std::optional<uint64_t> panel = hovered(app, k.window);
  if (!panel || !panel_is_chart(app, *panel)) return false;
  chart::ChartViewState* v = view_of(app, *panel);
  if (v == nullptr) return false;
  return chart::chart_drawing_key(app, *panel, *v, chart_settings_for_panel(app, *panel), *k.event, app.modifiers);
}

void chart_drawing_hotkey(App& app, uint64_t panel, settings::HotkeyAction action) {
  using A = settings::HotkeyAction;
  if (!panel_is_chart(app, panel)) return;
  chart::ChartViewState* v = view_of(app, panel);
  // The distance from ChartToolTrend picks the action: 0 to 5 are tools, and from 6 on it is a
  // command counted from 0, so distance 7 is command 1. The enum's order has to match this.
  const auto i = static_cast<uint8_t>(static_cast<size_t>(action) - static_cast<size_t>(A::ChartToolTrend));
  // Magnet and keep are panel settings and need no drawing state, so they are settled before the
  // test that wants a view with a symbol.
  if (action == A::ChartDrawingMagnet) return drawing_settings_command(app, panel, 10);
  if (action == A::ChartDrawingKeep) return drawing_settings_command(app, panel, 11);
  if (v == nullptr || v->drawing_ui.symbol.empty()) return;
  if (i < 6) chart::chart_select_drawing_tool(app, panel, *v, i);
  else (void)chart::chart_drawing_tool_command(app, panel, *v, static_cast<uint8_t>(i - 6));
}

// Puts the list of chart types in the context menu slot, directly below the button: a button at y
// 30 with height 22 places it at y 52. It asks for no redraw itself; chart_press does that after
// the call.
void chart_type_menu_open(App& app, uint64_t window, uint64_t panel, const render::Rect& button) {
  const settings::ChartSettings s = chart_settings_for_panel(app, panel);
  MenuPopup menu;
  menu.os_window = window;
  for (const auto& item : dock::chart_type_menu_items(static_cast<uint8_t>(s.chart_type)))
    if (const std::string* label = item.label()) menu.rows.push_back(*label);
  menu.placed = render::Rect{button.x, button.y + button.h, 160, 0};
  menu.panel_id = panel;
  menu.chart_types = true;
  app.popup_menu.reset();
  app.context_menu = std::move(menu);
}

bool chart_press(App& app, const kit::PressContext& ctx) {
  const std::optional<uint64_t> panel = hovered(app, ctx.window);
  if (!panel) return false;
  const std::optional<ChartPlacement> at = chart_layout_for_panel(app, *ctx.os, *panel, ctx.window);
  if (!at) return false;
  // The index operator finds an existing entry here, since a placement is returned only for a
  // panel that has view state.
  chart::ChartViewState& v = app.panel_views.runtime[*panel].chart;
  // Overlays are skipped for a press on the visible toolbar strip, so that its buttons win where
  // the two overlap. Elsewhere overlays come before drawings, and drawings before the view.
  if (!(at->layout.strip_visible && at->layout.strip.contains(ctx.x, ctx.y)) &&
      chart_overlay_press_link(app, ctx, *panel, v, *at))
    return true;
  const chart::DrawingPress d =
      chart::chart_drawing_press(app, {*panel, v, v.drawing_ui.symbol, at->layout, at->settings}, ctx.x, ctx.y);
  // Runs before handled is tested, so a press can leave an effect to the application and still go
  // on to the view.
  drawing_press_effects(app, *panel, d);
  if (d.handled) {
    v.pan.mode = 2;
    request_redraw(app, ctx.window);
    return true;
  }
  const chart::ChartPress p = chart::chart_view_press(v, at->layout, at->settings, ctx.x, ctx.y, now_ms(app),
                                                      (app.modifiers & kModControl) != 0);
  if (p.outcome == chart::ChartPressOutcome::None) return false;
  // The level is tested first so that the rounding is not done for each press when debug logging
  // is off.
  if (input_log().should_log(spdlog::level::debug))
    input_log().debug("chart press: {},{} outcome={}", std::lround(ctx.x), std::lround(ctx.y), static_cast<int>(p.outcome));
  if (p.outcome == chart::ChartPressOutcome::Toolbar && p.slot) {
    const chart::ToolbarSlot& slot = p.slot->second;
    // A pointer press opens the list of types, whereas the same slot used through
    // chart_a11y_control goes to chart_toolbar_press and steps to the next type.
    if (slot.kind == chart::ToolbarSlotKind::ChartType)
      chart_type_menu_open(app, ctx.window, *panel, slot.rect);
    else
      chart_toolbar_press(app, *panel, slot.kind, static_cast<uint64_t>(slot.value));
  }
  // These two presses only begin a drag and change nothing visible yet; chart_pointer_step asks
  // for the redraw once the drag moves.
  if (p.outcome != chart::ChartPressOutcome::VolumeSplit && p.outcome != chart::ChartPressOutcome::PaneSeparator)
    request_redraw(app, ctx.window);
  return true;
}

bool chart_release(App& app, const kit::PressContext& ctx) {
  // The hovered chart's drag, else one the pointer left before the release.
  std::vector<uint64_t> candidates;
  // The hovered panel can be in the list twice, since the second loop adds every chart in the
  // window. That does no harm: the search ends at the first chart that had something to release.
  if (auto p = hovered(app, ctx.window)) candidates.push_back(*p);
  for (uint64_t id : panels_of_kind_in_window(app, ctx.window, model::PanelKind::Chart)) candidates.push_back(id);
  for (uint64_t id : candidates) {
    chart::ChartViewState* v = view_of(app, id);
    // Read before the release calls, because releasing the view may clear the flag, and the save
    // below depends on how things stood before.
    const bool split = v != nullptr && v->volume_split.active;
    if (v != nullptr && (chart::chart_drawing_release(app, id, *v) || chart::chart_view_release(*v))) {
      // chart_pointer_step stored the new share in memory with each move; the file is written
      // once, here, when the drag is over.
      if (split)
        if (Status st = save_workspace(app); !st) input_log().warn("save_workspace after pane split: {}", st.error().message);
      request_redraw(app, ctx.window);
      return true;
    }
  }
  return false;
}

// Returns true for every chart it can place, even when the view did not move, for example at the
// end of its zoom range. That way the wheel does not fall through to something else.
bool chart_wheel(App& app, const render::OsWindow& os, uint64_t window, uint64_t panel, float steps) {
  const std::optional<ChartPlacement> at = chart_layout_for_panel(app, os, panel, window);
  if (!at) return false;
  chart::ChartViewState& v = app.panel_views.runtime[panel].chart;
  if (chart::chart_view_wheel(v, at->layout, at->settings, os.cursor[0], os.cursor[1], steps))
    request_redraw(app, window);
  return true;
}

void chart_pointer_step(App& app, const render::OsWindow& os, uint64_t window) {
  const float x = os.cursor[0], y = os.cursor[1];
  const std::optional<uint64_t> over = hovered(app, window);
  bool redraw = false;
  // All charts in the window are visited, not just the hovered one: a drag goes on after the
  // pointer has left its chart, and the charts the pointer is not over have to drop their hover
  // state.
  for (uint64_t id : panels_of_kind_in_window(app, window, model::PanelKind::Chart)) {
    chart::ChartViewState* v = view_of(app, id);
    if (v == nullptr) continue;
    if (app.left_button_down && chart::chart_view_drag_move(*v, x, y)) {
      redraw = true;
      // The split's share goes into the panel's settings at once; the release saves them.
      if (v->volume_split.active)
        (void)chart_settings_store(
            app, id, [](settings::ChartSettings& c, uint64_t share) { c.volume_share = static_cast<uint32_t>(share); },
            v->volume_split.share);
    }
    std::optional<ChartPlacement> at;
    const bool drawing_drag = v->drawing_ui.drag || v->drawing_ui.measure_origin;
    // The layout takes both store locks and a walk through the dock, so it is built only for the
    // chart under the pointer or for one with a drawing drag in progress.
    if (over == id || (app.left_button_down && drawing_drag)) at = chart_layout_for_panel(app, os, id, window);
    if (app.left_button_down && drawing_drag && at)
      redraw = chart::chart_drawing_drag_move({id, *v, v->drawing_ui.symbol, at->layout, at->settings}, x, y,
                                              (app.modifiers & kModControl) != 0) ||
               redraw;
    else if (app.left_button_down)
      redraw = chart::chart_view_drag_move(*v, x, y) || redraw;
    // A drag may have needed the layout of a chart that the pointer has left. For hovering, such a
    // chart counts as not hit, so it gets an empty layout and inside = false below.
    if (over != id) at.reset();
    const bool inside = at && at->content.contains(x, y);
    // The call stands to the left of || on purpose: with redraw first, a true value would skip the
    // call and leave this chart's hover state out of date.
    redraw = chart::chart_view_hover(*v, at ? at->layout : chart::ChartLayout{}, x, y, inside) || redraw;
    redraw = chart::chart_drawing_hover(*v, at ? at->layout : chart::ChartLayout{}, x, y, inside) || redraw;
  }
  // One request covers the whole window, however many charts changed.
  if (redraw) request_redraw(app, window);
}

}  // namespace korvid::ui::app

namespace korvid::ui::app {

namespace {

namespace chart = panels::chart;

// descriptor: [0] the slot kind (or the drawing toolbar's mark), [1..8] the panel id; data: the slot's value.
constexpr uint8_t kDrawingToolbarControl = 200;
// Packs what chart_a11y_control needs to act later without any pointer: the slot kind, the panel
// id and the slot's value. The two functions have to agree on this layout.
a11y::ChartControl toolbar_control(uint64_t panel, const chart::ToolbarSlot& slot, std::string label) {
  a11y::ChartControl c;
  c.label = std::move(label);
  c.rect = {slot.rect.x, slot.rect.y, slot.rect.w, slot.rect.h};
  // The kind shares this byte with the drawing toolbar's mark, so no slot kind may take the value
  // 200.
  c.descriptor[0] = static_cast<uint8_t>(slot.kind);
  // The id is split with its lowest byte first: panel 258, which is 0x0102, gives 2 in
  // descriptor[1], 1 in descriptor[2] and zeros after that.
  for (int i = 0; i < 8; ++i) c.descriptor[1 + i] = static_cast<uint8_t>(panel >> (8 * i));
  c.data = static_cast<uint64_t>(slot.value);
  return c;
}

}  // namespace

// Describes one chart to assistive technology. Its buttons are added to controls for each chart,
// while model is filled only if it is still empty, so the first chart described supplies the text
// lines. A panel without runtime state adds nothing.
void chart_a11y_nodes(App& app, uint64_t panel, const render::Rect& content, std::vector<a11y::ChartControl>& controls,
                      std::optional<a11y::ChartModel>& model) {
  auto it = app.panel_views.runtime.find(panel);
  if (it == app.panel_views.runtime.end()) return;
  const chart::ChartViewState& v = it->second.chart;
  const settings::ChartSettings s = chart_settings_for_panel(app, panel);
  const chart::ChartLayout l = chart::chart_layout_from_settings(v.model, s, content);
  if (l.strip_visible) {
    // The last argument is true only when the view is away from the live edge and has bars, which
    // is when a jump to the last bar makes sense.
    const chart::TimeframeBarLayout slots = chart::chart_timeframe_bar_layout(l.strip, !v.model.live && !v.model.bars.empty());
    for (const chart::ToolbarSlot& slot : slots) {
      std::string label;
      switch (slot.kind) {
        case chart::ToolbarSlotKind::Interval: label = chart::interval_button_label(static_cast<uint64_t>(slot.value)); break;
        case chart::ToolbarSlotKind::ChartType: label = "Тип: " + std::string(chart::chart_type_label(s.chart_type)); break;
        case chart::ToolbarSlotKind::MovingAverages: label = "MA"; break;
        case chart::ToolbarSlotKind::Indicators: label = "Индикаторы"; break;
        case chart::ToolbarSlotKind::JumpToLive: label = "К последнему бару"; break;
        case chart::ToolbarSlotKind::None: continue;
      }
      controls.push_back(toolbar_control(panel, slot, std::move(label)));
    }
  }
  uint64_t button = 0;
  for (auto& [label, r] : chart::chart_drawing_a11y_buttons(v, l)) {
    a11y::ChartControl c;
    // The counter has to follow the order of chart_drawing_a11y_buttons, because the number comes
    // back as the button index in chart_a11y_control.
    c.data = button++;  // its place in the toolbar's layout
    c.label = std::move(label);
    c.rect = {r.x, r.y, r.w, r.h};
    c.descriptor[0] = kDrawingToolbarControl;
    for (int i = 0; i < 8; ++i) c.descriptor[1 + i] = static_cast<uint8_t>(panel >> (8 * i));
    controls.push_back(std::move(c));
  }
  if (model) return;
  a11y::ChartModel m;
  m.rect = {l.plot.x, l.plot.y, l.plot.w, l.plot.h};
  const auto line = [&](std::string text, float row) {
    // Lines are stacked from the top of the plot, 16 units each: row 3 starts at plot.y + 48. The
    // row is a float, so it goes into the sum without a cast.
    m.lines.push_back({std::move(text), {l.plot.x, l.plot.y + 16 * row, l.plot.w, 16}});
  };
  line("Тип: " + std::string(chart::chart_type_label(s.chart_type)), 0);
  line("Интервал: " + std::string(chart::interval_button_label(v.model.interval)), 1);
  line("Свечей в окне: " + std::to_string(v.model.bars.size()) + " из " + std::to_string(v.model.total), 2);
  line("Слотов: " + std::to_string(v.model.visible_slots), 3);
  line(v.model.live ? "LIVE" : "ПРОСМОТР", 4);
  if (s.chart_type == settings::ChartType::Footprint) {
    line("Кластерных колонок: " + std::to_string(v.model.footprint_columns.size()), 5);
    // The footprint read-out of the hovered cell, as the frame writes it.
    const uint64_t step = chart::footprint_row_step(v.model);
    // The cell line appears only while the pointer is over a footprint cell. Its row, 6, is
    // reserved either way, so the lines after it do not jump as the pointer moves.
    if (v.hover)
      if (auto at = chart::footprint_cell_at(v.model, l, step, v.hover->first, v.hover->second))
        line("Ячейка: " + chart::footprint_cell_hover_text(v.model.footprint_columns[at->first].cells[at->second], step,
                                                            v.model.price_decimals),
             6);
  }
  // Counting resumes at 7 for every chart type; on charts without a footprint rows 5 and 6 stay
  // empty.
  float row = 7;
  for (std::string& text : chart::chart_drawing_a11y_lines(v)) line(std::move(text), row++);
  for (auto& [label, r] : chart::chart_drawing_a11y_places(v, l)) m.lines.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  for (std::string& text : chart::chart_indicator_a11y_lines(v.model, s)) line(std::move(text), row++);
  if (const chart_history::HistoryPumpState& h = app.history_pump; h.go_to_input && h.go_to_panel == panel)
    if (auto f = chart::goto_date_field_rect(l.plot))
      m.lines.push_back({"Дата (ГГГГ-ММ-ДД): " + h.go_to_input->text, {f->x, f->y, f->w, f->h}});
  m.lines.push_back({"Ось времени", {l.time_axis.x, l.time_axis.y, l.time_axis.w, l.time_axis.h}});
  if (l.view_buttons_visible)
    for (const chart::ViewButton& b : chart::chart_view_buttons(l.view_buttons))
      m.lines.push_back({std::string(b.tooltip), {b.rect.x, b.rect.y, b.rect.w, b.rect.h}});
  model = std::move(m);
}

void chart_a11y_control(App& app, uint64_t os, const a11y::A11yAction& a) {
  uint64_t panel = 0;
  // Reverses the packing in toolbar_control: bytes 2 and 1 give 2 | 1 << 8 = 258. Each byte is
  // widened before the shift, since shifting a plain int by 32 or more is undefined.
  for (int i = 0; i < 8; ++i) panel |= static_cast<uint64_t>(a.descriptor[1 + i]) << (8 * i);
  if (a.descriptor[0] == kDrawingToolbarControl) {
    // The action can arrive after the window or the chart is gone, so both are looked up afresh
    // and a missing one ends the call.
    auto w = app.windows.os_windows.find(os);
    chart::ChartViewState* v = view_of(app, panel);
    if (w == app.windows.os_windows.end() || v == nullptr) return;
    const std::optional<ChartPlacement> at = chart_layout_for_panel(app, w->second, panel, os);
    if (!at) return;
    drawing_press_effects(app, panel,
                          chart::chart_drawing_toolbar_button(app, {panel, *v, v->drawing_ui.symbol, at->layout, at->settings},
                                                              static_cast<size_t>(a.value)));
    request_redraw_all_windows(app);
    return;
  }
  const auto kind = static_cast<chart::ToolbarSlotKind>(a.descriptor[0]);
  // The descriptor's first byte is used as the slot kind without a check; a number that matches no
  // case in chart_toolbar_press has no effect.
  chart_toolbar_press(app, panel, kind, a.value);
  request_redraw(app, os);
}

bool chart_context_menu_press(App& app, const kit::PressContext& ctx) {
  const std::optional<uint64_t> panel = hovered(app, ctx.window);
  if (!panel || ctx.os == nullptr) return false;
  const std::optional<ChartPlacement> at = chart_layout_for_panel(app, *ctx.os, *panel, ctx.window);
  chart::ChartViewState* v = view_of(app, *panel);
  if (!at || v == nullptr) return false;
  const chart::ChartLayout& l = at->layout;
  // The legend's rectangle is worked out anew for this press and may be absent, in which case the
  // region test below goes straight to the plot.
  const chart::LegendInputs legend = chart::chart_legend_inputs(*v, v->symbol, l, at->settings, 0);
  using R = dock::ChartMenuRegion;
  std::optional<R> region;
  // The legend is tested before the plot because it can lie on top of it; the other way round, its
  // own menu could not be reached there.
  if (legend.rect && legend.rect->contains(ctx.x, ctx.y))
    region = R::Legend;
  else if (l.plot.contains(ctx.x, ctx.y))
    region = R::Plot;
  else if (l.price_axis.contains(ctx.x, ctx.y))
    region = R::PriceAxis;
  else if (l.time_axis.contains(ctx.x, ctx.y))
    region = R::TimeAxis;
  if (!region) return false;
  dock::ChartMenuLayout ml;
  ml.plot_x = l.plot.x;
  ml.plot_y = l.plot.y;
  ml.plot_w = l.plot.w;
  ml.plot_h = l.plot.h;
  ml.bar_step = l.slot_width;
  ml.slots = l.slots;
  ml.bars_shown = l.filled;
  ml.right_slots = l.future;
  // This captures the layout by reference, so ml must not outlive this function. It is used only
  // for the hit test below.
  ml.y_to_price = [&l](float y) { return chart::chart_y_to_price(l, y); };
  std::vector<dock::ChartMenuBar> bars;
  bars.reserve(v->model.bars.size());
  // Bar times are unsigned while the menu wants signed ones. The cap at INT64_MAX keeps an extreme
  // value from turning negative in the cast.
  for (const core::Bar& b : v->model.bars)
    bars.push_back({static_cast<int64_t>(std::min<uint64_t>(b.time, INT64_MAX)), b.close});
  dock::ChartMenuContext mc;
  mc.hit = dock::chart_menu_hit(*region, ml, ctx.x, ctx.y, bars);
  mc.live = v->model.live;
  mc.crosshair_pinned = v->price_marker.set;
  mc.invert_scale = at->settings.invert_scale;
  // The menu takes the scale as a number: 1 for Log, 2 for Percent, and 0 for everything else.
  mc.price_scale = at->settings.price_scale == settings::PriceScale::Log       ? 1
                   : at->settings.price_scale == settings::PriceScale::Percent ? 2
                                                                               : 0;
  MenuPopup menu;
  menu.os_window = ctx.window;
  menu.panel_id = *panel;
  // The point under the pointer is kept with the menu, since by the time a row is chosen the
  // pointer has moved. Command 4 in chart_menu_command needs such a point to place the marker.
  menu.chart_point = mc.hit;
  // Rows without an action (headings, disabled rows) stay in the list and do nothing.
  for (const dock::ChartMenuItem& item : dock::chart_context_menu_items(*region, mc)) {
    using I = dock::ChartMenuItem;
    if (auto* a = std::get_if<I::Action>(&item.v)) {
      // rows and chart_actions are parallel lists: row n has its action at index n. Each branch
      // therefore has to push to both or to neither.
      menu.rows.push_back(a->label);
      menu.chart_actions.emplace_back(a->action);
    } else if (auto* t = std::get_if<I::Toggle>(&item.v)) {
      menu.rows.push_back(t->label);
      menu.chart_actions.emplace_back(t->action);
    } else if (auto* sub = std::get_if<I::Submenu>(&item.v)) {
      // A submenu is flattened into the one list: a submenu A with the toggles B and C gives the
      // rows "A: B" and "A: C". Children that are not toggles are left out of both lists.
      for (const I& child : sub->children)
        if (auto* ct = std::get_if<I::Toggle>(&child.v)) {
          menu.rows.push_back(sub->label + ": " + ct->label);
          menu.chart_actions.emplace_back(ct->action);
        }
    } else if (const std::string* label = item.label()) {
      menu.rows.push_back(*label);
      // The empty action holds this row's place; without it every action further down would belong
      // to the wrong row.
      menu.chart_actions.emplace_back(std::nullopt);
    }
  }
  // At the pointer, flipped left or up where the window would cut it.
  const auto [lw, lh] = render::window_inner_size_logical(*ctx.os);
  const render::Rect at_press =
      dock::popup_place_in_rect(ctx.x, ctx.y, 160, 22 * static_cast<float>(menu.rows.size()), render::Rect{0, 0, lw, lh});
  // The full height, 22 for each row and so 220 for ten, serves only to find a position that fits
  // the window. The stored rectangle keeps the position and the width, with height 0.
  menu.placed = render::Rect{at_press.x, at_press.y, 160, 0};
  app.popup_menu.reset();
  app.context_menu = std::move(menu);
  request_redraw(app, ctx.window);
  return true;
}

// Carries out a command from a chart's menu. A panel without view state is ignored; otherwise the
// window is redrawn at the end for every code, whether or not anything changed.
void chart_menu_command(App& app, uint64_t window, uint64_t panel, const std::optional<dock::ChartMenuHit>& hit,
                        uint8_t code, uint8_t arg) {
  chart::ChartViewState* v = view_of(app, panel);
  if (v == nullptr) return;
  const settings::ChartSettings s = chart_settings_for_panel(app, panel);
  switch (code) {
    case 0:
      // Argument 0 resets the view. Other arguments are scale codes: 6 to 9 change the panel's
      // settings and get saved, and the rest are refused by chart_toolbar_hotkey.
      if (arg == 0)
        (void)chart::chart_view_command(*v, s, 0);
      else
        (void)chart_toolbar_hotkey(app, panel, arg);
      break;
    case 1: chart::chart_view_reset_time_zoom(*v, s); break;
    case 2:
      v->zoom_range.reset();
      v->price_drag = {};
      break;
    case 3: (void)chart::chart_zoom_bars_view(*v, s, 3); break;
    case 4:
      // The marker needs a menu opened on a point of kind 1 with a finite price. Otherwise the old
      // marker stays, so that infinity or NaN never gets into the view.
      if (hit && hit->kind == 1 && std::isfinite(hit->price)) v->price_marker = {true, hit->bar_index, hit->price};
      break;
    case 5: v->price_marker = {}; break;
    case 7: {
      // Only a chart whose data source resolves can fetch what the date needs.
      if (!chart_history::connection_data_source_keys(app, panel)) break;
      chart_history::HistoryPumpState& h = app.history_pump;
      h.go_to.reset();
      // Opens an empty date field and clears the previous target and its not-found mark.
      // go_to_panel ties the field to this chart, so a press on another chart closes it.
      h.go_to_input = texts::TextField{};
      h.go_to_not_found = false;
      h.go_to_panel = panel;
      break;
    }
    case 8: panel_settings_open(app, panel); break;  // the chart's settings window
    default: input_log().info("chart menu: command {} has no action here", code); break;
  }
  request_redraw(app, window);
}

}  // namespace korvid::ui::app
