/*
 * Describes one settings record without fields, built on first use.
 */
#include "korvid/ui/model/settings/timer.h"

namespace korvid::settings {

const RecordDesc<TimerSettings>& record_desc(const TimerSettings*) {
  static const RecordDesc<TimerSettings> d("TimerSettings", {});
  return d;
}

}  // namespace korvid::settings
