// The `timer` section (timer.toml). Values are kept as read; the timer panel bounds the
// interval (5..3600 s), snaps the candle period and caps the flash at 60 s.
#pragma once

#include <cstdint>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"

namespace korvid::settings {

struct TimerSettings {
  TimerMode mode = TimerMode::Interval;
  uint32_t interval_sec = 300;
  uint32_t candle_sec = 300;
  uint32_t flash_sec = 0;  // highlight over the last seconds; 0 never
  friend bool operator==(const TimerSettings&, const TimerSettings&) = default;
};
const RecordDesc<TimerSettings>& record_desc(const TimerSettings*);

}  // namespace korvid::settings
