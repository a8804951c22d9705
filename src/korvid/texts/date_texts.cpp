#include "korvid/texts/date_texts.h"
#include "korvid/texts/measure_texts.h"
#include "korvid/texts/number_texts.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "korvid/util/civil_date.h"

namespace korvid::texts {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The seconds of the first and last representable days.
const int64_t FIRST_SECOND = days_from_civil(MIN_YEAR, 1, 1) * SECONDS_PER_DAY;
const int64_t LAST_SECOND = (days_from_civil(MAX_YEAR, 12, 31) + 1) * SECONDS_PER_DAY - 1;

bool in_range(int64_t t) { return t >= FIRST_SECOND && t <= LAST_SECOND; }

// 0 = Monday .. 6 = Sunday of a day number (1970-01-01 was a Thursday).
int64_t weekday_monday0(int64_t days) { return ((days + 3) % 7 + 7) % 7; }

std::string clock_text(int64_t t, bool seconds) {
  const int64_t s = t - floor_div(t, SECONDS_PER_DAY) * SECONDS_PER_DAY;
  if (seconds) return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{:02}:{:02}", s / 3600, s / 60 % 60);
}

// Looked up once: each lookup resolves the system's zone link on the disk, and the axes of
// every live panel ask for it on each frame.
const date::time_zone* system_zone() {
  static const date::time_zone* const zone = []() -> const date::time_zone* {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return nullptr;  // no zone database: UTC
    }
  }();
  return zone;
}

bool date_exists(int64_t y, uint32_t m, uint32_t d) { return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m); }

}  // namespace

const date::time_zone* local_time_zone() { return system_zone(); }

IsoWeek iso_week(int64_t year, uint32_t month, uint32_t day) {
  const int64_t days = days_from_civil(year, month, day);
  // The week belongs to the year of its Thursday.
  const int64_t thursday = days - weekday_monday0(days) + 3;
  const int64_t wy = civil_from_days(thursday).year;
  const int64_t first_thursday_week_start = days_from_civil(wy, 1, 1);
  return {wy, static_cast<uint32_t>((thursday - first_thursday_week_start) / 7 + 1)};
}

std::string format_date_dmy(std::optional<Date> d) {
  if (!d) return "—";
  return fmt::format("{:02}.{:02}.{}", d->day, d->month, d->year);
}

std::string format_date_dmy_short(std::optional<int64_t> t) {
  if (!t || !in_range(*t)) return "—";
  const CivilDate c = civil_from_days(floor_div(*t, SECONDS_PER_DAY));
  // "%y": the last two digits of the year, for years before 0 too.
  return fmt::format("{:02}.{:02}.{:02}", c.day, c.month, (c.year < 0 ? -c.year : c.year) % 100);
}

std::string format_time_hms_utc(int64_t t) {
  if (!in_range(t)) return {};
  return clock_text(t, true);
}

std::string format_axis_time_local(int64_t t, uint64_t resolution, const date::time_zone* zone) {
  if (!in_range(t)) return {};
  if (zone == nullptr) zone = system_zone();
  int64_t local = t;
  if (zone != nullptr) {
    const date::sys_seconds sys{std::chrono::seconds(t)};
    local += zone->get_info(sys).offset.count();
  }
  return clock_text(local, resolution <= 1);
}

std::string format_duration_short(int64_t seconds) {
  // Unsigned so the most negative duration has a magnitude.
  const uint64_t s = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  if (s < 60) return fmt::format("{} с", s);
  if (s < 3600) return fmt::format("{} мин", s / 60);
  const uint64_t h = s / 3600;
  const uint64_t m = s / 60 % 60;
  if (m == 0) return fmt::format("{} ч", h);
  return fmt::format("{} ч {} мин", h, m);
}

std::string ruler_measure_text(double price_diff, double percent, double bars, int64_t seconds, uint8_t decimals) {
  return measure_label_text({.price_change = price_diff, .percent_change = percent, .seconds = seconds, .bars = bars},
                            decimals);
}

std::string interval_short_label(uint32_t s) {
  switch (s) {
    case 60: return "1м";
    case 180: return "3м";
    case 300: return "5м";
    case 900: return "15м";
    case 1800: return "30м";
    case 3600: return "1ч";
    case 14400: return "4ч";
    case 86400: return "1д";
    default: return fmt::format("{}м", s / 60);
  }
}

std::string zone_offset_text(std::optional<int32_t> minutes) {
  return minutes ? time_zone_label(1, *minutes) : time_zone_label(0, 0);
}

std::string time_zone_label(uint8_t mode, int32_t o) {
  if (mode != 1) return "Локальный";
  if (o == 0) return "UTC";
  const char sign = o < 0 ? '-' : '+';
  const int64_t a = o < 0 ? -static_cast<int64_t>(o) : o;
  if (a % 60 == 0) return fmt::format("UTC{}{}", sign, a / 60);
  return fmt::format("UTC{}{}:{:02}", sign, a / 60, a % 60);
}

std::pair<int32_t, uint32_t> shift_month(int32_t year, uint32_t month, int32_t k) {
  month = std::clamp<uint32_t>(month, 1, 12);
  if (year < MIN_YEAR || year > MAX_YEAR) {
    year = 2026;
    month = 1;
  }
  const int64_t t = int64_t{year} * 12 + (month - 1) + k;
  const int64_t y = floor_div(t, 12);
  // |k| < 2^31 months moves at most about 1.8e8 years from a representable one: fits 32 bits.
  return {static_cast<int32_t>(y), static_cast<uint32_t>(t - 12 * y + 1)};
}

std::vector<uint32_t> iso_week_days_in_month(int32_t year, uint32_t month, uint32_t day) {
  if (month >= 13 || day >= 32 || !date_exists(year, month, day)) return {};
  const IsoWeek w = iso_week(year, month, day);
  std::vector<uint32_t> out;
  const uint32_t n = days_in_month(year, month);
  // The week lies within six days of `day`; only those can match.
  const uint32_t lo = day > 6 ? day - 6 : 1;
  const uint32_t hi = std::min(n, day + 6);
  for (uint32_t d = lo; d <= hi; ++d) {
    if (iso_week(year, month, d) == w) out.push_back(d);
  }
  return out;
}

}  // namespace korvid::texts
