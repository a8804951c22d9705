// The `clock` section.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"

namespace korvid::settings {

struct ClockSettings {
  friend bool operator==(const ClockSettings&, const ClockSettings&) = default;
};
const RecordDesc<ClockSettings>& record_desc(const ClockSettings*);

}  // namespace korvid::settings
