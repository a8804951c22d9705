/*
 * Describes one settings record with no fields, built on first use.
 */
#include "korvid/ui/model/settings/hotkeys.h"

namespace korvid::settings {

const RecordDesc<HotkeysSettings>& record_desc(const HotkeysSettings*) {
  static const RecordDesc<HotkeysSettings> d("HotkeysSettings", {});
  return d;
}

}  // namespace korvid::settings
