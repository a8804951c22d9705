// A clock that moves only when told, and a history sleeper that moves it: no test sleeps.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "korvid/history_load/sleeper.h"
#include "korvid/util/clock.h"

namespace korvid {

// Safe to read from any thread. Starts at a fixed, recognisable wall time
// (2026-01-01T00:00:00Z) so test output is stable.
class ManualClock : public Clock {
 public:
  Instant now() const override {
    std::lock_guard lock(mutex_);
    return mono_;
  }
  SystemTime system_now() const override {
    std::lock_guard lock(mutex_);
    return wall_;
  }
  uint64_t system_seconds() const override { return unix_seconds(system_now()); }
  // Moves both clocks forward.
  void advance(Nanos d) {
    std::lock_guard lock(mutex_);
    mono_ += d;
    wall_ += std::chrono::duration_cast<SystemTime::duration>(d);
  }
  void set_system(SystemTime t) {
    std::lock_guard lock(mutex_);
    wall_ = t;
  }

 private:
  mutable std::mutex mutex_;
  Instant mono_ = Instant{} + std::chrono::hours(1);
  SystemTime wall_ = SystemTime{} + std::chrono::seconds(1767225600);
};

namespace history_load {

class ManualSleeper : public Sleeper {
 public:
  explicit ManualSleeper(ManualClock& clock) : clock_(clock) {}
  void sleep_for(Nanos d) override {
    slept.push_back(d);
    clock_.advance(d);
  }
  std::vector<Nanos> slept;

 private:
  ManualClock& clock_;
};

}  // namespace history_load
}  // namespace korvid
