/*
 * Supplies the process's real clocks and turns wall-clock times into unsigned Unix counts, with
 * times before 1970 held at 0 so they can't wrap to huge values.
 */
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
  // When the coarse clock can't be read the ordinary system clock answers, so callers never see an
  // error.
  if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return unix_seconds(std::chrono::system_clock::now());
  return ts.tv_sec < 0 ? 0 : static_cast<uint64_t>(ts.tv_sec);
}

Clock& system_clock() {
  static RealClock clock;
  return clock;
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
