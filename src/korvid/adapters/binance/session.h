// The market-data session of one Binance connection: exchange information, the combined
// stream with its message loop, and the companion pollers (depth snapshots, instrument rows).
// Everything runs on the adapters' single-threaded runtime; HTTP work on a blocking pool.
#pragma once

#include <cstdint>
#include <memory>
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

namespace korvid::adapters::binance {

struct SessionInputs {
  SessionInputs(rt::WatchReceiver<bool> stop_rx, rt::Sender<core::AdapterEvent> event_tx,
                rt::Receiver<BinanceSessionCommand> command_rx)
      : stop(std::move(stop_rx)), events(std::move(event_tx)), commands(std::move(command_rx)) {}
  BinanceMarket market = BinanceMarket::Futures;
  uint32_t depth = kDefaultBookDepth;
  std::set<std::string> initial;  // symbols to replay
  rt::WatchReceiver<bool> stop;  // true: stop
  ConnectionStatusTablePtr status;
  uint64_t connection_id = 0;
  uint64_t generation = 0;
  rt::Sender<core::AdapterEvent> events;
  rt::Receiver<BinanceSessionCommand> commands;
  rt::AsyncClock* clock = nullptr;  // null: the real clock
  rt::BlockingPool* pool = nullptr;  // null: the adapter's shared pool
  std::shared_ptr<const Endpoints> endpoints;  // null: read from the environment at the start
};

// Runs until stopped; never fails (errors are logged, shown in the status table, retried).
rt::awaitable<void> binance_market_session(SessionInputs in);

// The Binance branch of the supervisor's adapter task: runs the session and sends exactly one
// AdapterExit when it ends. Null endpoints: read from the environment.
rt::awaitable<void> binance_adapter_task(AdapterTaskArgs args, std::shared_ptr<const Endpoints> endpoints = nullptr);

// True when the stop watch changed (or its sender went away) before `seconds` passed.
rt::awaitable<bool> wait_backoff_or_stop(rt::WatchReceiver<bool>& stop, rt::AsyncClock& clock, uint64_t seconds);

std::vector<std::string> binance_symbol_streams(BinanceMarket market, std::string_view symbol);
std::string binance_stream_url(const Endpoints& endpoints, BinanceMarket market, const std::set<std::string>& symbols);
// {"id":1,"method":"SUBSCRIBE","params":[...]}
std::string subscribe_request(BinanceMarket market, std::string_view symbol);
// "Binance: фьючерсы USDT-M" / "Binance: спот".
std::string session_label(BinanceMarket market);

// The adapter's blocking pool, created on first use.
rt::BlockingPool& binance_blocking_pool();

}  // namespace korvid::adapters::binance
