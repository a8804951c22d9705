/*
 * Snaps book depths, renders specs and commands as text, and keeps the table of connection
 * statuses. The text functions pick their form by the variant's alternative. In the table, begin
 * gives a generation the right to write an id, set is dropped without that right, and end
 * withdraws it while storing the last status. One mutex covers both maps, so no other thread can
 * come between the generation check and the write it permits.
 */
#include "korvid/adapters/commands.h"

#include <cstdlib>

#include <fmt/format.h>

#include "korvid/util/overloaded.h"
#include "korvid/util/quote.h"

namespace korvid::adapters {
const char* binance_market_name(BinanceMarket m) { return m == BinanceMarket::Futures ? "Futures" : "Spot"; }

uint32_t binance_depth_snap(BinanceMarket market, uint32_t depth) {
  static constexpr uint32_t kFutures[] = {20, 50, 100, 500, 1000};
  static constexpr uint32_t kSpot[] = {20, 50, 100, 500, 1000, 5000};
  const uint32_t* begin = market == BinanceMarket::Futures ? kFutures : kSpot;
  const size_t n = market == BinanceMarket::Futures ? std::size(kFutures) : std::size(kSpot);
  // Signed 64-bit keeps the differences from wrapping: 10 minus 20 must be -10, not a value near
  // four billion. Zero counts as 1 and so snaps to 20.
  const int64_t d = depth == 0 ? 1 : depth;
  uint32_t best = begin[0];
  int64_t best_diff = std::llabs(d - begin[0]);
  // On either market 75 is 25 away from both 50 and 100 and stays at 50; on spot 3000 is 2000 away
  // from both 1000 and 5000 and gives 1000.
  for (size_t i = 1; i < n; ++i) {
    int64_t diff = std::llabs(d - begin[i]);
    if (diff < best_diff) {  // strictly smaller: ties keep the earlier, smaller depth
      best = begin[i];
      best_diff = diff;
    }
  }
  return best;
}

std::string debug_text(const AdapterSpec& spec) {
  return std::visit(overloaded{
                        [](const BinanceSpec& b) {
                          return fmt::format("Binance {{ market: {}, depth: {} }}", binance_market_name(b.market),
                                             b.depth);
                        },
                        [](const QuikSpec& q) { return fmt::format("Quik {{ addr: {} }}", debug_quote(q.addr)); },
                    },
                    spec);
}

std::string adapter_label(const AdapterSpec& spec) {
  return std::visit(overloaded{
                        [](const BinanceSpec& b) -> std::string {
                          return b.market == BinanceMarket::Futures ? "Binance: фьючерсы USDT-M" : "Binance: спот";
                        },
                        [](const QuikSpec& q) -> std::string { return q.addr; },
                    },
                    spec);
}

const char* adapter_kind_word(const AdapterSpec& spec) {
  return std::holds_alternative<QuikSpec>(spec) ? "QUIK-мост" : "Binance";
}

uint64_t control_id(const ControlCommand& c) {
  // One generic lambda serves because each alternative has an id; one without it would not
  // compile.
  return std::visit([](const auto& v) { return v.id; }, c);
}

std::string debug_text(const ControlCommand& c) {
  return std::visit(overloaded{
                        [](const ControlStart& s) {
                          // The target goes through the AdapterSpec overload, so whatever that
                          // leaves out, the key and secret included, stays out here too.
                          return fmt::format("Start {{ id: {}, target: {} }}", s.id, debug_text(s.target));
                        },
                        [](const ControlStop& s) { return fmt::format("Stop {{ id: {} }}", s.id); },
                        [](const ControlForget& s) { return fmt::format("Forget {{ id: {} }}", s.id); },
                    },
                    c);
}

std::string debug_text(const AdapterCommand& c) {
  return std::visit(
      overloaded{
          [](const Subscribe& s) { return fmt::format("Subscribe {{ symbol: {} }}", debug_quote(s.symbol)); },
          [](const Unsubscribe& s) { return fmt::format("Unsubscribe {{ symbol: {} }}", debug_quote(s.symbol)); },
          [](const BridgeCandles& s) {
            return fmt::format("BridgeCandles {{ symbol: {}, interval_sec: {} }}", debug_quote(s.symbol),
                               s.interval_sec);
          },
          [](const BridgeRefreshInstrumentRows&) { return std::string("BridgeRefreshInstrumentRows"); },
          [](const BridgeRefreshAccounts&) { return std::string("BridgeRefreshAccounts"); },
          [](const BridgeOrderLine& s) { return fmt::format("BridgeOrderLine {{ line: {} }}", debug_quote(s.line)); },
      },
      c);
}

std::string debug_text(const CommandTarget& t) {
  return t.session ? fmt::format("Session({})", *t.session) : std::string("Any");
}

// The caller must already hold mutex_, which is not recursive. Stopped is kept as absence, so get
// returns nullopt both for a stopped id and for one never seen.
void ConnectionStatusTable::store_locked(uint64_t id, ConnectionStatus status) {
  if (std::holds_alternative<StatusStopped>(status)) {
    statuses_.erase(id);
  } else {
    statuses_.insert_or_assign(id, std::move(status));
  }
}

void ConnectionStatusTable::set(uint64_t id, uint64_t generation, ConnectionStatus status) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(id);
  // After begin(7, 1) and begin(7, 2), a late set(7, 1, ...) returns here.
  if (it == live_.end() || it->second != generation) return;  // a stopped or replaced adapter
  store_locked(id, std::move(status));
}

void ConnectionStatusTable::begin(uint64_t id, uint64_t generation) {
  std::lock_guard lock(mutex_);
  // The last call wins whatever its number. The previous status stays visible until the new
  // generation sets one or ends.
  live_[id] = generation;
}

void ConnectionStatusTable::end(uint64_t id, uint64_t generation, ConnectionStatus final_status) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(id);
  // An id with no live entry passes, so a final status can be stored even when begin was not
  // called.
  if (it != live_.end() && it->second != generation) return;  // a newer adapter owns the id
  if (it != live_.end()) live_.erase(it);
  store_locked(id, std::move(final_status));
}

std::map<uint64_t, ConnectionStatus> ConnectionStatusTable::snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy is complete before the lock is released, so the caller can walk it while adapters
  // write.
  return statuses_;
}

std::optional<ConnectionStatus> ConnectionStatusTable::get(uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = statuses_.find(id);
  if (it == statuses_.end()) return std::nullopt;
  return it->second;
}

}  // namespace korvid::adapters
