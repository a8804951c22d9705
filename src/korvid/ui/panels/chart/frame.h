// One chart frame: background, empty and loading states, grid, the price series (candles,
// bars, line, area, footprint cells), the volume pane, last price, legend, crosshair, axes and
// the timeframe toolbar, in a fixed order. Only pushes into the frame's lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

struct ChartFrameStatus {
  std::optional<std::string> goto_text;
  uint8_t history = 255;  // 255: no history service
  bool load_running = false;
  uint8_t job_state = 0;
  bool goto_error = false;
};

struct ChartFrameInput {
  const ChartViewState& view;
  const std::string& symbol;
  const settings::ChartPanelSettings& settings;
  const UiMetrics& theme;
  Rect content;
  uint64_t now = 0;
  float pointer[2] = {-1, -1};
  const ChartFrameStatus& status;
};

float chart_font(const settings::ChartPanelSettings& s);
// show_jump of the toolbar: bars in view and not live.
bool chart_show_jump(const ChartModel& m);

void draw_chart_frame(const ChartFrameInput& in, DrawList& list, const PanelText& text);

void draw_price_series(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                       DrawList& list);
void draw_volume_pane(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                      DrawList& list);
// What the toolbar marks: the chosen interval, the visible indicators' count and whether one of
// the first two moving averages shows.
struct ToolbarMarks {
  uint64_t interval = 0;
  uint32_t visible_indicators = 0;
  bool ma_active = false;
};
ToolbarMarks chart_toolbar_marks(const settings::ChartSettings& s);
void draw_chart_timeframe_bar(const Rect& strip, const settings::ChartSettings& s, bool show_jump,
                              std::optional<uint8_t> hover, float font, const UiMetrics& t, DrawList& list,
                              const PanelText& text);

}  // namespace korvid::ui::panels::chart
