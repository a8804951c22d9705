// The heatmap's records: the global `heatmap` section (HeatmapSettings, heatmap.toml) and a
// heatmap panel's own settings (HeatmapPanelSettings: heatmap and style, both required).
// Values are kept as read; the heatmap snaps and bounds them where it uses them.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/settings/record.h"
#include "korvid/settings/panel_style.h"

namespace korvid::settings {

struct HeatmapSettings {
  uint64_t bucket_sec = 1;  // s per time bucket
  uint32_t visible_buckets = 300;
  float percentile = 95.0f;  // percent, not a fraction
  uint32_t price_group = 1;  // ticks per row
  bool pause_on_open = false;
  bool show_grid = true;
  bool show_crosshair = true;
  float min_opacity = 0.15f;      // fraction
  float max_opacity = 1.0f;       // fraction
  std::optional<Rgba> buy_color;  // absent: the heatmap's own colour
  std::optional<Rgba> sell_color;
  friend bool operator==(const HeatmapSettings&, const HeatmapSettings&) = default;
};
const RecordDesc<HeatmapSettings>& record_desc(const HeatmapSettings*);

struct HeatmapPanelSettings {
  HeatmapSettings heatmap;
  PanelStyle style;
  friend bool operator==(const HeatmapPanelSettings&, const HeatmapPanelSettings&) = default;
};
const RecordDesc<HeatmapPanelSettings>& record_desc(const HeatmapPanelSettings*);

}  // namespace korvid::settings
