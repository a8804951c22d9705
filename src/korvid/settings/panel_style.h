// The `style` table of every per-panel settings record: the three sizes a panel may set for
// itself. Absent keys take these fixed defaults, not the current theme's values.
#pragma once

#include "korvid/settings/record.h"

namespace korvid::settings {

struct PanelStyle {
  float row_height = 18.0f;        // px
  float font_size_normal = 13.0f;  // px
  float font_size_small = 11.0f;   // px
  friend bool operator==(const PanelStyle&, const PanelStyle&) = default;
};
const RecordDesc<PanelStyle>& record_desc(const PanelStyle*);

}  // namespace korvid::settings
