/*
 * Turns a ProtectionSpec into stop-loss and take-profit prices and into the closing orders that
 * carry them. The functions taking a spec pass it through make_safe first, so later arithmetic
 * sees either 0, meaning the rule is off, or a positive capped number. protection_levels keeps the
 * tightest of several stop candidates, while protection_leg_requests places its stop from the
 * entry price alone. No state is kept, and a price that cannot be computed becomes an empty
 * optional or a missing leg.
 */
#include "korvid/core/trading/protection_levels.h"

#include <algorithm>
#include <cmath>

namespace korvid::core::trading {

namespace {

bool valid(double v) { return std::isfinite(v) && v > 0; }

double safe(double v, double cap) { return valid(v) ? std::min(v, cap) : 0.0; }

struct SafeSpec {
  bool steps;
  double sl, tp, trailing, breakeven, throw_steps;
};

// The unit picks the cap for stop, take and trailing: 500 steps or 50 percent. Break-even is a
// percentage and the throw a step count in either unit, so their caps are fixed.
SafeSpec make_safe(const ProtectionSpec& s) {
  const bool steps = s.unit == settings::ProtectionUnit::Steps;
  const double cap = steps ? 500 : 50;
  return {steps, safe(s.sl_pct, cap), safe(s.tp_pct, cap), safe(s.trailing_pct, cap), safe(s.breakeven_pct, 50),
          safe(s.stop_throw_steps, 500)};
}

// In percent, v = 2 on base 250 gives 5; in steps, v = 2 with tick 0.5 gives 1. Each unit checks
// just the input it uses.
std::optional<double> distance(const SafeSpec& s, double v, double base, double tick) {
  if (s.steps) {
    if (!valid(tick)) return std::nullopt;
    return v * tick;
  }
  if (!valid(base)) return std::nullopt;
  return v * base / 100;
}

// Long takes the higher candidate, short the lower.
void combine(std::optional<double>& best, std::optional<double> c, bool short_side) {
  if (!c) return;
  if (!best) {
    best = c;
  } else {
    best = short_side ? std::min(*best, *c) : std::max(*best, *c);
  }
}

// A stop `d` away from `base` against the position, snapped towards the price.
std::optional<double> stop_from(double base, double d, bool short_side, double tick) {
  double raw = short_side ? base + d : base - d;
  if (!valid(raw)) return std::nullopt;
  // With tick 0.5, a long's raw 97.83 becomes 98 and a short's 102.17 becomes 102, so snapping
  // does not widen the risk.
  return snap_to_tick(raw, tick, !short_side);
}

OrderSide closing_side(bool short_side) { return short_side ? OrderSide::Buy : OrderSide::Sell; }

OrderRequest leg_base(const PositionKey& key, OrderSide side, double quantity, uint8_t generation) {
  OrderRequest r;
  r.account = key.account;
  r.connection_id = key.connection_id;
  r.symbol = key.symbol;
  r.quantity = quantity;
  r.protection_leg = true;
  r.protection_generation = generation;
  r.side = side;
  // Keeps a leg from opening a new position, and lets it through risk_guard_refusal, which skips
  // reduce-only requests.
  r.reduce_only = true;
  r.tif = TimeInForce::Gtc;
  return r;
}

}  // namespace

std::optional<double> snap_to_tick(double x, double t, bool up) {
  if (!valid(t) || !std::isfinite(x)) return std::nullopt;
  double q = x / t;
  double n = std::round(q);
  // Division can leave a price already on the grid slightly off a whole number; without the
  // tolerance, ceil or floor could move it a full tick.
  double r = std::fabs(q - n) < 1e-9 ? n * t : (up ? std::ceil(q) : std::floor(q)) * t;
  if (!valid(r)) return std::nullopt;
  return r;
}

std::optional<double> protection_levels(const ProtectionSpec& spec, bool short_side, double entry, double extreme,
                                        double fee_rate, double tick) {
  const SafeSpec s = make_safe(spec);
  std::optional<double> best;
  // With no fixed stop, the trailing distance also sets the initial stop from entry, so a stop
  // exists before the price has moved.
  const double base = s.sl > 0 ? s.sl : s.trailing;
  if (base > 0 && valid(entry) && valid(tick)) {
    if (auto d = distance(s, base, entry, tick)) combine(best, stop_from(entry, *d, short_side, tick), short_side);
  }
  // For a long with entry 100, extreme 110, trailing 2 percent and tick 0.1, entry gives 98 and
  // the extreme 107.8; combine keeps 107.8.
  if (s.trailing > 0 && valid(extreme) && valid(tick)) {
    if (auto d = distance(s, s.trailing, extreme, tick))
      combine(best, stop_from(extreme, *d, short_side, tick), short_side);
  }
  if (s.breakeven > 0 && valid(entry) && std::isfinite(extreme)) {
    double move = short_side ? (entry - extreme) / entry * 100 : (extreme - entry) / entry * 100;
    if (move >= s.breakeven) {
      double fr = std::isfinite(fee_rate) && fee_rate > 0 ? fee_rate : 0;
      // Covers the fee on both entry and exit, each taken at the entry price. Entry 100 with rate
      // 0.001 puts a long's break-even stop at 100.2 before snapping.
      double fees = fr * entry * 2;
      double raw = short_side ? entry - fees : entry + fees;
      if (valid(raw)) combine(best, snap_to_tick(raw, tick, !short_side), short_side);
    }
  }
  return best;
}

OrderRequest protection_stop_request(const ProtectionSpec& spec, const PositionKey& key, OrderSide side,
                                     double stop, double quantity, double tick, uint8_t generation) {
  const SafeSpec s = make_safe(spec);
  OrderRequest r = leg_base(key, side, quantity, generation);
  r.stop = stop;
  r.kind = OrderKind::StopMarket;
  if (valid(tick) && valid(stop) && s.throw_steps > 0) {
    // The limit lies beyond the trigger in the direction of the fill: a sell stop at 100 with 5
    // steps of 0.5 gets limit 97.5. If that is not a positive price, the order stays a
    // stop-market.
    double limit = side == OrderSide::Buy ? stop + s.throw_steps * tick : stop - s.throw_steps * tick;
    if (valid(limit)) {
      r.kind = OrderKind::StopLimit;
      r.price = limit;
    }
  }
  return r;
}

LegRequests protection_leg_requests(const ProtectionSpec& spec, const PositionKey& key, bool short_side,
                                    double entry, double quantity, double tick, uint8_t generation) {
  LegRequests out;
  if (!valid(entry) || !valid(quantity)) return out;
  const SafeSpec s = make_safe(spec);
  const double sl = s.sl > 0 ? s.sl : s.trailing;
  if (sl > 0) {
    if (auto d = distance(s, sl, entry, tick)) {
      if (auto stop = stop_from(entry, *d, short_side, tick))
        out.stop = protection_stop_request(spec, key, closing_side(short_side), *stop, quantity, tick, generation);
    }
  }
  if (s.tp > 0 && valid(tick)) {
    if (auto d = distance(s, s.tp, entry, tick)) {
      double target = short_side ? entry - *d : entry + *d;
      if (valid(target)) {
        double q = target / tick, n = std::round(q);
        double low = std::fabs(q - n) < 1e-9 ? n * tick : std::floor(q) * tick;
        double high = std::fabs(q - n) < 1e-9 ? n * tick : std::ceil(q) * tick;
        if (valid(low) && valid(high)) {
          // Takes the nearer tick, and the lower one on a tie: target 102.6 with tick 0.5 lies
          // between 102.5 and 103 and becomes 102.5.
          double price = (high - target) < (target - low) ? high : low;
          OrderRequest r = leg_base(key, closing_side(short_side), quantity, generation);
          r.kind = OrderKind::Limit;
          r.price = price;
          out.take = r;
        }
      }
    }
  }
  return out;
}

}  // namespace korvid::core::trading
