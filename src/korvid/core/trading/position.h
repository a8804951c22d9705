// Position arithmetic: the one rule by which a fill moves a position, and the first-in
// first-out result of a list of trades. Pure.
#pragma once

#include <optional>
#include <vector>

#include "korvid/core/trading/book_types.h"

namespace korvid::core::trading {

// q is signed (negative for SELL). Comparisons with 0 are exact.
void position_apply_fill(Position& position, double q, double price, double fee);

struct FifoTrade {
  double quantity = 0;  // unsigned size
  double price = 0;
  double fee = 0;
  OrderSide side = OrderSide::Buy;
};

struct TradeSummary {
  double net_result = 0;  // realized minus fees
  double fees = 0;
  double net_quantity = 0;  // positive long
  double avg_price = 0;     // of the open lots, 0 when flat
  friend bool operator==(const TradeSummary&, const TradeSummary&) = default;
};

// None for no trades. The realized part is multiplied by the point value (1 when not positive).
std::optional<TradeSummary> fills_fifo_summary(const std::vector<FifoTrade>& trades, double point_value);

}  // namespace korvid::core::trading
