// Where the stop-loss and take-profit legs of a protected position go, and the order
// requests of the legs. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "korvid/core/trading/book_types.h"

namespace korvid::core::trading {

// The stop-loss price the protection should have now (fixed, trailing and break-even rules).
std::optional<double> protection_levels(const ProtectionSpec& spec, bool short_side, double entry, double extreme,
                                        double fee_rate, double tick);

struct LegRequests {
  std::optional<OrderRequest> stop;  // its stop is the stop-loss trigger
  std::optional<OrderRequest> take;  // its price is the take-profit price
};

LegRequests protection_leg_requests(const ProtectionSpec& spec, const PositionKey& key, bool short_side,
                                    double entry, double quantity, double tick, uint8_t generation);

OrderRequest protection_stop_request(const ProtectionSpec& spec, const PositionKey& key, OrderSide side,
                                     double stop, double quantity, double tick, uint8_t generation);

// Snapping to the tick grid: exact within 1e-9 ticks, else up or down; none when the result
// is not a positive finite price.
std::optional<double> snap_to_tick(double price, double tick, bool up);

}  // namespace korvid::core::trading
