/*
 * Keeps a sliding 60-second ledger of booked weight per market. A request drops the entries a
 * minute old, books its weight if the rest leave room, and otherwise sleeps towards the oldest
 * entry's expiry and tries again.
 */
#include "korvid/history_load/rest_budget.h"

#include <algorithm>

namespace korvid::history_load {

uint64_t klines_weight(uint64_t limit) {
  if (limit < 100) return 1;
  if (limit < 500) return 2;
  if (limit <= 1000) return 5;
  return 10;
}

bool RestBudget::take(uint64_t weight, const Clock& clock, Sleeper& sleeper, const std::atomic<bool>* stop) {
  const Nanos window = std::chrono::seconds(60);
  const Nanos stop_step = std::chrono::milliseconds(100);
  weight = std::min(weight, per_minute_);  // a single request always fits an empty minute
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    Nanos wait{};
    {
      std::lock_guard g(mutex_);
      // Read under the lock, so entries are booked in time order and the front is the oldest.
      const Instant now = clock.now();
      while (!booked_.empty() && now - booked_.front().first >= window) {
        sum_ -= booked_.front().second;
        booked_.pop_front();
      }
      if (sum_ + weight <= per_minute_) {
        booked_.emplace_back(now, weight);
        sum_ += weight;
        return true;
      }
      // The queue is not empty here, as weight is at most per_minute_. An entry booked at 0 s and
      // seen at 45 s gives 15 s.
      wait = booked_.front().first + window - now;
    }
    if (stop != nullptr) wait = std::min(wait, stop_step);
    sleeper.sleep_for(std::max(wait, Nanos(std::chrono::milliseconds(1))));
  }
}

RestBudget& history_rest_budget(uint8_t market) {
  static RestBudget futures(1200);
  static RestBudget spot(3000);
  return market == 0 ? futures : spot;
}

}  // namespace korvid::history_load
