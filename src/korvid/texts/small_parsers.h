// Small shared routines: the wall clock in milliseconds, calendar periods, candle intervals,
// futures base codes, the four-character year field and the size of a directory tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/util/result.h"

namespace korvid {
class Clock;
}

namespace korvid::texts {

// Milliseconds since 1970-01-01 UTC of the clock's wall time; 0 before 1970.
uint64_t now_unix_ms(const Clock& clock);

enum class PeriodUnit : uint8_t { Day = 0, Week = 1, Month = 2 };
// Start and end (Unix seconds) of the day, Monday week or civil month holding `unix_seconds`;
// any unit other than week and month is a day.
std::pair<uint64_t, uint64_t> calendar_period(uint64_t unix_seconds, uint8_t unit);

// The nearest of the seven candle intervals; a tie goes to the smaller one.
uint64_t snap_interval_sec(uint64_t seconds);
// "1м" ... "4ч", "1Д" of the snapped interval (chart and history series labels).
std::string_view interval_series_label(uint64_t seconds);
// "1m", "5m", "15m", "30m", "1h", "4h", "1d" exactly.
std::optional<uint64_t> interval_text_seconds(std::string_view text);


// "+ddd", "-ddd" or "dddd".
std::optional<int32_t> parse_year4(std::string_view four);

// Adds the sizes of the files under `dir` to `total`, walking subdirectories; symbolic links
// are skipped, and errors below the top directory are ignored. Fails when `dir` cannot be listed.
Status dir_size_total(const std::filesystem::path& dir, uint64_t& total);

}  // namespace korvid::texts
