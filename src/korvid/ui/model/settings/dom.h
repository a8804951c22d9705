// The global `dom` section and a DOM panel's own settings.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"
#include "korvid/ui/model/settings/panel_style.h"

namespace korvid::settings {

struct DomSettings {
  friend bool operator==(const DomSettings&, const DomSettings&) = default;
};
const RecordDesc<DomSettings>& record_desc(const DomSettings*);

struct DomPanelSettings {
  DomSettings dom;
  PanelStyle style;
  friend bool operator==(const DomPanelSettings&, const DomPanelSettings&) = default;
};
const RecordDesc<DomPanelSettings>& record_desc(const DomPanelSettings*);

}  // namespace korvid::settings
