// What a demo order does when the demo venue looks at it: fills against the best prices of
// the quote it was given. Neither rule touches the book; they only append events.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/core/trading/book_types.h"
#include "korvid/core/trading/venue.h"

namespace korvid::core::trading {

// Only last_price and the first bid and ask levels are read.
using SimQuote = OrderInstrument;

// The whole remaining quantity at the best opposite price (else the last price), moved
// against the user by the slippage in percent. Appends at most one event.
void sim_market_fill(const Order& order, const SimQuote& quote, double slippage_pct, double fee_rate, uint64_t time,
                     std::vector<VenueEvent>& events);

// For a stop order whose trigger was reached. A STOP_LIMIT that does not cross becomes a
// LIMIT in `order` (the venue's own copy) unless it is IOC. Appends at most one event.
void sim_stop_triggered(Order& order, const SimQuote& quote, double slippage_pct, double fee_rate, uint64_t time,
                        std::vector<VenueEvent>& events);

}  // namespace korvid::core::trading
