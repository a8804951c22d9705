// The market-data session of one Binance connection: exchange information, the market stream
// sockets with their message loops, and the companion pollers (depth snapshots, instrument rows).
// Everything runs on the adapters' single-threaded runtime; HTTP work on a blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/commands.h"
#include "korvid/adapters/task.h"
#include "korvid/core/events.h"
#include "korvid/runtime/asio.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/pool.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"
#include "korvid/util/clock.h"

namespace korvid::adapters::binance {

// Whether the core holds the market's full book in sync (snapshot loaded, no gap).
using BookUsable = std::function<bool(core::MarketSource source, const std::string& symbol)>;

struct SessionInputs {
  SessionInputs(rt::WatchReceiver<bool> stop_rx, rt::Sender<core::AdapterEvent> event_tx,
                rt::Receiver<BinanceSessionCommand> command_rx)
      : stop(std::move(stop_rx)), events(std::move(event_tx)), commands(std::move(command_rx)) {}
  BinanceMarket market = BinanceMarket::Futures;
  uint32_t depth = kDefaultBookDepth;
  std::set<std::string> initial;  // symbols to replay
  rt::WatchReceiver<bool> stop;   // true: stop
  ConnectionStatusTablePtr status;
  uint64_t connection_id = 0;
  uint64_t generation = 0;
  rt::Sender<core::AdapterEvent> events;
  rt::Receiver<BinanceSessionCommand> commands;
  rt::AsyncClock* clock = nullptr;             // null: the real clock
  rt::BlockingPool* pool = nullptr;            // null: the adapter's shared pool
  std::shared_ptr<const Endpoints> endpoints;  // null: read from the environment at the start
  BookUsable book_usable;                      // empty: snapshots only on the 5 s tick
};

// Runs until stopped; never fails (errors are logged, shown in the status table, retried).
rt::awaitable<void> binance_market_session(SessionInputs in);

// The Binance branch of the supervisor's adapter task: runs the session and sends exactly one
// AdapterExit when it ends. Null endpoints: read from the environment.
rt::awaitable<void> binance_adapter_task(AdapterTaskArgs args, std::shared_ptr<const Endpoints> endpoints = nullptr,
                                         BookUsable book_usable = {});

// The exchange's request weight of a depth snapshot of `limit` levels, and its request weight
// allowed a minute from one address.
uint32_t depth_request_weight(BinanceMarket market, uint32_t limit);
uint32_t minute_weight_limit(BinanceMarket market);

// True when the stop watch changed (or its sender went away) before `seconds` passed.
rt::awaitable<bool> wait_backoff_or_stop(rt::WatchReceiver<bool>& stop, rt::AsyncClock& clock, uint64_t seconds);

// The ten streams of a symbol: partial book, diffs, trades, seven klines.
std::vector<std::string> binance_symbol_streams(BinanceMarket market, std::string_view symbol);

// The sockets of a market-data session. Spot streams everything on one combined socket; USD-M
// futures serve book streams (depth, book tickers) under "/public" and the other market data
// (trades, klines, marks, tickers) under "/market" only, so a futures session keeps both.
enum class StreamSocket : uint8_t { Combined, Public, Market };
std::vector<StreamSocket> binance_sockets(BinanceMarket market);
// The socket that carries a stream of the market.
StreamSocket binance_stream_socket(BinanceMarket market, std::string_view stream);
// "" for the combined socket, "/public", "/market".
std::string_view socket_path(StreamSocket socket);
// The symbol's streams that the socket carries, in their order.
std::vector<std::string> binance_socket_streams(BinanceMarket market, StreamSocket socket, std::string_view symbol);
// The stream host, the socket's path, "/stream", then "?streams=" and the names joined by "/".
std::string binance_stream_url(const Endpoints& endpoints, BinanceMarket market, StreamSocket socket,
                               const std::vector<std::string>& names);
// {"id":1,"method":"SUBSCRIBE","params":[...]}
std::string subscribe_request(const std::vector<std::string>& names);

// The exchange's limits per socket: streams, and messages a second from us (SUBSCRIBE
// requests are paced to them).
inline constexpr size_t kMaxStreamsPerSocket = 200;
inline constexpr int kFuturesMessagesPerSecond = 10;
inline constexpr int kSpotMessagesPerSecond = 5;
std::chrono::milliseconds subscribe_pace(BinanceMarket market);
// "Binance: фьючерсы USDT-M" / "Binance: спот".
std::string session_label(BinanceMarket market);

// The silence rule of every stream socket (market data and user data): a socket quiet this
// long is pinged, and one that sends neither a frame nor a pong within the wait after the ping
// is dead. Counted on the session's clock.
inline constexpr auto kQuietBeforePing = std::chrono::seconds(10);
inline constexpr auto kPongWait = std::chrono::seconds(5);

class QuietWatch {
 public:
  enum class Step : uint8_t { None, Ping, Dead };
  QuietWatch(Instant now, uint64_t pongs) : last_heard_(now), pongs_seen_(pongs) {}
  // A frame arrived.
  void heard(Instant now) { last_heard_ = now; }
  // At each check, with the socket's count of pongs: Ping once when the socket has been quiet
  // long enough, Dead when the ping went unanswered.
  Step check(Instant now, uint64_t pongs);

 private:
  Instant last_heard_;
  uint64_t pongs_seen_ = 0;
  std::optional<Instant> pinged_;
};

// The adapter's blocking pool, created on first use.
rt::BlockingPool& binance_blocking_pool();

}  // namespace korvid::adapters::binance
