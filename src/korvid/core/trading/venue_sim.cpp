/*
 * Plays an exchange in memory: orders are filled against the quotes handed in, and the answers
 * come back as events. An order the demo balance cannot carry is refused; otherwise it fills at
 * once, ends or rests until a poll of its market reaches it. Fills are folded into holdings_, from
 * which equity and used margin are derived for the next refusal. resting_ owns the waiting copies,
 * by_market_ files their ids by price and reserve_ keeps their margin, so the three must change
 * together. A copy's side, kind and prices may change only while it is out of the index.
 */
#include "korvid/core/trading/venue_sim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "korvid/core/trading/demo_fill.h"
#include "korvid/core/trading/position.h"
#include "korvid/texts/number_texts.h"

namespace korvid::core::trading {

namespace {

double remaining_of(const Order& o) { return std::max(o.quantity - o.filled, 0.0); }

std::optional<std::pair<double, double>> best_opposite(const Order& o, const OrderInstrument& q) {
  const auto& side = o.side == OrderSide::Buy ? q.asks : q.bids;
  if (side.empty()) return std::nullopt;
  return side.front();
}

bool is_stop(OrderKind k) { return k == OrderKind::StopMarket || k == OrderKind::StopLimit; }

// The last price triggers, not the book, and touching is enough: a buy stop at 100 is met at 100.
bool stop_met(const Order& o, const OrderInstrument& q) {
  if (!o.stop || !q.last_price) return false;
  return o.side == OrderSide::Buy ? *q.last_price >= *o.stop : *q.last_price <= *o.stop;
}

// The price a copy is filed under: a limit's price, a stop's trigger.
double acting_price(const Order& o) { return is_stop(o.kind) ? *o.stop : *o.price; }

// NaN, infinite, zero and negative settings become 0, larger ones the cap: with a cap of 0.1, a
// rate of 0.5 counts as 0.1.
double clean_rate(double v, double cap) { return std::isfinite(v) && v > 0 ? std::min(v, cap) : 0.0; }

bool positive(double v) { return std::isfinite(v) && v > 0; }

double point_value_of(const OrderInstrument& q) { return positive(q.point_value) ? q.point_value : 1.0; }

// What the order trades at for its margin: a limit's price, a stop market's trigger, a market
// order's best opposite price (the last price without one).
std::optional<double> margin_price(const Order& o, const OrderInstrument& q) {
  switch (o.kind) {
    case OrderKind::Limit:
    case OrderKind::StopLimit: return o.price;
    case OrderKind::StopMarket: return o.stop;
    case OrderKind::Market:
      if (auto b = best_opposite(o, q)) return b->first;
      return q.last_price;
  }
  return std::nullopt;
}

}  // namespace

double sim_leverage(const OrderInstrument& instrument) { return instrument.usd_m_futures ? kDemoLeverageUsdM : 1.0; }

const SimVenue::Holding* SimVenue::holding_of(const Order& o) const {
  auto a = holdings_.find(AccountKey{o.connection_id, o.account});
  if (a == holdings_.end()) return nullptr;
  auto h = a->second.find(o.symbol);
  return h == a->second.end() ? nullptr : &h->second;
}

// Against a position the order first closes it: the quantity it closes.
double SimVenue::closing_quantity(const Order& o) const {
  const Holding* h = holding_of(o);
  const double held = h ? h->position.quantity : 0;
  // `held` is below zero for a short. A sell of 5 against a long of 3 closes 3; a buy there closes
  // nothing.
  const bool against = o.side == OrderSide::Buy ? held < 0 : held > 0;
  return against ? std::min(remaining_of(o), std::fabs(held)) : 0.0;
}

// With a long of 3, a sell of 5 at 100 opens only 2 and needs 200 at point value 1 and leverage 1.
double SimVenue::margin_needed(const Order& o, const OrderInstrument& q) const {
  if (o.reduce_only) return 0;
  const std::optional<double> px = margin_price(o, q);
  if (!px || !positive(*px)) return 0;
  // Only the part past the position's size opens one.
  const double opening = std::max(remaining_of(o) - closing_quantity(o), 0.0);
  return opening * *px * point_value_of(q) / sim_leverage(q);
}

double SimVenue::margin_freed(const Order& o) const {
  const Holding* h = holding_of(o);
  if (!h || !positive(h->mark)) return 0;
  // As `funds` counts the position's margin: at its mark, over its leverage.
  return closing_quantity(o) * h->mark * h->point_value / h->leverage;
}

// Equity is the balance plus realized results less fees, plus the open result at the mark. A
// balance of 1000 with a long of 2 bought at 100 and marked 110, at point value 1, leverage 5 and
// no fees, gives equity 1020 and used margin 44. A short's negative quantity makes a falling mark
// raise equity by the same formula.
std::optional<SimFunds> SimVenue::funds(const std::string& account, uint64_t connection_id) const {
  if (!balance_of_) return std::nullopt;
  const std::optional<SimBalance> b = balance_of_(connection_id);
  if (!b) return std::nullopt;
  SimFunds f;
  f.currency = b->currency;
  f.equity = std::isfinite(b->balance) ? b->balance : 0;
  if (auto a = holdings_.find(AccountKey{connection_id, account}); a != holdings_.end()) {
    for (const auto& [symbol, h] : a->second) {
      const Position& p = h.position;
      // Comes before the flat check, as a closed position still counts with its realized result
      // and fees.
      f.equity += p.realized * h.point_value - p.fees;
      if (p.quantity == 0 || !positive(h.mark)) continue;
      f.equity += (h.mark - p.avg_price) * p.quantity * h.point_value;
      f.used += std::fabs(p.quantity) * h.mark * h.point_value / h.leverage;
    }
  }
  for (const auto& [id, reserve] : reserve_) {
    auto it = resting_.find(id);
    if (it == resting_.end()) continue;
    const Order& o = it->second;
    if (o.account != account || o.connection_id != connection_id || !(o.quantity > 0)) continue;
    // The reserve shrinks with fills: 200 held for 4 leaves 150 once 1 is filled, as the position
    // then carries that part's margin. The quantity test above prevents a division by zero.
    f.used += reserve * remaining_of(o) / o.quantity;
  }
  return f;
}

std::optional<std::string> SimVenue::funds_refusal(const Order& order, const OrderInstrument& instrument) const {
  // Reduce-only orders and protection legs need nothing: the money is not even looked up.
  const double need = margin_needed(order, instrument);
  if (!(need > 0)) return std::nullopt;
  const std::optional<SimFunds> f = funds(order.account, order.connection_id);
  // Without a known balance there is nothing to measure against, and the order is let through.
  if (!f) return std::nullopt;
  // In one-way mode the part that closes the position frees that part's margin first.
  const double free = f->free() + margin_freed(order);
  // A cent of float noise is no shortfall.
  if (need <= free + 0.005) return std::nullopt;
  return fmt::format("Недостаточно средств на демо-счёте: нужно {}, свободно {}",
                     texts::format_money_cents(need, f->currency), texts::format_money_cents(free, f->currency));
}

void SimVenue::book_fills(const Order& o, const OrderInstrument& q, const std::vector<VenueEvent>& events,
                          size_t from) {
  // `from` is where this order's new events begin; booking an earlier fill again would double it
  // in the position.
  for (size_t i = from; i < events.size(); ++i) {
    const auto* fill = std::get_if<venue_events::Filled>(&events[i]);
    if (!fill || fill->local_id != o.local_id || !positive(fill->quantity)) continue;
    Holding& h = holdings_[AccountKey{o.connection_id, o.account}][o.symbol];
    h.point_value = point_value_of(q);
    h.leverage = sim_leverage(q);
    position_apply_fill(h.position, o.side == OrderSide::Buy ? fill->quantity : -fill->quantity, fill->price,
                        fill->fee);
    h.mark = q.last_price && positive(*q.last_price) ? *q.last_price : fill->price;
  }
}

// Revalues the symbol for every account of the connection. Without a usable last price the old
// mark stays.
void SimVenue::mark(const OrderInstrument& q) {
  if (!q.last_price || !positive(*q.last_price)) return;
  for (auto& [key, symbols] : holdings_) {
    if (key.first != q.connection_id) continue;
    if (auto h = symbols.find(q.symbol); h != symbols.end()) h->second.mark = *q.last_price;
  }
}

// A copy without a usable acting price gets no bucket, which also guards the dereference in
// acting_price. NaN is kept out because it cannot be ordered among the keys and would break the
// map's sorting.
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
  // Copies without a bucket count too, so the market's entry lives until its last copy goes.
  ++m.count;
  if (auto* b = bucket_of(m, o)) b->emplace(acting_price(o), o.local_id);
}

// Finds the entry by the copy's present side, kind and price, so it must run before any of them
// changes, or a stale id stays behind. Several copies can share a price, hence the search by id.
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
  // A repeated id replaces the old copy; emplace alone would keep the old one while the index
  // counted both.
  if (auto old = resting_.find(order.local_id); old != resting_.end()) unrest(old);
  index(order);
  const uint32_t id = order.local_id;
  resting_.emplace(id, std::move(order));
}

void SimVenue::unrest(std::map<uint32_t, Order>::iterator it) {
  // The index needs the copy's fields, so the copy itself is erased last.
  unindex(it->second);
  reserve_.erase(it->first);
  resting_.erase(it);
}

// Narrows a poll to the copies the quote can reach: with a best ask of 100 and buy limits at 99,
// 100 and 101 it picks the last two. The poll still tests each one itself.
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
  mark(instrument);
  // As an exchange refuses an order for insufficient margin: nothing is accepted.
  if (auto why = funds_refusal(order, instrument))
    return {venue_events::Rejected{order.local_id, std::move(*why), now}};
  // Measured before the fills are booked, since they change the position and with it the opening
  // part.
  const double reserve = margin_needed(order, instrument);
  std::vector<VenueEvent> out;
  out.push_back(venue_events::Accepted{order.local_id, std::nullopt, now});
  Order copy = order;
  switch (copy.kind) {
    case OrderKind::Market: sim_market_fill(copy, instrument, slippage_pct_, fee_rate_, now, out); break;
    case OrderKind::Limit: {
      auto best = best_opposite(copy, instrument);
      // A crossing limit fills its whole remainder at the best price, whatever size stands there:
      // a buy at 101 against an ask of 100 pays 100. With marketable_limits_ off, a limit that is
      // not IOC rests instead, and a poll fills it at its own price.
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
  // Takes `order`, as `copy` may have been moved into resting_. Index 0 is the Accepted event.
  book_fills(order, instrument, out, 1);
  // Set after resting, because replacing an id drops its reserve. An order that does not rest gets
  // none: what it filled is margined through the position.
  if (reserve > 0 && resting_.count(order.local_id)) reserve_[order.local_id] = reserve;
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
      // The iterator steps on before its element is erased.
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
  // Runs before the early return, so positions are revalued even when no order rests in this
  // market.
  mark(instrument);
  auto market = by_market_.find(MarketKey{instrument.connection_id, instrument.symbol});
  if (market == by_market_.end()) return out;
  // Ascending id order, as if every copy were walked; copies the quote cannot reach are skipped.
  for (const uint32_t id : candidates(market->second, instrument)) {
    auto it = resting_.find(id);
    if (it == resting_.end()) continue;
    Order& copy = it->second;
    // If this was the market's last copy, its entry is erased and `market` dangles; the loop goes
    // on over its own list of ids, and index creates the entry anew.
    unindex(copy);  // a trigger turns a stop into a limit: filed again below
    const size_t before = out.size();
    bool drop = false;
    if (is_stop(copy.kind)) {
      if (stop_met(copy, instrument)) {
        sim_stop_triggered(copy, instrument, slippage_pct_, fee_rate_, now, out);
        // A stop that became a limit stays with its remainder; otherwise the triggered copy ends
        // here, filled or not.
        drop = remaining_of(copy) <= 0 || copy.kind != OrderKind::Limit;
      }
    } else if (copy.kind == OrderKind::Limit && copy.price) {
      const double p = *copy.price;
      const bool buy = copy.side == OrderSide::Buy;
      const auto& levels = buy ? instrument.asks : instrument.bids;
      // Unset means the price is not reached. When this side of the book is empty, a last price
      // that reaches the limit fills everything, hence the infinity below.
      std::optional<double> available;
      if (!levels.empty()) {
        if (buy ? p >= levels.front().first : p <= levels.front().first) available = levels.front().second;
      } else if (instrument.last_price && (buy ? *instrument.last_price <= p : *instrument.last_price >= p)) {
        available = std::numeric_limits<double>::infinity();
      }
      const double remaining = remaining_of(copy);
      // A buy limit of 101 with 5 remaining against 3 at 100 fills 3 and keeps 2 for a later poll.
      // It pays its own price of 101, not the better quote.
      const double fill = available ? std::min(*available, remaining) : 0.0;
      if (fill > 0) {
        copy.filled += fill;
        drop = remaining <= fill;
        out.push_back(venue_events::Filled{copy.local_id, fill, p, p * fill * fee_rate_, now, std::nullopt,
                                           copy.filled});
      }
    }
    // Must run while `copy` is alive: the erase below destroys it.
    book_fills(copy, instrument, out, before);
    if (drop) {
      // unrest would not do here: the copy is already out of the index, and a second unindex would
      // lower the market's count twice.
      reserve_.erase(id);
      resting_.erase(it);
    } else {
      index(copy);
    }
  }
  return out;
}

}  // namespace korvid::core::trading
