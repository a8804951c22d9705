/*
 * Resolves timeframe names by passing them unchanged to texts::interval_code_seconds.
 */
#include "korvid/core/timeframe.h"

#include "korvid/texts/intervals.h"

namespace korvid::core {

std::optional<uint64_t> timeframe_seconds(std::string_view name) { return texts::interval_code_seconds(name); }

}  // namespace korvid::core
