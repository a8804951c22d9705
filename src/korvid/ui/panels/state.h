// What a DOM and a tape body keep between frames besides their scroll. Their rooms' per-panel
// state holds them, so this header stands on records and market types only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// A tape row as the last frame drew it, to find where it went when new prints came on top.
struct TapeRowMark {
  uint64_t time = 0;
  double price = 0;
  uint32_t qty = 0;
  uint16_t millis = 0;
  uint8_t side = 0;
  friend bool operator==(const TapeRowMark&, const TapeRowMark&) = default;
};

struct TapePanelData {
  TapeSettingsFingerprint fingerprint;
  // Where the rows' content stands (logical pixels, growing as the rows move down), the first
  // row drawn and the marks of the rows after it, from the last frame.
  float origin = 0;
  uint64_t first = 0;
  std::vector<TapeRowMark> shown;
};

}  // namespace korvid::ui::panels
