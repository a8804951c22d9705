// The global `bubble_dom` section and a bubble-DOM panel's own settings.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"
#include "korvid/ui/model/settings/panel_style.h"

namespace korvid::settings {

struct BubbleDomSettings {
  friend bool operator==(const BubbleDomSettings&, const BubbleDomSettings&) = default;
};
const RecordDesc<BubbleDomSettings>& record_desc(const BubbleDomSettings*);

struct BubbleDomPanelSettings {
  BubbleDomSettings bubble_dom;
  PanelStyle style;
  friend bool operator==(const BubbleDomPanelSettings&, const BubbleDomPanelSettings&) = default;
};
const RecordDesc<BubbleDomPanelSettings>& record_desc(const BubbleDomPanelSettings*);

}  // namespace korvid::settings
