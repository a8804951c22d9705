/*
 * Gives the two DOM records their descriptions, each a static constructed on the first call and
 * returned by reference.
 */
#include "korvid/ui/model/settings/dom.h"

namespace korvid::settings {

// Overloads differ only in the pointer type, whose value is ignored.
const RecordDesc<DomSettings>& record_desc(const DomSettings*) {
  static const RecordDesc<DomSettings> d("DomSettings", {});
  return d;
}

const RecordDesc<DomPanelSettings>& record_desc(const DomPanelSettings*) {
  static const RecordDesc<DomPanelSettings> d("DomPanelSettings", {
                                           field("dom", &DomPanelSettings::dom),
                                           field("style", &DomPanelSettings::style),
                                       });
  return d;
}

}  // namespace korvid::settings
