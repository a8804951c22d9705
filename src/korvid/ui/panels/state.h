// What a DOM and a tape body keep between frames besides their scroll. Their rooms' per-panel
// state holds them, so this header stands on records and market types only.
#pragma once

#include <cstdint>
#include <memory>

#include "korvid/core/level_rows.h"
#include "korvid/ui/panels/fingerprint.h"

namespace korvid::ui::panels::common {
struct DomCellCache;
}

namespace korvid::ui::panels {

struct DomPanelData {
  // The ladder's finished cells, frame to frame (made by the first frame drawn).
  std::shared_ptr<common::DomCellCache> cells;
  core::LiveColumnMap period_windows;
  uint64_t period_windows_changes = 0;  // raised by every edit of the windows
  core::TradedColumnMap column_clears;
  uint64_t column_clears_changes = 0;  // raised by dom_column_clear
  DomSettingsFingerprint fingerprint;
};

struct TapePanelData {
  TapeSettingsFingerprint fingerprint;
};

}  // namespace korvid::ui::panels
