/*
 * Ties the four timer settings to their stored keys; none is required, so an empty table is valid,
 * and no range is checked, so an interval_sec of 0 passes through to the panel.
 */
#include "korvid/settings/timer.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<TimerSettings>& record_desc(const TimerSettings*) {
  using R = TimerSettings;
  static const RecordDesc<R> d("TimerSettings", {
                                                    field("mode", &R::mode),
                                                    field("interval_sec", &R::interval_sec),
                                                    field("candle_sec", &R::candle_sec),
                                                    field("flash_sec", &R::flash_sec),
                                                });
  return d;
}

}  // namespace korvid::settings
