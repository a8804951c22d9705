// The screener room's state, one per application: each panel's search, selection, scroll and
// column drag, and the rows each panel's last frame built. UI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "korvid/ui/panels/screener/layout.h"
#include "korvid/ui/panels/screener/model.h"

namespace korvid::ui::panels::screener {

struct ScreenerRoom {
  std::unordered_map<uint64_t, ScreenerState> panels;      // by panel; none: the defaults
  mutable std::unordered_map<uint64_t, ScreenerRowsCache> rows;  // the frames' rows, by panel
};

ScreenerState screener_state_of(const ScreenerRoom& room, uint64_t panel_id);

}  // namespace korvid::ui::panels::screener
