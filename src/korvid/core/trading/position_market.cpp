#include "korvid/core/trading/position_market.h"

#include <cmath>

namespace korvid::core::trading {

bool market_set_position(Shared<MarketStore>& store, uint8_t source, const std::string& symbol, double quantity,
                         double avg_price) {
  auto guard = store.write();
  if (guard.poisoned()) return false;
  MarketStore& s = *guard;
  MarketState* m = nullptr;
  if (source == 255) {
    if (market_store_find(s, MarketSource::Quik, symbol)) return false;
    // The store is ours under the write lock; resolve only reads.
    m = const_cast<MarketState*>(market_store_resolve(s, symbol));
  } else {
    m = market_store_find(s, MarketSource::Quik, symbol);
  }
  // A non-finite value from the book changes nothing (the market's own setter would read it as flat).
  if (!m || !std::isfinite(quantity) || !std::isfinite(avg_price)) return false;
  return core::market_set_position(*m, quantity, avg_price);
}

}  // namespace korvid::core::trading
