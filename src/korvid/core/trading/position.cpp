/*
 * Keeps position results in two independent ways. One folds each signed fill into a running
 * average-price position; the other replays a trade list through queues of open lots, oldest
 * first. The first keeps fees apart from realized profit, while the summary subtracts them.
 */
#include "korvid/core/trading/position.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace korvid::core::trading {

void position_apply_fill(Position& p, double q, double price, double fee) {
  if (q != 0) {
    const bool same_side = std::signbit(p.quantity) == std::signbit(q);
    if (p.quantity == 0 || same_side) {
      double n = p.quantity + q;
      // Signed quantities cancel out for shorts: -2 at 100 and -1 at 106 give -306 / -3 = 102.
      if (n != 0) p.avg_price = (p.quantity * p.avg_price + q * price) / n;
      p.quantity = n;
      if (n == 0) p.avg_price = 0;
    } else {
      double closed = std::min(std::fabs(q), std::fabs(p.quantity));
      double sign = std::signbit(p.quantity) ? -1.0 : 1.0;
      p.realized += (price - p.avg_price) * sign * closed;
      double n = p.quantity + q;
      // A fill past zero opens the rest at its own price: long 3 at 100, selling 5 at 110 realizes
      // 30 and leaves -2 at 110. A partial close keeps the average.
      if (n != 0 && std::signbit(n) != std::signbit(p.quantity)) p.avg_price = price;
      p.quantity = n;
      if (n == 0) p.avg_price = 0;
    }
  }
  if (fee > 0) p.fees += fee;
}

namespace {
struct Lot {
  double qty;
  double price;
};

// Matches q against the opposite lots; what is left opens a lot on the own side.
void fifo_take(std::deque<Lot>& opposite, std::deque<Lot>& own, double q, double price, double mult,
               double sign, double& realized) {
  while (q > 1e-9) {
    if (opposite.empty()) {
      own.push_back({q, price});
      return;
    }
    Lot& lot = opposite.front();
    double m = std::min(q, lot.qty);
    realized += (price - lot.price) * sign * m * mult;
    // A remainder within 1e-9 counts as used up, so rounding leaves no dust lot at the front.
    if (m < lot.qty - 1e-9) {
      lot.qty -= m;
    } else {
      opposite.pop_front();
    }
    q -= m;
  }
}

double lots_sum(const std::deque<Lot>& lots, bool value) {
  double s = 0;
  for (auto& l : lots) s += value ? l.qty * l.price : l.qty;
  return s;
}
}  // namespace

std::optional<TradeSummary> fills_fifo_summary(const std::vector<FifoTrade>& trades, double point_value) {
  if (trades.empty()) return std::nullopt;
  const double mult = std::isfinite(point_value) && point_value > 0 ? point_value : 1.0;
  std::deque<Lot> longs, shorts;
  double realized = 0, fees = 0;
  auto good = [](double v) { return std::isfinite(v) && v > 0; };
  for (auto& t : trades) {
    // A skipped trade's fee is not counted either.
    if (!good(t.quantity) || !good(t.price)) continue;
    if (std::isfinite(t.fee) && t.fee >= 0) fees += t.fee;
    if (t.side == OrderSide::Buy) {
      // closing shorts gains when bought back lower: (short price - p) = -(p - short price)
      fifo_take(shorts, longs, t.quantity, t.price, mult, -1.0, realized);
    } else {
      fifo_take(longs, shorts, t.quantity, t.price, mult, 1.0, realized);
    }
  }
  // At most one queue holds lots here, since a trade opens its own side only once the opposite
  // queue is empty.
  const double l = lots_sum(longs, false), s = lots_sum(shorts, false);
  TradeSummary out;
  out.net_quantity = l - s;
  if (out.net_quantity > 1e-9) {
    out.avg_price = lots_sum(longs, true) / l;
  } else if (out.net_quantity < -1e-9 && s > 1e-9) {
    out.avg_price = lots_sum(shorts, true) / s;
  }
  out.fees = fees;
  out.net_result = realized - fees;
  return out;
}

}  // namespace korvid::core::trading
