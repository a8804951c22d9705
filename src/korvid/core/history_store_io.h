// Candle series read from the candle segments (after migrating a legacy store of the
// instrument), and the totals of the whole segment store for the data check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvid/core/history_candle.h"
#include "korvid/core/history_file.h"

namespace korvid::core {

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

}  // namespace korvid::core
