// With ZELK_LAYOUT_TRACE set, the trading panel's control rectangles go to the log as one
// line, at most once per key (the caller passes the current Unix second).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvid::ui::app {

// left, top, width, height in the panel's coordinates.
using TraceRect = std::array<float, 4>;

struct TradingPanelLayout {
  // volume_field, volume_minus, volume_plus, price_field, price_minus, price_plus,
  // reduce_only, lock, market_buy, market_sell, take_buy, take_sell, passive_buy,
  // passive_sell, limit_buy, limit_sell, cancel_buys, cancel_sells, cancel_all,
  // close_position, reverse, cancel_selected, amend_selected, one_click.
  std::array<TraceRect, 24> named{};
  std::vector<TraceRect> order_rows;
};

std::string layout_trace_text(const TradingPanelLayout& layout);
// True when the line was written (a key not seen last time and information logging on).
bool layout_trace_emit(const TradingPanelLayout& layout, uint64_t key);

}  // namespace korvid::ui::app
