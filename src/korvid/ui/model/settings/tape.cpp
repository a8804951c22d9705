/*
 * Describes the tape section and the panel record around it; each description is a static made on
 * first call.
 */
#include "korvid/ui/model/settings/tape.h"

namespace korvid::settings {

// Only the type of the argument matters, as it selects the overload.
const RecordDesc<TapeSettings>& record_desc(const TapeSettings*) {
  static const RecordDesc<TapeSettings> d("TapeSettings", {});
  return d;
}

const RecordDesc<TapePanelSettings>& record_desc(const TapePanelSettings*) {
  static const RecordDesc<TapePanelSettings> d("TapePanelSettings", {
                                           field("tape", &TapePanelSettings::tape),
                                           field("style", &TapePanelSettings::style),
                                       });
  return d;
}

}  // namespace korvid::settings
