// The chart's records: the global `chart` section (ChartSettings, chart.toml) with its nested
// colour overrides, legend fields, drawing defaults, footprint settings and indicator list,
// and a chart panel's own settings (ChartPanelSettings: chart and style, both required).
// Nothing is clamped here; panels and editors bound the values where they use them.
//
// Sections: colours, legend and drawing defaults; footprint; indicators; the chart record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

using DefaultLineStyle = LineStyle;
using VaAlgorithm = ValueAreaAlgorithm;

// ---- Colours, legend and drawing defaults ----

// 25 overrides; an absent one leaves the element to the chart panel's own colour.
struct ChartColors {
  std::optional<Rgba> candle_up, candle_down, candle_wick, candle_border, volume_up, volume_down, grid, axis_line,
      axis_text, crosshair, last_up, last_down, legend_text, legend_bg, plot_bg, watermark, drawing_default,
      drawing_selected, footprint_buy, footprint_sell, footprint_heat, footprint_poc, footprint_va, imbalance, muted;
  friend bool operator==(const ChartColors&, const ChartColors&) = default;
};
const RecordDesc<ChartColors>& record_desc(const ChartColors*);

struct LegendFields {
  bool symbol = true;
  bool interval = true;
  bool ohlc = true;
  bool volume = true;
  bool change = true;
  bool time = false;
  friend bool operator==(const LegendFields&, const LegendFields&) = default;
};
const RecordDesc<LegendFields>& record_desc(const LegendFields*);

struct DrawingDefaults {
  float width = 1.5f;  // px; a new drawing takes it within 1.0 .. 6.0
  DefaultLineStyle line = DefaultLineStyle::Solid;
  uint32_t fill_alpha = 32;  // a new drawing takes at most 255
  friend bool operator==(const DrawingDefaults&, const DrawingDefaults&) = default;
};
const RecordDesc<DrawingDefaults>& record_desc(const DrawingDefaults*);

// ---- Footprint ----

struct FootprintSettings {
  FootprintContent content = FootprintContent::Volume;
  FootprintMode mode = FootprintMode::FullRow;
  FootprintColorScheme color_scheme = FootprintColorScheme::Solid;
  uint32_t scale = 1;                // price ticks per row; 0: automatic
  uint32_t value_area_percent = 70;  // percent
  uint32_t imbalance_percent = 150;  // percent
  uint64_t volume_filter = 0;        // cell quantity units; 0 shades all
  uint64_t min_difference = 0;       // cell quantity units
  bool show_footer = false;
  uint32_t retention_min = 150;  // minutes; 0: no limit
  friend bool operator==(const FootprintSettings&, const FootprintSettings&) = default;
};
const RecordDesc<FootprintSettings>& record_desc(const FootprintSettings*);

// ---- Indicators ----

// Every kind stores all sixteen parameters, whether its calculation reads them or not.
struct IndicatorParams {
  uint32_t period = 20;
  uint32_t std_x10 = 20;  // standard deviations times ten
  uint32_t fast = 12;
  uint32_t slow = 26;
  uint32_t signal = 9;
  uint32_t level_low = 30;
  uint32_t level_high = 70;
  uint32_t profile_scale = 1;
  uint32_t profile_width = 25;  // percent
  uint32_t value_area = 70;     // percent of the volume
  ProfileMode profile_mode = ProfileMode::Period;
  ProfilePeriod profile_period = ProfilePeriod::Day;
  VaAlgorithm va_algorithm = VaAlgorithm::Poc;
  ProfileType profile_type = ProfileType::Volume;
  ProfileSide profile_side = ProfileSide::Left;
  ProfileValues profile_values = ProfileValues::Full;
  friend bool operator==(const IndicatorParams&, const IndicatorParams&) = default;
};
const RecordDesc<IndicatorParams>& record_desc(const IndicatorParams*);

struct IndicatorConfig {
  IndicatorKind kind = IndicatorKind::Sma;  // required when read
  IndicatorParams params;
  std::optional<Rgba> color;  // absent: the drawing code picks one by kind
  std::optional<Rgba> poc_color;
  std::optional<Rgba> vah_color;
  std::optional<Rgba> val_color;
  float width = 1.5f;  // px
  bool visible = true;
  IndicatorPane pane = IndicatorPane::Overlay;
  friend bool operator==(const IndicatorConfig&, const IndicatorConfig&) = default;
};
const RecordDesc<IndicatorConfig>& record_desc(const IndicatorConfig*);

// The one indicator of a new chart: volume in a pane of its own.
IndicatorConfig volume_indicator_default();

// ---- The chart record ----

// Member initializers are the values of a new record; two keys read otherwise when absent
// (`show_volume` true, `indicators` empty), so that the loader's conversion of the earlier
// volume key turns an old file into the same chart.
struct ChartSettings {
  uint64_t interval_sec = 60;
  uint32_t visible_candles = 80;
  bool show_volume = false;  // earlier form of the volume indicator
  uint32_t volume_share = 20;
  uint32_t pane_height = 72;
  bool show_grid = true;
  bool show_crosshair = true;
  ChartType chart_type = ChartType::Candles;
  bool show_ma = false;  // earlier form of two moving averages, with the three below
  uint32_t ma_fast = 9;
  uint32_t ma_slow = 21;
  MaKind ma_kind = MaKind::Sma;
  std::vector<IndicatorConfig> indicators = {volume_indicator_default()};
  uint32_t candle_body_px = 0;
  bool candle_border = false;
  LegendFields legend;
  bool show_countdown = false;
  ChartTimeFormat time_format = ChartTimeFormat::Datetime;
  PriceScale price_scale = PriceScale::Regular;
  bool invert_scale = false;
  bool show_price_labels = true;
  uint32_t price_axis_px = 64;
  bool show_last_price = true;
  uint32_t price_margin_top = 5;     // percent
  uint32_t price_margin_bottom = 5;  // percent
  bool lock_price = false;
  GridStyle grid_style = GridStyle::Lines;
  CrosshairStyle crosshair_style = CrosshairStyle::Line;
  uint32_t crosshair_width = 1;
  bool show_watermark = false;
  bool show_pane_separator = true;
  ChartColors colors;
  DrawingDefaults drawing_defaults;
  bool drawing_magnet = true;
  bool drawing_keep = false;
  bool drawing_rail_hidden = false;
  FootprintSettings footprint;
  friend bool operator==(const ChartSettings&, const ChartSettings&) = default;
};

// The indicator panes' height (px) and the volume pane's share of the plot (percent): the chart
// draws and drags within these, and the panel settings offer them.
inline constexpr uint32_t kPaneHeightMin = 32, kPaneHeightMax = 240;
inline constexpr uint32_t kVolumeShareMin = 5, kVolumeShareMax = 40;
const RecordDesc<ChartSettings>& record_desc(const ChartSettings*);

struct ChartPanelSettings {
  ChartSettings chart;
  PanelStyle style;
  friend bool operator==(const ChartPanelSettings&, const ChartPanelSettings&) = default;
};
const RecordDesc<ChartPanelSettings>& record_desc(const ChartPanelSettings*);

}  // namespace korvid::settings
