// Publishing a book position into the market state, where panels draw the position marker.
#pragma once

#include <cstdint>
#include <string>

#include "korvid/core/market.h"

namespace korvid::core::trading {

// Source 255: any market of the symbol unless a QUIK market has it (QUIK publishes its own);
// another source: the QUIK market. Under the store's write lock; poisoned: nothing. True
// when the market state changed.
bool market_set_position(Shared<MarketStore>& store, uint8_t source, const std::string& symbol, double quantity,
                         double avg_price);

}  // namespace korvid::core::trading
