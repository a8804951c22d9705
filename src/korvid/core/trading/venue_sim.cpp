#include "korvid/core/trading/venue_sim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// The price a copy is filed under: a limit's price, a stop's trigger.
double acting_price(const Order& o) { return is_stop(o.kind) ? *o.stop : *o.price; }

double clean_rate(double v, double cap) { return std::isfinite(v) && v > 0 ? std::min(v, cap) : 0.0; }

}  // namespace

std::multimap<double, uint32_t>* SimVenue::bucket_of(MarketCopies& m, const Order& o) const {
  const bool buy = o.side == OrderSide::Buy;
  if (is_stop(o.kind)) {
    if (!o.stop || std::isnan(*o.stop)) return nullptr;
    return buy ? &m.buy_stops : &m.sell_stops;
  }
  if (o.kind != OrderKind::Limit || !o.price || std::isnan(*o.price)) return nullptr;
  return buy ? &m.buy_limits : &m.sell_limits;
}

void SimVenue::index(const Order& o) {
  MarketCopies& m = by_market_[MarketKey{o.connection_id, o.symbol}];
  ++m.count;
  if (auto* b = bucket_of(m, o)) b->emplace(acting_price(o), o.local_id);
}

void SimVenue::unindex(const Order& o) {
  auto it = by_market_.find(MarketKey{o.connection_id, o.symbol});
  if (it == by_market_.end()) return;
  MarketCopies& m = it->second;
  if (auto* b = bucket_of(m, o)) {
    auto [first, last] = b->equal_range(acting_price(o));
    for (auto e = first; e != last; ++e) {
      if (e->second == o.local_id) {
        b->erase(e);
        break;
      }
    }
  }
  if (--m.count == 0) by_market_.erase(it);
}

void SimVenue::rest(Order&& order) {
  if (auto old = resting_.find(order.local_id); old != resting_.end()) unrest(old);
  index(order);
  const uint32_t id = order.local_id;
  resting_.emplace(id, std::move(order));
}

void SimVenue::unrest(std::map<uint32_t, Order>::iterator it) {
  unindex(it->second);
  resting_.erase(it);
}

std::vector<uint32_t> SimVenue::candidates(const MarketCopies& m, const OrderInstrument& q) const {
  std::vector<uint32_t> ids;
  auto at_or_above = [&](const std::multimap<double, uint32_t>& b, double v) {
    if (std::isnan(v)) return;
    for (auto e = b.lower_bound(v); e != b.end(); ++e) ids.push_back(e->second);
  };
  auto at_or_below = [&](const std::multimap<double, uint32_t>& b, double v) {
    if (std::isnan(v)) return;
    for (auto e = b.begin(), end = b.upper_bound(v); e != end; ++e) ids.push_back(e->second);
  };
  // A buy limit acts at or above the best ask (the last price without asks), a sell at or
  // below the best bid; a buy stop triggers at or below the last price, a sell stop at or above.
  if (!q.asks.empty()) at_or_above(m.buy_limits, q.asks.front().first);
  else if (q.last_price) at_or_above(m.buy_limits, *q.last_price);
  if (!q.bids.empty()) at_or_below(m.sell_limits, q.bids.front().first);
  else if (q.last_price) at_or_below(m.sell_limits, *q.last_price);
  if (q.last_price) {
    at_or_below(m.buy_stops, *q.last_price);
    at_or_above(m.sell_stops, *q.last_price);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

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
        rest(std::move(copy));
      }
      break;
    }
    case OrderKind::StopMarket:
    case OrderKind::StopLimit:
      if (!stop_met(copy, instrument)) {
        rest(std::move(copy));
        break;
      }
      sim_stop_triggered(copy, instrument, slippage_pct_, fee_rate_, now, out);
      if (remaining_of(copy) > 0 && copy.kind == OrderKind::Limit) rest(std::move(copy));
      break;
  }
  return out;
}

std::vector<VenueEvent> SimVenue::cancel(const Order& order, uint64_t now) {
  if (auto it = resting_.find(order.local_id); it != resting_.end()) {
    unrest(it);
    return {venue_events::Cancelled{order.local_id, now}};
  }
  return {venue_events::Rejected{order.local_id, "no such order at the venue", now}};
}

std::vector<VenueEvent> SimVenue::cancel_all(const std::string& account, uint64_t connection_id, uint64_t now) {
  std::vector<VenueEvent> out;
  for (auto it = resting_.begin(); it != resting_.end();) {
    if (it->second.account == account && it->second.connection_id == connection_id) {
      out.push_back(venue_events::Cancelled{it->first, now});
      unrest(it++);
    } else {
      ++it;
    }
  }
  return out;
}

std::vector<VenueEvent> SimVenue::poll(const OrderInstrument& instrument, uint64_t now) {
  std::vector<VenueEvent> out;
  if (instrument.symbol.empty()) return out;
  auto market = by_market_.find(MarketKey{instrument.connection_id, instrument.symbol});
  if (market == by_market_.end()) return out;
  // Ascending id order, as if every copy were walked; copies the quote cannot reach are skipped.
  for (const uint32_t id : candidates(market->second, instrument)) {
    auto it = resting_.find(id);
    if (it == resting_.end()) continue;
    Order& copy = it->second;
    unindex(copy);  // a trigger turns a stop into a limit: filed again below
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
    if (drop) resting_.erase(it);
    else index(copy);
  }
  return out;
}

}  // namespace korvid::core::trading
