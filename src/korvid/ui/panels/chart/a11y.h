// The chart's accessibility nodes: its toolbar buttons as controls (the chart-type one
// "Тип: …"), the model lines of the first chart of a window, and the replay of a control.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

void chart_a11y_nodes(kit::UiContext& ui, ChartViews& views, uint64_t panel, const render::Rect& content,
                      std::vector<a11y::ChartControl>& controls, std::optional<a11y::ChartModel>& model);
// The replay of a chart control's action: the toolbar button it names.
void chart_a11y_control(kit::UiContext& ui, ChartViews& views, uint64_t os, const a11y::A11yAction& a);

}  // namespace korvid::ui::panels::chart
