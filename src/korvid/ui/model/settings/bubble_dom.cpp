/*
 * Supplies the descriptions of two settings records, each built on the first call and shared by
 * reference afterwards.
 */
#include "korvid/ui/model/settings/bubble_dom.h"

namespace korvid::settings {

// The unnamed pointer only selects the overload by type; it is never read.
const RecordDesc<BubbleDomSettings>& record_desc(const BubbleDomSettings*) {
  static const RecordDesc<BubbleDomSettings> d("BubbleDomSettings", {});
  return d;
}

const RecordDesc<BubbleDomPanelSettings>& record_desc(const BubbleDomPanelSettings*) {
  // Binds each key to its member.
  static const RecordDesc<BubbleDomPanelSettings> d("BubbleDomPanelSettings", {
                                           field("bubble_dom", &BubbleDomPanelSettings::bubble_dom),
                                           field("style", &BubbleDomPanelSettings::style),
                                       });
  return d;
}

}  // namespace korvid::settings
