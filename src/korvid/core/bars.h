// Bars of fixed periods and the one-second buckets of footprint cells, both fed by live prints.
// A time t is bucketed by period p as t - (t mod p).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "korvid/core/types.h"

namespace korvid::core {

inline constexpr uint64_t kMaxClosedBars = 21000;
inline constexpr uint64_t kMaxSecondBuckets = 9000;
inline constexpr size_t kMaxBucketCells = 64;

struct BarSeries {
  std::optional<Bar> current;  // the bar still being built
  std::deque<Bar> closed;      // ascending time, at most max_closed; trimmed at the front
  uint64_t period = 60;        // seconds; 0 is used as 1
  uint64_t max_closed = kMaxClosedBars;
};

struct SecondBucketRing {
  std::optional<uint64_t> last_price_key;
  std::deque<SecondBucket> buckets;  // ascending time, one per second with prints
  uint64_t max_buckets = kMaxSecondBuckets;
};

// True only when the print closed the current bar and opened a new one.
bool bar_series_push_print(BarSeries& s, const TradePrint& p);

// Merges a candle batch (any order); returns the number of bars added to `closed`.
uint64_t bar_series_merge_candles(BarSeries& s, const std::vector<Bar>& candles, uint64_t now);
void bar_series_apply_current(BarSeries& s, const std::optional<Bar>& candle);
// Appends `b` to closed and trims the oldest beyond max_closed.
void bar_series_close(BarSeries& s, const Bar& b);

void second_buckets_push_print(SecondBucketRing& ring, const TradePrint& p);
void second_buckets_push(SecondBucketRing& ring, SecondBucket b);
void second_bucket_add_print(SecondBucket& b, const TradePrint& p);
// The same with the print's price key already computed.
void second_buckets_push_keyed(SecondBucketRing& ring, const TradePrint& p, uint64_t key);
void second_bucket_add_keyed(SecondBucket& b, const TradePrint& p, uint64_t key);
// Prints sorted by time; creates buckets in time order. Returns the number placed.
uint64_t second_buckets_merge_prints(SecondBucketRing& ring, const std::vector<TradePrint>& prints);

}  // namespace korvid::core
