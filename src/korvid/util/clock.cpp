#include "korvid/util/clock.h"

#include <time.h>

namespace korvid {
namespace {
class RealClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }
  uint64_t system_seconds() const override { return coarse_unix_seconds(); }
};
}  // namespace

uint64_t coarse_unix_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return unix_seconds(std::chrono::system_clock::now());
  return ts.tv_sec < 0 ? 0 : static_cast<uint64_t>(ts.tv_sec);
}

uint64_t Clock::system_seconds() const { return unix_seconds(system_now()); }

Clock& system_clock() {
  static RealClock clock;
  return clock;
}

// Starts at a fixed, recognisable wall time (2026-01-01T00:00:00Z) so test output is stable.
ManualClock::ManualClock()
    : mono_(Instant{} + std::chrono::hours(1)), wall_(SystemTime{} + std::chrono::seconds(1767225600)) {}

Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return mono_;
}

SystemTime ManualClock::system_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void ManualClock::advance(Nanos d) {
  std::lock_guard lock(mutex_);
  mono_ += d;
  wall_ += std::chrono::duration_cast<SystemTime::duration>(d);
}

void ManualClock::set_system(SystemTime t) {
  std::lock_guard lock(mutex_);
  wall_ = t;
}

uint64_t unix_seconds(SystemTime t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

uint64_t unix_millis(SystemTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace korvid
