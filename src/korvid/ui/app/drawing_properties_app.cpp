/*
 * Runs the window that edits a chart drawing's properties, from opening and drawing to presses,
 * keys and closing. The edit lives in the chart's view state and points to its window through
 * dialog_panel, while app.drawing_edit marks that a window is open and gates the press and key
 * links. Controls and typing change only the edit's working copy. OK or Enter hands that copy to
 * the chart's commit; Cancel or Escape drops it.
 */
#include "korvid/ui/app/drawing_properties_app.h"

#include <optional>
#include <utility>

#include <spdlog/spdlog.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/dialogs/drawing_properties/properties.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

namespace chart = panels::chart;

spdlog::logger& properties_log() { return log::get("korvid::ui::render::app::drawing_edit"); }

// The chart whose drawing the properties window `dialog` edits.
std::optional<std::pair<uint64_t, chart::ChartViewState*>> edited_chart(App& app, uint64_t dialog) {
  // A hit implies that the chart holds an edit, so callers dereference it unchecked. The pointer
  // leads into the runtime map and is good only while that entry stays.
  for (auto& [id, rt] : app.panel_views.runtime)
    if (rt.chart.drawing_ui.edit && rt.chart.drawing_ui.edit->dialog_panel == dialog) return std::pair{id, &rt.chart};
  return std::nullopt;
}

void drawing_properties_close(App& app, uint64_t os_id, uint64_t dialog, bool ok) {
  // The edit is settled first, while dialog_panel still leads to its chart. The window and the
  // open mark go even when no chart is found or the commit's result is ignored.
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

chart::ChartViewState* view_of(App& app, uint64_t panel) {
  // Uses find, so asking about an unknown panel adds no runtime entry.
  auto it = app.panel_views.runtime.find(panel);
  return it == app.panel_views.runtime.end() ? nullptr : &it->second.chart;
}

}  // namespace

void drawing_properties_open(App& app, uint64_t chart_panel) {
  chart::ChartViewState* v = view_of(app, chart_panel);
  if (v == nullptr || !chart::chart_drawing_edit_begin(*v)) return;
  // One window: a copy pending on another chart is dropped.
  for (auto& [id, rt] : app.panel_views.runtime)
    if (id != chart_panel) rt.chart.drawing_ui.edit.reset();
  // An open window is reused by relinking it. If window 12 edits a drawing of chart 3 and chart 5
  // asks, the loop above drops chart 3's edit, chart 5's edit gets dialog_panel 12, and
  // edited_chart(12) now finds chart 5.
  if (auto found = dialog_window_find(app, model::PanelKind::DrawingProperties, properties_log(), {})) {
    v->drawing_ui.edit->dialog_panel = found->second;
    app.drawing_edit = DialogState{found->second, std::nullopt};
    dialog_window_raise(app, found->first);
    return;
  }
  auto id = dialog_window_add(app, "Свойства рисунка", model::PanelKind::DrawingProperties, properties_log(),
                              "drawing properties not opened: workspace lock poisoned");
  if (!id) {
    // With no window, nothing could commit or cancel the edit just begun, so it is dropped here.
    v->drawing_ui.edit.reset();
    return;
  }
  v->drawing_ui.edit->dialog_panel = *id;
  app.drawing_edit = DialogState{*id, std::nullopt};
  properties_log().info("drawing properties: opened for panel {} drawing {}", chart_panel, v->drawing_ui.edit->origin.index);
  request_redraw_all_windows(app);
}

void drawing_properties_body(const kit::PanelBody& b) {
  const App* app = app_of(b.frame);
  if (app == nullptr || b.frame.ui_metrics == nullptr) return panel_placeholder_body(b);
  for (const auto& [id, rt] : app->panel_views.runtime) {
    const auto& e = rt.chart.drawing_ui.edit;
    // Only the edit linked to this very panel is drawn; when no chart has one, the loop runs out
    // and the placeholder shows.
    if (!e || e->dialog_panel != b.panel.id) continue;
    const render::UiMetrics& m = *b.frame.ui_metrics;
    dialogs::drawing_properties::draw_drawing_properties({e->copy, e->typing, true}, b.content, m, b.frame.pointer[0],
                                                         b.frame.pointer[1], m.font_size_normal,
                                                         static_cast<int64_t>(b.frame.now_unix_ms), b.main, b.text);
    return;
  }
  panel_placeholder_body(b);
}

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
  // The text was applied just above, so OK also commits what was typed last. Return right after
  // closing: `e` refers into the edit, which Cancel has destroyed by then.
  if (zone == dp::kZoneOk || zone == dp::kZoneCancel) {
    drawing_properties_close(app, ctx.window, *dialog, zone == dp::kZoneOk);
    return true;
  }
  // Zone 0 is the colour control: the picker gets the chart's panel id, not the dialog's, and
  // starts from the working copy's colour. A press on no control changes nothing more here, yet
  // still counts as handled.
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
  // While the text field is open it takes every pressed key, Enter and Escape included, so these
  // reach the field and do not close the window.
  if (auto c = edited_chart(app, *dialog); c && c->second->drawing_ui.edit->typing) {
    chart::DrawingEdit& e = *c->second->drawing_ui.edit;
    const kit::KeyEditInput in = key_edit_input(*k.event, (app.modifiers & (kModControl | kModAlt)) != 0);
    dialogs::drawing_properties::drawing_properties_text_key(e.typing, e.copy,
                                                             {in.character, in.backspace, in.escape, in.enter});
    request_redraw(app, k.window);
    return true;
  }
  // Outside typing, other keys return false and stay unhandled here; Enter closes with a commit
  // and Escape without one.
  if (k.event->named != kit::NamedKey::Enter && k.event->named != kit::NamedKey::Escape) return false;
  drawing_properties_close(app, k.window, *dialog, k.event->named == kit::NamedKey::Enter);
  return true;
}

}  // namespace korvid::ui::app
