// Position protection: legs armed once an entry order has a fill, kept in step with the
// position, the stop moved by break-even and trailing rules, and a stop kept locally on
// venues without stop orders.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/trading/book.h"
#include "korvid/core/trading/protection_levels.h"

namespace korvid::core::trading {

namespace {

constexpr const char* kClosed = "позиция закрыта";
constexpr const char* kReversed = "позиция развернулась";
constexpr const char* kLocalStop = "локальный стоп сработал";
// The close filled, yet the position the book holds (a venue row) is not flat.
constexpr const char* kNotClosed = book_notices::kProtectionNotClosedText;

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }
bool flat(double q) { return std::fabs(q) <= 1e-9; }

ProtectionState* state_of(TradingBook& book, const PositionKey& key) {
  auto it = book.protections.find(key);
  return it == book.protections.end() ? nullptr : &it->second;
}

// The new order's id when it was placed and is still working (status CANCEL_PENDING or lower).
// A leg refused by the order check counts as refused, and is said only the first time.
std::optional<uint32_t> placed_working(TradingBook& book, const PositionKey& key, const BookResult<uint32_t>& r,
                                       bool stop_leg) {
  if (auto* refused = std::get_if<OrderRefusal>(&r)) {
    ProtectionState* st = state_of(book, key);
    if (!st || protection_leg_refused(*st, stop_leg))
      book.notices.push_back(book_notices::ProtectionFailed{key, std::string(refused->english())});
    return std::nullopt;
  }
  uint32_t id = std::get<uint32_t>(r);
  const Order* o = book.orders.find(id);
  if (!o || static_cast<uint8_t>(o->status) > static_cast<uint8_t>(OrderStatus::CancelPending)) return std::nullopt;
  return id;
}

void remove_state(TradingBook& book, const PositionKey& key, const char* text) {
  book.protections.erase(key);
  if (text) book.notices.push_back(book_notices::ProtectionRemoved{key, text});
  ++book.protection_revision;
}

OrderRequest close_request(const PositionKey& key, double q) {
  OrderRequest r;
  r.account = key.account;
  r.connection_id = key.connection_id;
  r.symbol = key.symbol;
  r.kind = OrderKind::Market;
  r.quantity = std::fabs(q);
  r.side = q > 0 ? OrderSide::Sell : OrderSide::Buy;
  r.reduce_only = true;
  r.tif = TimeInForce::Ioc;
  return r;
}

bool waiting_answer(const TradingBook& book, const std::optional<uint32_t>& link) {
  const Order* o = link ? book.orders.find(*link) : nullptr;
  return o && (o->status == OrderStatus::PendingNew || o->status == OrderStatus::Unknown);
}

// "Защита взведена" and "Стоп передвинут" wait until the venue has answered every leg just
// sent: they say what it took, and nothing when it took nothing (its refusal is said).
void announce_accepted(TradingBook& book, const PositionKey& key) {
  ProtectionState* st = state_of(book, key);
  if (!st || !st->announce || waiting_answer(book, st->stop_link) || waiting_answer(book, st->take_link)) return;
  const LegsAnnounce a = *st->announce;
  st->announce.reset();
  const bool stop_ok = a.stop_sent && (st->stop_link || a.stop_local);
  const bool take_ok = a.take_sent && st->take_link;
  if (stop_ok) st->stop_refused.reset();
  if (take_ok) st->take_refused.reset();
  ++book.protection_revision;
  if (!stop_ok && !take_ok) return;  // all it sent was refused, and that was said
  const Order* take = st->take_link ? book.orders.find(*st->take_link) : nullptr;
  // The stop that protects the position: at the venue, or kept by the book on its prices.
  const std::optional<double> stop = st->stop_link || a.stop_local ? st->stop : std::nullopt;
  if (!a.stop_moved) {
    book.notices.push_back(
        book_notices::ProtectionPlaced{stop, take ? take->price : std::nullopt, key, a.stop_local && stop});
  } else if (stop_ok && stop) {
    book.notices.push_back(book_notices::StopMoved{a.previous, key, *stop});
  }
}

// A refusal's pause runs from the first step that sees it, on the step's clock. The last try
// spent, the leg waits for the position to change, or for the trader.
bool retry_due(std::optional<LegRefusal>& r, uint64_t now) {
  if (!r) return false;
  if (r->due == 0) r->due = r->tries >= kLegMaxTries ? UINT64_MAX : now + r->pause;
  return now >= r->due;
}

}  // namespace

bool protection_leg_refused(ProtectionState& st, bool stop_leg) {
  std::optional<LegRefusal>& r = stop_leg ? st.stop_refused : st.take_refused;
  const bool first = !r;
  if (first) {
    r = LegRefusal{0, kLegRetryFirstPause, 1};
  } else {
    if (r->tries < kLegMaxTries) ++r->tries;
    r->pause *= 2;
    r->due = 0;
  }
  return first;
}

void protection_cancel_legs(TradingBook& book, const ProtectionState& state, Venue& venue, uint64_t now) {
  // Copies: cancelling may change the state the reference points into.
  const auto links = {state.stop_link, state.take_link};
  for (auto link : links) {
    if (!link) continue;
    const Order* o = book.orders.find(*link);
    if (!o || !order_is_open(*o)) continue;
    book.self_cancelled.insert(*link);
    (void)book_cancel_order(book, *link, venue, now);
  }
}

namespace {

// True while the take leg being retired may still trade.
bool take_retiring(TradingBook& book, ProtectionState& st) {
  if (!st.retiring_take) return false;
  const Order* o = book.orders.find(*st.retiring_take);
  if (o && order_is_open(*o)) return true;
  st.retiring_take.reset();
  return false;
}

}  // namespace

void protection_place_legs(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
                           uint64_t now, bool only_missing) {
  ProtectionState* st = state_of(book, key);
  if (!st) return;
  const bool want_stop = !only_missing || st->stop_missing;
  bool want_take = !only_missing || st->take_missing;
  st->stop_missing = st->take_missing = false;
  if (want_take && take_retiring(book, *st)) {
    st->take_missing = true;  // placed once the old one is final
    want_take = false;
  }
  if (!want_stop && !want_take) return;
  const ProtectionState s = *st;
  LegRequests legs =
      protection_leg_requests(s.spec, key, s.short_side, s.entry_price, s.quantity, instrument.tick_size, s.generation);
  if (only_missing && s.stop && legs.stop) {
    // The stop in force may have moved since arming.
    legs.stop = protection_stop_request(s.spec, key, s.short_side ? OrderSide::Buy : OrderSide::Sell, *s.stop,
                                        s.quantity, instrument.tick_size, s.generation);
  }
  bool armed = false, take_set = false, local = false;
  if (want_stop && legs.stop) {
    if (venue.supports_stop_orders()) {
      auto id = placed_working(book, key, book_place_order(book, *legs.stop, std::nullopt, venue, instrument, now),
                               true);
      if ((st = state_of(book, key)) && id) {
        st->stop_link = id;
        st->stop = legs.stop->stop;
        armed = true;
      }
    } else if ((st = state_of(book, key))) {
      st->stop = legs.stop->stop;
      armed = local = true;
    }
  }
  if (want_take && legs.take && !flat(book_position_snapshot(book, key).quantity)) {
    auto id = placed_working(book, key, book_place_order(book, *legs.take, std::nullopt, venue, instrument, now),
                             false);
    if ((st = state_of(book, key)) && id) {
      st->take_link = id;
      take_set = true;
    }
  }
  st = state_of(book, key);
  if (st && (armed || take_set)) st->announce = LegsAnnounce{false, std::nullopt, armed, take_set, local};
  ++book.protection_revision;
}

namespace {

// Without reduce-only orders the successor of a take leg waits until the old one is final.
void retire_take(TradingBook& book, ProtectionState& st, std::optional<uint32_t> old_take, const Venue& venue) {
  if (venue.supports_stop_orders() || !old_take) return;
  const Order* o = book.orders.find(*old_take);
  if (o && order_is_open(*o)) st.retiring_take = old_take;
}

void cancel_queued_siblings(TradingBook& book, uint64_t connection_id, Venue& venue, uint64_t now) {
  std::vector<uint32_t> queue;
  queue.swap(book.sibling_cancels);
  std::vector<uint32_t> others;
  for (uint32_t id : queue) {
    const Order* o = book.orders.find(id);
    if (!o || !order_is_open(*o)) continue;
    // A cancel goes through the order's own venue: other connections wait for their step.
    if (o->connection_id != connection_id) {
      others.push_back(id);
      continue;
    }
    (void)book_cancel_order(book, id, venue, now);
  }
  book.sibling_cancels.insert(book.sibling_cancels.begin(), others.begin(), others.end());
}

// The book's own refused cancels whose pause is over; one whose order went final is done.
void cancel_due_retries(TradingBook& book, uint64_t connection_id, Venue& venue, uint64_t now) {
  std::vector<uint32_t> due;
  for (auto it = book.cancel_retries.begin(); it != book.cancel_retries.end();) {
    const Order* o = book.orders.find(it->first);
    if (!o || !order_is_open(*o)) {
      it = book.cancel_retries.erase(it);
      continue;
    }
    if (o->connection_id == connection_id && o->status != OrderStatus::CancelPending && now >= it->second.due)
      due.push_back(it->first);
    ++it;
  }
  for (uint32_t id : due) {
    book.self_cancelled.insert(id);
    (void)book_cancel_order(book, id, venue, now);
  }
}

// A protection of the position as it stands, of the next generation; no legs yet.
ProtectionState new_state(TradingBook& book, const PositionKey& key, const ProtectionSpec& spec, const Position& p) {
  uint8_t g = book.next_generation == 0 ? 1 : book.next_generation;
  book.next_generation = g == 255 ? 1 : g + 1;
  ProtectionState st;
  st.account = key.account;
  st.connection_id = key.connection_id;
  st.symbol = key.symbol;
  st.spec = spec;
  st.entry_price = st.extreme = p.avg_price;
  st.quantity = std::fabs(p.quantity);
  st.short_side = !(p.quantity > 0);
  st.generation = g;
  return st;
}

void arm_pending(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
                 uint64_t now) {
  std::vector<std::pair<uint32_t, ProtectionSpec>> ready;
  for (auto& [id, spec] : book.pending_protection) {
    const Order* o = book.orders.find(id);
    if (o && order_key(*o) == key && o->filled > 0) ready.emplace_back(id, spec);
  }
  std::sort(ready.begin(), ready.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [id, spec] : ready) {
    book.pending_protection.erase(id);
    Position p = book_position_snapshot(book, key);
    if (flat(p.quantity)) continue;
    std::optional<uint32_t> old_take;
    if (auto* old = state_of(book, key)) {
      old_take = old->take_link;
      protection_cancel_legs(book, *old, venue, now);
    }
    ProtectionState st = new_state(book, key, spec, p);
    retire_take(book, st, old_take, venue);
    book.protections[key] = st;
    protection_place_legs(book, key, venue, instrument, now);
    if (flat(book_position_snapshot(book, key).quantity) && state_of(book, key)) remove_state(book, key, kClosed);
  }
}

// Where the move of a stop stands while its old order is retired.
enum class StopRetire { Waiting, Done, Other };
std::optional<StopRetire> stop_retire_state(TradingBook& book, ProtectionState& st) {
  if (!st.retiring_stop) return std::nullopt;
  const Order* o = book.orders.find(*st.retiring_stop);
  // Its cancel in flight or refused (the book tries again at its pace): the old stop holds.
  if (o && order_is_open(*o)) return StopRetire::Waiting;
  if (!o || (o->status == OrderStatus::Cancelled && o->filled <= 0)) return StopRetire::Done;
  // Traded or of unknown fate: no second stop on a guess; the position's step decides.
  st.retiring_stop.reset();
  return StopRetire::Other;
}

// The position's size or price is not what the legs were placed for.
bool position_moved(const ProtectionState& st, double q, double a) {
  return std::fabs(std::fabs(q) - st.quantity) > 1e-9 || std::fabs(a - st.entry_price) > std::fabs(a) * 1e-9 + 1e-9;
}

void move_stop(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
               uint64_t now);

void maintain(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
              uint64_t now) {
  ProtectionState* st = state_of(book, key);
  if (!st) return;
  const Position p = book_position_snapshot(book, key);
  const double q = p.quantity, a = p.avg_price;
  const double tick = instrument.tick_size;
  if (flat(q) || st->short_side != (q <= 0)) {
    const bool closed = flat(q);
    // After a local stop fired its notice is out; a flat position ends the state quietly.
    const bool quiet = closed && st->close_order.has_value();
    protection_cancel_legs(book, *st, venue, now);
    remove_state(book, key, quiet ? nullptr : (closed ? kClosed : kReversed));
    return;
  }
  if (st->legs_gone) {
    // A leg the venue does not hold: the other goes too, and the trader hears it once.
    protection_cancel_legs(book, *st, venue, now);
    remove_state(book, key, book_notices::kProtectionLegsGoneText);
    return;
  }
  if (st->close_order) return;  // closing: the local stop check sees it through
  if (!positive_finite(tick)) return;
  if (st->stop_missing || st->take_missing) {
    protection_place_legs(book, key, venue, instrument, now, true);
    return;
  }
  const bool moved = position_moved(*st, q, a);
  if (!moved) {
    const bool stop_due = retry_due(st->stop_refused, now), take_due = retry_due(st->take_refused, now);
    if (stop_due || take_due) {
      // In flight: not due again until the venue's answer counts it.
      if (stop_due) st->stop_refused->due = UINT64_MAX;
      if (take_due) st->take_refused->due = UINT64_MAX;
      st->stop_missing = stop_due;
      st->take_missing = take_due;
      protection_place_legs(book, key, venue, instrument, now, true);
      return;
    }
  }
  if (moved) {
    const auto old_take = st->take_link;
    protection_cancel_legs(book, *st, venue, now);
    st = state_of(book, key);
    if (!st) return;
    retire_take(book, *st, old_take, venue);
    st->entry_price = a;
    st->quantity = std::fabs(q);
    st->stop_link.reset();
    st->take_link.reset();
    st->stop.reset();
    st->retiring_stop.reset();
    // The position moved: refused legs get a fresh try with it.
    st->stop_refused.reset();
    st->take_refused.reset();
    if (st->short_side) {
      if (a < st->extreme) st->extreme = a;
    } else if (a > st->extreme) {
      st->extreme = a;
    }
    protection_place_legs(book, key, venue, instrument, now);
    if (flat(book_position_snapshot(book, key).quantity) && state_of(book, key)) remove_state(book, key, nullptr);
    return;
  }
  if (instrument.last_price && positive_finite(*instrument.last_price)) {
    double l = *instrument.last_price;
    if (!(st->extreme > 0)) {
      st->extreme = l;
    } else if (st->short_side ? l < st->extreme : l > st->extreme) {
      st->extreme = l;
    }
  }
  move_stop(book, key, venue, instrument, now);
}

// Trailing and break-even: the stop moves once the level is beyond it by half a tick.
void move_stop(TradingBook& book, const PositionKey& key, Venue& venue, const OrderInstrument& instrument,
               uint64_t now) {
  ProtectionState* st = state_of(book, key);
  const double tick = instrument.tick_size;
  if (!st || st->stop_refused) return;  // a refused stop waits for its retry, not for the next price
  const auto& sp = st->spec;
  if (!positive_finite(sp.sl_pct) && !positive_finite(sp.tp_pct) && !positive_finite(sp.trailing_pct)) return;
  auto s = protection_levels(sp, st->short_side, st->entry_price, st->extreme, book.fee_rate, tick);
  if (!s) return;
  const std::optional<StopRetire> retire = stop_retire_state(book, *st);
  if (retire == StopRetire::Waiting || retire == StopRetire::Other) return;
  bool move = retire == StopRetire::Done && positive_finite(*s);
  if (retire) {
    // Moved already: the new stop goes now that the old one is gone.
  } else if (!st->stop) {
    move = positive_finite(*s);
  } else {
    move = st->short_side ? *s < *st->stop - 0.5 * tick : *s > *st->stop + 0.5 * tick;
  }
  if (!move) return;
  const std::optional<double> previous = st->stop;
  ++book.protection_revision;
  if (!venue.supports_stop_orders()) {
    st->stop = *s;
    book.notices.push_back(book_notices::StopMoved{previous, key, *s});
    return;
  }
  if (!retire && st->stop_link) {
    const uint32_t old = *st->stop_link;
    const Order* o = book.orders.find(old);
    if (o && o->status == OrderStatus::Unknown) return;  // it may work: no second stop on a guess
    if (o && order_is_open(*o)) {
      book.self_cancelled.insert(old);
      (void)book_cancel_order(book, old, venue, now);
      if (!(st = state_of(book, key))) return;
      st->retiring_stop = old;
      // Not cancelled yet (the venue answers later, or refused): the old stop holds meanwhile.
      if (stop_retire_state(book, *st) != StopRetire::Done) return;
    }
  }
  if (!(st = state_of(book, key))) return;
  st->retiring_stop.reset();
  st->stop_link.reset();
  st->stop.reset();
  OrderRequest r = protection_stop_request(st->spec, key, st->short_side ? OrderSide::Buy : OrderSide::Sell, *s,
                                           st->quantity, tick, st->generation);
  auto id = placed_working(book, key, book_place_order(book, r, std::nullopt, venue, instrument, now), true);
  if ((st = state_of(book, key)) && id) {
    st->stop_link = id;
    st->stop = *s;
    // An arming not yet answered says the stop in force when it is.
    if (st->announce) {
      st->announce->stop_sent = true;
    } else {
      st->announce = LegsAnnounce{true, previous, true, false, false};
    }
  }
}

}  // namespace

void book_protection_step(TradingBook& book, const std::string& account, uint64_t connection_id,
                          const std::string& symbol, Venue& venue, const OrderInstrument& instrument, uint64_t now) {
  if (book.busy) return;
  book.busy = true;
  const PositionKey key{account, connection_id, symbol};
  book_note_instrument(book, symbol, instrument);
  cancel_queued_siblings(book, connection_id, venue, now);
  cancel_due_retries(book, connection_id, venue, now);
  book_place_deferred(book, connection_id, venue, now);
  arm_pending(book, key, venue, instrument, now);
  maintain(book, key, venue, instrument, now);
  announce_accepted(book, key);
  book.busy = false;
}

bool book_local_stop_check(TradingBook& book, const std::string& account, uint64_t connection_id,
                           const std::string& symbol, Venue& venue, const OrderInstrument& instrument, uint64_t now) {
  if (venue.supports_stop_orders()) return false;
  const PositionKey key{account, connection_id, symbol};
  ProtectionState* st = state_of(book, key);
  if (!st) return false;
  const double q = book_position_snapshot(book, key).quantity;
  if (flat(q) || !positive_finite(instrument.tick_size)) return false;
  if (st->short_side != (q <= 0)) return false;  // reversed: the protection step removes it
  if (st->close_order) {
    // Resend only when the close is known dead, and only its unfilled rest; an UNKNOWN close
    // may still trade. A position row that has not caught up with a FILLED close must not
    // send a second one: that would turn the position.
    const Order* c = book.orders.find(*st->close_order);
    if (!c || order_is_open(*c) || c->status == OrderStatus::Unknown) return false;
    const double rest = std::min(std::max(c->quantity - c->filled, 0.0), std::fabs(q));
    if (c->status == OrderStatus::Filled || flat(rest)) {
      remove_state(book, key, kNotClosed);
      return true;
    }
    auto r = book_place_order(book, close_request(key, q > 0 ? rest : -rest), std::nullopt, venue, instrument, now);
    if (auto* id = std::get_if<uint32_t>(&r)) {
      if ((st = state_of(book, key))) st->close_order = *id;
      return true;
    }
    return false;
  }
  auto s = protection_levels(st->spec, st->short_side, st->entry_price, st->extreme, book.fee_rate,
                             instrument.tick_size);
  if (!st->stop && !s) return false;
  if (!instrument.last_price) return false;
  const double l = *instrument.last_price;
  const double trigger = s ? *s : *st->stop;
  const bool hit = st->short_side ? l >= trigger : l <= trigger;
  if (!hit) return false;
  // The take leg must not outlive the close: on a venue without reduce-only both could trade.
  protection_cancel_legs(book, *st, venue, now);
  if (!(st = state_of(book, key))) return false;
  st->take_link.reset();
  auto r = book_place_order(book, close_request(key, q), std::nullopt, venue, instrument, now);
  auto* id = std::get_if<uint32_t>(&r);
  if (!id) return false;
  if ((st = state_of(book, key))) {
    st->close_order = *id;
    book.notices.push_back(book_notices::ProtectionRemoved{key, kLocalStop});
    ++book.protection_revision;
  }
  // The close may have filled at once: a flat position ends the state now.
  if (flat(book_position_snapshot(book, key).quantity)) book.protections.erase(key);
  return true;
}

}  // namespace korvid::core::trading

namespace korvid::core::trading {

namespace {

// Said of legs that are the book's no more; each leg once at each stage. Where stops are kept
// by the program, a stop of the earlier run went with it: the position has none now.
bool say_unmanaged(TradingBook& book, const PositionKey& key, const std::vector<uint32_t>& ids, bool flat_now,
                   bool stops_local) {
  std::vector<uint32_t> fresh;
  for (uint32_t id : ids) {
    auto [it, first] = book.unmanaged_legs.try_emplace(id, false);
    if (first || (flat_now && !it->second)) fresh.push_back(id);
    if (flat_now) it->second = true;
  }
  if (fresh.empty()) return false;
  const std::string ids_text = order_id_list(fresh);
  const std::string text =
      flat_now      ? fmt::format("позиции нет, а заявки {} прошлого запуска ещё на бирже", ids_text)
      : stops_local ? fmt::format("у позиции нет стопа: локальный стоп прошлого запуска не пережил перезапуск; заявки {} "
                                  "прошлого запуска ещё работают, но как защита не ведутся",
                                  ids_text)
                    : fmt::format("заявки {} прошлого запуска больше не ведутся как защита позиции", ids_text);
  book.notices.push_back(book_notices::ProtectionRemoved{key, text, true});
  ++book.protection_revision;
  return true;
}

}  // namespace

bool book_take_back_protection(TradingBook& book, const PositionKey& key, const std::optional<ProtectionSpec>& spec,
                               bool stops_local) {
  std::vector<uint32_t> legs;
  for (uint32_t id : book.orders.open_ids(key)) {
    const Order* o = book.orders.find(id);
    if (o->taken_back && o->reduce_only && !o->protection_leg) legs.push_back(id);
  }
  if (legs.empty()) return false;
  const Position* p = book_position(book, key);
  if (!p) return false;  // the venue has not said what the position is yet
  if (flat(p->quantity)) return say_unmanaged(book, key, legs, true, stops_local);
  // The earlier run's stop was the program's own and is gone: a take alone is no protection.
  if (stops_local) return say_unmanaged(book, key, legs, false, true);
  const bool long_side = p->quantity > 0;
  const OrderSide against = long_side ? OrderSide::Sell : OrderSide::Buy;
  std::optional<uint32_t> stop, take;
  bool fits = spec.has_value() && !state_of(book, key);
  for (uint32_t id : legs) {
    const Order* o = book.orders.find(id);
    const bool stop_kind = o->kind == OrderKind::StopMarket || o->kind == OrderKind::StopLimit;
    auto& slot = stop_kind ? stop : take;
    const bool priced = stop_kind ? o->stop.has_value() : (o->kind == OrderKind::Limit && o->price.has_value());
    if (slot || !priced || o->side != against || std::fabs(o->quantity - std::fabs(p->quantity)) > 1e-9) fits = false;
    slot = id;
  }
  if (!fits) return say_unmanaged(book, key, legs, false, false);
  ProtectionState st = new_state(book, key, *spec, *p);
  const uint8_t g = st.generation;
  st.stop_link = stop;
  st.take_link = take;
  for (auto link : {stop, take}) {
    if (!link) continue;
    Order* o = book.orders.find_mut(*link);
    o->protection_leg = true;
    o->protection_generation = g;
    book.unmanaged_legs.erase(*link);
  }
  if (stop) st.stop = book.orders.find(*stop)->stop;
  const Order* t = take ? book.orders.find(*take) : nullptr;
  book.notices.push_back(book_notices::ProtectionPlaced{st.stop, t ? t->price : std::nullopt, key});
  book.protections[key] = std::move(st);
  ++book.protection_revision;
  return true;
}

}  // namespace korvid::core::trading
