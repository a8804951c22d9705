// Index: OrderTable; lookups; applying events; operations.
#include "korvid/core/trading/book.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <spdlog/spdlog.h>

#include "korvid/core/trading/position.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/util/log.h"

namespace korvid::core::trading {

namespace {

spdlog::logger& book_log() { return log::get("korvid::core::trading::book"); }

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// ---- OrderTable ---------------------------------------------------------------------------------

const Order* OrderTable::find(uint32_t id) const {
  auto it = all_.find(id);
  return it == all_.end() ? nullptr : &it->second;
}

Order* OrderTable::find_mut(uint32_t id) {
  auto it = all_.find(id);
  return it == all_.end() ? nullptr : &it->second;
}

void OrderTable::unindex(const Order& o) {
  if (order_is_open(o)) {
    auto k = open_by_key_.find(order_key(o));
    if (k != open_by_key_.end()) {
      k->second.erase(o.local_id);
      if (k->second.empty()) open_by_key_.erase(k);
    }
    auto a = open_by_account_.find({o.account, o.connection_id});
    if (a != open_by_account_.end()) {
      a->second.erase(o.local_id);
      if (a->second.empty()) open_by_account_.erase(a);
    }
  }
  if (o.status == OrderStatus::PendingNew) pending_new_.erase(o.local_id);
  if (o.status == OrderStatus::Unknown) {
    auto k = unknown_by_key_.find(order_key(o));
    if (k != unknown_by_key_.end()) {
      k->second.erase(o.local_id);
      if (k->second.empty()) unknown_by_key_.erase(k);
    }
  }
  if (o.venue_order_id) {
    auto v = by_venue_id_.find(std::make_pair(o.connection_id, *o.venue_order_id));
    if (v != by_venue_id_.end() && v->second == o.local_id) by_venue_id_.erase(v);
  }
}

void OrderTable::index(const Order& o) {
  if (order_is_open(o)) {
    open_by_key_[order_key(o)].insert(o.local_id);
    open_by_account_[{o.account, o.connection_id}].insert(o.local_id);
  }
  if (o.status == OrderStatus::PendingNew) pending_new_.insert(o.local_id);
  if (o.status == OrderStatus::Unknown) unknown_by_key_[order_key(o)].insert(o.local_id);
  if (o.venue_order_id) by_venue_id_[std::make_pair(o.connection_id, *o.venue_order_id)] = o.local_id;
}

Order& OrderTable::insert(Order order) {
  auto it = all_.find(order.local_id);
  if (it != all_.end()) {
    unindex(it->second);
    before_cancel_.erase(order.local_id);
    it->second = std::move(order);
  } else {
    it = all_.emplace(order.local_id, std::move(order)).first;
  }
  index(it->second);
  return it->second;
}

void OrderTable::set_status(Order& o, OrderStatus status) {
  if (o.status == status) return;
  unindex(o);
  if (status == OrderStatus::CancelPending) {
    before_cancel_[o.local_id] = o.status;
  } else {
    before_cancel_.erase(o.local_id);
  }
  o.status = status;
  index(o);
}

void OrderTable::set_venue_id(Order& o, std::optional<std::string> venue_id) {
  unindex(o);
  o.venue_order_id = std::move(venue_id);
  index(o);
}

std::optional<OrderStatus> OrderTable::before_cancel(uint32_t id) const {
  auto it = before_cancel_.find(id);
  if (it == before_cancel_.end()) return std::nullopt;
  return it->second;
}

void OrderTable::acknowledged_while_cancelling(uint32_t id) {
  auto it = before_cancel_.find(id);
  if (it != before_cancel_.end() && (it->second == OrderStatus::PendingNew || it->second == OrderStatus::Unknown))
    it->second = OrderStatus::Active;
}

std::vector<uint32_t> OrderTable::open_ids(const std::string& account, uint64_t connection_id) const {
  auto it = open_by_account_.find({account, connection_id});
  if (it == open_by_account_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::vector<uint32_t> OrderTable::open_ids(const PositionKey& key) const {
  auto it = open_by_key_.find(key);
  if (it == open_by_key_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::vector<uint32_t> OrderTable::listed_ids(const PositionKey& key) const {
  std::vector<uint32_t> out = open_ids(key);
  if (auto it = unknown_by_key_.find(key); it != unknown_by_key_.end()) {
    out.insert(out.end(), it->second.begin(), it->second.end());
    std::sort(out.begin(), out.end());
  }
  return out;
}

std::vector<uint32_t> OrderTable::listed_ids(const std::string& account, uint64_t connection_id) const {
  std::vector<uint32_t> out = open_ids(account, connection_id);
  for (const auto& [key, ids] : unknown_by_key_)
    if (key.account == account && key.connection_id == connection_id) out.insert(out.end(), ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<uint32_t> OrderTable::by_venue_id(uint64_t connection_id, const std::string& venue_id) const {
  auto it = by_venue_id_.find(std::make_pair(connection_id, venue_id));
  if (it == by_venue_id_.end()) return std::nullopt;
  return it->second;
}

std::vector<PositionKey> OrderTable::open_keys() const {
  std::vector<PositionKey> out;
  out.reserve(open_by_key_.size());
  for (auto& [k, ids] : open_by_key_) out.push_back(k);
  return out;
}

// ---- lookups ----------------------------------------------------------------------------------

PositionKey order_key(const Order& o) { return {o.account, o.connection_id, o.symbol}; }

const Order* book_find_order(const TradingBook& book, uint32_t local_id) { return book.orders.find(local_id); }

Order book_order_clone(const Order& order) { return order; }

namespace {
std::vector<const Order*> orders_of(const TradingBook& book, const std::vector<uint32_t>& ids) {
  std::vector<const Order*> out;
  out.reserve(ids.size());
  for (uint32_t id : ids) {
    if (auto* o = book.orders.find(id)) out.push_back(o);
  }
  return out;
}
}  // namespace

std::vector<const Order*> book_listed_orders(const TradingBook& book, const PositionKey& key) {
  return orders_of(book, book.orders.listed_ids(key));
}

const Order* book_find_by_venue_id(const TradingBook& book, uint64_t connection_id, const std::string& venue_id) {
  auto id = book.orders.by_venue_id(connection_id, venue_id);
  return id ? book.orders.find(*id) : nullptr;
}

std::vector<PositionKey> book_active_keys(const TradingBook& book) {
  std::set<PositionKey> keys;
  for (auto& k : book.orders.open_keys()) keys.insert(k);
  for (auto& [k, st] : book.protections) keys.insert(k);
  for (auto& [id, spec] : book.pending_protection) {
    if (auto* o = book.orders.find(id)) keys.insert(order_key(*o));
  }
  for (auto& [k, p] : book.positions) {
    if (p.quantity != 0) keys.insert(k);
  }
  return {keys.begin(), keys.end()};
}

const Position* book_position(const TradingBook& book, const PositionKey& key) {
  auto it = book.positions.find(key);
  return it == book.positions.end() ? nullptr : &it->second;
}

Position book_position_snapshot(const TradingBook& book, const PositionKey& key) {
  auto* p = book_position(book, key);
  return p ? *p : Position{};
}

const ProtectionState* book_protection_state(const TradingBook& book, const PositionKey& key) {
  auto it = book.protections.find(key);
  return it == book.protections.end() ? nullptr : &it->second;
}

void book_set_mark_price(TradingBook& book, uint64_t connection_id, const std::string& symbol, double price) {
  if (!positive_finite(price)) return;
  book.mark_prices[{connection_id, symbol}] = price;
}

std::optional<double> book_mark_price(const TradingBook& book, uint64_t connection_id, const std::string& symbol) {
  auto it = book.mark_prices.find({connection_id, symbol});
  if (it == book.mark_prices.end()) return std::nullopt;
  return it->second;
}

void book_set_point_value(TradingBook& book, const std::string& symbol, double value) {
  if (!positive_finite(value)) return;
  book.point_values[symbol] = value;
}

double book_point_value(const TradingBook& book, const std::string& symbol) {
  auto it = book.point_values.find(symbol);
  return it == book.point_values.end() ? 1.0 : it->second;
}

std::optional<double> book_unrealized_pnl(const TradingBook& book, const PositionKey& key) {
  auto* p = book_position(book, key);
  if (!p || p->quantity == 0) return std::nullopt;
  auto mark = book_mark_price(book, key.connection_id, key.symbol);
  if (!mark) return std::nullopt;
  return book_point_value(book, key.symbol) * p->quantity * (*mark - p->avg_price);
}

namespace {

// v on the grid of `decimals` places when it is that close to it that only float noise (a
// difference of prices near 150 gives -0.0020000000000095497 for -0.002) tells them apart.
double on_step(double v, uint8_t decimals) {
  if (!std::isfinite(v) || decimals > 15) return v;
  const double scale = std::pow(10.0, decimals);
  const double scaled = v * scale;
  if (!(std::fabs(scaled) < 9e15)) return v;
  const double snapped = std::round(scaled) / scale;
  return std::fabs(snapped - v) <= 1e-9 * std::max(1.0, std::fabs(v)) ? snapped : v;
}

JournalEvent on_steps(JournalEvent event, uint8_t pd, uint8_t qd) {
  const uint8_t rd = static_cast<uint8_t>(std::min(pd + qd, 15));
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, journal_events::OrderRecord>) {
          if (e.order.price) e.order.price = on_step(*e.order.price, pd);
          if (e.order.stop) e.order.stop = on_step(*e.order.stop, pd);
          e.order.quantity = on_step(e.order.quantity, qd);
          e.order.filled = on_step(e.order.filled, qd);
        } else if constexpr (std::is_same_v<E, journal_events::FillRecord>) {
          e.fill.price = on_step(e.fill.price, pd);
          e.fill.quantity = on_step(e.fill.quantity, qd);
        } else if constexpr (std::is_same_v<E, journal_events::PositionRecord>) {
          e.position.quantity = on_step(e.position.quantity, qd);
          e.position.avg_price = on_step(e.position.avg_price, pd);
          e.position.realized = on_step(e.position.realized, rd);
        } else {
          e.quantity = on_step(e.quantity, qd);
        }
      },
      event);
  return event;
}

const std::string& journal_symbol(const JournalEvent& event) {
  return std::visit(
      [](const auto& e) -> const std::string& {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, journal_events::OrderRecord>) return e.order.symbol;
        else if constexpr (std::is_same_v<E, journal_events::FillRecord>) return e.fill.symbol;
        else if constexpr (std::is_same_v<E, journal_events::PositionRecord>) return e.key.symbol;
        else return e.symbol;
      },
      event);
}

}  // namespace

void book_note_instrument(TradingBook& book, const std::string& symbol, const OrderInstrument& instrument) {
  if (symbol.empty() || !positive_finite(instrument.tick_size)) return;
  book.decimals.insert_or_assign(symbol, std::make_pair(instrument.price_decimals, instrument.qty_decimals));
}

void book_journal_write(TradingBook& book, const JournalEvent& event) {
  if (!book.journal) return;
  JournalEvent money = event;
  // The position keeps price units times quantity; the journal writes what that is worth,
  // as the trading panel shows it (a QUIK lot of 10 shares counts ten times).
  if (auto* p = std::get_if<journal_events::PositionRecord>(&money))
    if (auto pv = book.point_values.find(p->key.symbol); pv != book.point_values.end())
      p->position.realized *= pv->second;
  auto steps = book.decimals.find(journal_symbol(money));
  auto st = steps == book.decimals.end() ? book.journal->append(money)
                                         : book.journal->append(on_steps(money, steps->second.first, steps->second.second));
  if (!st) book_log().warn("trade journal write failed: {}", st.error().message);
}

void book_journal_order(TradingBook& book, uint32_t local_id) {
  auto* o = book.orders.find(local_id);
  if (!o) return;
  book_journal_write(book, journal_events::OrderRecord{book_order_clone(*o)});
}

uint32_t book_allocate_id(TradingBook& book) {
  // A new order must never replace one the book still holds (an adopted order may sit on
  // any id), so ids in use are skipped; at most one full turn of the counter.
  for (uint64_t tries = 0; tries <= kLargestLocalId; ++tries) {
    uint32_t c = book.next_id;
    uint32_t id = c >= 2 ? c : 1;
    book.next_id = c < kLargestLocalId ? c + 1 : 1;
    if (!book.orders.contains(id)) return id;
  }
  return book.next_id;  // every id taken: cannot happen with memory to spare
}

// ---- applying events ---------------------------------------------------------------------------

namespace {

void touch(TradingBook& book, Order& o, uint64_t time) {
  o.updated = time;
  book_journal_order(book, o.local_id);
}

// Open, or UNKNOWN: the timeout (or the venue) gave up on an answer that may still come.
bool answer_welcome(const Order& o) { return order_is_open(o) || o.status == OrderStatus::Unknown; }

ProtectionState* leg_state(TradingBook& book, const Order& o) {
  if (!o.protection_leg) return nullptr;
  auto it = book.protections.find(order_key(o));
  if (it == book.protections.end() || it->second.generation != o.protection_generation) return nullptr;
  return &it->second;
}

void journal_position(TradingBook& book, uint64_t time, const PositionKey& key) {
  book_journal_write(book, journal_events::PositionRecord{time, key, book.positions[key]});
}

void apply(TradingBook& book, const venue_events::Accepted& e) {
  Order* o = book.orders.find_mut(e.local_id);
  if (!o) return;
  bool changed = false;
  if (e.venue_order_id && o->venue_order_id != e.venue_order_id) {
    book.orders.set_venue_id(*o, e.venue_order_id);
    changed = true;
  }
  if (o->status == OrderStatus::PendingNew || o->status == OrderStatus::Unknown) {
    book.orders.set_status(*o, o->filled > 0 ? OrderStatus::PartiallyFilled : OrderStatus::Active);
    changed = true;
  } else if (o->status == OrderStatus::CancelPending) {
    book.orders.acknowledged_while_cancelling(o->local_id);
  }
  if (changed) touch(book, *o, e.time);
  if (o->venue_order_id) book_order_numbered(book, o->local_id);
}

// Books a fee that came with an execution already counted (reply first, stream with the fee later).
void book_fee_only(TradingBook& book, Order& o, double fee, uint64_t time) {
  auto key = order_key(o);
  auto it = book.positions.find(key);
  if (it == book.positions.end()) return;
  it->second.fees += fee;
  journal_position(book, time, key);
  book_journal_order(book, o.local_id);
}

// The venue tells a position and the fills that moved it within this many seconds of each other.
constexpr uint64_t kReportAndFillsApart = 2;

// A fill moves the position, unless the venue's report just before it already moved the
// position by it (the venue told the position first): then the position stays as reported and
// the fill books its result against the position the report replaced.
void book_position_fill(TradingBook& book, const PositionKey& key, double signed_qty, double price, double fee,
                        uint64_t time) {
  Position& p = book.positions[key];
  auto it = book.before_report.find(key);
  const double rest = it == book.before_report.end() ? 0 : p.quantity - it->second.first.quantity;
  // The venue tells both at once: a report older than a moment is about something else.
  const bool reported = it != book.before_report.end() && time <= it->second.second + kReportAndFillsApart &&
                        std::signbit(rest) == std::signbit(signed_qty) && std::fabs(signed_qty) <= std::fabs(rest) + 1e-9;
  if (!reported) {
    if (it != book.before_report.end()) book.before_report.erase(it);
    position_apply_fill(p, signed_qty, price, fee);
    return;
  }
  Position& was = it->second.first;
  const double realized = was.realized;
  position_apply_fill(was, signed_qty, price, fee);
  p.realized += was.realized - realized;
  if (fee > 0) p.fees += fee;
  if (std::fabs(was.quantity - p.quantity) <= 1e-9) book.before_report.erase(it);
}

void apply(TradingBook& book, const venue_events::Filled& e) {
  Order* o = book.orders.find_mut(e.local_id);
  if (!o) return;
  // A fill is real whatever the book thought of the order: a late fill of an order the
  // timeout marked UNKNOWN or of one cancelled after part of it traded still counts.
  FillTally& tally = book.tallies[o->local_id];
  if (e.trade_id && tally.trade_ids.count(*e.trade_id)) return;  // this execution is counted
  const bool fee_new = std::isfinite(e.fee) && e.fee > 0;
  if (!answer_welcome(*o) && o->status != OrderStatus::Cancelled) {
    // Filled in full already (say through the place reply): a trade not seen yet adds its fee.
    if (o->status == OrderStatus::Filled && e.trade_id) {
      tally.trade_ids.insert(*e.trade_id);
      if (fee_new) book_fee_only(book, *o, e.fee, e.time);
    }
    return;
  }
  const double remaining = std::max(o->quantity - o->filled, 0.0);
  double applied = 0;
  double price = e.price;
  if (e.cumulative && std::isfinite(*e.cumulative)) {
    const double fresh = *e.cumulative - o->filled;
    if (fresh <= 1e-9) {
      if (e.trade_id) {
        tally.trade_ids.insert(*e.trade_id);
        if (fee_new) book_fee_only(book, *o, e.fee, e.time);
      }
      return;
    }
    applied = std::min(fresh, remaining);
    if (e.average && positive_finite(*e.average)) {
      double p = (*e.cumulative * *e.average - tally.value) / fresh;
      if (positive_finite(p)) price = p;
    }
  } else {
    if (!positive_finite(e.quantity)) return;
    applied = std::min(e.quantity, remaining);
  }
  if (applied <= 0) return;
  if (!positive_finite(price)) {
    book_log().warn("venue reported a fill of order {} at price {}: ignored", o->local_id, price);
    return;
  }
  if (e.trade_id) tally.trade_ids.insert(*e.trade_id);
  tally.value += applied * price;
  const double fee = fee_new ? e.fee : 0;

  o->filled += applied;
  o->updated = e.time;
  const bool full = std::max(o->quantity - o->filled, 0.0) <= 1e-9;
  if (full) {
    book.orders.set_status(*o, OrderStatus::Filled);
  } else if (o->status != OrderStatus::Cancelled) {
    book.orders.set_status(*o, OrderStatus::PartiallyFilled);
  }
  const double signed_qty = o->side == OrderSide::Sell ? -applied : applied;
  Fill f{o->account, o->connection_id, o->symbol, signed_qty, price, fee, e.time, o->local_id, o->side};
  auto key = order_key(*o);
  book_position_fill(book, key, signed_qty, price, fee, e.time);
  if (book.fills.size() >= kFillsRingCapacity) book.fills.pop_front();
  book.fills.push_back(f);
  book_journal_order(book, o->local_id);
  book_journal_write(book, journal_events::FillRecord{f});
  journal_position(book, e.time, key);
}

void apply(TradingBook& book, const venue_events::Cancelled& e) {
  Order* o = book.orders.find_mut(e.local_id);
  const bool changed = o && answer_welcome(*o);
  if (changed) {
    book.orders.set_status(*o, OrderStatus::Cancelled);
    if (e.gone) {
      o->gone = true;
      o->reason = kOrderGoneReason;
    }
    touch(book, *o, e.time);
  }
  if (book.self_cancelled.erase(e.local_id)) return;
  if (!changed) return;  // a repeated or late cancel of a final order changes nothing
  book.pending_protection.erase(e.local_id);
  if (e.gone) {
    book_log().warn("order {} is not at the venue: booked cancelled", o->local_id);
    book.notices.push_back(book_notices::OrderGone{order_key(*o), o->local_id});
  }
  ProtectionState* st = leg_state(book, *o);
  if (!st) return;
  if (e.gone) {
    // Whatever else the venue lost, the position is not protected as the book thought: the
    // step cancels the other leg and drops the protection.
    if (st->stop_link == e.local_id) st->stop_link.reset();
    if (st->take_link == e.local_id) st->take_link.reset();
    st->legs_gone = true;
    return;
  }
  if (e.resync && o->filled <= 0) {
    // Lost over a reconnect: the leg is placed again, the other one stays.
    if (st->stop_link == e.local_id) {
      st->stop_link.reset();
      st->stop_missing = true;
    } else if (st->take_link == e.local_id) {
      st->take_link.reset();
      st->take_missing = true;
    }
    return;
  }
  std::optional<uint32_t> sibling;
  if (st->stop_link == e.local_id) {
    sibling = st->take_link;
  } else if (st->take_link == e.local_id) {
    sibling = st->stop_link;
  }
  if (sibling) {
    auto* s = book.orders.find(*sibling);
    if (s && order_is_open(*s)) book.sibling_cancels.push_back(*sibling);
  }
}

// A waiting replacement whose old order keeps working or ended otherwise than cancelled: it
// is dropped and the user told why; the old order keeps the protection it was to hand over.
void drop_replacement(TradingBook& book, uint32_t old_id, DeferredReplacement d, std::string reason) {
  // Only an order that still works or has traded has something to protect.
  const Order* old = book.orders.find(old_id);
  if (d.protection && old && (order_is_open(*old) || old->filled > 0))
    book.pending_protection.insert_or_assign(old_id, *d.protection);
  const PositionKey key{d.request.account, d.request.connection_id, d.request.symbol};
  book_log().warn("order {} not replaced: {}", old_id, reason);
  book.notices.push_back(book_notices::NotReplaced{key, old_id, std::move(reason)});
}

void apply(TradingBook& book, const venue_events::Rejected& e) {
  Order* o = book.orders.find_mut(e.local_id);
  if (!o) return;
  // A refusal that comes later (through the venue's poll) may not say what it refuses; an
  // order the venue had already taken can only have had its cancel refused.
  const auto before_cancel = book.orders.before_cancel(o->local_id);
  const bool was_working = o->status == OrderStatus::CancelPending && before_cancel &&
                           (*before_cancel == OrderStatus::Active || *before_cancel == OrderStatus::PartiallyFilled);
  if (e.to_cancel || was_working) {
    // The order keeps working: back to where it was before the cancel, and say why.
    if (o->status != OrderStatus::CancelPending) return;
    auto before = before_cancel.value_or(OrderStatus::Active);
    book.orders.set_status(*o, before);
    touch(book, *o, e.time);
    bool again = false;
    if (book.self_cancelled.erase(o->local_id)) {
      // A leg the book no longer links must not stay working: tried again after a pause that
      // grows, so a venue that keeps refusing is not asked at every step.
      auto* st = leg_state(book, *o);
      // A stop being moved is the book's to see through: its successor waits for the cancel.
      const bool retiring = st && st->retiring_stop == o->local_id;
      bool linked = st && !retiring && (st->stop_link == o->local_id || st->take_link == o->local_id);
      if (!linked && o->protection_leg) {
        book.self_cancelled.insert(o->local_id);
        auto [it, first] = book.cancel_retries.try_emplace(o->local_id);
        if (!first) it->second.pause = std::min(it->second.pause * 2, kCancelRetryMaxPause);
        it->second.due = e.time + it->second.pause;
        again = !first;
      }
    }
    // A retried cancel refused again was told already.
    if (again) return;
    book_log().warn("venue refused to cancel order {}: {}", o->local_id, e.reason);
    if (before == OrderStatus::Unknown && !o->venue_order_id && e.reason == book_notices::kCancelNeedsNumberText) {
      // Of unknown fate and without the venue's number: the cancel goes once it has one.
      book.cancel_when_numbered.insert(o->local_id);
      book.notices.push_back(
          book_notices::CancelRefused{order_key(*o), o->local_id, std::string(book_notices::kCancelWaitsNumberText)});
      return;
    }
    if (auto node = book.deferred_replacements.extract(o->local_id)) {
      // The cancel was a change of price: the one notice says the order was not replaced.
      drop_replacement(book, o->local_id, std::move(node.mapped()), e.reason);
    } else {
      book.notices.push_back(book_notices::CancelRefused{order_key(*o), o->local_id, e.reason});
    }
    return;
  }
  if (!answer_welcome(*o)) return;  // a repeated rejection changes nothing and tells nothing again
  book.orders.set_status(*o, OrderStatus::Rejected);
  o->reason = e.reason;
  touch(book, *o, e.time);
  book_log().warn("venue rejected order {}: {}", o->local_id, e.reason);
  book.pending_protection.erase(e.local_id);
  if (ProtectionState* st = leg_state(book, *o)) {
    if (st->stop_link == e.local_id) {
      st->stop_link.reset();
      st->stop.reset();
    }
    if (st->take_link == e.local_id) st->take_link.reset();
    // Said once, in the program's words (the venue's were logged above); the leg is tried
    // again only after a pause or a change of the position.
    const bool stop_leg = o->stop.has_value();
    if (protection_leg_refused(*st, stop_leg))
      book.notices.push_back(book_notices::ProtectionFailed{
          order_key(*o), stop_leg ? book_notices::kStopLegRefusedText : book_notices::kTakeLegRefusedText});
  }
}

void apply(TradingBook& book, const venue_events::Triggered& e) {
  Order* o = book.orders.find_mut(e.local_id);
  if (!o) return;
  if (o->kind == OrderKind::StopMarket) {
    o->kind = OrderKind::Market;
  } else if (o->kind == OrderKind::StopLimit) {
    o->kind = OrderKind::Limit;
  } else {
    return;
  }
  touch(book, *o, e.time);
}

void apply(TradingBook& book, const venue_events::Fee& e) {
  if (!positive_finite(e.amount)) return;
  Order* o = book.orders.find_mut(e.local_id);
  if (!o) return;
  book_fee_only(book, *o, e.amount, e.time);
}

void apply(TradingBook& book, const venue_events::Lost& e) {
  Order* o = book.orders.find_mut(e.local_id);
  if (o && order_is_open(*o)) {
    book.orders.set_status(*o, OrderStatus::Unknown);
    touch(book, *o, e.time);
    book_log().warn("order {} has no venue reply: state unknown, do not retry", o->local_id);
  }
  book.pending_protection.erase(e.local_id);
}

void apply(TradingBook& book, const venue_events::PositionSnapshot& e) {
  // A position of NaN would poison every later fill and check.
  if (!std::isfinite(e.quantity) || !std::isfinite(e.avg_price)) return;
  PositionKey key{e.account.account, e.account.connection_id, e.symbol};
  Position& p = book.positions[key];
  if (p.quantity == e.quantity && p.avg_price == e.avg_price) return;
  if (p.quantity != e.quantity) {
    // Reports in a row that move the position on the same way before their fills come: the
    // fills book from where the first one found it.
    auto it = book.before_report.find(key);
    const double rest = it == book.before_report.end() ? 0 : p.quantity - it->second.first.quantity;
    const bool further = it != book.before_report.end() && e.time <= it->second.second + kReportAndFillsApart &&
                         std::fabs(rest) > 1e-9 && std::signbit(rest) == std::signbit(e.quantity - p.quantity);
    if (further)
      it->second.second = e.time;
    else
      book.before_report.insert_or_assign(key, std::make_pair(p, e.time));
  }
  p.quantity = e.quantity;
  p.avg_price = e.quantity == 0 ? 0 : e.avg_price;
  journal_position(book, e.time, key);
}

void apply(TradingBook& book, const venue_events::Held& e) { book_take_held_order(book, e); }

}  // namespace

void book_apply_event(TradingBook& book, const VenueEvent& event) {
  std::visit([&](const auto& e) { apply(book, e); }, event);
}

// ---- operations ---------------------------------------------------------------------------------

namespace {

void apply_all(TradingBook& book, const std::vector<VenueEvent>& events) {
  for (auto& e : events) book_apply_event(book, e);
}

OrderRefusal refusal(OrderCheckError code) { return {code, {}}; }

}  // namespace

BookResult<uint32_t> book_place_order(TradingBook& book, const OrderRequest& request,
                                      const std::optional<ProtectionSpec>& protection, Venue& venue,
                                      const OrderInstrument& instrument, uint64_t now) {
  const PositionKey key{request.account, request.connection_id, request.symbol};
  book_note_instrument(book, request.symbol, instrument);
  const double p = book_position_snapshot(book, key).quantity;
  if (auto refused = book_check_order(book.limits, request, instrument, p)) {
    book_journal_write(book, journal_events::RiskRecord{now, request.account, request.connection_id,
                                                        request.symbol, request.side, request.quantity,
                                                        std::string(refused->english())});
    return *refused;
  }
  Order o;
  o.local_id = book_allocate_id(book);
  o.connection_id = request.connection_id;
  o.account = request.account;
  o.symbol = request.symbol;
  o.price = request.price;
  o.stop = request.stop;
  o.quantity = request.quantity;
  o.protection_leg = request.protection_leg;
  o.protection_generation = request.protection_generation;
  o.side = request.side;
  o.reduce_only = request.reduce_only;
  o.tif = request.tif;
  o.kind = request.kind;
  o.status = OrderStatus::PendingNew;
  o.created = o.updated = now;
  const uint32_t id = o.local_id;
  if (protection) book.pending_protection[id] = *protection;
  book.tallies.erase(id);
  book_journal_write(book, journal_events::OrderRecord{o});
  book.orders.insert(o);
  apply_all(book, venue.place(o, instrument, now));
  book_protection_step(book, request.account, request.connection_id, request.symbol, venue, instrument, now);
  return id;
}

std::optional<OrderRefusal> book_cancel_order(TradingBook& book, uint32_t local_id, Venue& venue, uint64_t now) {
  Order* o = book.orders.find_mut(local_id);
  if (!o) return refusal(OrderCheckError::UnknownOrder);
  if (!order_is_open(*o) && o->status != OrderStatus::Unknown) return refusal(OrderCheckError::OrderNotOpen);
  book.cancel_when_numbered.erase(local_id);
  book.orders.set_status(*o, OrderStatus::CancelPending);
  touch(book, *o, now);
  auto events = venue.cancel(book_order_clone(*o), now);
  // What cancel answers at once about this order is about the cancel, not the order.
  for (auto& e : events) {
    if (auto* r = std::get_if<venue_events::Rejected>(&e); r && r->local_id == local_id) r->to_cancel = true;
  }
  apply_all(book, events);
  return std::nullopt;
}

namespace {
std::vector<uint32_t> cancel_each(TradingBook& book, const std::vector<uint32_t>& ids, Venue& venue, uint64_t now) {
  std::vector<uint32_t> done;
  for (uint32_t id : ids) {
    if (!book_cancel_order(book, id, venue, now)) done.push_back(id);
  }
  return done;
}
}  // namespace

std::vector<uint32_t> book_cancel_account_orders(TradingBook& book, const std::string& account,
                                                 uint64_t connection_id, Venue& venue, uint64_t now) {
  // An order of unknown fate may be working: its cancel goes too (or waits for its number).
  return cancel_each(book, book.orders.listed_ids(account, connection_id), venue, now);
}

std::vector<uint32_t> book_cancel_side_orders(TradingBook& book, const std::string& account, uint64_t connection_id,
                                              const std::string& symbol, OrderSide side, Venue& venue, uint64_t now) {
  std::vector<uint32_t> ids;
  for (uint32_t id : book.orders.listed_ids(PositionKey{account, connection_id, symbol})) {
    if (book.orders.find(id)->side == side) ids.push_back(id);
  }
  return cancel_each(book, ids, venue, now);
}

namespace {

// Places a replacement whose old order is final; a fill of the old order since the change
// was asked comes off the new quantity. None, with a NotReplaced notice, when nothing went out.
std::optional<uint32_t> place_replacement(TradingBook& book, const Order& old, DeferredReplacement d, Venue& venue,
                                          uint64_t now) {
  const uint32_t old_id = old.local_id;
  std::string why;
  switch (old.status) {
    case OrderStatus::Cancelled: break;
    case OrderStatus::Filled: why = "заявка исполнена"; break;
    case OrderStatus::Rejected: why = "заявка отклонена"; break;
    default: why = "состояние заявки неизвестно"; break;
  }
  if (why.empty()) {
    d.request.quantity -= std::max(old.filled - d.old_filled, 0.0);
    if (d.request.quantity <= 1e-9) why = "заявка исполнена";
  }
  if (!why.empty()) {
    drop_replacement(book, old_id, std::move(d), std::move(why));
    return std::nullopt;
  }
  auto placed = book_place_order(book, d.request, d.protection, venue, d.instrument, now);
  if (const auto* refused = std::get_if<OrderRefusal>(&placed)) {
    drop_replacement(book, old_id, std::move(d), order_check_text(refused->code));
    return std::nullopt;
  }
  const uint32_t id = std::get<uint32_t>(placed);
  book.replaced_by[old_id] = id;
  if (book.replaced_by.size() > kReplacedByKept) book.replaced_by.erase(book.replaced_by.begin());
  return id;
}

}  // namespace

OrderRequest book_replacement_request(const Order& o, double price, double quantity) {
  OrderRequest r;
  r.account = o.account;
  r.connection_id = o.connection_id;
  r.symbol = o.symbol;
  r.side = o.side;
  r.reduce_only = o.reduce_only;
  r.tif = o.tif;
  r.protection_leg = o.protection_leg;
  r.protection_generation = o.protection_generation;
  r.kind = OrderKind::Limit;
  r.price = price;
  r.quantity = quantity;
  return r;
}

BookResult<uint32_t> book_modify_order(TradingBook& book, uint32_t local_id, double new_price, double new_quantity,
                                       Venue& venue, const OrderInstrument& instrument, uint64_t now) {
  const Order* o = book.orders.find(local_id);
  if (!o) return refusal(OrderCheckError::UnknownOrder);
  if (o->kind != OrderKind::Limit) return refusal(OrderCheckError::OrderNotAmendable);
  if (!order_is_open(*o)) return refusal(OrderCheckError::OrderNotOpen);
  const OrderRequest r = book_replacement_request(*o, new_price, new_quantity);
  const double p = book_position_snapshot(book, order_key(*o)).quantity;
  if (auto refused = book_check_order(book.limits, r, instrument, p)) return *refused;
  std::optional<ProtectionSpec> protection;
  if (auto it = book.pending_protection.find(local_id); it != book.pending_protection.end()) {
    protection = it->second;
    book.pending_protection.erase(it);
  }
  // Registered before the cancel: a refusal in the cancel's own answer drops it with its notice.
  book.deferred_replacements[local_id] = DeferredReplacement{r, protection, instrument, o->filled};
  if (auto refused = book_cancel_order(book, local_id, venue, now)) {
    book.deferred_replacements.erase(local_id);
    if (protection) book.pending_protection[local_id] = *protection;
    return *refused;
  }
  o = book.orders.find(local_id);
  auto node = book.deferred_replacements.extract(local_id);
  if (!node) return local_id;  // the cancel was refused at once: not replaced, and told so
  if (order_is_open(*o)) {
    // The old order may still trade until the venue confirms: the replacement waits.
    book.deferred_replacements.insert(std::move(node));
    return local_id;
  }
  return place_replacement(book, *o, std::move(node.mapped()), venue, now).value_or(local_id);
}

void book_place_deferred(TradingBook& book, uint64_t connection_id, Venue& venue, uint64_t now) {
  std::vector<uint32_t> ready;
  for (auto& [id, d] : book.deferred_replacements) {
    const Order* o = book.orders.find(id);
    if (!o) {
      ready.push_back(id);
    } else if (o->connection_id == connection_id && !order_is_open(*o)) {
      ready.push_back(id);
    }
  }
  for (uint32_t id : ready) {
    auto node = book.deferred_replacements.extract(id);
    const Order* o = book.orders.find(id);
    if (o) (void)place_replacement(book, *o, std::move(node.mapped()), venue, now);
  }
}

void book_order_numbered(TradingBook& book, uint32_t local_id) {
  if (book.cancel_when_numbered.erase(local_id)) book.sibling_cancels.push_back(local_id);
}

std::vector<uint32_t> book_expire_pending(TradingBook& book, uint64_t now, uint64_t timeout_ms) {
  std::vector<uint32_t> expired;
  for (uint32_t id : book.orders.pending_new()) {
    const Order* o = book.orders.find(id);
    uint64_t age = now > o->created ? now - o->created : 0;
    bool old = age > std::numeric_limits<uint64_t>::max() / 1000 || age * 1000 >= timeout_ms;
    if (old) expired.push_back(id);
  }
  for (uint32_t id : expired) {
    Order* o = book.orders.find_mut(id);
    book.orders.set_status(*o, OrderStatus::Unknown);
    touch(book, *o, now);
  }
  return expired;
}

}  // namespace korvid::core::trading
