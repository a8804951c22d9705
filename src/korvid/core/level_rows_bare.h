// The ladder rows of a window without the book's largest quantities (`max_bid_qty`,
// `max_ask_qty`, `max_book_qty` stay 0), for a panel that draws no book bars: only the book
// levels of the rows asked are read. The rows equal those of `build_price_level_rows`.
#pragma once

#include "korvid/core/level_rows.h"

namespace korvid::core {

PriceLevelRows build_price_level_rows_without_maxima(const MarketState& m, const PriceLevelView& view,
                                                     uint32_t tick_group, int64_t first_bucket, uint64_t row_count,
                                                     const LiveColumnMap& live_columns,
                                                     const TradedColumnMap& traded_columns);

}  // namespace korvid::core
