// Timeframe names of the chart toolbar and the candle timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvid::core {

// Seconds of "1m", "5m", "15m", "30m", "1h", "4h", "1d"; none for any other text (exact, case-sensitive).
std::optional<uint64_t> timeframe_seconds(std::string_view name);

}  // namespace korvid::core
