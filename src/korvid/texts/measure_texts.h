// Texts of the chart's measurements, on the date texts' duration rule.
#pragma once

#include <cstdint>
#include <string>

namespace date {
class time_zone;
}

namespace korvid::texts {

// The chart ruler's read-out: "Δ +5.00 (+5.00%) · 18 бар · 1 ч 30 мин". The difference has
// `decimals` decimals, the percent two, both with a sign; bars within 1e-6 of a whole number
// have none, others one; the duration is format_duration_short's.
std::string ruler_measure_text(double price_diff, double percent, double bars, int64_t seconds, uint8_t decimals);

// The system's time zone (it reads the system's settings: look it up once per frame, not per
// text); null without a zone database, which the formatters take as UTC.
const date::time_zone* local_time_zone();

}  // namespace korvid::texts
