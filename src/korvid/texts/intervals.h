// The seven standard candle intervals and their codes ("1m" ... "1d") as history files, the
// exchange's streams and requests and the settings name them: one table for every reader and
// writer of the codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvid::texts {

struct IntervalCode {
  uint64_t seconds = 0;
  std::string_view code;
};

inline constexpr std::array<IntervalCode, 7> kIntervalCodes = {{
    {60, "1m"},
    {300, "5m"},
    {900, "15m"},
    {1800, "30m"},
    {3600, "1h"},
    {14400, "4h"},
    {86400, "1d"},
}};

// The seconds of a code, exact and case-sensitive; none for any other text.
constexpr std::optional<uint64_t> interval_code_seconds(std::string_view code) {
  for (const IntervalCode& i : kIntervalCodes)
    if (i.code == code) return i.seconds;
  return std::nullopt;
}

// The code of a standard interval; none for any other number of seconds.
constexpr std::optional<std::string_view> interval_code(uint64_t seconds) {
  for (const IntervalCode& i : kIntervalCodes)
    if (i.seconds == seconds) return i.code;
  return std::nullopt;
}

}  // namespace korvid::texts
