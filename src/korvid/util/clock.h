// Clocks. Code that waits or stamps time takes a Clock so tests can drive time by hand.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvid {

using Instant = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;
using Nanos = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;            // monotonic
  virtual SystemTime system_now() const = 0;  // wall clock
  // Whole Unix seconds of the wall clock, for stamps that need no more. The real clock reads
  // the kernel's coarse clock (a tick behind at most, at a fraction of the cost), since
  // market events stamp every message with it.
  virtual uint64_t system_seconds() const = 0;
};

// The process's real clocks.
Clock& system_clock();

// The kernel's coarse wall clock in whole Unix seconds (what the real clocks' system_seconds
// return).
uint64_t coarse_unix_seconds();

// Whole Unix seconds; a time before 1970 counts as 0.
uint64_t unix_seconds(SystemTime t);
uint64_t unix_millis(SystemTime t);
inline uint64_t unix_seconds_now(const Clock& c = system_clock()) { return unix_seconds(c.system_now()); }

}  // namespace korvid
