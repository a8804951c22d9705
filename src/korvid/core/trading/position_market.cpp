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
  if (!m || !std::isfinite(quantity) || !std::isfinite(avg_price)) return false;
  if (quantity == 0) avg_price = 0;
  if (m->position_qty == quantity && m->position_price == avg_price) return false;
  m->position_qty = quantity;
  m->position_price = avg_price;
  ++m->position_revision;
  ++m->revision;
  return true;
}

}  // namespace korvid::core::trading
