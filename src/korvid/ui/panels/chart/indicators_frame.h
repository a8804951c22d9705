// What the chart draws of its indicators: lines over the price pane, the indicator panes with
// their levels, series and scale, the panes the layout makes room for, and their lines in the
// accessibility tree. Only pushes into the frame's lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

PackedRgba indicator_default_color(settings::IndicatorKind k, const UiMetrics& t);
// 0.5..6 px, 1.5 when not finite.
float indicator_line_width(float w);
// A pane for each visible pane indicator with an output and a value range.
std::vector<PaneRequest> chart_indicator_pane_requests(const ChartModel& m, const settings::ChartSettings& s);
void draw_overlay_indicator_lines(const ChartModel& m, std::span<const settings::IndicatorConfig> configs,
                                  const ChartLayout& l, const UiMetrics& t, DrawList& list);
void draw_indicator_panes(const ChartModel& m, const settings::ChartSettings& s, const ChartLayout& l, float font,
                          const UiMetrics& t, DrawList& list, const PanelText& text);
// The hovered pane divider in the accent colour: a line over the pane's top edge and a grip of
// three marks in a faint box at its middle.
void draw_pane_divider_hover(const ChartLayout& l, std::optional<std::pair<float, float>> pointer, const UiMetrics& t,
                             DrawList& list);
// rsi and stochastic with 1 decimal, the others with max(price decimals, 2).
std::string format_indicator_value(settings::IndicatorKind k, double v, uint8_t price_decimals);
// The short caption of an indicator with its parameters as the calculations take them: "SMA 20",
// "BB 20 2.0", "MACD 12 26 9", "VP Неделя 20%".
std::string indicator_label(const settings::IndicatorConfig& c);
// "Индикатор 1: SMA 20" for each indicator drawn.
std::vector<std::string> chart_indicator_a11y_lines(const ChartModel& m, const settings::ChartSettings& s);

}  // namespace korvid::ui::panels::chart
