/*
 * Tests a new order step by step and returns the first refusal with the numbers behind it. Cheap
 * field tests come first, because the later arithmetic relies on a finite quantity, tick and
 * prices. Price distance and value follow, measured from one reference price, and the effect on
 * the held position comes last. Nothing is stored or changed, so the caller supplies the current
 * position and instrument.
 */
#include "korvid/core/trading/order_checks.h"

#include <cmath>
#include <string>

namespace korvid::core::trading {

namespace {

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

bool blank(const std::string& s) { return s.find_first_not_of(" \t\n\v\f\r") == std::string::npos; }

// Counts ticks instead of taking a remainder, so rounding noise passes: at tick 0.25, 100.10 is
// 400.4 steps and off the grid, 100.25 is 401.
bool off_grid(double price, double tick) {
  double steps = price / tick;
  return std::fabs(steps - std::round(steps)) > 1e-6;
}

OrderRefusal refuse(OrderCheckError code, std::vector<double> numbers = {}) { return {code, std::move(numbers)}; }

}  // namespace

std::optional<OrderRefusal> book_check_order(const RiskLimits& limits, const OrderRequest& r,
                                             const OrderInstrument& ins, double p) {
  using E = OrderCheckError;
  const double q = r.quantity;
  if (limits.locked) return refuse(E::Locked);
  if (r.connection_id == 0 || blank(r.account)) return refuse(E::NoAccount);
  if (blank(r.symbol)) return refuse(E::NoSymbol);
  if (!positive_finite(q)) return refuse(E::VolumeNotPositive);
  if (limits.max_lots && q > *limits.max_lots) return refuse(E::VolumeAboveLimit, {*limits.max_lots, q});
  const double lot = ins.lot_size == 0 ? 1.0 : static_cast<double>(ins.lot_size);
  if (!ins.fractional_lots && std::fabs(q - std::round(q)) > 1e-9) return refuse(E::VolumeNotWholeLots, {lot, q});
  // Must precede the grid tests, which divide by the tick.
  if (!positive_finite(ins.tick_size)) return refuse(E::UnknownInstrument);

  const bool stop_kind = r.kind == OrderKind::StopMarket || r.kind == OrderKind::StopLimit;
  if ((r.kind == OrderKind::Limit || r.kind == OrderKind::StopLimit) && !r.price) return refuse(E::LimitWithoutPrice);
  if (r.price) {
    if (!positive_finite(*r.price)) return refuse(E::PriceNotPositive);
    if (limits.tick_check && off_grid(*r.price, ins.tick_size))
      return refuse(E::PriceOffTick, {ins.tick_size, *r.price});
  }
  if (stop_kind) {
    if (!r.stop) return refuse(E::StopWithoutTrigger);
    if (!positive_finite(*r.stop)) return refuse(E::PriceNotPositive);
    if (limits.tick_check && off_grid(*r.stop, ins.tick_size)) return refuse(E::PriceOffTick, {ins.tick_size, *r.stop});
  }

  // A last price that is not a positive finite number is no price at all: NaN must not slip
  // an order past the distance or notional limit.
  std::optional<double> last;
  if (ins.last_price && positive_finite(*ins.last_price)) last = ins.last_price;
  // A stop order is measured by its trigger, even when it also has a limit price. An unpriced
  // market order falls back to the last price, so its distance is 0.
  std::optional<double> ref = stop_kind ? r.stop : (r.price ? r.price : last);

  if (ref && last && (!r.reduce_only || !limits.reduce_only_exempt) && limits.price_deviation_pct > 0) {
    double dist = std::fabs(*ref - *last) / *last * 100;
    if (dist > limits.price_deviation_pct) return refuse(E::PriceTooFar, {*last, *ref, limits.price_deviation_pct});
  }
  if (limits.max_value && ref) {
    // Quantity is in lots: 3 lots of 10 at 250 make 7500.
    double notional = *ref * q * lot;
    if (notional > *limits.max_value) return refuse(E::NotionalAboveLimit, {*limits.max_value, notional});
  }

  if (r.reduce_only) {
    if (p == 0) return refuse(E::ReduceOnlyWithoutPosition, {p, q});
    if ((p > 0 && r.side == OrderSide::Buy) || (p < 0 && r.side == OrderSide::Sell))
      return refuse(E::ReduceOnlyIncreasing, {p, q});
    if (q > std::fabs(p)) return refuse(E::ReduceOnlyAbovePosition, {p, q});
    // Returns before the position limit, so a holding already above it can be cut: with 15 held
    // and a limit of 10, a reduce-only sell of 3 passes.
    return std::nullopt;
  }
  if (limits.max_position) {
    double after = r.side == OrderSide::Buy ? p + q : p - q;
    if (std::fabs(after) > *limits.max_position + 1e-9)
      return refuse(E::PositionAboveLimit, {*limits.max_position, after});
  }
  return std::nullopt;
}

}  // namespace korvid::core::trading
