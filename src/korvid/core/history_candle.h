// Candles as stored and as held: the 56-byte candle record, the candle series with its one
// merge rule, and the comparison of stored closed candles with fresh ones.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::core {

struct Candle {
  uint64_t time = 0;  // open time, Unix seconds UTC
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  uint64_t volume = 0;  // base quantity x 10^quantity decimals, rounded
  uint32_t trades = 0;
  friend bool operator==(const Candle&, const Candle&) = default;
};

// Record: u64 time, f64 open, high, low, close, u64 volume, u32 trades, 4 zero bytes.
inline constexpr size_t kCandleRecordSize = 56;
static_assert(kCandleRecordSize == 8 + 4 * 8 + 8 + 4 + 4);
inline constexpr uint64_t kSeriesMaxLen = 20000;

struct CandleSeries {
  std::string symbol;
  std::vector<Candle> candles;  // ascending open time, one candle per open time
  uint64_t interval = 1;        // seconds, at least 1
  uint64_t revision = 0;        // raised by every merge that changed anything
  uint64_t max_len = kSeriesMaxLen;
};

CandleSeries candle_series_new(std::string symbol, uint64_t interval, uint64_t max_len);

struct MergeStats {
  uint64_t inserted = 0;
  uint64_t replaced = 0;
  uint64_t live_dropped = 0;
  uint64_t trimmed = 0;
  friend bool operator==(const MergeStats&, const MergeStats&) = default;
};

// Valid candles before the period that holds now_sec enter in time order; one of the same
// open time replaces the held one only with more volume; the oldest go past max_len.
MergeStats history_merge_bars(CandleSeries& series, std::span<const Candle> candles, uint64_t now_sec);

// Merges stored candles as closed ones: "now" is taken one interval past the newest.
void merge_closed_candles(CandleSeries& series, const std::vector<Candle>& candles);

void write_candle_record(unsigned char* out, const Candle& c);
Candle read_candle_record(const unsigned char* in);

// u32 count followed by the records.
std::string encode_candle_payload(std::span<const Candle> candles);
// The records of a usable payload (at least 4 bytes, count >= 1, room for every record).
std::optional<std::vector<Candle>> decode_candle_payload(std::string_view payload);

struct CandleComparison {
  enum Kind : uint8_t { NothingStored = 0, NothingComparable = 1, Matched = 2, Mismatch = 3 };
  Kind kind = NothingStored;
  uint64_t count = 0;
  uint64_t time = 0;  // Mismatch: open time of the first stored candle that differs
  friend bool operator==(const CandleComparison&, const CandleComparison&) = default;
};

// Compares the newest 20 closed stored candles with the closed fresh ones of the same time,
// prices within a relative 1e-9.
CandleComparison compare_closed_candles(const CandleSeries& stored, std::span<const Candle> fresh, uint64_t now);

}  // namespace korvid::core
