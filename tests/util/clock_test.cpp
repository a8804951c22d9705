#include "korvid/util/clock.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvid {
namespace {

TEST(Clock, SystemSeconds) {
  // The real clock's coarse seconds trail the precise wall clock by a kernel tick at most.
  for (int i = 0; i < 1000; ++i) {
    const uint64_t before = unix_seconds(std::chrono::system_clock::now());
    const uint64_t coarse = system_clock().system_seconds();
    const uint64_t after = unix_seconds(std::chrono::system_clock::now());
    ASSERT_GE(coarse + 1, before);
    ASSERT_LE(coarse, after);
  }
  // Other clocks give the seconds of their own wall time.
  ManualClock manual;
  manual.set_system(SystemTime{} + std::chrono::milliseconds(1'700'000'000'999));
  EXPECT_EQ(manual.system_seconds(), 1'700'000'000u);
}

}  // namespace
}  // namespace korvid
