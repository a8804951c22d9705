#include "korvid/core/trading/venue_sim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "korvid/core/trading/demo_fill.h"

namespace korvid::core::trading {

namespace {

double remaining_of(const Order& o) { return std::max(o.quantity - o.filled, 0.0); }

std::optional<std::pair<double, double>> best_opposite(const Order& o, const OrderInstrument& q) {
  const auto& side = o.side == OrderSide::Buy ? q.asks : q.bids;
  if (side.empty()) return std::nullopt;
  return side.front();
}

bool is_stop(OrderKind k) { return k == OrderKind::StopMarket || k == OrderKind::StopLimit; }

bool stop_met(const Order& o, const OrderInstrument& q) {
  if (!o.stop || !q.last_price) return false;
  return o.side == OrderSide::Buy ? *q.last_price >= *o.stop : *q.last_price <= *o.stop;
}

double clean_rate(double v, double cap) { return std::isfinite(v) && v > 0 ? std::min(v, cap) : 0.0; }

}  // namespace

void SimVenue::refresh_settings(double slippage_pct, double fee_rate) {
  slippage_pct_ = clean_rate(slippage_pct, 100);
  fee_rate_ = clean_rate(fee_rate, 0.1);
}

std::vector<VenueEvent> SimVenue::place(const Order& order, const OrderInstrument& instrument, uint64_t now) {
  std::vector<VenueEvent> out;
  out.push_back(venue_events::Accepted{order.local_id, std::nullopt, now});
  Order copy = order;
  switch (copy.kind) {
    case OrderKind::Market: sim_market_fill(copy, instrument, slippage_pct_, fee_rate_, now, out); break;
    case OrderKind::Limit: {
      auto best = best_opposite(copy, instrument);
      const bool crosses = marketable_limits_ && copy.price && best &&
                           (copy.side == OrderSide::Buy ? *copy.price >= best->first : *copy.price <= best->first);
      const double remaining = remaining_of(copy);
      if (crosses && remaining > 0) {
        out.push_back(venue_events::Filled{copy.local_id, remaining, best->first,
                                           best->first * remaining * fee_rate_, now, std::nullopt, std::nullopt});
      } else if (crosses) {
        // Nothing left to fill: nothing to rest either.
      } else if (copy.tif == TimeInForce::Ioc) {
        out.push_back(venue_events::Cancelled{copy.local_id, now});
      } else {
        resting_[copy.local_id] = std::move(copy);
      }
      break;
    }
    case OrderKind::StopMarket:
    case OrderKind::StopLimit:
      if (!stop_met(copy, instrument)) {
        resting_[copy.local_id] = std::move(copy);
        break;
      }
      sim_stop_triggered(copy, instrument, slippage_pct_, fee_rate_, now, out);
      if (remaining_of(copy) > 0 && copy.kind == OrderKind::Limit) resting_[copy.local_id] = std::move(copy);
      break;
  }
  return out;
}

std::vector<VenueEvent> SimVenue::cancel(const Order& order, uint64_t now) {
  if (resting_.erase(order.local_id) > 0) return {venue_events::Cancelled{order.local_id, now}};
  return {venue_events::Rejected{order.local_id, "no such order at the venue", now}};
}

std::vector<VenueEvent> SimVenue::cancel_all(const std::string& account, uint64_t connection_id, uint64_t now) {
  std::vector<VenueEvent> out;
  for (auto it = resting_.begin(); it != resting_.end();) {
    if (it->second.account == account && it->second.connection_id == connection_id) {
      out.push_back(venue_events::Cancelled{it->first, now});
      it = resting_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

std::vector<VenueEvent> SimVenue::poll(const OrderInstrument& instrument, uint64_t now) {
  std::vector<VenueEvent> out;
  if (instrument.symbol.empty()) return out;
  for (auto it = resting_.begin(); it != resting_.end();) {
    Order& copy = it->second;
    if (copy.symbol != instrument.symbol || copy.connection_id != instrument.connection_id) {
      ++it;
      continue;
    }
    bool drop = false;
    if (is_stop(copy.kind)) {
      if (stop_met(copy, instrument)) {
        sim_stop_triggered(copy, instrument, slippage_pct_, fee_rate_, now, out);
        drop = remaining_of(copy) <= 0 || copy.kind != OrderKind::Limit;
      }
    } else if (copy.kind == OrderKind::Limit && copy.price) {
      const double p = *copy.price;
      const bool buy = copy.side == OrderSide::Buy;
      const auto& levels = buy ? instrument.asks : instrument.bids;
      std::optional<double> available;
      if (!levels.empty()) {
        if (buy ? p >= levels.front().first : p <= levels.front().first) available = levels.front().second;
      } else if (instrument.last_price && (buy ? *instrument.last_price <= p : *instrument.last_price >= p)) {
        available = std::numeric_limits<double>::infinity();
      }
      const double remaining = remaining_of(copy);
      const double fill = available ? std::min(*available, remaining) : 0.0;
      if (fill > 0) {
        copy.filled += fill;
        drop = remaining <= fill;
        out.push_back(venue_events::Filled{copy.local_id, fill, p, p * fill * fee_rate_, now, std::nullopt,
                                           copy.filled});
      }
    }
    it = drop ? resting_.erase(it) : std::next(it);
  }
  return out;
}

}  // namespace korvid::core::trading
