// The shared state of the QUIK bridge server: the table of live bridge connections, each
// with its queue of outbound lines, and per adapter the subscription book that every bridge
// newly connected to it receives first. One store is made by the supervisor and shared by
// every QUIK adapter, their readers, writers and command handlers, and the watchdog; what
// one adapter is asked goes to its own bridges only.
//
// Locks: `table_mutex` guards `table` and `next_seq`; `book_mutex` guards `books`. Every
// operation holds one lock for its own duration only, never both, never across a wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"

namespace korvid::adapters::quik {

enum class BridgeConnState : uint8_t { Connected = 0, Greeted = 1, Ready = 2 };

// One accepted bridge client.
struct BridgeConnection {
  uint64_t id = 0;          // given at accept; unique within the store
  uint64_t adapter_id = 0;  // the connection entry whose listener accepted it
  std::string peer;         // "ip:port" of the bridge
  std::optional<std::string> lua, client_id, protocol, bridge, artifact;  // from the hello
  std::optional<std::string> class_code;                                  // from the last instrument list
  std::vector<std::string> symbols;                                       // from the last instrument list
  std::deque<std::string> outbox;                                         // lines for the writer, without line ends
  uint64_t last_seen = 0;  // Unix seconds of the last sign of life (our clock)
  uint64_t dropped_before_ready = 0;
  BridgeConnState state = BridgeConnState::Connected;
  uint64_t greeted_seq = 0;  // store order of its last accepted hello or instrument list; 0 = none
  Instant greeted_at{};      // its first accepted hello, or the first since it listed (server's clock)
  // Its lines are left out of the log until it greets: peers that reconnect at once would
  // otherwise write several lines a connection.
  bool log_held = false;
  // An instrument list came at least once: a bridge with data, not a peer that only greets
  // and pings.
  bool listed = false;
  // Dropped with the record, which tells the connection's reader it was removed.
  std::shared_ptr<rt::WatchSender<bool>> alive;
};

struct QuikStoreState {
  std::mutex table_mutex;
  absl::flat_hash_map<uint64_t, BridgeConnection> table;  // guarded by table_mutex
  uint64_t next_seq = 1;                                  // guarded by table_mutex
  std::mutex book_mutex;
  // adapter id -> (key -> line); guarded by book_mutex
  std::map<uint64_t, std::map<std::string, std::string>> books;
  // Connection ids of every listener on this store; the first is 1.
  std::atomic<uint64_t> next_connection_id{1};
};

using QuikStore = std::shared_ptr<QuikStoreState>;

inline QuikStore quik_store_new() { return std::make_shared<QuikStoreState>(); }

// ---------------------------------------------------------------- operations (store.cpp)

uint64_t quik_store_next_id(QuikStoreState& s);
// Replays its adapter's book into the connection's outbox, then inserts it (replacing one
// with its id). The line telling of the replay is logged, or returned when the connection's
// log is held (for its reader to log at its hello).
std::optional<std::string> quik_store_register(QuikStoreState& s, BridgeConnection conn);
std::optional<BridgeConnection> quik_store_remove(QuikStoreState& s, uint64_t id);
bool quik_store_contains(QuikStoreState& s, uint64_t id);
std::vector<std::string> quik_store_take_outbox(QuikStoreState& s, uint64_t id);
// The lowest id among the other connections whose client_id equals `client_id`.
std::optional<uint64_t> quik_store_find_same_client(QuikStoreState& s, const std::string& client_id, uint64_t own_id);
std::vector<std::pair<uint64_t, uint64_t>> quik_store_heartbeats(QuikStoreState& s);
// The connections (of one adapter, or of all) that ever sent an instrument list: what makes
// the QUIK source live.
size_t quik_store_listed_len(QuikStoreState& s, std::optional<uint64_t> adapter_id = std::nullopt);
// The connection of the adapter that gives its place when every place is taken: the lowest
// id among those that have sent no accepted hello yet, or whose last accepted hello came
// before `greeted_before` and no instrument list since. A bridge with data holds its place.
std::optional<uint64_t> quik_store_oldest_unready(QuikStoreState& s, uint64_t adapter_id, Instant greeted_before);
std::optional<uint64_t> quik_store_last_seen(QuikStoreState& s, uint64_t id);
// The connections of one adapter: an ending listener leaves the bridges of the other
// adapters on the shared store alone.
void quik_store_clear_adapter(QuikStoreState& s, uint64_t adapter_id);

enum class MarketGate : uint8_t { Ready = 0, NotReady = 1, Missing = 2 };
struct GateResult {
  MarketGate gate = MarketGate::Missing;
  uint64_t dropped = 0;  // the new dropped_before_ready when NotReady
};
GateResult quik_store_market_gate(QuikStoreState& s, uint64_t id);
std::optional<BridgeConnState> quik_store_state(QuikStoreState& s, uint64_t id);

// Updates the adapter's book ("S|", "F|", "U|" lines), then queues the line to every
// connection of that adapter.
void quik_store_broadcast(QuikStoreState& s, uint64_t adapter_id, const std::string& line);
// Queues the line to every connection of the adapter; true when one got it.
bool quik_store_send_to_adapter(QuikStoreState& s, uint64_t adapter_id, const std::string& line);
// Queues the line to the one bridge of the adapter that may take transactions: the newest
// that sent an accepted hello or an instrument list. False when there is none.
bool quik_store_send_to_active(QuikStoreState& s, uint64_t adapter_id, const std::string& line);
// True while the adapter has a bridge that would take a transaction line now.
bool quik_store_has_active(QuikStoreState& s, uint64_t adapter_id);

// Runs `f(conn)` on the connection under the table lock; false when it is absent.
template <class F>
bool quik_store_with(QuikStoreState& s, uint64_t id, F&& f) {
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return false;
  f(it->second, s.next_seq);
  return true;
}

}  // namespace korvid::adapters::quik
