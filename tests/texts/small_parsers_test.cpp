/*
 * Checks the small conversion helpers at the inputs where their results change: rounding,
 * clamping, ties and malformed text. Expected periods are built from civil dates by day_start, so
 * the tables read as dates while the helper works in Unix seconds. Time comes from a clock set by
 * hand and files from a temporary directory, which keeps results independent of the machine's own
 * clock and disk contents.
 */
#include "korvid/texts/small_parsers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "korvid/util/civil_date.h"
#include "korvid/util/clock.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

namespace korvid::texts {
namespace {

uint64_t day_start(int64_t y, unsigned m, unsigned d) {
  // The cast comes before the multiplication, so a date before 1970 would wrap to a huge value;
  // the tables here start later.
  return static_cast<uint64_t>(days_from_civil(y, m, d)) * 86400;
}

TEST(SmallParsers, WallClockMilliseconds) {
  ManualClock clock;
  // The trailing 999 microseconds must be dropped: rounding to the nearest millisecond would give
  // ...124.
  clock.set_system(SystemTime(std::chrono::microseconds(1'700'000'000'123'999)));
  EXPECT_EQ(now_unix_ms(clock), 1'700'000'000'123u);
  // A time before 1970 has no unsigned value, so it reads as 0 instead of wrapping.
  clock.set_system(SystemTime(std::chrono::seconds(-5)));
  EXPECT_EQ(now_unix_ms(clock), 0u);
}

TEST(SmallParsers, CalendarPeriods) {
  using P = std::pair<uint64_t, uint64_t>;
  const uint64_t wed = day_start(2026, 3, 4) + 3600;
  struct Case {
    uint64_t t;
    uint8_t unit;
    P period;
  } cases[] = {
      {wed, 0, {day_start(2026, 3, 4), day_start(2026, 3, 5)}},
      {wed, 1, {day_start(2026, 3, 2), day_start(2026, 3, 9)}},
      {wed, 2, {day_start(2026, 3, 1), day_start(2026, 4, 1)}},
      {day_start(2026, 12, 31), 2, {day_start(2026, 12, 1), day_start(2027, 1, 1)}},
      {day_start(2024, 2, 10), 2, {day_start(2024, 2, 1), day_start(2024, 3, 1)}},
      {wed, 7, {day_start(2026, 3, 4), day_start(2026, 3, 5)}},  // an unknown unit is a day
      {0, 1, {0, 604800}},                                       // the Monday before 1970-01-01 is cut to 0
      {UINT64_MAX, 0, {UINT64_MAX / 86400 * 86400, UINT64_MAX}},
  };
  for (const auto& c : cases) EXPECT_EQ(calendar_period(c.t, c.unit), c.period) << c.t << " unit " << int(c.unit);
}

TEST(SmallParsers, Intervals) {
  // 180 lies exactly between 60 and 300 and goes to the shorter interval; 181 is nearer to 300.
  struct Snap {
    uint64_t in, out;
  } snaps[] = {
      {0, 60}, {60, 60}, {180, 60}, {181, 300}, {2700, 1800}, {14400, 14400}, {100000, 86400}, {UINT64_MAX, 86400},
  };
  for (const auto& c : snaps) EXPECT_EQ(snap_interval_sec(c.in), c.out) << c.in;

  EXPECT_EQ(interval_text_seconds("1m"), 60u);
  EXPECT_EQ(interval_text_seconds("4h"), 14400u);
  EXPECT_EQ(interval_text_seconds("1d"), 86400u);
  // Case matters, and "3m" is refused although it is well formed.
  for (const char* bad : {"1M", "60", "", "1m ", "3m"}) EXPECT_EQ(interval_text_seconds(bad), std::nullopt) << bad;
}

TEST(SmallParsers, Year) {
  // The sign takes one of the four places, leaving three digits.
  EXPECT_EQ(parse_year4("2026"), 2026);
  EXPECT_EQ(parse_year4("+987"), 987);
  EXPECT_EQ(parse_year4("-044"), -44);
  for (const char* bad : {"202", "20261", "20a6", "+98", "--12", "+-12", " 987"}) {
    EXPECT_EQ(parse_year4(bad), std::nullopt) << bad;
  }
}

TEST(SmallParsers, DirectorySizeSkipsLinks) {
  namespace fs = std::filesystem;
  korvid::testing::TempDir tmp;
  // The temporary stream closes at the end of the statement, so the bytes are on file before sizes
  // are read.
  const auto write = [](const fs::path& p, size_t n) { std::ofstream(p, std::ios::binary) << std::string(n, 'x'); };
  fs::create_directories(tmp / "a/b");
  write(tmp / "top", 10);
  write(tmp / "a/mid", 200);
  write(tmp / "a/b/deep", 3000);
  // Counting this link's target would add 3000, and descending through the next one 3200.
  fs::create_symlink(tmp / "a/b/deep", tmp / "file_link");
  fs::create_directory_symlink(tmp / "a", tmp / "dir_link");

  uint64_t total = 5;  // a running total is added to
  ASSERT_TRUE(dir_size_total(tmp.path(), total).ok());
  EXPECT_EQ(total, 5u + 10 + 200 + 3000);

  uint64_t untouched = 7;
  EXPECT_FALSE(dir_size_total(tmp / "missing", untouched).ok());
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace korvid::texts
