/*
 * Describes one settings record with an empty field list, built on first use.
 */
#include "korvid/ui/model/settings/clock.h"

namespace korvid::settings {

const RecordDesc<ClockSettings>& record_desc(const ClockSettings*) {
  static const RecordDesc<ClockSettings> d("ClockSettings", {});
  return d;
}

}  // namespace korvid::settings
