// The global `chart` section and a chart panel's own settings.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"
#include "korvid/ui/model/settings/panel_style.h"

namespace korvid::settings {

struct ChartSettings {
  friend bool operator==(const ChartSettings&, const ChartSettings&) = default;
};
const RecordDesc<ChartSettings>& record_desc(const ChartSettings*);

struct ChartPanelSettings {
  ChartSettings chart;
  PanelStyle style;
  friend bool operator==(const ChartPanelSettings&, const ChartPanelSettings&) = default;
};
const RecordDesc<ChartPanelSettings>& record_desc(const ChartPanelSettings*);

}  // namespace korvid::settings
