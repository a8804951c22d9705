#include "korvid/ui/dialogs/drawing_properties/room.h"

#include <spdlog/spdlog.h>

#include "korvid/ui/dialogs/drawing_properties/properties.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"

namespace korvid::ui::dialogs::drawing_properties {

namespace {

spdlog::logger& properties_log() { return log::get("korvid::ui::render::app::drawing_edit"); }

void drawing_properties_close(UiContext& ui, DrawingPropertiesRoom& room, uint64_t os_id, uint64_t dialog, bool ok) {
  room.edit.end(dialog, ok);
  (void)ui.dialog_windows().dialog_window_close(os_id, dialog, properties_log(),
                               "drawing properties {} not closed: workspace lock poisoned", "drawing properties close");
  room.open_panel.reset();
  ui.redraw_all();
}

}  // namespace

void drawing_properties_open(UiContext& ui, DrawingPropertiesRoom& room, uint64_t chart_panel) {
  const std::optional<size_t> drawing = room.edit.begin(chart_panel);
  if (!drawing) return;
  if (auto found = ui.dialog_windows().dialog_window_find(model::PanelKind::DrawingProperties, properties_log(), {})) {
    room.edit.bind(chart_panel, found->second);
    room.open_panel = found->second;
    ui.dialog_windows().dialog_window_raise(found->first);
    return;
  }
  auto id = ui.dialog_windows().dialog_window_add("Свойства рисунка", model::PanelKind::DrawingProperties, properties_log(),
                                 "drawing properties not opened: workspace lock poisoned");
  if (!id) {
    room.edit.bind(chart_panel, std::nullopt);
    return;
  }
  room.edit.bind(chart_panel, *id);
  room.open_panel = *id;
  properties_log().info("drawing properties: opened for panel {} drawing {}", chart_panel, *drawing);
  ui.redraw_all();
}

bool drawing_properties_body(const kit::PanelBody& b, const DrawingPropertiesRoom& room) {
  if (b.frame.ui_metrics == nullptr || !room.edit.of) return false;
  const std::optional<DrawingEditRef> e = room.edit.of(b.panel.id);
  if (!e) return false;
  const render::UiMetrics& m = *b.frame.ui_metrics;
  draw_drawing_properties({*e->copy, *e->typing, true}, b.content, m, b.frame.pointer[0], b.frame.pointer[1],
                          m.font_size_normal, static_cast<int64_t>(b.frame.now_unix_ms), b.main, b.text);
  return true;
}

bool drawing_properties_press_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::PressContext& ctx) {
  if (ctx.os == nullptr || !room.open_panel) return false;
  const std::optional<uint64_t> dialog = ui.dialog_windows().dialog_panel_in_window(ctx.window, model::PanelKind::DrawingProperties);
  if (!dialog) return false;
  const std::optional<DrawingEditRef> e = room.edit.of(*dialog);
  const std::optional<render::Rect> content = ui.panel_rect_in(*ctx.os, ctx.window, *dialog);
  if (!e || !content) return false;
  // A body too small to be drawn takes its presses without acting on them.
  if (!drawing_properties_drawn(*content)) return true;
  panels::common::ChartDrawing& copy = *e->copy;
  std::optional<std::string>& typing = *e->typing;
  const uint8_t zone = drawing_properties_hit(*content, copy.kind, ctx.x, ctx.y);
  // The text field ends with a press on any other control, before that control acts.
  if (zone != kZoneText) drawing_properties_text_apply(typing, copy);
  if (zone == kZoneOk || zone == kZoneCancel) {
    drawing_properties_close(ui, room, ctx.window, *dialog, zone == kZoneOk);
    return true;
  }
  if (zone == 0)
    (void)ui.open_color_picker(e->chart_panel, kit::ColorTarget{kit::ColorTargetKind::DrawingColor}, copy.color);
  else if (zone == kZoneText) (void)drawing_properties_text_open(typing, copy);
  else if (zone != kZoneNone) copy = drawing_properties_edit(zone, copy);
  ui.redraw(ctx.window);
  return true;
}

bool drawing_properties_key_link(UiContext& ui, DrawingPropertiesRoom& room, const kit::KeyContext& k) {
  if (k.event == nullptr || !k.event->pressed || !room.open_panel) return false;
  const std::optional<uint64_t> dialog = ui.dialog_windows().dialog_panel_in_window(k.window, model::PanelKind::DrawingProperties);
  if (!dialog) return false;
  if (auto e = room.edit.of(*dialog); e && *e->typing) {
    const kit::KeyEditInput in =
        kit::key_input_decode(*k.event, ui.held_modifiers());
    drawing_properties_text_key(*e->typing, *e->copy, {in.character, in.backspace, in.escape, in.enter});
    ui.redraw(k.window);
    return true;
  }
  if (k.event->named != kit::NamedKey::Enter && k.event->named != kit::NamedKey::Escape) return false;
  const bool escape = k.event->named == kit::NamedKey::Escape;
  // The Escape that closed the colour picker just now is not this window's too.
  if (escape && ui.dialog_windows().escape_guarded()) return true;
  drawing_properties_close(ui, room, k.window, *dialog, !escape);
  if (escape) ui.dialog_windows().escape_guard_arm();
  return true;
}

}  // namespace korvid::ui::dialogs::drawing_properties
