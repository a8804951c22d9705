// The global `tape` section and a tape panel's own settings.
// Fields are still to come; the record already reads (skipping every key), writes and copies.
#pragma once

#include "korvid/ui/model/settings/kit.h"
#include "korvid/ui/model/settings/panel_style.h"

namespace korvid::settings {

struct TapeSettings {
  friend bool operator==(const TapeSettings&, const TapeSettings&) = default;
};
const RecordDesc<TapeSettings>& record_desc(const TapeSettings*);

struct TapePanelSettings {
  TapeSettings tape;
  PanelStyle style;
  friend bool operator==(const TapePanelSettings&, const TapePanelSettings&) = default;
};
const RecordDesc<TapePanelSettings>& record_desc(const TapePanelSettings*);

}  // namespace korvid::settings
