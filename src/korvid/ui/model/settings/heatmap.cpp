/*
 * Holds the descriptions of the heatmap section and of the panel record that nests it, each
 * initialised once on first call.
 */
#include "korvid/ui/model/settings/heatmap.h"

namespace korvid::settings {

// The pointer serves overload choice alone and is not dereferenced.
const RecordDesc<HeatmapSettings>& record_desc(const HeatmapSettings*) {
  static const RecordDesc<HeatmapSettings> d("HeatmapSettings", {});
  return d;
}

const RecordDesc<HeatmapPanelSettings>& record_desc(const HeatmapPanelSettings*) {
  static const RecordDesc<HeatmapPanelSettings> d("HeatmapPanelSettings", {
                                           field("heatmap", &HeatmapPanelSettings::heatmap),
                                           field("style", &HeatmapPanelSettings::style),
                                       });
  return d;
}

}  // namespace korvid::settings
