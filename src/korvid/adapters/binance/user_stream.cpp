/*
 * Keeps a futures user-data connection going on its own thread and turns its text messages into
 * venue events. user_stream_start launches the thread, which runs user_stream_task: a round builds
 * a client, creates a listenKey, connects, serves the socket until it has to be dropped, closes
 * the key and waits before the next round. While a socket is served, pump reads frames into a
 * channel, and serve_connection waits on that channel, the stop signal and two timers at once. The
 * handle's destructor raises the stop signal.
 */
#include "korvid/adapters/binance/user_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include "korvid/adapters/binance/held_json.h"
#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/binance/session.h"
#include "korvid/net/ws.h"
#include "korvid/runtime/block_on.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/select.h"
#include "korvid/runtime/task.h"
#include "korvid/runtime/time.h"
#include "korvid/util/log.h"

namespace korvid::adapters::binance {

namespace tr = core::trading;
using detail::as_text;
using detail::element;
using detail::field;

namespace {

spdlog::logger& ulog() {
  static spdlog::logger& l = log::get("korvid::adapters::binance::user_stream");
  return l;
}

// Milliseconds to whole seconds: 1700000000123 gives 1700000000. A missing or unreadable time
// gives `fallback`; a negative one gives 0, since the cast to unsigned would wrap.
uint64_t time_of(std::optional<element> t, uint64_t fallback) {
  auto ms = detail::as_i64(t);
  if (!ms) return fallback;
  return *ms < 0 ? 0 : static_cast<uint64_t>(*ms / 1000);
}

// NaN and infinity become 0 like a missing value, so this suits fees and positions. A fill's
// quantity and price are read with text_f64 instead, where a bad value must drop the event.
double text_or_zero(std::optional<element> v) {
  auto d = detail::text_f64(v);
  return d && std::isfinite(*d) ? *d : 0.0;
}

// A zero quantity is passed on, not filtered out, so an entry for a closed position still gives a
// snapshot. Only an entry without a symbol gives nothing.
std::optional<tr::VenueEvent> position_snapshot_from_entry(element e, const tr::AccountRef& account, uint64_t time) {
  auto sym = as_text(field(e, "s"));
  if (!e.is_object() || !sym) return std::nullopt;
  tr::venue_events::PositionSnapshot p;
  p.account = account;
  p.symbol = std::string(*sym);
  p.quantity = text_or_zero(field(e, "pa"));
  p.avg_price = text_or_zero(field(e, "ep"));
  p.time = time;
  return tr::VenueEvent(std::move(p));
}

// An update of an order placed elsewhere, in the stream's short names.
std::optional<tr::VenueEvent> held_from_update(element o, const tr::AccountRef& account, uint64_t default_time) {
  auto h = held_from_fields(o, kStreamHeldNames, account);
  if (!h) return std::nullopt;
  h->time = time_of(field(o, "T"), default_time);
  // The execution this update reports: the book books it as any fill.
  auto asset = as_text(field(o, "N"));
  // A commission in another coin is not copied: the bare number would read as USDT.
  if (asset && *asset == "USDT") h->fee = text_or_zero(field(o, "n"));
  // An id of 0 or below is left out, so an update without a trade does not carry "0" as its trade
  // id.
  if (auto t = detail::as_i64(field(o, "t")); t && *t > 0) h->trade_id = std::to_string(*t);
  return tr::VenueEvent(std::move(*h));
}

}  // namespace

std::vector<tr::VenueEvent> user_event_parse(std::string_view text, const tr::AccountRef& account,
                                             uint64_t default_time) {
  std::vector<tr::VenueEvent> out;
  element root;
  // The elements and string views below point into the parser's own memory, which its next parse
  // overwrites. Text kept in an event has to be copied.
  if (detail::thread_parser().parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return out;
  auto e = as_text(field(root, "e"));
  if (!e) return out;
  if (*e == "ORDER_TRADE_UPDATE") {
    auto o = field(root, "o");
    if (!o) return out;
    auto c = as_text(field(*o, "c"));
    if (!c) return out;
    auto local = local_id_from_client_order_id(*c);
    // An order that maps to no local id skips the status chain below; held_from_update alone
    // decides what it gives.
    if (!local) {
      if (auto h = held_from_update(*o, account, default_time)) out.push_back(std::move(*h));
      return out;
    }
    auto status = as_text(field(*o, "X"));
    if (!status) return out;
    const uint64_t time = time_of(field(*o, "T"), default_time);
    std::optional<std::string> venue_id;
    if (auto i = detail::as_i64(field(*o, "i"))) venue_id = std::to_string(*i);
    if (*status == "NEW") {
      out.push_back(tr::venue_events::Accepted{*local, venue_id, time});
    } else if (*status == "PARTIALLY_FILLED" || *status == "FILLED") {
      // "l" is this execution's quantity, "L" its price, "z" the order's running total. An order
      // of 5 that had 2 filled and now gets 3 more has l=3 and z=5: the event books 3 with
      // cumulative 5, and ended_id in venue.cpp sees the order complete because 5 reaches its
      // size. The status itself, partial or full, is not passed on.
      auto l = detail::text_f64(field(*o, "l"));
      auto price = detail::text_f64(field(*o, "L"));
      // An unreadable, zero or negative quantity or price gives no event at all, rather than a
      // fill booked with a made-up number.
      if (l && price && std::isfinite(*l) && std::isfinite(*price) && *l > 0 && *price > 0) {
        double fee = 0;
        auto asset = as_text(field(*o, "N"));
        if (asset && *asset == "USDT") fee = text_or_zero(field(*o, "n"));
        tr::venue_events::Filled f{*local, *l, *price, fee, time, std::nullopt};
        if (auto z = detail::text_f64(field(*o, "z")); z && std::isfinite(*z) && *z > 0) f.cumulative = *z;
        if (auto t = detail::as_i64(field(*o, "t")); t && *t > 0) f.trade_id = std::to_string(*t);
        out.push_back(std::move(f));
      }
    } else if (*status == "CANCELED" || *status == "EXPIRED") {
      // An expiry is told as a cancel. The event carries no quantity, so earlier fills stand as
      // they were booked.
      out.push_back(tr::venue_events::Cancelled{*local, time});
    } else if (*status == "REJECTED") {
      auto r = as_text(field(*o, "r"));
      // `to_cancel` stays unset, so ended_id takes this as the end of the order, unlike a refused
      // cancel.
      out.push_back(
          tr::venue_events::Rejected{*local, r ? std::string(*r) : std::string("биржа отклонила заявку"), time});
    }
    return out;
  }
  if (*e == "ACCOUNT_UPDATE") {
    const uint64_t time = time_of(field(root, "T"), default_time);
    auto a = field(root, "a");
    if (!a) return out;
    auto p = field(*a, "P");
    if (!p || !p->is_array()) return out;
    // One message can list several positions; an entry that cannot be used is skipped without
    // losing the others.
    for (element entry : detail::array_of(*p)) {
      if (auto ev = position_snapshot_from_entry(entry, account, time)) out.push_back(std::move(*ev));
    }
  }
  return out;
}

namespace {

// Reading in a coroutine of its own lets serve_connection wait on a channel beside its timers,
// without abandoning a half-done read when a timer wins. The closing or error frame is forwarded
// before the loop ends. The shared pointer keeps the socket alive for a read still pending after
// serve_connection has returned.
rt::awaitable<void> pump(std::shared_ptr<net::WsStream> ws, rt::Sender<net::WsFrame> out) {
  for (;;) {
    net::WsFrame f = co_await ws->read();
    const bool last = f.kind == net::WsFrame::Closed || f.kind == net::WsFrame::Error;
    auto sent = co_await out.send(std::move(f));
    if (!sent || last) co_return;
  }
}

// Runs one open connection; returns when it has to be dropped.
rt::awaitable<void> serve_connection(UserStreamArgs& a, BinanceClient& client, const std::string& listen_key,
                                     std::shared_ptr<net::WsStream> ws, VenueEventQueue::Sender& events,
                                     rt::AsyncClock& clock) {
  auto ex = co_await boost::asio::this_coro::executor;
  auto [frame_tx, frame_rx] = rt::channel<net::WsFrame>(256);
  rt::spawn(ex, pump(ws, std::move(frame_tx)));
  rt::Interval keepalive(ex, clock, std::chrono::seconds(1800), rt::MissedTick::Skip);
  (void)keepalive.poll_tick();  // the first tick is now; the first renewal falls 1800 s later
  // A half-open socket would hide fills and cancels: a quiet one is pinged, a dead one dropped
  // (the venue asks the exchange what it missed once the next one opens).
  rt::Interval check(ex, clock, std::chrono::seconds(1), rt::MissedTick::Skip);
  QuietWatch quiet(clock.now(), ws->pongs());
  for (;;) {
    if (a.stop.borrow()) co_return;
    // `which` is the position in this array, so the comparisons below depend on its order; 0, a
    // frame, is what falls through to try_recv.
    rt::Selectable* sources[] = {&frame_rx, &keepalive, &a.stop, &check};
    size_t which = co_await rt::select(sources);
    if (which == 2) co_return;
    if (which == 3) {
      (void)check.poll_tick();
      const QuietWatch::Step step = quiet.check(clock.now(), ws->pongs());
      if (step == QuietWatch::Step::Dead) {
        ulog().warn("binance stream: silent, no answer to ping");
        co_return;
      }
      if (step == QuietWatch::Step::Ping && !co_await ws->ping()) co_return;
      continue;
    }
    if (which == 1) {
      (void)keepalive.poll_tick();
      // This request is not awaited: it holds the thread, and frames wait until it returns. If it
      // fails, the connection is dropped and the task starts over with a new key.
      if (!listen_key_keepalive(client, listen_key)) co_return;
      continue;
    }
    auto f = frame_rx.try_recv();
    if (!f) co_return;
    // Any frame counts as a sign of life, not just text.
    quiet.heard(clock.now());
    if (f->kind == net::WsFrame::Closed) co_return;
    if (f->kind == net::WsFrame::Error) {
      ulog().warn("binance stream: {}", f->data);
      co_return;
    }
    if (f->kind != net::WsFrame::Text) continue;
    for (auto& e : user_event_parse(f->data, a.account, unix_seconds(clock.system_now()))) {
      if (!events.send(std::move(e))) co_return;
    }
    // Searched in the raw text because user_event_parse gives nothing for this message. Returning
    // makes the task close this key and create another.
    if (f->data.find("listenKeyExpired") != std::string::npos) {
      ulog().info("binance stream: listenKey expired, re-keying");
      co_return;
    }
  }
}

}  // namespace

// Both arguments are taken by value so that they live in the coroutine's frame; serve_connection
// only borrows them from there.
rt::awaitable<void> user_stream_task(UserStreamArgs a, VenueEventQueue::Sender events) {
  rt::AsyncClock& clock = a.clock != nullptr ? *a.clock : rt::real_async_clock();
  uint64_t retry = 2;
  for (;;) {
    if (a.stop.borrow()) co_return;
    auto client = binance_client_new(a.market, a.key, a.secret, clock, a.endpoints);
    // Unlike a failed listenKey or connection, a client that cannot be built ends the task for
    // good.
    if (!client) {
      ulog().warn("binance stream: {}", binance_error_fmt(client.error()));
      co_return;
    }
    if (a.gate) client->gate = a.gate;
    auto key = listen_key_create(client.value());
    uint64_t pause = 0;
    if (!key) {
      ulog().warn("binance stream: listenKey: {}", binance_error_fmt(key.error()));
      // The exchange's pause holds for this thread's requests too.
      if (key.error().kind == BinanceError::Kind::Throttled)
        pause = static_cast<uint64_t>(key.error().code);
    } else {
      // The user data lives under "/private"; the key comes from the exchange and is encoded anyway.
      const std::string url = client.value().stream_base + "/private/ws?listenKey=" + percent_encode(key.value()) +
                              "&events=ORDER_TRADE_UPDATE/ACCOUNT_UPDATE";
      // The stop signal is not looked at during the connect, which may outlast the handle's wait
      // of 3 s.
      auto conn = co_await net::WsStream::connect(url, std::chrono::seconds(15));
      if (!conn) {
        if (conn.error().kind == ErrorKind::Timeout) {
          ulog().warn("binance stream: connect timeout");
        } else {
          ulog().warn("binance stream: connect: {}", conn.error().message);
        }
      } else {
        ulog().info("binance stream: user data stream open");
        // Reset at the open, not after a long life: a connection that drops at once is also
        // retried after 2 s.
        retry = 2;
        // Runs before the first frame is read, so it should return quickly; the venue's callback
        // merely queues a resync for its own thread.
        if (a.on_open) a.on_open();
        std::shared_ptr<net::WsStream> ws = *conn;
        co_await serve_connection(a, client.value(), key.value(), ws, events, clock);
        // Ends the read that pump may still be waiting in.
        ws->close_now();
      }
      (void)listen_key_close(client.value(), key.value());
    }
    // The longer wait wins: with retry at 4 and an exchange pause of 30 s, the next round starts
    // after 30 s. The pause does not feed the doubling, which runs 2, 4, 8, 16, 32, 60.
    if (a.stop.borrow() || co_await wait_backoff_or_stop(a.stop, clock, std::max(retry, pause))) co_return;
    retry = std::min<uint64_t>(retry * 2, 60);
  }
}

std::unique_ptr<UserStreamHandle> user_stream_start(BinanceMarket market, std::string api_key, std::string api_secret,
                                                    tr::AccountRef account, VenueEventQueue::Sender events,
                                                    const Endpoints& endpoints, std::function<void()> on_open) {
  if (market == BinanceMarket::Spot) return nullptr;
  auto [stop_tx, stop_rx] = rt::watch<bool>(false);
  UserStreamArgs args(std::move(stop_rx));
  args.market = market;
  args.key = std::move(api_key);
  args.secret = std::move(api_secret);
  args.account = std::move(account);
  args.endpoints = endpoints;
  args.on_open = std::move(on_open);
  auto thread = std::make_unique<ThreadGroup>();
  auto shared_args = std::make_shared<UserStreamArgs>(std::move(args));  // the group's work is copyable
  // The work moves the arguments out of the shared value, so it can run only once. The group's own
  // stop flag is ignored; stopping goes through the watch.
  thread->start("", [shared_args, events](const std::atomic<bool>&) {
    try {
      boost::asio::io_context ioc;
      rt::block_on(ioc, user_stream_task(std::move(*shared_args), events));
    } catch (const std::exception& e) {
      ulog().warn("binance stream: runtime: {}", e.what());
    }
  });
  return std::make_unique<UserStreamHandle>(std::move(stop_tx), std::move(thread));
}

UserStreamHandle::UserStreamHandle(rt::WatchSender<bool> stop, std::unique_ptr<ThreadGroup> thread)
    : stop_(std::move(stop)), thread_(std::move(thread)) {}

UserStreamHandle::~UserStreamHandle() {
  // Has to come before the join: the task ends on this signal, and without it the join would use
  // up its whole wait.
  stop_.send_replace(true);
  // Past the wait the thread is left to end by itself rather than hold up its caller (the UI).
  if (thread_->stop_and_join(kUserStreamStopWait) > 0)
    ulog().warn("binance stream: not stopped within {} ms; left to end by itself", kUserStreamStopWait.count());
}

}  // namespace korvid::adapters::binance
