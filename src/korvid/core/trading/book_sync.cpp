// Bringing the book into line with a venue's own order and trade tables. Only the reporting
// connection's orders are looked at: another connection may use the same order numbers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "korvid/core/trading/book.h"

namespace korvid::core::trading {

namespace {

struct RowMeaning {
  OrderStatus status;
  double filled;
  OrderSide side;
  OrderKind kind;
  std::optional<double> price;
};

RowMeaning row_meaning(const QuikOrderRow& r) {
  RowMeaning m{};
  if (r.flags & 2) {
    m.status = OrderStatus::Cancelled;
  } else if (r.flags & 1) {
    m.status = (r.balance > 0 && r.balance < r.quantity) ? OrderStatus::PartiallyFilled : OrderStatus::Active;
  } else {
    m.status = OrderStatus::Filled;
  }
  m.filled = std::min(std::max(r.quantity, 0.0), std::max(r.quantity - r.balance, 0.0));
  m.side = (r.flags & 4) ? OrderSide::Sell : OrderSide::Buy;
  m.kind = (r.flags & 8) ? OrderKind::Limit : OrderKind::Market;
  if (r.price > 0) m.price = r.price;
  return m;
}

// An optional "+", then digits only, within 64 bits.
std::optional<uint64_t> venue_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool differs(const Order& o, const RowMeaning& m, const QuikOrderRow& r) {
  return o.status != m.status || o.side != m.side || o.kind != m.kind || o.price.has_value() != m.price.has_value() ||
         (o.price && *o.price != *m.price) || o.quantity != r.quantity || o.filled != m.filled;
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\n\v\f\r";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

void journal_order(TradingBook& book, uint32_t id) { book_journal_order(book, id); }

// The one way an order the venue holds and the book does not comes into the book, for every
// venue: under `wanted` when that id is free (the counter then goes past it, so no new order
// takes it), else under the next free id; listed as placed elsewhere unless it is the
// program's own (taken back). An average price makes what it filled before count as priced.
void adopt_order(TradingBook& book, Order o, std::optional<uint64_t> wanted, bool own,
                 std::optional<double> average) {
  if (wanted && *wanted >= 1 && *wanted <= kLargestLocalId && !book.orders.contains(static_cast<uint32_t>(*wanted))) {
    o.local_id = static_cast<uint32_t>(*wanted);
    if (o.local_id < kLargestLocalId) book.next_id = std::max(book.next_id, o.local_id + 1);
  } else {
    o.local_id = book_allocate_id(book);
  }
  o.placed_elsewhere = !own;
  o.taken_back = own;
  o.tif = TimeInForce::Gtc;
  book.tallies.erase(o.local_id);
  if (average && std::isfinite(*average) && *average > 0) book.tallies[o.local_id].value = o.filled * *average;
  book_journal_write(book, journal_events::OrderRecord{o});
  book.orders.insert(std::move(o));
}

// An execution the venue reports of an order it holds (placed elsewhere, or taken back): booked
// as any fill, with its price, size and fee, when the update says at what price.
void book_held_fill(TradingBook& book, const Order& o, const venue_events::Held& h, double filled) {
  if (!(filled > o.filled + 1e-9)) return;
  const std::optional<double> price = h.average ? h.average : h.price;
  if (!price || !std::isfinite(*price) || !(*price > 0)) return;
  venue_events::Filled f{o.local_id, filled - o.filled, *price, h.fee, h.time, h.trade_id};
  f.cumulative = filled;
  f.average = h.average;
  book_apply_event(book, f);
}

}  // namespace

bool book_sync_venue_orders(TradingBook& book, const std::string& account, uint64_t connection_id,
                            const std::vector<QuikOrderRow>& rows, uint64_t now) {
  bool changed = false;
  std::set<uint64_t> seen;
  for (auto& r : rows) {
    if (r.order_number == 0) continue;
    seen.insert(r.order_number);
    const std::string number = std::to_string(r.order_number);
    const RowMeaning m = row_meaning(r);
    auto id = book.orders.by_venue_id(connection_id, number);
    if (!id && r.trans_id >= 1 && r.trans_id <= kLargestLocalId) {
      // An order of ours whose reply never came: the row is that order, not a new one.
      Order* mine = book.orders.find_mut(static_cast<uint32_t>(r.trans_id));
      if (mine && mine->connection_id == connection_id && !mine->venue_order_id) {
        book.orders.set_venue_id(*mine, number);
        id = mine->local_id;
        book_order_numbered(book, mine->local_id);
        changed = true;
      }
    }
    if (id) {
      Order* o = book.orders.find_mut(*id);
      if (!differs(*o, m, r)) continue;
      book.orders.set_status(*o, m.status);
      o->side = m.side;
      o->kind = m.kind;
      o->price = m.price;
      o->quantity = r.quantity;
      o->filled = m.filled;
      o->updated = now;
      journal_order(book, o->local_id);
      changed = true;
      continue;
    }
    Order o;
    o.connection_id = connection_id;
    o.account = account;
    o.symbol = r.symbol;
    o.venue_order_id = number;
    o.status = m.status;
    o.side = m.side;
    o.kind = m.kind;
    o.price = m.price;
    o.quantity = r.quantity;
    o.filled = m.filled;
    o.created = r.time;
    o.updated = now;
    // The row's transaction id is the id the order was sent with: the program's own when the
    // day's journal holds it on this connection (an earlier run), else another program's.
    const std::pair<uint64_t, uint32_t> earlier{connection_id, static_cast<uint32_t>(r.trans_id)};
    const bool own = r.trans_id >= 1 && r.trans_id <= kLargestLocalId && book.earlier_orders.count(earlier);
    // The row does not say reduce-only; the journal says how the earlier run sent it.
    o.reduce_only = own && book.earlier_reduce_only.count(earlier);
    adopt_order(book, std::move(o), r.trans_id, own, std::nullopt);
    changed = true;
  }
  for (uint32_t id : book.orders.open_ids(account, connection_id)) {
    Order* o = book.orders.find_mut(id);
    auto n = venue_number(o->venue_order_id);
    if (!n || seen.count(*n)) continue;
    if (!(now > o->updated && now - o->updated > 9)) continue;
    book.orders.set_status(*o, OrderStatus::Unknown);
    o->updated = now;
    journal_order(book, id);
    changed = true;
  }
  if (book_relink_lost_legs(book, connection_id)) changed = true;
  return changed;
}

bool book_sync_venue_trades(TradingBook& book, const std::string& account, uint64_t connection_id,
                            const std::vector<QuikTradeRow>& rows, uint64_t now) {
  struct Sum {
    double qty = 0;
    double value = 0;
    bool priced = true;
  };
  std::map<uint64_t, Sum> sums;
  for (auto& r : rows) {
    if (r.order_number == 0 || trimmed(r.account) != account) continue;
    Sum& s = sums[r.order_number];
    s.qty += r.quantity;
    s.value += r.quantity * r.price;
    s.priced = s.priced && r.price > 0 && std::isfinite(r.price);
  }
  if (sums.empty()) return false;
  bool changed = false;
  for (uint32_t id : book.orders.open_ids(account, connection_id)) {
    Order* o = book.orders.find_mut(id);
    auto n = venue_number(o->venue_order_id);
    if (!n) continue;
    auto it = sums.find(*n);
    if (it == sums.end()) continue;
    const Sum& s = it->second;
    if (!(s.qty > o->filled + 1e-9)) continue;
    if (s.priced && s.qty > 0) {
      // Priced rows are executions like any other: through the one path that counts each once
      // (the order row may report the same quantity before or after the table).
      venue_events::Filled f{id, s.qty - o->filled, s.value / s.qty, 0, now};
      f.cumulative = s.qty;
      f.average = s.value / s.qty;
      book_apply_event(book, f);
      changed = true;
      continue;
    }
    o->filled = std::min(s.qty, o->quantity);
    book.orders.set_status(*o, o->quantity <= o->filled + 1e-9 ? OrderStatus::Filled : OrderStatus::PartiallyFilled);
    o->updated = now;
    journal_order(book, id);
    changed = true;
  }
  return changed;
}

bool book_take_held_order(TradingBook& book, const venue_events::Held& h) {
  if (h.venue_order_id.empty() || h.symbol.empty() || !std::isfinite(h.quantity) || !(h.quantity > 0)) return false;
  const double filled = std::isfinite(h.filled) ? std::clamp(h.filled, 0.0, h.quantity) : 0.0;
  if (auto id = book.orders.by_venue_id(h.account.connection_id, h.venue_order_id)) {
    Order* o = book.orders.find_mut(*id);
    if (!o || !order_is_open(*o)) return false;
    if (o->status == h.status && o->filled == filled && o->quantity == h.quantity && o->price == h.price &&
        o->stop == h.stop)
      return false;
    book_held_fill(book, *o, h, filled);
    book.orders.set_status(*o, h.status);
    o->quantity = h.quantity;
    o->filled = filled;
    o->price = h.price;
    o->stop = h.stop;
    o->updated = std::max(o->updated, h.time);
    if (h.gone) {
      o->gone = true;
      o->reason = kOrderGoneReason;
      book.notices.push_back(book_notices::OrderGone{order_key(*o), o->local_id});
    }
    journal_order(book, o->local_id);
    return true;
  }
  if (!order_status_open(h.status)) return false;
  Order o;
  o.connection_id = h.account.connection_id;
  o.account = h.account.account;
  o.symbol = h.symbol;
  o.venue_order_id = h.venue_order_id;
  o.price = h.price;
  o.stop = h.stop;
  o.quantity = h.quantity;
  o.filled = filled;
  o.side = h.side;
  o.kind = h.kind;
  o.status = h.status;
  o.reduce_only = h.reduce_only;
  o.created = h.time;
  o.updated = h.time;
  // Its client id says an earlier run placed it: the program's own, under the id the day's
  // journal knows it by (a new one when the journal does not).
  std::optional<uint64_t> wanted;
  if (h.own_id && book.earlier_orders.count({o.connection_id, *h.own_id})) wanted = *h.own_id;
  adopt_order(book, std::move(o), wanted, h.own_id.has_value(), h.average);
  return true;
}

bool book_relink_lost_legs(TradingBook& book, uint64_t connection_id) {
  bool changed = false;
  enum class Leg { Fine, Lost, Unknown };
  auto look = [&](const std::optional<uint32_t>& link) {
    if (!link) return Leg::Fine;
    const Order* o = book.orders.find(*link);
    if (!o) return Leg::Lost;
    if (order_is_open(*o) || o->filled > 0 || book.self_cancelled.count(*link)) return Leg::Fine;
    // An unknown leg may still be working: placing a second one could close twice.
    return o->status == OrderStatus::Unknown ? Leg::Unknown : Leg::Lost;
  };
  for (auto& [key, st] : book.protections) {
    if (st.connection_id != connection_id) continue;
    for (bool stop : {true, false}) {
      auto& link = stop ? st.stop_link : st.take_link;
      Leg leg = look(link);
      if (leg == Leg::Fine) continue;
      link.reset();
      if (leg == Leg::Lost) {
        (stop ? st.stop_missing : st.take_missing) = true;
      } else {
        book.notices.push_back(book_notices::ProtectionFailed{key, stop ? "stop-loss leg state unknown"
                                                                        : "take-profit leg state unknown"});
      }
      changed = true;
    }
  }
  if (changed) ++book.protection_revision;
  return changed;
}

}  // namespace korvid::core::trading
