/*
 * Conversions from double to integer and integer arithmetic are held here to clamping at the
 * target type's limits rather than wrapping, with a table for rounding and single checks for the
 * rest.
 */
#include "korvid/util/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvid {
namespace {

TEST(SaturatingRound, Table) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr uint64_t u64max = std::numeric_limits<uint64_t>::max();
  struct Case {
    double in;
    uint64_t u64;
    int64_t i64;
    uint32_t u32;
  };
  // One input can fit one target and clamp in another: 9.2233720368547758e18 is 2^63, which
  // uint64_t holds but which is one past INT64_MAX. Negative inputs clamp to 0 for the unsigned
  // targets, and NaN gives 0 for all three.
  const Case cases[] = {
      {0.0, 0, 0, 0},
      {0.5, 1, 1, 1},  // half away from zero
      {-0.5, 0, -1, 0},
      {2.4999, 2, 2, 2},
      {0.49999999999999994, 0, 0, 0},  // the largest double below 0.5: adding 0.5 would round it up
      {-0.49999999999999994, 0, 0, 0},
      {4503599627370495.5, 4503599627370496u, 4503599627370496, UINT32_MAX},  // 2^52 - 0.5
      {-4503599627370495.5, 0, -4503599627370496, 0},
      {4503599627370497.0, 4503599627370497u, 4503599627370497, UINT32_MAX},  // above 2^52: whole already
      {-2.5, 0, -3, 0},
      {4294967295.4, 4294967295u, 4294967295, 4294967295u},
      {4294967296.0, 4294967296u, 4294967296, 4294967295u},
      {1.8446744073709552e19, u64max, INT64_MAX, UINT32_MAX},  // 2^64 rounds to out of range
      {9.2233720368547758e18, 9223372036854775808u, INT64_MAX, UINT32_MAX},
      {inf, u64max, INT64_MAX, UINT32_MAX},
      {-inf, 0, INT64_MIN, 0},
      {std::nan(""), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(saturating_round<uint64_t>(c.in), c.u64);
    EXPECT_EQ(saturating_round<int64_t>(c.in), c.i64);
    EXPECT_EQ(saturating_round<uint32_t>(c.in), c.u32);
  }
}

TEST(SaturatingArithmetic, Bounds) {
  EXPECT_EQ(sat_add<uint32_t>(UINT32_MAX - 1, 5), UINT32_MAX);
  EXPECT_EQ(sat_add<uint64_t>(1, 2), 3u);
  EXPECT_EQ(sat_sub<uint32_t>(3, 5), 0u);
  // UINT64_MAX / 2 is 2^63 - 1, so three times that passes 2^64 and has to clamp.
  EXPECT_EQ(sat_mul<uint64_t>(UINT64_MAX / 2, 3), UINT64_MAX);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((sat_narrow<uint32_t, uint64_t>(1ull << 40)), UINT32_MAX);
  EXPECT_EQ(saturating_trunc<int32_t>(-1e300), INT32_MIN);
  EXPECT_EQ(saturating_trunc<uint8_t>(255.9), 255);
}

}  // namespace
}  // namespace korvid
