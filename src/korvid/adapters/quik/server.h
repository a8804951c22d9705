// The bridge TCP server of one QUIK adapter: binds the configured address, accepts bridges
// (loopback peers, and others only when listed in allowed_peers; at most a few at once, and
// never into the descriptors kept for files), and gives each a reader and a writer; plus the adapter task body that runs it with its command handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "korvid/adapters/commands.h"
#include "korvid/adapters/quik/socket.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/adapters/task.h"
#include "korvid/core/events.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"

namespace korvid::adapters::quik {

inline constexpr auto kAcceptErrorPause = std::chrono::milliseconds(100);
// Bridges one listener keeps open at once; a peer beyond them is refused. One QUIK terminal
// runs one bridge, and a reconnect overlaps its old socket only briefly.
inline constexpr size_t kMaxBridgeConnections = 8;
// Descriptors never taken by a bridge socket: a quarter of the open-file limit, at least 64,
// stays free for the files the terminal writes.
inline constexpr uint64_t kMinFreeDescriptors = 64;
// Refusals are logged at most once per this, the later ones counted into the next line.
inline constexpr auto kRefusalLogPeriod = std::chrono::seconds(1);
// Accepted connections are logged from the start at most once per this; the others log
// nothing until their hello is accepted, so peers that never greet and reconnect at once
// write a few lines a second, while a bridge's lines all come.
inline constexpr auto kUngreetedLogPeriod = std::chrono::seconds(1);
// With every place taken, a peer that greeted but has sent no instrument list this long
// after its hello gives its place: only a bridge with data holds one.
inline constexpr auto kUnlistedGrace = std::chrono::seconds(10);

struct ServerArgs {
  std::string addr;  // as configured; every log line and status shows this text
  std::vector<std::string> allowed_peers;
  QuikStore store;
  rt::Sender<core::AdapterEvent> events;
  rt::WatchReceiver<bool> stop;
  ConnectionStatusTablePtr status;
  uint64_t adapter_id = 0;
  uint64_t generation = 0;
  rt::AsyncClock* clock = nullptr;
  // Called once the listener is up with the bound port (tests bind port 0).
  std::function<void(uint16_t)> on_listening;
};

// Loopback peers (127.0.0.0/8, ::1, and IPv4-mapped loopback) always; others only when their
// address equals one of `allowed` (entries that are no address never match).
bool quik_peer_allowed(const boost::asio::ip::address& peer, const std::vector<std::string>& allowed);

// Splits "host:port" ("[v6]:port" too); none when it cannot be read.
std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view addr);

// Runs the listener until the stop signal; the error text of a failed bind otherwise.
rt::awaitable<std::optional<std::string>> run_quik_server(ServerArgs args);

// The body of one QUIK adapter generation: command handler, server, then its one exit report.
rt::awaitable<void> quik_adapter_task(AdapterTaskArgs args, rt::AsyncClock* clock = nullptr,
                                      std::function<void(uint16_t)> on_listening = {});

}  // namespace korvid::adapters::quik
