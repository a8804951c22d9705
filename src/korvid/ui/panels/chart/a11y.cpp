/*
 * Publishes what a chart draws as labelled controls and text lines, and turns an action on such a
 * control back into chart input. The node pass takes the same settings and layout helpers as the
 * panel, so the rectangles follow the current model. A control carries its kind and panel id in
 * the descriptor, and the action handler decodes them to find the view again. From there a control
 * is either replayed as a press and release at a point or sent straight to the drawing toolbar.
 * The byte order of the id has to stay the same in both directions.
 */
#include "korvid/ui/panels/chart/a11y.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "korvid/ui/history/pump.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/chart/views.h"

namespace korvid::ui::panels::chart {

namespace {

// descriptor: [0] the control's kind, [1..8] the panel id; data: the drawing toolbar's button.
// A control of kind kPressAtControl is pressed at its centre, as the pointer would press it.
constexpr uint8_t kDrawingToolbarControl = 200;
constexpr uint8_t kPressAtControl = 201;

// Packs the panel id low byte first: id 0x0102 puts 0x02 in descriptor[1] and 0x01 in
// descriptor[2]. chart_a11y_control rebuilds the id with the same shifts, so the two loops must
// change together.
a11y::ChartControl chart_control(uint64_t panel, uint8_t kind, std::string label, const Rect& r, uint64_t data = 0) {
  a11y::ChartControl c;
  c.label = std::move(label);
  c.rect = {r.x, r.y, r.w, r.h};
  c.descriptor[0] = kind;
  for (int i = 0; i < 8; ++i) c.descriptor[1 + i] = static_cast<uint8_t>(panel >> (8 * i));
  c.data = data;
  return c;
}

// The text states the current setting as well as the button's role, so the label changes with the
// settings. An empty string comes back for a slot without a button, which the caller has already
// skipped.
std::string toolbar_label(const ToolbarSlot& slot, const settings::ChartSettings& s, const ToolbarMarks& marks) {
  switch (slot.kind) {
    case ToolbarSlotKind::Interval: {
      const auto seconds = static_cast<uint64_t>(slot.value);
      std::string label(interval_button_label(seconds));
      return seconds == marks.interval ? label + " · выбран" : label;
    }
    case ToolbarSlotKind::ChartType: return "Тип: " + std::string(chart_type_label(s.chart_type));
    case ToolbarSlotKind::MovingAverages: return marks.ma_active ? "МА: вкл" : "МА: выкл";
    case ToolbarSlotKind::Indicators: return "Индикаторы: " + std::to_string(marks.visible_indicators);
    case ToolbarSlotKind::JumpToLive: return "К живому краю";
    case ToolbarSlotKind::None: return {};
  }
  return {};
}

// The chart's controls as its frame draws them: the toolbar and the tool strip always, the view
// card while it is drawn, the gear and the legend's chip over a chart with bars shown.
void chart_controls(kit::UiContext& ui, const ChartViewState& v, uint64_t panel, const std::string& prefix,
                    const ChartLayout& l, const settings::ChartSettings& s, std::vector<a11y::ChartControl>& controls) {
  // The early returns below follow what is on screen, so the order of the blocks matters: a
  // control placed after one of them disappears while the chart is empty or loading.
  const ChartModel& m = v.model;
  if (l.strip_visible) {
    const ToolbarMarks marks = chart_toolbar_marks(s);
    for (const ToolbarSlot& slot : chart_timeframe_bar_layout(l.strip, chart_show_jump(m)))
      if (slot.kind != ToolbarSlotKind::None)
        controls.push_back(chart_control(panel, kPressAtControl, prefix + toolbar_label(slot, s, marks), slot.rect));
  }
  for (auto& [label, r] : chart_drawing_a11y_places(v, l, ui.text_layer()))
    controls.push_back(chart_control(panel, kPressAtControl, prefix + label, r));
  // The number stored in data is the button's position in the returned list, counted from 0.
  uint64_t button = 0;
  for (auto& [label, r] : chart_drawing_a11y_buttons(v, l))
    controls.push_back(chart_control(panel, kDrawingToolbarControl, prefix + label, r, button++));
  const bool empty = m.bars.empty();
  // Having some bars is not enough while a load runs: with 40 bars in total and 100 visible slots
  // the chart still counts as loading. The max keeps the needed count at 1 or more.
  const bool loading = !empty && v.overlays.load_running && m.total < std::max<uint32_t>(m.visible_slots, 1);
  if (empty) return;
  if (l.view_buttons_visible) {
    // Indexed by the button's kind, so the order of the names must match kinds 0 to 3.
    constexpr std::array<const char*, 4> kNames = {"Масштаб −", "Масштаб +", "FIT", "К живому краю"};
    for (const ViewButton& b : chart_view_buttons(l.view_buttons))
      controls.push_back(chart_control(panel, kPressAtControl, prefix + kNames[b.kind], b.rect));
  }
  // The view buttons are already listed at this point; a loading chart lacks just the gear and the
  // chip.
  if (loading) return;
  if (auto gear = chart_gear_rect(l.price_axis))
    controls.push_back(chart_control(panel, kPressAtControl, prefix + "Настройки графика", *gear));
  if (auto strip = chart_legend_strip(l.plot))
    if (auto chip = legend_chip_rect(*strip))
      controls.push_back(chart_control(panel, kPressAtControl, prefix + (m.live ? "LIVE" : "ПРОСМОТР"), *chip));
}

}  // namespace

// Appends to controls for this panel, but fills model just when it is still empty, so several
// charts of one window can be passed through in turn.
void chart_a11y_nodes(kit::UiContext& ui, ChartViews& views, uint64_t panel, std::string_view symbol,
                      const render::Rect& content, std::vector<a11y::ChartControl>& controls,
                      std::optional<a11y::ChartModel>& model) {
  const ChartViewState* found = views.find(panel);
  // A panel without view state adds nothing and leaves the model free for the next chart.
  if (found == nullptr) return;
  const ChartViewState& v = *found;
  const settings::ChartSettings s = chart_settings_for_panel(ui, panel);
  const ChartLayout l = chart_layout_from_settings(v.model, s, content);
  chart_controls(ui, v, panel, fmt::format("График {}: ", symbol), l, s, controls);
  // An earlier chart already supplied the text model; this one contributes its controls alone.
  if (model) return;
  a11y::ChartModel m;
  m.rect = {l.plot.x, l.plot.y, l.plot.w, l.plot.h};
  // Lines are stacked from the plot's top in rows 16 high, so row 3 starts 48 below it. The lambda
  // appends to m, which is why m is moved out as the last step.
  const auto line = [&](std::string text, float row) {
    m.lines.push_back({std::move(text), {l.plot.x, l.plot.y + 16 * row, l.plot.w, 16}});
  };
  line("Тип: " + std::string(chart_type_label(s.chart_type)), 0);
  line("Интервал: " + std::string(interval_button_label(v.model.interval)), 1);
  line("Свечей в окне: " + std::to_string(v.model.bars.size()) + " из " + std::to_string(v.model.total), 2);
  line("Слотов: " + std::to_string(v.model.visible_slots), 3);
  // Stale data is tested first, so a live chart whose stream has stopped reads as having no data.
  line(v.model.stream_stale ? "НЕТ ДАННЫХ" : v.model.live ? "LIVE" : "ПРОСМОТР", 4);
  if (s.chart_type == settings::ChartType::Footprint) {
    // Rows 5 and 6 belong to the footprint. Row 6 appears just while the pointer is over a cell.
    line("Кластерных колонок: " + std::to_string(v.model.footprint_columns.size()), 5);
    // The footprint read-out of the hovered cell, as the frame writes it.
    const uint64_t step = footprint_row_step(v.model);
    if (v.hover)
      if (auto at = footprint_cell_at(v.model, l, step, v.hover->first, v.hover->second))
        line("Ячейка: " + footprint_cell_hover_text(v.model.footprint_columns[at->first].cells[at->second], step,
                                                     v.model.price_decimals, v.model.qty_decimals),
             6);
  }
  // Starts at 7 for other chart types too, so drawing and indicator lines keep their place when
  // the footprint rows are absent.
  float row = 7;
  for (std::string& text : chart_drawing_a11y_lines(v)) line(std::move(text), row++);
  for (std::string& text : chart_indicator_a11y_lines(v.model, s)) line(std::move(text), row++);
  // The date input is shared state, so its owner is compared with this panel before the text is
  // shown. The line takes the field's own rectangle instead of a row.
  if (const history::HistoryPumpState& h = ui.history_state(); h.go_to_input && h.go_to_panel == panel)
    if (auto f = goto_date_field_rect(l.plot))
      m.lines.push_back({"Дата (ГГГГ-ММ-ДД): " + h.go_to_input->text, {f->x, f->y, f->w, f->h}});
  m.lines.push_back({"Ось времени", {l.time_axis.x, l.time_axis.y, l.time_axis.w, l.time_axis.h}});
  model = std::move(m);
}

void chart_a11y_control(kit::UiContext& ui, ChartViews& views, uint64_t os, render::OsWindow* window,
                        const a11y::A11yAction& a) {
  // Reverses the packing in chart_control; the shifts widen each byte to 64 bits first, since
  // shifting a narrower value by up to 56 would lose the high bytes.
  uint64_t panel = 0;
  for (int i = 0; i < 8; ++i) panel |= static_cast<uint64_t>(a.descriptor[1 + i]) << (8 * i);
  if (window == nullptr) return;
  if (a.descriptor[0] == kPressAtControl) {
    // Press and release share this context and run in that order, so the chart sees a complete
    // click. Both results are dropped and the redraw follows in either case.
    const kit::PressContext at{os, window, a.point[0], a.point[1], std::nullopt};
    (void)chart_press_panel(ui, views, at, panel);
    (void)chart_release(ui, views, at);
    ui.redraw_all();
    return;
  }
  if (a.descriptor[0] == kDrawingToolbarControl) {
    ChartViewState* found = views.find(panel);
    // The view may be gone by the time the action arrives; then nothing happens, not even a
    // redraw.
    if (found == nullptr) return;
    ChartViewState& v = *found;
    // The layout is worked out again for the present window, since the action carries no layout of
    // its own. Without a placement the button is ignored.
    const std::optional<ChartPlacement> at = chart_layout_for_panel(ui, views, *window, panel, os);
    if (!at) return;
    const DrawingPress d =
        chart_drawing_toolbar_button(ui, {panel, v, v.drawing_ui.symbol, at->layout, at->settings}, static_cast<size_t>(a.value));
    // The button call reports its outcome in d, and the effects are applied from it before the
    // redraw.
    chart_drawing_press_effects(ui, panel, d);
    ui.redraw_all();
  }
}

}  // namespace korvid::ui::panels::chart
