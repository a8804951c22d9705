/*
 * Turns one legacy candle file into a candle series. candle_store_parse checks the header, reads
 * the records that are really there, drops the unusable ones and merges the rest into a new
 * series. candle_store_load reads the file, passes its bytes on and replaces each failure with an
 * empty series, so its callers need no error path.
 */
#include "korvid/core/history_legacy_candles.h"

#include <cmath>

#include "korvid/util/log.h"

namespace korvid::core {
namespace {

spdlog::logger& logger() { return log::get("korvid::core::history_store_io"); }

// A legacy file past this is not loaded; 20000 candles take 1.1 MB.
constexpr size_t kLegacyFileMax = size_t{256} << 20;

// A record that fails here is dropped alone and does not spoil the file. A flat candle with low
// equal to high passes.
bool usable(const Candle& c) {
  return c.time != 0 && std::isfinite(c.open) && std::isfinite(c.high) && std::isfinite(c.low) &&
         std::isfinite(c.close) && c.open > 0 && c.low <= c.high;
}

}  // namespace

Result<CandleSeries> candle_store_parse(std::string_view bytes, std::string_view symbol, uint64_t interval_sec,
                                        uint64_t max_len) {
  // Checked first, because the fixed offsets read below (8, 12 and 20) all lie within these 24
  // bytes.
  if (bytes.size() < kLegacyCandleHeaderSize) return Error(ErrorKind::Invalid, "store header is short");
  const auto* b = bytes_of(bytes);
  if (bytes.substr(0, 8) != kLegacyCandleMagic) return Error(ErrorKind::Invalid, "store magic is foreign");
  uint32_t version = get_u32(b + 8);
  if (version != 1) return Error(ErrorKind::Invalid, "store version " + std::to_string(version) + " is unknown");
  int64_t stored = static_cast<int64_t>(get_u64(b + 12));
  if (stored != static_cast<int64_t>(interval_sec)) {
    return Error(ErrorKind::Invalid,
                 "store interval " + std::to_string(stored) + " != " + std::to_string(interval_sec));
  }
  const uint64_t count = get_u32(b + 20);
  // The header's count is only an upper limit, so a file cut short still gives its whole records
  // and the reserve below stays within the file's size. With a count of 100 and 2274 bytes, (2274
  // - 24) / 56 leaves 40 records and ignores the last 10 bytes.
  const uint64_t present = std::min<uint64_t>(count, (bytes.size() - kLegacyCandleHeaderSize) / kCandleRecordSize);
  std::vector<Candle> kept;
  kept.reserve(present);
  for (uint64_t i = 0; i < present; ++i) {
    Candle c = read_candle_record(b + kLegacyCandleHeaderSize + i * kCandleRecordSize);
    if (usable(c)) kept.push_back(c);
  }
  CandleSeries series = candle_series_new(std::string(symbol), interval_sec, max_len);
  merge_closed_candles(series, kept);
  return series;
}

CandleSeries candle_store_load(const stdfs::path& path, std::string_view symbol, uint64_t interval_sec,
                               uint64_t max_len) {
  auto bytes = fs::read_file(path, kLegacyFileMax);
  if (!bytes) {
    // A missing file is an ordinary case and stays silent; other read errors are logged, since the
    // result looks the same to the caller.
    if (bytes.error().kind != ErrorKind::NotFound) {
      logger().warn("history store {}: cannot read ({}); the store is empty", path.string(), bytes.error().message);
    }
    return candle_series_new(std::string(symbol), interval_sec, max_len);
  }
  auto series = candle_store_parse(*bytes, symbol, interval_sec, max_len);
  if (!series) {
    logger().warn("history store {}: broken ({}); the store is empty", path.string(), series.error().message);
    return candle_series_new(std::string(symbol), interval_sec, max_len);
  }
  return std::move(*series);
}

}  // namespace korvid::core
