#include "korvid/adapters/binance/venue.h"

#include <thread>

#include "korvid/util/log.h"

namespace korvid::adapters::binance {

namespace tr = core::trading;

namespace {
spdlog::logger& vlog() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::venue");
  return l;
}
}  // namespace

std::vector<tr::VenueEvent> BinanceVenue::place(const tr::Order& order, const tr::OrderInstrument& instrument,
                                                uint64_t) {
  (void)commands_.send(VenuePlace{order, instrument.qty_decimals, instrument.price_decimals});
  return {};
}

std::vector<tr::VenueEvent> BinanceVenue::cancel(const tr::Order& order, uint64_t) {
  (void)commands_.send(VenueCancel{order});
  return {};
}

std::vector<tr::VenueEvent> BinanceVenue::poll(const tr::OrderInstrument&, uint64_t) {
  std::vector<tr::VenueEvent> out;
  while (auto e = events_.try_recv()) out.push_back(std::move(*e));
  return out;
}

namespace {

bool may_have_reached(const BinanceError& e) {
  return e.kind == BinanceError::Kind::Network || e.kind == BinanceError::Kind::Response;
}

// The events say the order works no more.
bool order_gone(const std::vector<tr::VenueEvent>& events, const tr::Order& order) {
  for (const auto& e : events) {
    if (std::holds_alternative<tr::venue_events::Cancelled>(e) || std::holds_alternative<tr::venue_events::Rejected>(e)) {
      return true;
    }
    if (const auto* f = std::get_if<tr::venue_events::Filled>(&e)) {
      if (f->cumulative && *f->cumulative >= order.quantity - 1e-9) return true;
    }
  }
  return false;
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
  const auto& c = std::get<VenueCancel>(command);
  auto r = binance_cancel_order(client, c.order);
  if (r) return std::move(r.value());
  const std::string text = binance_error_fmt(r.error());
  vlog().warn("binance: заявка {} не снята: {}", c.order.local_id, text);
  // -2011 (unknown order) often means it filled or went just before: ask what became of it.
  const bool ask = may_have_reached(r.error()) ||
                   (r.error().kind == BinanceError::Kind::Exchange && r.error().code == -2011);
  if (ask) {
    if (auto q = binance_query_order(client, c.order)) {
      std::vector<tr::VenueEvent> events = std::move(q.value());
      if (order_gone(events, c.order)) return events;
      // Still working: the cancel did not happen.
      events.push_back(tr::venue_events::Rejected{c.order.local_id, text, now()});
      return events;
    }
  }
  // The order is still taken to be where it was; its stream says otherwise if it went.
  return {tr::venue_events::Rejected{c.order.local_id, text, now()}};
}

BinanceResult<std::unique_ptr<BinanceVenue>> binance_venue_new(BinanceMarket market, std::string api_key,
                                                               std::string api_secret, tr::AccountRef account,
                                                               bool with_user_stream) {
  const Endpoints endpoints = endpoints_from_environment();
  auto client = binance_client_new(market, api_key, api_secret, system_clock(), endpoints);
  if (!client) return client.error();
  auto [cmd_tx, cmd_rx] = VenueQueue<VenueCommand>::make();
  auto [ev_tx, ev_rx] = VenueEventQueue::make();
  std::thread([client = std::move(client.value()), rx = std::move(cmd_rx), tx = ev_tx]() mutable {
    while (auto cmd = rx.recv()) {
      for (auto& e : venue_command_events(client, *cmd)) {
        if (!tx.send(std::move(e))) return;
      }
    }
  }).detach();
  std::unique_ptr<UserStreamHandle> stream;
  if (with_user_stream)
    stream = user_stream_start(market, std::move(api_key), std::move(api_secret), std::move(account), ev_tx, endpoints);
  return std::make_unique<BinanceVenue>(std::move(cmd_tx), std::move(ev_rx), std::move(stream));
}

}  // namespace korvid::adapters::binance
