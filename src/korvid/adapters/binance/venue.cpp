#include "korvid/adapters/binance/venue.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::adapters::binance {

namespace tr = core::trading;

namespace {
spdlog::logger& vlog() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::venue");
  return l;
}

// The order an event ends, `quantity` being its size: filled, cancelled or refused (a refused
// cancel leaves it working).
std::optional<uint32_t> ended_id(const tr::VenueEvent& e, std::optional<double> quantity) {
  if (const auto* c = std::get_if<tr::venue_events::Cancelled>(&e)) return c->local_id;
  if (const auto* r = std::get_if<tr::venue_events::Rejected>(&e); r && !r->to_cancel) return r->local_id;
  if (const auto* f = std::get_if<tr::venue_events::Filled>(&e))
    if (quantity && f->cumulative && *f->cumulative >= *quantity - 1e-9) return f->local_id;
  return std::nullopt;
}

// The orders of `quantities` (id to quantity) that the events end; they are taken out of it.
std::vector<uint32_t> orders_ended(const std::vector<tr::VenueEvent>& events, std::map<uint32_t, double>& quantities) {
  std::vector<uint32_t> out;
  for (const auto& e : events) {
    std::optional<double> quantity;
    if (const auto* f = std::get_if<tr::venue_events::Filled>(&e))
      if (auto it = quantities.find(f->local_id); it != quantities.end()) quantity = it->second;
    if (auto id = ended_id(e, quantity); id && quantities.erase(*id) > 0) out.push_back(*id);
  }
  return out;
}
}  // namespace

std::vector<tr::VenueEvent> BinanceVenue::place(const tr::Order& order, const tr::OrderInstrument& instrument,
                                                uint64_t now) {
  symbol_accounts_.insert_or_assign(order.symbol, tr::AccountRef{order.account, order.connection_id});
  unended_.insert_or_assign(order.local_id, order.quantity);
  // A venue thread that is gone takes nothing: the order is refused now, not left waiting.
  if (!commands_ || !commands_->send(VenuePlace{order, instrument.qty_decimals, instrument.price_decimals}))
    return {tr::venue_events::Rejected{order.local_id, std::string(kVenueGoneOrderText), now}};
  return {};
}

std::vector<tr::VenueEvent> BinanceVenue::cancel(const tr::Order& order, uint64_t now) {
  unended_.try_emplace(order.local_id, order.quantity);
  if (!commands_ || !commands_->send(VenueCancel{order})) {
    tr::venue_events::Rejected refused{order.local_id, std::string(kVenueGoneCancelText), now};
    refused.to_cancel = true;
    return {std::move(refused)};
  }
  return {};
}

bool BinanceVenue::take_resynced() { return std::exchange(resync_delivered_, false); }

void VenueReads::set(std::optional<std::string>& slot, std::optional<std::string> v) {
  std::lock_guard lock(mutex_);
  slot = std::move(v);
}

void VenueReads::say(std::string text) {
  std::lock_guard lock(mutex_);
  said_.push_back(std::move(text));
}

std::vector<std::string> VenueReads::take_said() {
  std::lock_guard lock(mutex_);
  return std::exchange(said_, {});
}

std::optional<std::string> VenueReads::stale() const {
  std::lock_guard lock(mutex_);
  if (positions_ && orders_) return *positions_ + "; " + *orders_;
  return positions_ ? positions_ : orders_;
}

std::vector<tr::VenueEvent> BinanceVenue::poll(const tr::OrderInstrument&, uint64_t) {
  // Read before draining: the thread sets it after queuing the answers, so they are all here.
  if (resynced_->exchange(false)) resync_delivered_ = true;
  std::vector<tr::VenueEvent> out;
  while (auto e = events_.try_recv()) {
    if (auto* p = std::get_if<tr::venue_events::PositionSnapshot>(&*e)) {
      if (auto it = symbol_accounts_.find(p->symbol); it != symbol_accounts_.end()) p->account = it->second;
    }
    if (auto* h = std::get_if<tr::venue_events::Held>(&*e)) {
      if (auto it = symbol_accounts_.find(h->symbol); it != symbol_accounts_.end()) h->account = it->second;
    }
    out.push_back(std::move(*e));
  }
  // The stream tells most endings: the venue thread stops asking about those orders.
  if (auto ended = orders_ended(out, unended_); !ended.empty() && commands_) commands_->send(VenueForget{std::move(ended)});
  return out;
}

namespace {

bool may_have_reached(const BinanceError& e) {
  return e.kind == BinanceError::Kind::Network || e.kind == BinanceError::Kind::Response;
}

// The exchange's codes for an order it does not hold: on a cancel, and on a lookup.
constexpr int64_t kUnknownOrderCode = -2011;
constexpr int64_t kNoSuchOrderCode = -2013;

bool exchange_code(const BinanceError& e, int64_t code) {
  return e.kind == BinanceError::Kind::Exchange && e.code == code;
}

// What the trader reads of a refused cancel; the exchange's or the socket's own text is logged.
std::string cancel_refusal_words(const BinanceError& e) {
  if (may_have_reached(e)) return "нет связи с биржей";
  if (e.kind == BinanceError::Kind::Exchange) return fmt::format("биржа отказала (код {})", e.code);
  return binance_error_fmt(e);
}

tr::venue_events::Cancelled gone_event(uint32_t local_id, uint64_t now, bool resync) {
  tr::venue_events::Cancelled c{local_id, now, resync};
  c.gone = true;
  return c;
}

// The events of a command on `order` say it works no more.
bool order_gone(const std::vector<tr::VenueEvent>& events, const tr::Order& order) {
  return std::any_of(events.begin(), events.end(),
                     [&](const tr::VenueEvent& e) { return ended_id(e, order.quantity).has_value(); });
}

// The exchange's open orders, a complete list: those placed elsewhere as held; one listed before
// and absent now ended while nobody listened (its fills come by the stream and the position),
// so it leaves the list at once. The program's own orders are looked up when the list leaves
// them out or shows them touched; all of them when the list was not read.
void read_open_orders(BinanceClient& client, VenueThreadState& state, std::vector<tr::VenueEvent>& out) {
  state.lookups.clear();
  auto listed = binance_open_orders(client, state.account);
  if (!listed) {
    const std::string why = fmt::format("открытые заявки не получены: {}", binance_error_fmt(listed.error()));
    vlog().warn("binance: {}", why);
    state.reads->open_orders(why);
    for (const auto& [id, order] : state.working) state.lookups.push_back(id);
    return;
  }
  state.reads->open_orders(std::nullopt);
  for (const auto& [id, what] : listed->unread) {
    if (!state.said_unread.insert(id).second) continue;
    const std::string text = fmt::format("заявка биржи {} не прочитана: {}", id, what);
    vlog().warn("binance: {}", text);
    state.reads->say(text);
  }
  std::map<std::string, tr::venue_events::Held> now;
  for (auto& h : listed->elsewhere) {
    out.push_back(h);
    now.insert_or_assign(h.venue_order_id, std::move(h));
  }
  // In the order the exchange numbered them, so the notice names the oldest first.
  std::vector<const tr::venue_events::Held*> gone;
  for (const auto& [id, before] : state.elsewhere)
    if (!now.count(id)) gone.push_back(&before);
  std::sort(gone.begin(), gone.end(), [](const auto* a, const auto* b) {
    const std::string &x = a->venue_order_id, &y = b->venue_order_id;
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  for (const auto* before : gone) {
    tr::venue_events::Held h = *before;
    h.status = tr::OrderStatus::Cancelled;
    h.gone = true;
    out.push_back(std::move(h));
  }
  state.elsewhere = std::move(now);
  for (const auto& [id, order] : state.working)
    if (!listed->own_unfilled.count(id)) state.lookups.push_back(id);
}

// The end of a resync, once its lookups are done: the positions, after the fills they found.
void finish_resync(BinanceClient& client, VenueThreadState& state, std::vector<tr::VenueEvent>& out) {
  if (auto p = binance_positions(client, state.account)) {
    state.reads->positions(std::nullopt);
    for (auto& e : p.value()) out.push_back(std::move(e));
  } else {
    // The last positions told stay; the panel says they may be stale.
    const std::string why = fmt::format("позиции не получены: {}", binance_error_fmt(p.error()));
    vlog().warn("binance: {} (при открытии потока заявок)", why);
    state.reads->positions(why);
  }
  vlog().info("binance: at the order stream's open {} order(s) looked up, {} without an answer; {} placed elsewhere open",
              state.asked, state.unanswered, state.elsewhere.size());
  state.resync_open = false;
  state.resync_done = true;
}

// A lookup the exchange refuses for the request itself (a malformed parameter, an unknown
// symbol) can never succeed.
bool lookup_hopeless(const BinanceError& e) {
  return e.kind == BinanceError::Kind::Other ||
         (e.kind == BinanceError::Kind::Exchange && (e.code == -1100 || e.code == -1102 || e.code == -1121));
}

}  // namespace

// Nothing is ever sent twice: when a request may have reached the exchange without an
// answer, the order is looked up instead, and without an answer to that it is Lost.
std::vector<tr::VenueEvent> venue_command_events(BinanceClient& client, const VenueCommand& command) {
  auto now = [&] { return unix_seconds(client.clock->system_now()); };
  if (const auto* p = std::get_if<VenuePlace>(&command)) {
    auto r = binance_place_order(client, p->order, p->qty_decimals, p->price_decimals);
    if (r) return std::move(r.value());
    const std::string text = binance_error_fmt(r.error());
    vlog().warn("binance: заявка {} не ушла: {}", p->order.local_id, text);
    if (!may_have_reached(r.error())) return {tr::venue_events::Rejected{p->order.local_id, text, now()}};
    auto q = binance_query_order(client, p->order);
    if (q) return std::move(q.value());
    return {tr::venue_events::Lost{p->order.local_id, now()}};
  }
  if (!std::holds_alternative<VenueCancel>(command)) return {};
  const auto& c = std::get<VenueCancel>(command);
  auto r = binance_cancel_order(client, c.order);
  if (r) return std::move(r.value());
  const std::string text = binance_error_fmt(r.error());
  // The refusal reaches the book through poll, long after the cancel call: it must say that
  // the cancel was refused, not the order, or a working order would be booked as rejected.
  // The trader reads the program's words; the exchange's or the socket's own text is logged.
  auto refused = [&] {
    vlog().warn("binance: заявка {} не снята: {}", c.order.local_id, text);
    tr::venue_events::Rejected e{c.order.local_id, cancel_refusal_words(r.error()), now()};
    e.to_cancel = true;
    return e;
  };
  // -2011 (unknown order) often means it filled or went just before: ask what became of it.
  const bool unknown = exchange_code(r.error(), kUnknownOrderCode);
  if (!unknown && !may_have_reached(r.error())) return {refused()};
  auto q = binance_query_order(client, c.order);
  if (q) {
    std::vector<tr::VenueEvent> events = std::move(q.value());
    if (order_gone(events, c.order)) return events;
    // Still working: the cancel did not happen.
    events.push_back(refused());
    return events;
  }
  // The exchange holds no such order (it said so on the cancel, or on the lookup): it is gone;
  // a fill it had still comes through the stream.
  if (unknown || exchange_code(q.error(), kNoSuchOrderCode)) {
    vlog().info("binance: заявки {} нет на бирже ({}; запрос: {})", c.order.local_id, text,
                binance_error_fmt(q.error()));
    return {gone_event(c.order.local_id, now(), false)};
  }
  vlog().warn("binance: заявка {} не проверена: {}", c.order.local_id, binance_error_fmt(q.error()));
  // The order is still taken to be where it was; its stream says otherwise if it went.
  return {refused()};
}

std::vector<tr::VenueEvent> venue_thread_step(BinanceClient& client, VenueThreadState& state,
                                              const VenueCommand& command) {
  if (const auto* p = std::get_if<VenuePlace>(&command)) {
    auto events = venue_command_events(client, command);
    if (!order_gone(events, p->order)) state.working.insert_or_assign(p->order.local_id, p->order);
    return events;
  }
  if (const auto* c = std::get_if<VenueCancel>(&command)) {
    auto events = venue_command_events(client, command);
    // Still working after a refused cancel: looked up after the next reconnect, as is an order
    // placed elsewhere once a cancel of it went out.
    if (order_gone(events, c->order)) {
      state.working.erase(c->order.local_id);
      if (c->order.venue_order_id) state.elsewhere.erase(*c->order.venue_order_id);
    } else {
      state.working.insert_or_assign(c->order.local_id, c->order);
    }
    return events;
  }
  if (const auto* f = std::get_if<VenueForget>(&command)) {
    for (uint32_t id : f->local_ids) state.working.erase(id);
    return {};
  }
  // A stream that was down may have missed fills and cancels of any order placed here, the
  // protection legs among them: the open orders are read now, the lookups they leave are served
  // one at a time between the trader's commands, and the positions read after them.
  std::vector<tr::VenueEvent> out;
  state.asked = state.unanswered = 0;
  state.resync_open = true;
  read_open_orders(client, state, out);
  if (state.lookups.empty()) finish_resync(client, state, out);
  return out;
}

std::vector<tr::VenueEvent> venue_lookup_step(BinanceClient& client, VenueThreadState& state) {
  std::vector<tr::VenueEvent> out;
  if (state.lookups.empty()) return out;
  const uint32_t id = state.lookups.front();
  state.lookups.pop_front();
  auto it = state.working.find(id);
  if (it != state.working.end()) {
    auto q = binance_query_order(client, it->second);
    if (!q && q.error().kind == BinanceError::Kind::Throttled) {
      state.lookups.push_front(id);  // not sent: asked again once the pause is over
      return out;
    }
    ++state.asked;
    if (!q && exchange_code(q.error(), kNoSuchOrderCode)) {
      // Not held any more (cancelled elsewhere while the stream was down, or long gone).
      vlog().info("binance: заявки {} нет на бирже после переподключения: {}", id, binance_error_fmt(q.error()));
      out.push_back(gone_event(id, unix_seconds(client.clock->system_now()), true));
      state.working.erase(it);
    } else if (!q && lookup_hopeless(q.error())) {
      vlog().warn("binance: заявка {} больше не проверяется: {}", id, binance_error_fmt(q.error()));
      state.working.erase(it);
    } else if (!q) {
      ++state.unanswered;
      vlog().warn("binance: заявка {} не проверена после переподключения: {}", id, binance_error_fmt(q.error()));
    } else {
      const bool gone = order_gone(q.value(), it->second);
      for (auto& e : q.value()) {
        if (auto* c = std::get_if<tr::venue_events::Cancelled>(&e)) c->resync = true;
        out.push_back(std::move(e));
      }
      if (gone) state.working.erase(it);
    }
  }
  if (state.lookups.empty() && state.resync_open) finish_resync(client, state, out);
  return out;
}

bool RealVenueWaiter::wait(VenueQueue<VenueCommand>::Receiver& rx, Nanos d, bool for_command) {
  return rx.wait_for(d, for_command);
}

void venue_thread_run(BinanceClient& client, VenueThreadState& state, VenueQueue<VenueCommand>::Receiver& rx,
                      VenueEventQueue::Sender& tx, VenueWaiter& waiter) {
  const auto deliver = [&](std::vector<tr::VenueEvent> events) {
    for (auto& e : events)
      if (!tx.send(std::move(e))) return false;
    // Set after its answers were queued, so a poll that sees it has them all.
    if (std::exchange(state.resync_done, false)) state.resynced->store(true);
    return true;
  };
  for (;;) {
    std::optional<VenueCommand> cmd = rx.try_recv();
    // The trader's commands go first; lookups fill the time between them, within their weight.
    if (!cmd && !state.lookups.empty()) {
      const Nanos w = client.gate->wait_for(request_weight("/fapi/v1/order"), kLookupWeightBudget);
      if (w <= Nanos{0}) {
        if (!deliver(venue_lookup_step(client, state))) return;
      } else if (waiter.wait(rx, w, true)) {
        return;
      }
      continue;
    }
    if (!cmd) cmd = rx.recv();
    if (!cmd) return;
    // A command waits out a pause of the exchange and a minute whose weight is spent.
    const uint32_t weight = std::holds_alternative<VenueForget>(*cmd)   ? 0
                            : std::holds_alternative<VenueResync>(*cmd) ? request_weight("/fapi/v1/openOrders")
                                                                        : request_weight("/fapi/v1/order");
    for (Nanos w; weight > 0 && (w = client.gate->wait_for(weight, kOrderWeightBudget)) > Nanos{0};)
      if (waiter.wait(rx, w, false)) return;
    if (!deliver(venue_thread_step(client, state, *cmd))) return;
  }
}

BinanceVenue::~BinanceVenue() {
  user_stream_.reset();
  commands_.reset();
  if (worker_ && worker_->stop_and_join(kThreadStopWait) > 0)
    vlog().warn("binance: venue thread not stopped within {} ms, left to end by itself", kThreadStopWait.count());
}

BinanceResult<std::unique_ptr<BinanceVenue>> binance_venue_new(BinanceMarket market, std::string api_key,
                                                               std::string api_secret, tr::AccountRef account,
                                                               bool with_user_stream) {
  const Endpoints endpoints = endpoints_from_environment();
  auto client = binance_client_new(market, api_key, api_secret, system_clock(), endpoints);
  if (!client) return client.error();
  auto [cmd_tx, cmd_rx] = VenueQueue<VenueCommand>::make();
  auto [ev_tx, ev_rx] = VenueEventQueue::make();
  VenueThreadState state;
  state.account = account;
  auto resynced = state.resynced;
  auto reads = state.reads;
  // The group's work is copyable: what the thread owns is held through one shared value.
  struct Own {
    BinanceClient client;
    VenueQueue<VenueCommand>::Receiver rx;
    VenueEventQueue::Sender tx;
    VenueThreadState state;
  };
  auto own = std::make_shared<Own>(Own{std::move(client.value()), std::move(cmd_rx), ev_tx, std::move(state)});
  auto worker = std::make_unique<ThreadGroup>();
  worker->start("binance venue", [own](const std::atomic<bool>&) {
    RealVenueWaiter waiter;
    venue_thread_run(own->client, own->state, own->rx, own->tx, waiter);
  });
  std::unique_ptr<UserStreamHandle> stream;
  if (with_user_stream) {
    // A weak hold: the stream must not keep the venue thread alive once the venue is gone.
    auto on_open = [core = cmd_tx.weak()] {
      if (auto tx = VenueQueue<VenueCommand>::Sender::from_weak(core)) tx->send(VenueResync{});
    };
    stream = user_stream_start(market, std::move(api_key), std::move(api_secret), std::move(account), ev_tx, endpoints,
                               std::move(on_open));
  }
  return std::make_unique<BinanceVenue>(std::move(cmd_tx), std::move(ev_rx), std::move(stream), std::move(resynced),
                                        std::move(worker), std::move(reads));
}

}  // namespace korvid::adapters::binance
