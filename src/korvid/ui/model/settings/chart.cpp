/*
 * Describes the chart records through function-local statics, so each description is built once,
 * on first use, and outlives its callers.
 */
#include "korvid/ui/model/settings/chart.h"

namespace korvid::settings {

// The argument is never read; its type picks the overload.
const RecordDesc<ChartSettings>& record_desc(const ChartSettings*) {
  static const RecordDesc<ChartSettings> d("ChartSettings", {});
  return d;
}

const RecordDesc<ChartPanelSettings>& record_desc(const ChartPanelSettings*) {
  static const RecordDesc<ChartPanelSettings> d("ChartPanelSettings", {
                                           field("chart", &ChartPanelSettings::chart),
                                           field("style", &ChartPanelSettings::style),
                                       });
  return d;
}

}  // namespace korvid::settings
