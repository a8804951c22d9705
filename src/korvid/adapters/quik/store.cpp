/*
 * Keeps the bridge connections and each adapter's subscription book, and moves outbound lines
 * between them. A broadcast updates the book and then queues the line in the outboxes of the
 * adapter's connections, which their writers empty; registering a connection fills its outbox from
 * the book first. The functions return copies or moved-out records, so callers hold nothing that
 * points into the table.
 */
#include "korvid/adapters/quik/store.h"

#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::adapters::quik {

namespace {

spdlog::logger& slog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::store");
  return l;
}

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

// Returns the value before the increment, so ids start at 1 and grow with each accept. The atomic
// makes this work without either lock.
uint64_t quik_store_next_id(QuikStoreState& s) { return s.next_connection_id.fetch_add(1); }

std::optional<std::string> quik_store_register(QuikStoreState& s, BridgeConnection conn) {
  std::vector<std::string> replay;
  {
    std::lock_guard lock(s.book_mutex);
    if (auto it = s.books.find(conn.adapter_id); it != s.books.end()) {
      replay.reserve(it->second.size());
      // The map's key order puts subscriptions (keys starting with 0) before candle requests (keys
      // starting with 1).
      for (const auto& [key, line] : it->second) replay.push_back(line);
    }
  }
  std::optional<std::string> held;
  if (!replay.empty()) {
    std::string text = fmt::format("applying {} buffered subscription(s) to connection {}", replay.size(), conn.id);
    if (conn.log_held) {
      held = std::move(text);
    } else {
      slog().info("{}", text);
    }
    for (auto& line : replay) conn.outbox.push_back(std::move(line));
  }
  std::lock_guard lock(s.table_mutex);
  // The id is copied first because conn is moved from in the next call.
  const uint64_t id = conn.id;
  s.table.insert_or_assign(id, std::move(conn));
  return held;
}

// The record is moved out and handed to the caller, so its alive sender is dropped only after the
// lock is released. Of several callers removing one id, just one gets the record.
std::optional<BridgeConnection> quik_store_remove(QuikStoreState& s, uint64_t id) {
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return std::nullopt;
  std::optional<BridgeConnection> out(std::move(it->second));
  s.table.erase(it);
  return out;
}

bool quik_store_contains(QuikStoreState& s, uint64_t id) {
  std::lock_guard lock(s.table_mutex);
  return s.table.contains(id);
}

std::vector<std::string> quik_store_take_outbox(QuikStoreState& s, uint64_t id) {
  std::vector<std::string> out;
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return out;
  auto& box = it->second.outbox;
  out.reserve(box.size());
  // The strings are moved, not copied, and keep their queue order; the clear below then removes
  // the emptied ones. Lines queued later wait for the next call.
  for (auto& line : box) out.push_back(std::move(line));
  box.clear();
  return out;
}

std::optional<uint64_t> quik_store_find_same_client(QuikStoreState& s, const std::string& client_id, uint64_t own_id) {
  std::optional<uint64_t> best;
  std::lock_guard lock(s.table_mutex);
  for (const auto& [id, c] : s.table) {
    if (id == own_id || !c.client_id || *c.client_id != client_id) continue;
    // The hash table has no fixed order, so the lowest id, the earliest accepted, is sought
    // explicitly. A connection without a client_id never matches.
    if (!best || id < *best) best = id;
  }
  return best;
}

// A snapshot in no particular order. It may be out of date once the lock is gone, so check
// last_seen again before acting on an entry.
std::vector<std::pair<uint64_t, uint64_t>> quik_store_heartbeats(QuikStoreState& s) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  std::lock_guard lock(s.table_mutex);
  out.reserve(s.table.size());
  for (const auto& [id, c] : s.table) out.emplace_back(id, c.last_seen);
  return out;
}

size_t quik_store_listed_len(QuikStoreState& s, std::optional<uint64_t> adapter_id) {
  std::lock_guard lock(s.table_mutex);
  size_t n = 0;
  for (const auto& [id, c] : s.table) n += c.listed && (!adapter_id || c.adapter_id == *adapter_id);
  return n;
}

std::optional<uint64_t> quik_store_oldest_unready(QuikStoreState& s, uint64_t adapter_id, Instant greeted_before) {
  std::optional<uint64_t> best;
  std::lock_guard lock(s.table_mutex);
  for (const auto& [id, c] : s.table) {
    if (c.adapter_id != adapter_id) continue;
    // The hello's fields mark a greeted one; it stays while listed since its last hello, or
    // while that hello is recent.
    const bool greeted = c.protocol.has_value();
    // With greeted_before at 10, a greeted connection without a list since is spared if it greeted
    // at 12 and may be chosen if it greeted at 10 or 8. One that never greeted may be chosen
    // whatever its age.
    if (greeted && (c.state == BridgeConnState::Ready || c.greeted_at > greeted_before)) continue;
    if (!best || id < *best) best = id;
  }
  return best;
}

std::optional<uint64_t> quik_store_last_seen(QuikStoreState& s, uint64_t id) {
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return std::nullopt;
  return it->second.last_seen;
}

void quik_store_clear_adapter(QuikStoreState& s, uint64_t adapter_id) {
  // Dropped after the lock is let go: dropping a record wakes its reader.
  std::vector<BridgeConnection> gone;
  {
    std::lock_guard lock(s.table_mutex);
    for (auto it = s.table.begin(); it != s.table.end();) {
      if (it->second.adapter_id == adapter_id) {
        gone.push_back(std::move(it->second));
        // The iterator must step on before the erase, which invalidates the erased position; this
        // table's erase does not return the next one.
        s.table.erase(it++);
      } else {
        ++it;
      }
    }
  }
}

GateResult quik_store_market_gate(QuikStoreState& s, uint64_t id) {
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return {MarketGate::Missing, 0};
  if (it->second.state == BridgeConnState::Ready) return {MarketGate::Ready, 0};
  // Counting happens under the same lock as the state test. The first event dropped returns 1.
  return {MarketGate::NotReady, ++it->second.dropped_before_ready};
}

std::optional<BridgeConnState> quik_store_state(QuikStoreState& s, uint64_t id) {
  std::lock_guard lock(s.table_mutex);
  auto it = s.table.find(id);
  if (it == s.table.end()) return std::nullopt;
  return it->second.state;
}

void quik_store_broadcast(QuikStoreState& s, uint64_t adapter_id, const std::string& line) {
  {
    std::lock_guard lock(s.book_mutex);
    auto& book = s.books[adapter_id];
    // The key is the line with a sort digit in front, so repeating a request overwrites its entry
    // instead of adding one. "F|ABC|60" and "F|ABC|300" have different keys and both stay.
    if (starts_with(line, "S|")) {
      book.insert_or_assign("0" + line, line);
    } else if (starts_with(line, "F|")) {
      book.insert_or_assign("1" + line, line);
    } else if (starts_with(line, "U|")) {
      const std::string symbol = line.substr(2);
      book.erase("0S|" + symbol);
      // The closing bar keeps ABC from matching ABCD. Keys sharing a prefix lie side by side in
      // the map, so the loop starts at the first and stops at the first that differs, taking every
      // interval of the symbol.
      const std::string prefix = "1F|" + symbol + "|";
      for (auto it = book.lower_bound(prefix); it != book.end() && starts_with(it->first, prefix.c_str());) {
        it = book.erase(it);
      }
    }
  }
  // Runs after the book lock is released, as the send takes the table lock. An unsubscribe is sent
  // on too, though it leaves no entry in the book.
  if (!quik_store_send_to_adapter(s, adapter_id, line)) slog().info("no connections for broadcast: {}", line);
}

bool quik_store_send_to_adapter(QuikStoreState& s, uint64_t adapter_id, const std::string& line) {
  bool any = false;
  std::lock_guard lock(s.table_mutex);
  for (auto& [id, c] : s.table) {
    if (c.adapter_id != adapter_id) continue;
    c.outbox.push_back(line);
    any = true;
  }
  return any;
}

namespace {
// The bridge of the adapter that takes transactions; the table lock is held.
BridgeConnection* active_locked(QuikStoreState& s, uint64_t adapter_id) {
  BridgeConnection* best = nullptr;
  for (auto& [id, c] : s.table) {
    // A greeted_seq of 0 means no accepted hello or list yet. Among the rest the highest wins: 7
    // over 3. The pointer is good only while the caller holds the lock.
    if (c.adapter_id != adapter_id || c.greeted_seq == 0) continue;
    if (!best || c.greeted_seq > best->greeted_seq) best = &c;
  }
  return best;
}
}  // namespace

bool quik_store_send_to_active(QuikStoreState& s, uint64_t adapter_id, const std::string& line) {
  std::lock_guard lock(s.table_mutex);
  BridgeConnection* best = active_locked(s, adapter_id);
  if (!best) return false;
  // Choosing and queuing share one lock, so the chosen connection cannot be removed in between.
  best->outbox.push_back(line);
  return true;
}

// The answer can change as soon as the lock is released, so a later send must still check its own
// result.
bool quik_store_has_active(QuikStoreState& s, uint64_t adapter_id) {
  std::lock_guard lock(s.table_mutex);
  return active_locked(s, adapter_id) != nullptr;
}

}  // namespace korvid::adapters::quik
