// The `hotkeys` section.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"

namespace korvid::settings {

struct HotkeysSettings {
  friend bool operator==(const HotkeysSettings&, const HotkeysSettings&) = default;
};
const RecordDesc<HotkeysSettings>& record_desc(const HotkeysSettings*);

}  // namespace korvid::settings
