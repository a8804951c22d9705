// What each chart panel keeps between frames besides its settings: its model, scroll, zoom,
// drags, crosshair, drawings and their edit (ChartViewState). The chart room's state, by panel
// id; not stored. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "korvid/ui/kit/panel_states.h"
#include "korvid/ui/panels/chart/model.h"

namespace korvid::ui::history {
struct HistoryPumpState;
}
namespace korvid::ui::panels::chart {
struct ChartMenuOpen;
}

namespace korvid::ui::panels::chart {

// What the chart reads of and asks the App; the App fills them (app.cpp). None in a bare frame.
struct ChartBodyHooks {
  const history::HistoryPumpState* history = nullptr;  // the loaded prints, page states, go-to input
  // Opens a chart's menu in its OS window, in place of any open popup.
  std::function<void(ChartMenuOpen menu)> open_menu;
  // The panel's settings window on its Indicators tab with indicator row `indicator` selected.
  std::function<void(uint64_t panel, size_t indicator)> open_indicator_settings;
};

struct ChartViews : kit::PanelStates<ChartViewState> {
  ChartBodyHooks hooks;
};

// No crosshair, price label or legend follows the pointer on these charts until it moves again
// (a popup over them owns it).
void chart_clear_hover(ChartViews& views, std::span<const uint64_t> charts);

}  // namespace korvid::ui::panels::chart
