// Checking a Binance key pair without blocking the UI: one short-lived thread per connection
// makes the server-time and signed account requests and leaves its answer in a one-result
// slot that the trading pump takes once per tick. The key and secret are never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/commands.h"
#include "korvid/util/thread_group.h"

namespace korvid::adapters::binance {

struct KeyCheckRequest {
  uint64_t connection_id = 0;
  adapters::BinanceMarket market = adapters::BinanceMarket::Futures;
  std::string api_key;     // as typed; trimmed before use
  std::string api_secret;  // as typed; trimmed before use
};

using KeyCheckResult = adapters::binance::BinanceResult<adapters::binance::AccountSummary>;

// Starts `work` on a thread of its own; may throw when the system refuses a thread.
using ThreadStarter = std::function<void(std::function<void()> work)>;

class KeyChecks {
 public:
  // Without a starter the checks run on threads of their own group, joined (a bounded wait)
  // when the checks go, so none runs on into the process's exit.
  explicit KeyChecks(adapters::binance::Endpoints endpoints = adapters::binance::endpoints_from_environment(),
                     ThreadStarter start = {})
      : endpoints_(std::move(endpoints)), start_(std::move(start)) {}

  // key_check_spawn: false when refused (spot, blank key or secret) or a check of the
  // connection is still in flight. A thread that cannot start, or that ends without an
  // answer, reports the network error "проверка прервана".
  bool spawn(const KeyCheckRequest& request);
  bool in_flight(uint64_t connection_id) const { return inflight_.count(connection_id) > 0; }
  // The answers that have come, each taken once; their connections may be checked again.
  std::vector<std::pair<uint64_t, KeyCheckResult>> take_finished();

  struct Slot;

 private:
  adapters::binance::Endpoints endpoints_;
  ThreadStarter start_;
  std::map<uint64_t, std::shared_ptr<Slot>> inflight_;  // key_check_inflight
  ThreadGroup threads_;                                  // last: joined before the rest goes
};

}  // namespace korvid::adapters::binance
