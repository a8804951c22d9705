// The contract between the supervisor and one adapter generation. The supervisor spawns the
// task body with these arguments; the task runs until its stop cell turns true or it fails,
// writes its connection status with its generation, and sends exactly one AdapterExit that
// says how it ended.
// A healthy task ends within 3 s of the stop signal.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>

#include "korvid/adapters/commands.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/watch.h"
#include "korvid/util/result.h"

namespace korvid::adapters {

struct QuikTaskConfig {
  std::string addr;
  rt::Receiver<QuikCommand> commands;
  quik::QuikStore store;
};

struct BinanceTaskConfig {
  rt::Receiver<BinanceSessionCommand> commands;
  uint32_t depth = kDefaultBookDepth;
  BinanceMarket market = BinanceMarket::Futures;
};

// How an adapter generation ended: asked to stop (or out of work), or failed with an error
// the status bar shows.
struct Stopped {
  friend bool operator==(const Stopped&, const Stopped&) = default;
};
struct Failed {
  Error error;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using SessionEnd = std::variant<Stopped, Failed>;

struct AdapterExit {
  AdapterSpec spec;
  uint64_t id = 0;
  uint64_t generation = 0;
  SessionEnd end;
};

struct AdapterTaskArgs {
  std::variant<QuikTaskConfig, BinanceTaskConfig> config;
  AdapterSpec spec;
  rt::Sender<core::AdapterEvent> events;
  rt::WatchReceiver<bool> stop;
  ConnectionStatusTablePtr status;
  uint64_t id = 0;
  rt::Sender<AdapterExit> exits;
  std::set<std::string> replay;
  uint64_t generation = 0;
};

using AdapterTaskBody = std::function<rt::awaitable<void>(AdapterTaskArgs)>;

}  // namespace korvid::adapters
