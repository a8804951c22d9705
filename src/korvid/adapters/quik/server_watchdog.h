// The heartbeat watchdog: once a second it removes bridge connections silent for more than
// 15 s and tells the core loop whether the QUIK source is alive (SourceAlive while any
// connection that has sent an instrument list exists, one SourceDown after none has been
// there for more than 2 s). One task for every QUIK adapter; it ends when the event channel
// closes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "korvid/adapters/quik/store.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/time.h"

namespace korvid::adapters::quik {

inline constexpr uint64_t kHeartbeatTimeoutSecs = 15;
inline constexpr uint64_t kSourceDownAfterSecs = 2;

// The ids whose age (now - last_seen, 0 when last_seen is later) is above 15 s, in input order.
std::vector<uint64_t> dead_connections(const std::vector<std::pair<uint64_t, uint64_t>>& heartbeats, uint64_t now);

rt::awaitable<void> quik_server_watchdog(QuikStore store, rt::Sender<core::AdapterEvent> events,
                                         rt::AsyncClock* clock = nullptr);

}  // namespace korvid::adapters::quik
