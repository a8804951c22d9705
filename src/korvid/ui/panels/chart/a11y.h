// The chart's accessibility nodes: its toolbar, tool strip, view card, gear and live chip as
// controls, the model lines of the first chart of a window, and the replay of a control.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

// Every control is named "График <symbol>: " and its text.
void chart_a11y_nodes(kit::UiContext& ui, ChartViews& views, uint64_t panel, std::string_view symbol,
                      const render::Rect& content, std::vector<a11y::ChartControl>& controls,
                      std::optional<a11y::ChartModel>& model);
// The replay of a chart control's action in its window: a press (and release) at the control's
// centre through the chart's own press, or the drawing toolbar button it names.
void chart_a11y_control(kit::UiContext& ui, ChartViews& views, uint64_t os, render::OsWindow* window,
                        const a11y::A11yAction& a);

}  // namespace korvid::ui::panels::chart
