// With ZELK_LAYOUT_TRACE set, the trading panel's control rectangles go to the log as one
// line, at most once per key (the draw passes the current Unix second).
#pragma once

#include <cstdint>
#include <string>

#include "korvid/ui/panels/trading/layout.h"

namespace korvid::ui::panels::trading {

// Each rectangle as its name, "=", then left, top, width, height rounded: the 24 named controls,
// then the order rows.
std::string layout_trace_text(const TradingPanelLayout& layout);
// True when the line was written (a key not seen last time and information logging on).
bool layout_trace_emit(const TradingPanelLayout& layout, uint64_t key);
// The draw's call: with the variable present (any value) emits with the current Unix second.
bool layout_trace_on_draw(const TradingPanelLayout& layout);

}  // namespace korvid::ui::panels::trading
