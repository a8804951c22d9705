// History REST takes at most half of a market's request weight per minute, leaving the rest
// to live data: a request waits until the last 60 s leave room for its weight.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "korvid/history_load/sleeper.h"

namespace korvid::history_load {

inline constexpr uint64_t kAggTradesWeight = 20;
// Klines weight by limit: 1, 2, 5, 10 for < 100, < 500, <= 1000, more.
uint64_t klines_weight(uint64_t limit);

class RestBudget {
 public:
  explicit RestBudget(uint64_t per_minute) : per_minute_(per_minute) {}
  // Waits (through the sleeper) until the weight fits, then books it. With a stop flag the
  // wait is taken in short steps and given up, nothing booked, once the flag is set (false).
  bool take(uint64_t weight, const Clock& clock, Sleeper& sleeper, const std::atomic<bool>* stop = nullptr);
  uint64_t per_minute() const { return per_minute_; }

 private:
  const uint64_t per_minute_;
  std::mutex mutex_;
  std::deque<std::pair<Instant, uint64_t>> booked_;  // guarded by mutex_
  uint64_t sum_ = 0;                                  // guarded by mutex_
};

// The process's budgets: half of 2400 for futures (market 0), half of 6000 for spot.
RestBudget& history_rest_budget(uint8_t market);

}  // namespace korvid::history_load
