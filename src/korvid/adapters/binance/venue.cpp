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

std::vector<tr::VenueEvent> venue_command_events(BinanceClient& client, const VenueCommand& command) {
  if (const auto* p = std::get_if<VenuePlace>(&command)) {
    auto r = binance_place_order(client, p->order, p->qty_decimals, p->price_decimals);
    if (r) return std::move(r.value());
    const std::string text = binance_error_fmt(r.error());
    vlog().warn("binance: заявка {} не ушла: {}", p->order.local_id, text);
    const uint64_t t = unix_seconds(client.clock->system_now());
    if (r.error().kind == BinanceError::Kind::Network || r.error().kind == BinanceError::Kind::Response) {
      return {tr::venue_events::Lost{p->order.local_id, t}};
    }
    return {tr::venue_events::Rejected{p->order.local_id, text, t}};
  }
  const auto& c = std::get<VenueCancel>(command);
  auto r = binance_cancel_order(client, c.order);
  const uint64_t t = unix_seconds(client.clock->system_now());
  if (r || (r.error().kind == BinanceError::Kind::Exchange && r.error().code == -2011)) {
    return {tr::venue_events::Cancelled{c.order.local_id, t}};
  }
  vlog().warn("binance: заявка {} не снята: {}", c.order.local_id, binance_error_fmt(r.error()));
  return {tr::venue_events::Lost{c.order.local_id, t}};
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
