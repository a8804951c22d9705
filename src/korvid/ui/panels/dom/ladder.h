// The rows of a price ladder: the row of a price and the anchor that centres the ladder on the
// best ask. The DOM body and the frame pass's re-centre both use these.
#pragma once

#include <cstdint>
#include <optional>

namespace korvid::core {
struct MarketState;
}

namespace korvid::ui::panels::dom {

// The row of a price, as ladders count them: floor(round(price 1e5) / unit), the unit being
// the price step in 1e-5 (1000 without one, at least 1) times the tick group.
int64_t ladder_price_row(double price, double step, uint32_t tick_group);
// Lowest ask key of the book a ladder shows: the partial book's, else the full book's when
// it is usable.
std::optional<uint64_t> market_best_ask_key(const core::MarketState& m);
// The first row of a ladder of `levels` rows that puts the best ask on row visible_rows / 2
// from the top: floor(visible_rows / 2) - (levels - 1) + the best ask's row, saturating; 0
// without a market or asks. Signed: a ladder scrolled above its best ask goes below 0. The dock
// frame and the DOM body both centre with it.
int64_t ladder_center_anchor(uint32_t tick_group, const core::MarketState* market, uint64_t levels,
                             uint64_t visible_rows);

}  // namespace korvid::ui::panels::dom
