// The adapter supervisor: owns every running market-data adapter, one per connection id,
// each with a generation number. Starts, stops and forgets adapters by ControlCommand,
// forwards AdapterCommands with the subscription bookkeeping, replays subscriptions to a
// fresh adapter and records each adapter's end. It never restarts an adapter on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "korvid/adapters/command_sender.h"
#include "korvid/adapters/commands.h"
#include "korvid/adapters/registry.h"
#include "korvid/adapters/task.h"
#include "korvid/runtime/task.h"
#include "korvid/runtime/time.h"

namespace korvid::adapters {

inline constexpr size_t kControlChannelCapacity = 16;
inline constexpr size_t kCommandChannelCapacity = 1000;
inline constexpr size_t kExitChannelCapacity = 8;
inline constexpr auto kStopDeadline = std::chrono::seconds(3);

using AutostartList = std::vector<std::pair<uint64_t, AdapterSpec>>;

struct SupervisorInputs {
  AutostartList autostart;
  rt::Receiver<ControlCommand> control;
  ConnectionStatusTablePtr status;
  rt::Sender<core::AdapterEvent> events;
  rt::Receiver<AdapterCommandMessage> commands;
  // The bridges' store; none: the supervisor makes its own.
  quik::QuikStore quik_store = {};
};

struct SupervisorHooks {
  // The body of every adapter generation (the real one dispatches by spec kind).
  AdapterTaskBody task;
  // Started once with the QUIK store and an event sender; stopped when the supervisor ends, so
  // its sender never keeps the event channel (and the core loop) open. May be empty.
  std::function<rt::Task<void>(rt::executor, quik::QuikStore, rt::Sender<core::AdapterEvent>)> spawn_watchdog;
  rt::AsyncClock* clock = nullptr;  // default: the real clock
};

struct AdapterHandle {
  AdapterCommandSender commands;
  AdapterSpec spec;
  rt::WatchSender<bool> stop;
  rt::Task<void> task;
  uint64_t generation = 0;
};

// Returns when the control channel has closed and every adapter has been stopped.
rt::awaitable<void> adapter_supervisor(SupervisorInputs inputs, SupervisorHooks hooks);

}  // namespace korvid::adapters
