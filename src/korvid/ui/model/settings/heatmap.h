// The global `heatmap` section and a heatmap panel's own settings.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"
#include "korvid/ui/model/settings/panel_style.h"

namespace korvid::settings {

struct HeatmapSettings {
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
