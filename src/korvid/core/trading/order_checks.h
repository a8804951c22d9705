// The pre-trade check every new order passes before any venue sees it. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/core/trading/book_types.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/core/trading/venue.h"

namespace korvid::core::trading {

// A refused order: the code and up to three numbers that describe it (limit, value, ...).
struct OrderRefusal {
  OrderCheckError code = OrderCheckError::Locked;
  std::vector<double> numbers;
  std::string_view english() const { return order_check_reason(static_cast<unsigned>(code)); }
  friend bool operator==(const OrderRefusal&, const OrderRefusal&) = default;
};

// None when the order may go; else the first test that fails. `position` is the signed
// quantity held now for the request's account, connection and symbol.
std::optional<OrderRefusal> book_check_order(const RiskLimits& limits, const OrderRequest& request,
                                             const OrderInstrument& instrument, double position);

}  // namespace korvid::core::trading
