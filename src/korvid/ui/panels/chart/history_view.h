// What the chart room lends the history pump of its views: the bars they hold, what they show
// and the go-to scroll. History sits below the rooms, so it reads them through these hooks.
#pragma once

#include "korvid/ui/history/pump.h"

namespace korvid::ui::panels::chart {

struct ChartViews;

// The chart views' hooks for `HistoryPumpState::chart_view`.
history::HistoryPumpState::ChartViewHooks chart_history_view_hooks(ChartViews& views);

}  // namespace korvid::ui::panels::chart
