#include "korvid/ui/panels/chart/a11y.h"

#include <string>
#include <utility>

#include "korvid/ui/history/pump.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/chart/views.h"

namespace korvid::ui::panels::chart {

namespace {

// descriptor: [0] the slot kind (or the drawing toolbar's mark), [1..8] the panel id; data: the slot's value.
constexpr uint8_t kDrawingToolbarControl = 200;
a11y::ChartControl toolbar_control(uint64_t panel, const ToolbarSlot& slot, std::string label) {
  a11y::ChartControl c;
  c.label = std::move(label);
  c.rect = {slot.rect.x, slot.rect.y, slot.rect.w, slot.rect.h};
  c.descriptor[0] = static_cast<uint8_t>(slot.kind);
  for (int i = 0; i < 8; ++i) c.descriptor[1 + i] = static_cast<uint8_t>(panel >> (8 * i));
  c.data = static_cast<uint64_t>(slot.value);
  return c;
}

}  // namespace

void chart_a11y_nodes(kit::UiContext& ui, ChartViews& views, uint64_t panel, const render::Rect& content,
                      std::vector<a11y::ChartControl>& controls, std::optional<a11y::ChartModel>& model) {
  const ChartViewState* found = views.find(panel);
  if (found == nullptr) return;
  const ChartViewState& v = *found;
  const settings::ChartSettings s = chart_settings_for_panel(ui, panel);
  const ChartLayout l = chart_layout_from_settings(v.model, s, content);
  if (l.strip_visible) {
    const TimeframeBarLayout slots = chart_timeframe_bar_layout(l.strip, !v.model.live && !v.model.bars.empty());
    for (const ToolbarSlot& slot : slots) {
      std::string label;
      switch (slot.kind) {
        case ToolbarSlotKind::Interval: label = interval_button_label(static_cast<uint64_t>(slot.value)); break;
        case ToolbarSlotKind::ChartType: label = "Тип: " + std::string(chart_type_label(s.chart_type)); break;
        case ToolbarSlotKind::MovingAverages: label = "MA"; break;
        case ToolbarSlotKind::Indicators: label = "Индикаторы"; break;
        case ToolbarSlotKind::JumpToLive: label = "К последнему бару"; break;
        case ToolbarSlotKind::None: continue;
      }
      controls.push_back(toolbar_control(panel, slot, std::move(label)));
    }
  }
  uint64_t button = 0;
  for (auto& [label, r] : chart_drawing_a11y_buttons(v, l)) {
    a11y::ChartControl c;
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
    m.lines.push_back({std::move(text), {l.plot.x, l.plot.y + 16 * row, l.plot.w, 16}});
  };
  line("Тип: " + std::string(chart_type_label(s.chart_type)), 0);
  line("Интервал: " + std::string(interval_button_label(v.model.interval)), 1);
  line("Свечей в окне: " + std::to_string(v.model.bars.size()) + " из " + std::to_string(v.model.total), 2);
  line("Слотов: " + std::to_string(v.model.visible_slots), 3);
  line(v.model.stream_stale ? "НЕТ ДАННЫХ" : v.model.live ? "LIVE" : "ПРОСМОТР", 4);
  if (s.chart_type == settings::ChartType::Footprint) {
    line("Кластерных колонок: " + std::to_string(v.model.footprint_columns.size()), 5);
    // The footprint read-out of the hovered cell, as the frame writes it.
    const uint64_t step = footprint_row_step(v.model);
    if (v.hover)
      if (auto at = footprint_cell_at(v.model, l, step, v.hover->first, v.hover->second))
        line("Ячейка: " + footprint_cell_hover_text(v.model.footprint_columns[at->first].cells[at->second], step,
                                                     v.model.price_decimals, v.model.qty_decimals),
             6);
  }
  float row = 7;
  for (std::string& text : chart_drawing_a11y_lines(v)) line(std::move(text), row++);
  for (auto& [label, r] : chart_drawing_a11y_places(v, l, ui.text_layer())) m.lines.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  for (std::string& text : chart_indicator_a11y_lines(v.model, s)) line(std::move(text), row++);
  if (const history::HistoryPumpState& h = ui.history_state(); h.go_to_input && h.go_to_panel == panel)
    if (auto f = goto_date_field_rect(l.plot))
      m.lines.push_back({"Дата (ГГГГ-ММ-ДД): " + h.go_to_input->text, {f->x, f->y, f->w, f->h}});
  m.lines.push_back({"Ось времени", {l.time_axis.x, l.time_axis.y, l.time_axis.w, l.time_axis.h}});
  if (l.view_buttons_visible)
    for (const ViewButton& b : chart_view_buttons(l.view_buttons))
      m.lines.push_back({std::string(b.tooltip), {b.rect.x, b.rect.y, b.rect.w, b.rect.h}});
  model = std::move(m);
}

void chart_a11y_control(kit::UiContext& ui, ChartViews& views, uint64_t os, const a11y::A11yAction& a) {
  uint64_t panel = 0;
  for (int i = 0; i < 8; ++i) panel |= static_cast<uint64_t>(a.descriptor[1 + i]) << (8 * i);
  if (a.descriptor[0] == kDrawingToolbarControl) {
    const render::OsWindow* w = ui.window_lookup().os_window(os);
    ChartViewState* found = views.find(panel);
    if (w == nullptr || found == nullptr) return;
    ChartViewState& v = *found;
    const std::optional<ChartPlacement> at = chart_layout_for_panel(ui, views, *w, panel, os);
    if (!at) return;
    const DrawingPress d =
        chart_drawing_toolbar_button(ui, {panel, v, v.drawing_ui.symbol, at->layout, at->settings}, static_cast<size_t>(a.value));
    chart_drawing_press_effects(ui, panel, d);
    ui.redraw_all();
    return;
  }
  const auto kind = static_cast<ToolbarSlotKind>(a.descriptor[0]);
  chart_toolbar_press(ui, views, panel, kind, a.value);
  ui.redraw(os);
}

}  // namespace korvid::ui::panels::chart
