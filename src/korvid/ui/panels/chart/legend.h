// What follows the user's eye over a chart: the last-price line and badge, the legend strip with
// the bar it shows, its countdown and live chip, the crosshair with its read-outs and the Ctrl
// price marker. The badges placed here are collected so that the axis labels leave them free.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/colors.h"
#include "korvid/ui/panels/chart/indicators.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

// At most three price-axis badges and two time-axis badges per frame.
struct ChartBadges {
  std::vector<Rect> price, time;
  void add_price(const std::optional<Rect>& r) {
    if (r && price.size() < 3) price.push_back(*r);
  }
  void add_time(const std::optional<Rect>& r) {
    if (r && time.size() < 2) time.push_back(*r);
  }
};

// The rectangles no price badge may overlap: the settings gear square and the view buttons card.
std::vector<Rect> chart_reserved_rects(const ChartLayout& l);
// The settings gear square in the price axis's lower right corner, when the axis holds it.
std::optional<Rect> chart_gear_rect(const Rect& price_axis);
// Strict overlap on all four sides.
bool rects_overlap(const Rect& a, const Rect& b);
// A price as the axis writes it: percent of the base in percent scale, else with at least two
// decimals.
std::string chart_price_text(const ChartLayout& l, double price, uint8_t decimals);

// The bar the legend shows and its change over the previous close.
struct LegendBar {
  std::int64_t open_time = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
};
struct ChartLegendValues {
  bool has_change = false;
  double change_pct = 0;
  std::string symbol, interval;
  LegendBar bar;
};
// The change is there only over a finite, positive previous close.
ChartLegendValues chart_legend_values(std::string_view symbol, std::string_view interval, const LegendBar& bar,
                                      bool has_previous, double previous_close);

struct LegendData {
  ChartLegendValues values;
  uint64_t volume = 0;
  bool volume_from_footprint = false;
};
struct LegendInfo {
  std::optional<uint64_t> countdown;
  settings::LegendFields fields;
  settings::ChartTimeFormat time_format = settings::ChartTimeFormat::Datetime;
  bool stale = false;  // the market's stream stalled or dropped: the chip says "НЕТ ДАННЫХ"
};
struct LegendInputs {
  std::optional<Rect> rect;  // none: no legend (plot under 220 x 60)
  std::optional<LegendData> data;
  LegendInfo info;
  uint64_t bar = 0;  // the visible bar the legend and its indicator rows show
};

// The legend strip over the plot's top (none under 220 x 60) and its LIVE / ПРОСМОТР chip.
std::optional<Rect> chart_legend_strip(const Rect& plot);
// The strip with the rows under it, one per configured indicator (a hidden one's too).
std::optional<Rect> chart_legend_box(const Rect& plot, size_t indicator_rows);
std::optional<Rect> legend_chip_rect(const Rect& strip);

// The visible bar the legend shows: the price marker's, else the hovered one, else the newest.
uint64_t chart_legend_bar(const ChartViewState& v, const ChartLayout& l);
LegendInputs chart_legend_inputs(const ChartViewState& v, const std::string& symbol, const ChartLayout& l,
                                 const settings::ChartSettings& s, uint64_t now);

std::string legend_title_text(const LegendData& d, const settings::LegendFields& f);
std::string legend_values_text(const LegendData& d, uint8_t price_decimals, const settings::LegendFields& f,
                               settings::ChartTimeFormat time_format, uint8_t qty_decimals);
std::string legend_countdown_text(uint64_t seconds);
// The longest prefix of whole characters no wider than `width`.
std::string fit_prefix(const TextMeasure& m, const std::string& text, float size, float width);

void draw_chart_legend(const Rect& strip, const std::optional<LegendData>& data, bool live, uint8_t price_decimals,
                       uint8_t qty_decimals, const LegendInfo& info, const settings::ChartColors& c, float font,
                       const UiMetrics& t, DrawList& list, const PanelText& text);

// One indicator row under the strip: its caption, its value at the legend's bar, its colour.
struct LegendRow {
  std::string label, value;
  PackedRgba color = 0;
  bool hidden = false;
};
// The value at `index` of the indicator's output series (none: no output), empty when missing;
// a volume in the instrument's units (`qty_decimals` of its fixed-point quantity).
std::string legend_indicator_value_text(const settings::IndicatorConfig& c, const IndicatorSeries* series,
                                        size_t index, uint8_t price_decimals, uint8_t qty_decimals = 0);
// "POC {} · {}" of the newest band, with " · частично" when it is partial.
std::string legend_profile_value_text(const std::optional<std::vector<ProfileBand>>& bands, uint8_t price_decimals);
void draw_legend_indicator_rows(const Rect& strip, std::span<const LegendRow> rows, float font,
                                const settings::ChartColors& c, const UiMetrics& t, DrawList& list,
                                const PanelText& text);

// The indicator row under a point below the strip, across the strip's width.
std::optional<size_t> legend_indicator_row_hit(const std::optional<Rect>& strip, size_t rows, float x, float y);

void draw_last_price(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                     const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                     const PanelText& text);
void draw_crosshair(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                    const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                    const PanelText& text);
void draw_price_marker(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                       const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                       const PanelText& text);

}  // namespace korvid::ui::panels::chart
