/*
 * Checks calendar arithmetic and the short date, time, duration and zone texts at their edges: ISO
 * weeks around New Year, times before 1970, the first and last supported years and the smallest
 * integers. Most tests run a table of inputs through one function, and unix_at turns civil dates
 * into the Unix seconds that the formatters take. Input that cannot be shown gives a dash, an
 * empty text or an empty list, depending on the function.
 */
#include "korvid/texts/date_texts.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "korvid/util/civil_date.h"

namespace korvid::texts {
namespace {

// Does no range check of its own, so tests can build times just outside MIN_YEAR and MAX_YEAR.
// Times before 1970 come out negative.
int64_t unix_at(int64_t y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

using Days = std::vector<uint32_t>;

TEST(DateTexts, IsoWeeksAtYearEdges) {
  // An ISO week belongs to the year that holds its Thursday. 2025-12-29 is a Monday whose Thursday
  // is 2026-01-01, so it is in week 1 of 2026.
  struct Case {
    int32_t y;
    uint32_t m, d;
    IsoWeek week;
  } cases[] = {
      {2027, 1, 1, {2026, 53}},                               // a Friday: the last week of the year before
      {2026, 12, 31, {2026, 53}}, {2025, 12, 29, {2026, 1}},  // a Monday in the next ISO year
      {2026, 1, 1, {2026, 1}},    {2021, 1, 3, {2020, 53}},  {2024, 12, 30, {2025, 1}},
      {2026, 3, 4, {2026, 10}},   {-1, 1, 1, {-2, 53}},  // year -2 began on a Thursday
  };
  for (const auto& c : cases) EXPECT_EQ(iso_week(c.y, c.m, c.d), c.week) << c.y << "-" << c.m << "-" << c.d;

  // The list is the Monday to Sunday week cut to the month of the given date: 2026-03-01 is a
  // Sunday, so its six earlier days fall in February and only day 1 is left.
  EXPECT_EQ(iso_week_days_in_month(2026, 3, 4), (Days{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(iso_week_days_in_month(2026, 3, 1), (Days{1}));
  EXPECT_EQ(iso_week_days_in_month(2026, 3, 31), (Days{30, 31}));
  EXPECT_EQ(iso_week_days_in_month(2027, 1, 1), (Days{1, 2, 3}));
  EXPECT_EQ(iso_week_days_in_month(2025, 12, 30), (Days{29, 30, 31}));
  EXPECT_EQ(iso_week_days_in_month(2024, 2, 29), (Days{26, 27, 28, 29}));
  // Dates that do not exist give an empty list; they are not rolled over into the next month.
  EXPECT_EQ(iso_week_days_in_month(2025, 2, 29), Days{});
  EXPECT_EQ(iso_week_days_in_month(2026, 13, 1), Days{});
  EXPECT_EQ(iso_week_days_in_month(2026, 1, 32), Days{});
  EXPECT_EQ(iso_week_days_in_month(2026, 0, 1), Days{});
}

TEST(DateTexts, DatesAndUtcTimes) {
  EXPECT_EQ(format_date_dmy(Date{2026, 3, 5}), "05.03.2026");
  // The year is not padded to four digits.
  EXPECT_EQ(format_date_dmy(Date{987, 2, 1}), "01.02.987");
  EXPECT_EQ(format_date_dmy(std::nullopt), "—");

  EXPECT_EQ(format_date_dmy_short(unix_at(2026, 3, 5, 23, 59, 59)), "05.03.26");
  EXPECT_EQ(format_date_dmy_short(unix_at(1969, 12, 31, 23)), "31.12.69");  // negative times floor
  // The two digits come from the year without its sign: -101 gives 01.
  EXPECT_EQ(format_date_dmy_short(unix_at(-101, 7, 4)), "04.07.01");
  EXPECT_EQ(format_date_dmy_short(unix_at(MAX_YEAR + 1, 1, 1)), "—");
  EXPECT_EQ(format_date_dmy_short(std::nullopt), "—");

  EXPECT_EQ(format_time_hms_utc(unix_at(2026, 3, 5, 14, 3, 9)), "14:03:09");
  // One second before the epoch is the last second of the day before, so the remainder must be
  // floored, not cut toward zero.
  EXPECT_EQ(format_time_hms_utc(-1), "23:59:59");
  EXPECT_EQ(format_time_hms_utc(unix_at(MIN_YEAR, 1, 1)), "00:00:00");
  // A time outside the supported years gives an empty text here, where the date functions give a
  // dash.
  EXPECT_EQ(format_time_hms_utc(unix_at(MIN_YEAR, 1, 1) - 1), "");
  EXPECT_EQ(format_time_hms_utc(INT64_MAX), "");
}

TEST(DateTexts, AxisTimeInAGivenZone) {
  const date::time_zone* kolkata = date::locate_zone("Asia/Kolkata");  // fixed +5:30
  const int64_t t = unix_at(2026, 3, 5, 14, 3, 9);
  // 14:03:09 UTC plus 5:30 is 19:33:09. The second argument decides on seconds: 0 and 1 show them,
  // 5 does not.
  EXPECT_EQ(format_axis_time_local(t, 0, kolkata), "19:33:09");
  EXPECT_EQ(format_axis_time_local(t, 1, kolkata), "19:33:09");
  EXPECT_EQ(format_axis_time_local(t, 5, kolkata), "19:33");
  EXPECT_EQ(format_axis_time_local(unix_at(MAX_YEAR + 1, 1, 1), 1, kolkata), "");

  // The offset is the one of the date in question, summer time included.
  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  EXPECT_EQ(format_axis_time_local(unix_at(2026, 1, 15, 12), 60, berlin), "13:00");
  EXPECT_EQ(format_axis_time_local(unix_at(2026, 7, 15, 12), 60, berlin), "14:00");
  // The system zone answers some clock time.
  EXPECT_EQ(format_axis_time_local(t, 60).size(), 5u);
}

TEST(DateTexts, DurationsIntervalsAndZoneLabels) {
  // Units are cut, not rounded (3599 s is 59 minutes), there is no unit above hours, and the sign
  // is dropped. INT64_MIN has no positive int64_t counterpart, so its size must be taken without a
  // signed negation.
  struct Duration {
    int64_t s;
    const char* text;
  } durations[] = {
      {45, "45 с"},  {0, "0 с"},    {-90, "1 мин"},       {720, "12 мин"}, {3599, "59 мин"},
      {3600, "1 ч"}, {7200, "2 ч"}, {5400, "1 ч 30 мин"}, {86400, "24 ч"}, {INT64_MIN, "2562047788015215 ч 30 мин"},
  };
  for (const auto& c : durations) EXPECT_EQ(format_duration_short(c.s), c.text) << c.s;

  // Whole minutes by integer division, so 30 s gives 0. Of the hour lengths here only 3600 and
  // 14400 get an hour label; 7200 stays 120 minutes.
  struct Interval {
    uint32_t s;
    const char* text;
  } intervals[] = {
      {60, "1м"},    {180, "3м"}, {300, "5м"},    {900, "15м"}, {1800, "30м"}, {3600, "1ч"}, {14400, "4ч"},
      {86400, "1д"}, {120, "2м"}, {7200, "120м"}, {30, "0м"},   {0, "0м"},     {240, "4м"},
  };
  for (const auto& c : intervals) EXPECT_EQ(interval_short_label(c.s), c.text) << c.s;

  // The minutes count only in mode 1. The sign has to be written apart from the hours, since -30
  // has 0 hours and would otherwise lose it.
  struct Zone {
    uint8_t mode;
    int32_t minutes;
    const char* text;
  } zones[] = {
      {0, 180, "Локальный"},
      {2, 0, "Локальный"},
      {1, 0, "UTC"},
      {1, 180, "UTC+3"},
      {1, -300, "UTC-5"},
      {1, 840, "UTC+14"},
      {1, 330, "UTC+5:30"},
      {1, 345, "UTC+5:45"},
      {1, -570, "UTC-9:30"},
      {1, -30, "UTC-0:30"},
      {1, INT32_MIN, "UTC-35791394:08"},
  };
  for (const auto& c : zones) EXPECT_EQ(time_zone_label(c.mode, c.minutes), c.text) << c.minutes;
}

TEST(DateTexts, ShiftMonth) {
  using YM = std::pair<int32_t, uint32_t>;
  // A month out of range is clamped (0 to 1, 99 to 12), while a year out of range replaces year
  // and month with January 2026 before the shift. The division must floor for year 0 minus one
  // month to reach December of -1.
  struct Case {
    int32_t y;
    uint32_t m;
    int32_t k;
    YM out;
  } cases[] = {
      {2026, 1, -1, {2025, 12}}, {2025, 12, 1, {2026, 1}},        {2026, 5, -17, {2024, 12}}, {2026, 0, 1, {2026, 2}},
      {2026, 99, 0, {2026, 12}}, {MAX_YEAR + 1, 7, 1, {2026, 2}}, {0, 1, -1, {-1, 12}},       {2026, 1, 0, {2026, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(shift_month(c.y, c.m, c.k), c.out) << c.y << "/" << c.m << " + " << c.k;
}

}  // namespace
}  // namespace korvid::texts
