// Legacy candle files, one per symbol and timeframe, kept by earlier versions; only the
// migration reads them and nothing writes them.
//
//   "ZELKHIST" u32 version=1 i64 interval u32 count, then count 56-byte candle records
#pragma once

#include <cstdint>
#include <string_view>

#include "korvid/core/history_candle.h"
#include "korvid/core/history_file.h"
#include "korvid/util/result.h"

namespace korvid::core {

inline constexpr std::string_view kLegacyCandleMagic = "ZELKHIST";
inline constexpr size_t kLegacyCandleHeaderSize = 24;
static_assert(kLegacyCandleHeaderSize == 8 + 4 + 8 + 4);

// An error text for a file that is no legacy candle file of this interval.
Result<CandleSeries> candle_store_parse(std::string_view bytes, std::string_view symbol, uint64_t interval_sec,
                                        uint64_t max_len);
// Never fails: a missing, unreadable or broken file gives an empty series.
CandleSeries candle_store_load(const stdfs::path& path, std::string_view symbol, uint64_t interval_sec,
                               uint64_t max_len);

}  // namespace korvid::core
