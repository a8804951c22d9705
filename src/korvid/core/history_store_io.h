// Candle series from stored bytes: legacy "ZELKHIST" candle files and the candle segments,
// and the totals of the whole segment store for the data check.
//
//   ZELKHIST: "ZELKHIST" u32 version=1 i64 interval u32 count, then count 56-byte records
#pragma once

#include <cstdint>
#include <string>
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

// Migrates a legacy store of the instrument first.
CandleSeries history_read_candles(const stdfs::path& root, std::string_view source, std::string_view symbol,
                                  uint64_t interval_sec, uint64_t max_len);

struct SegmentScanTotals {
  uint64_t stores = 0;
  uint64_t blocks = 0;
  uint64_t unreadable = 0;
  uint64_t damaged_days = 0;
  friend bool operator==(const SegmentScanTotals&, const SegmentScanTotals&) = default;
};
SegmentScanTotals history_scan_segments(const stdfs::path& root);

// Set-aside stores ("x.stale", "x.stale.3") are skipped by every walk of the root; names
// that are not valid UTF-8 pass.
bool history_walk_name_passes(const std::string& name);

}  // namespace korvid::core
