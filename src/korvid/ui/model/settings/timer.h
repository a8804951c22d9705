// The `timer` section.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"

namespace korvid::settings {

struct TimerSettings {
  friend bool operator==(const TimerSettings&, const TimerSettings&) = default;
};
const RecordDesc<TimerSettings>& record_desc(const TimerSettings*);

}  // namespace korvid::settings
