// What adapters run and what they are told: specs, control commands, adapter commands and
// targets, the per-kind queue commands and the shared connection status table. The queues
// themselves are in command_sender.h.
// No text form of a spec or command shows an API key or secret.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvid::adapters {

// ---------------------------------------------------------------- markets and specs

enum class BinanceMarket : uint8_t { Futures = 0, Spot = 1 };

const char* binance_market_name(BinanceMarket m);  // "Futures" / "Spot"

// Snaps a stored depth to the market's allowed depths; ties go to the smaller depth.
uint32_t binance_depth_snap(BinanceMarket market, uint32_t depth);

// Book depth of a Binance connection that names none.
inline constexpr uint32_t kDefaultBookDepth = 20;

struct BinanceSpec {
  BinanceMarket market = BinanceMarket::Futures;
  std::string api_key;                 // trimmed; empty for market data only
  std::string api_secret;              // trimmed; empty exactly when the key is
  uint32_t depth = kDefaultBookDepth;  // one of the market's allowed depths
  friend bool operator==(const BinanceSpec&, const BinanceSpec&) = default;
};

struct QuikSpec {
  std::string addr;                             // host:port the bridge server listens on, trimmed
  std::vector<std::string> allowed_peers = {};  // non-loopback bridge addresses let in
  friend bool operator==(const QuikSpec&, const QuikSpec&) = default;
};

using AdapterSpec = std::variant<BinanceSpec, QuikSpec>;

// "Binance { market: Futures, depth: 20 }" / "Quik { addr: \"127.0.0.1:9001\" }"
std::string debug_text(const AdapterSpec& spec);
// The listen address for QUIK; "Binance: фьючерсы USDT-M" / "Binance: спот".
std::string adapter_label(const AdapterSpec& spec);
// "QUIK-мост" / "Binance"
const char* adapter_kind_word(const AdapterSpec& spec);

// ---------------------------------------------------------------- control commands

struct ControlStart {
  uint64_t id = 0;
  AdapterSpec target;
};
struct ControlStop {
  uint64_t id = 0;
};
struct ControlForget {
  uint64_t id = 0;
};
using ControlCommand = std::variant<ControlStart, ControlStop, ControlForget>;

uint64_t control_id(const ControlCommand& c);
std::string debug_text(const ControlCommand& c);

// ---------------------------------------------------------------- adapter commands

struct Subscribe {
  std::string symbol;
};
struct Unsubscribe {
  std::string symbol;
};
struct BridgeCandles {
  std::string symbol;
  uint64_t interval_sec = 0;
};
struct BridgeRefreshInstrumentRows {};
struct BridgeRefreshAccounts {};
struct BridgeOrderLine {
  std::string line;
};
using AdapterCommand = std::variant<Subscribe, Unsubscribe, BridgeCandles, BridgeRefreshInstrumentRows,
                                    BridgeRefreshAccounts, BridgeOrderLine>;

std::string debug_text(const AdapterCommand& c);

// Every running adapter (no session) or the adapter of one connection.
struct CommandTarget {
  std::optional<uint64_t> session;
  static CommandTarget any() { return {}; }
  static CommandTarget of(uint64_t id) { return {id}; }
  bool covers(uint64_t id) const { return !session || *session == id; }
  friend bool operator==(const CommandTarget&, const CommandTarget&) = default;
  friend bool operator<(const CommandTarget& a, const CommandTarget& b) { return a.session < b.session; }
};

std::string debug_text(const CommandTarget& t);  // "Any" / "Session(7)"

struct AdapterCommandMessage {
  CommandTarget target;
  AdapterCommand command;
};

// ---------------------------------------------------------------- per-kind command queues

struct BinanceSessionCommand {
  enum Tag : uint64_t { kSubscribe = 0, kUnsubscribe = 1 };
  uint64_t tag = kSubscribe;
  std::string symbol;
};

namespace quik {
struct Subscribe {
  std::string symbol;
};
struct Candles {
  std::string symbol;
  uint64_t interval_sec = 0;
};
struct OrderLine {
  std::string line;
};
struct Unsubscribe {
  std::string symbol;
};
struct RefreshInstrumentRows {};
struct RefreshAccounts {};
}  // namespace quik
using QuikCommand = std::variant<quik::Subscribe, quik::Candles, quik::OrderLine, quik::Unsubscribe,
                                 quik::RefreshInstrumentRows, quik::RefreshAccounts>;

// ---------------------------------------------------------------- connection status

struct StatusConnected {
  std::string label;
  // QUIK: a bridge was refused because greeted bridges hold every place; cleared when the
  // next bridge gets in.
  bool places_taken = false;
  friend bool operator==(const StatusConnected&, const StatusConnected&) = default;
};
struct StatusFailed {
  std::string label;
  std::string message;
  friend bool operator==(const StatusFailed&, const StatusFailed&) = default;
};
struct StatusStopped {
  friend bool operator==(const StatusStopped&, const StatusStopped&) = default;
};
using ConnectionStatus = std::variant<StatusConnected, StatusFailed, StatusStopped>;

// Connection id -> status, read by the status bar. Every adapter write carries its
// generation: only the generation the supervisor last started for an id, and only until it
// is stopped or has ended, may change that id's status, so a replaced or stopped adapter
// cannot overwrite the status of the current one.
class ConnectionStatusTable {
 public:
  // From an adapter task.
  void set(uint64_t id, uint64_t generation, ConnectionStatus status);
  // From the supervisor: generation `g` now owns the id's status.
  void begin(uint64_t id, uint64_t generation);
  // From the supervisor: generation `g` is over; its final status is written.
  void end(uint64_t id, uint64_t generation, ConnectionStatus final_status);

  std::map<uint64_t, ConnectionStatus> snapshot() const;
  std::optional<ConnectionStatus> get(uint64_t id) const;

 private:
  void store_locked(uint64_t id, ConnectionStatus status);
  mutable std::mutex mutex_;
  std::map<uint64_t, ConnectionStatus> statuses_;  // guarded by mutex_
  std::map<uint64_t, uint64_t> live_;              // id -> generation allowed to write; guarded by mutex_
};

using ConnectionStatusTablePtr = std::shared_ptr<ConnectionStatusTable>;

// The adapter tasks' entry point: stores connected/failed, removes the entry for stopped.
inline void connection_status_set(ConnectionStatusTable& table, uint64_t id, uint64_t generation,
                                  ConnectionStatus status) {
  table.set(id, generation, std::move(status));
}

// ---------------------------------------------------------------- adapter exits

}  // namespace korvid::adapters
