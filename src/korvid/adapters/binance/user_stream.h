// The futures user-data stream: a thread with its own runtime that keeps a listenKey and its
// WebSocket open and turns order and account updates into venue events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/venue_queue.h"
#include "korvid/adapters/commands.h"
#include "korvid/core/trading/book_types.h"
#include "korvid/runtime/asio.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"
#include "korvid/util/thread_group.h"

namespace korvid::adapters::binance {

class RateLimitGate;

using VenueEventQueue = VenueQueue<core::trading::VenueEvent>;

// Order and account updates of one message; an order without this run's client id gives a
// Held of it (by its exchange id), or nothing without one.
// Filled carries the exchange's trade id ("t") and the order's cumulative filled quantity
// ("z") when the message has them.
std::vector<core::trading::VenueEvent> user_event_parse(std::string_view text, const core::trading::AccountRef& account,
                                                        uint64_t default_time);

// Dropping the handle stops the thread and joins it once it has ended, waiting at most
// `kUserStreamStopWait` (a connect or a listenKey close may be under way): a thread left to
// end during the process's exit frees its TLS state after the TLS library's own cleanup.
inline constexpr std::chrono::milliseconds kUserStreamStopWait{3000};

class UserStreamHandle {
 public:
  UserStreamHandle(rt::WatchSender<bool> stop, std::unique_ptr<ThreadGroup> thread);
  ~UserStreamHandle();
  UserStreamHandle(const UserStreamHandle&) = delete;
  UserStreamHandle& operator=(const UserStreamHandle&) = delete;

 private:
  rt::WatchSender<bool> stop_;
  std::unique_ptr<ThreadGroup> thread_;  // the stream's one thread
};

struct UserStreamArgs {
  explicit UserStreamArgs(rt::WatchReceiver<bool> stop_rx) : stop(std::move(stop_rx)) {}
  BinanceMarket market = BinanceMarket::Futures;
  std::string key, secret;
  core::trading::AccountRef account;
  rt::WatchReceiver<bool> stop;     // true, or the sender gone: stop
  rt::AsyncClock* clock = nullptr;  // null: the real clock
  RateLimitGate* gate = nullptr;    // null: the process's gate
  Endpoints endpoints;
  // Called on the stream's thread after every open, the first included: what happened before
  // the stream opened (or while it was down) it does not say, so the venue asks the exchange.
  std::function<void()> on_open;
};

// Keeps a listenKey and its connection until stopped; a failed listenKey or a dropped or
// failed connection is retried after 2 s, doubling to 60 s, back to 2 s after a good one.
rt::awaitable<void> user_stream_task(UserStreamArgs args, VenueEventQueue::Sender events);

// None for spot; otherwise the thread is running.
std::unique_ptr<UserStreamHandle> user_stream_start(BinanceMarket market, std::string api_key, std::string api_secret,
                                                    core::trading::AccountRef account, VenueEventQueue::Sender events,
                                                    const Endpoints& endpoints,
                                                    std::function<void()> on_open = {});

}  // namespace korvid::adapters::binance
