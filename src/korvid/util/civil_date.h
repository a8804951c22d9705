// Proleptic Gregorian dates over 64-bit day numbers (days since 1970-01-01).
#pragma once

#include <cstdint>

namespace korvid {

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

CivilDate civil_from_days(int64_t days);
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
// Days of `month` (1..12) in `year`.
unsigned days_in_month(int64_t year, unsigned month);

}  // namespace korvid
