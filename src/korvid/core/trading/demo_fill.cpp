/*
 * Decides the outcome of a demo order from a quote and appends it as an event to the caller's
 * list. sim_stop_triggered hands a stop-market order on to sim_market_fill and settles a
 * stop-limit order itself. No state is kept between calls.
 */
#include "korvid/core/trading/demo_fill.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvid::core::trading {

namespace {

// A buy takes from the asks, a sell from the bids. The front level is used as the best one, so
// each side must come sorted best first.
std::optional<double> best_opposite(const Order& o, const SimQuote& q) {
  const auto& side = o.side == OrderSide::Buy ? q.asks : q.bids;
  if (side.empty()) return std::nullopt;
  return side.front().first;
}

// A bad setting must not make fills better for the user or book a NaN fee.
double usable_rate(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

double remaining_of(const Order& o) { return std::max(o.quantity - o.filled, 0.0); }

}  // namespace

void sim_market_fill(const Order& order, const SimQuote& quote, double slippage_pct, double fee_rate, uint64_t time,
                     std::vector<VenueEvent>& events) {
  std::optional<double> price = best_opposite(order, quote);
  if (!price) price = quote.last_price;
  if (!price) {
    events.push_back(venue_events::Rejected{order.local_id, "no market price", time});
    return;
  }
  double px = *price;
  const double slip = usable_rate(slippage_pct);
  if (slip > 0) {
    // With 1 percent and a price of 100 a buy pays 101 and a sell gets 100 / 1.01, about 99.01.
    double factor = slip / 100 + 1;
    px = order.side == OrderSide::Buy ? px * factor : px / factor;
  }
  const double remaining = remaining_of(order);
  // Nothing left to fill or an unusable price gives no event at all, while a missing price was
  // rejected above.
  if (remaining <= 0 || !std::isfinite(px) || px <= 0) return;
  events.push_back(
      venue_events::Filled{order.local_id, remaining, px, usable_rate(fee_rate) * remaining * px, time, {}});
}

void sim_stop_triggered(Order& order, const SimQuote& quote, double slippage_pct, double fee_rate, uint64_t time,
                        std::vector<VenueEvent>& events) {
  switch (order.kind) {
    case OrderKind::Market:
    case OrderKind::Limit: return;
    case OrderKind::StopMarket: sim_market_fill(order, quote, slippage_pct, fee_rate, time, events); return;
    case OrderKind::StopLimit: break;
  }
  std::optional<double> best = best_opposite(order, quote);
  const bool crosses = order.price && best && std::isfinite(*best) && *best > 0 &&
                       (order.side == OrderSide::Buy ? *best <= *order.price : *best >= *order.price);
  // A crossing order fills at the best price without slippage: a buy limited to 100 with the best
  // ask at 99 fills at 99.
  if (crosses) {
    const double remaining = remaining_of(order);
    events.push_back(
        venue_events::Filled{order.local_id, remaining, *best, usable_rate(fee_rate) * *best * remaining, time, {}});
    return;
  }
  if (order.tif == TimeInForce::Ioc) {
    events.push_back(venue_events::Cancelled{order.local_id, time});
    return;
  }
  // Once the kind is Limit, a further call for this order returns without an event.
  order.kind = OrderKind::Limit;
  events.push_back(venue_events::Triggered{order.local_id, time});
}

}  // namespace korvid::core::trading
