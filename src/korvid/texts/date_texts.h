// Dates, clock times, durations, candle intervals and time-zone choices as the panels show
// them. Calendar conversions are proleptic Gregorian over the years -262143..262142.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace korvid::texts {

inline constexpr int32_t MIN_YEAR = -262143;
inline constexpr int32_t MAX_YEAR = 262142;

struct Date {
  int32_t year = 1970;
  uint32_t month = 1;  // 1..12
  uint32_t day = 1;    // 1..31
};

struct IsoWeek {
  int64_t year;  // week-based year
  uint32_t week;
  friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};
// The ISO 8601 week of an existing date.
IsoWeek iso_week(int64_t year, uint32_t month, uint32_t day);

std::string format_date_dmy(std::optional<Date> date);
// "%d.%m.%y" of the UTC date.
std::string format_date_dmy_short(std::optional<int64_t> unix_seconds);
// "%H:%M:%S" in UTC; empty outside the representable years.
std::string format_time_hms_utc(int64_t unix_seconds);
// Local clock time, "%H:%M:%S" for a resolution of 0 or 1 s and "%H:%M" above. `zone` null
// means the system's zone.
std::string format_axis_time_local(int64_t unix_seconds, uint64_t resolution_seconds,
                                   const date::time_zone* zone = nullptr);
// '45 с', '12 мин', '2 ч', '1 ч 30 мин' of |seconds|.
std::string format_duration_short(int64_t seconds);
// '1м', '4ч', '1д'; other values in whole minutes.
std::string interval_short_label(uint32_t seconds);
// Mode 1 is a fixed offset east of UTC; any other mode the system's local time.
std::string time_zone_label(uint8_t mode, int32_t offset_minutes);
// A clock's zone setting: "Локальный" when absent, else as a fixed offset.
std::string zone_offset_text(std::optional<int32_t> minutes);
std::pair<int32_t, uint32_t> shift_month(int32_t year, uint32_t month, int32_t months);
// The days of the month that share the ISO week of (year, month, day); empty for a bad date.
std::vector<uint32_t> iso_week_days_in_month(int32_t year, uint32_t month, uint32_t day);

}  // namespace korvid::texts
