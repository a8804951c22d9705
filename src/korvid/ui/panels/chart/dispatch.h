// The chart panel body for one frame: the data source and key, the live series, the footprint
// request, the price lock, the model refresh and the frame. What the application holds (print
// windows, history states, jobs, the go-to-date input) comes in as plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/model.h"

namespace korvid::ui::panels::chart {

inline constexpr std::string_view kDispatchLog = "korvid::ui::render::panels::chart::dispatch";

// "quik", "binance:futures", "binance:spot"; empty for 255.
std::string_view chart_source_text(uint8_t source);
// Whether the chart needs prints: footprint type or a visible volume-profile indicator.
bool chart_needs_prints(const settings::ChartSettings& s);
// "{source}|{symbol}|{interval}" when the source is known and the chart needs prints.
std::optional<std::string> chart_data_key(uint8_t source, std::string_view symbol, const settings::ChartSettings& s);

// A print window of the history loading, by the chart data key.
struct ChartPrintWindow {
  const std::vector<core::FootprintBar>* bars = nullptr;
  uint64_t start = 0;
  uint64_t revision = 0;
  uint64_t extra = 0;
  uint8_t source = 2;
};

struct ChartDispatchInput {
  uint64_t panel_id = 0;
  const std::string& symbol;
  Rect content;
  const settings::ChartPanelSettings& settings;
  const core::MarketState* market = nullptr;
  uint8_t source = 255;
  std::optional<ChartPrintWindow> window;  // looked up by the chart data key
  std::optional<uint8_t> history_state;    // of the chart's history series key
  std::optional<uint8_t> job_state;        // a print-fetch job of the key runs
  std::optional<std::string> goto_text;    // the go-to-date input open on this panel
  bool goto_error = false;
  const UiMetrics& theme;
  float pointer[2] = {-1, -1};
  uint64_t now = 0;
};

// The live series of the chart interval: the market's own, else its series of that period.
const core::BarSeries* chart_live_series(const core::MarketState& m, uint64_t interval);

void chart_panel_dispatch(const ChartDispatchInput& in, ChartViewState& view, DrawList& list, const PanelText& text);

}  // namespace korvid::ui::panels::chart
