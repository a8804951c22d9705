// Bars of fixed periods and the one-second buckets of footprint cells, both fed by live prints.
// A time t is bucketed by period p as t - (t mod p).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "korvid/core/types.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

inline constexpr uint64_t kMaxClosedBars = 21000;
inline constexpr uint64_t kMaxSecondBuckets = 9000;
inline constexpr size_t kMaxBucketCells = 64;

struct BarSeries {
  std::optional<Bar> current;  // the bar still being built
  std::deque<Bar> closed;      // ascending time, at most max_closed; trimmed at the front
  uint64_t period = 60;        // seconds; 0 is used as 1
  uint64_t max_closed = kMaxClosedBars;
  // Raised by every routine that changes `closed` or `current`: a reader that saw the same
  // count (on the same series) saw the same bars.
  uint64_t changes = 0;
};

// Where each price of the newest bucket sits among its cells, so a live print finds its cell
// without scanning. It describes the bucket of `time` whose cells start at `data` and number
// `cells`; when the newest bucket is not that one any more (another writer appended, grew or
// replaced it) the slow path scans and rebuilds it.
struct NewestCellIndex {
  static constexpr size_t kSlots = 128;  // a power of two, at least twice kMaxBucketCells
  uint64_t time = 0;
  size_t cells = SIZE_MAX;  // SIZE_MAX: describes nothing
  const FootprintCell* data = nullptr;
  uint8_t generation = 0;      // slots of another generation are free
  uint16_t slot[kSlots] = {};  // generation << 8 | cell index

  bool slot_used(size_t s) const { return (slot[s] >> 8) == generation; }
  size_t cell_at(size_t s) const { return slot[s] & 0xFF; }
  void set(size_t s, size_t cell) { slot[s] = static_cast<uint16_t>(generation << 8 | cell); }
};

struct SecondBucketRing {
  std::optional<uint64_t> last_price_key;
  std::deque<SecondBucket> buckets;  // ascending time, one per second with prints
  uint64_t max_buckets = kMaxSecondBuckets;
  NewestCellIndex newest;  // derived from buckets.back(); never read by others
};

// Merges a candle batch (any order); returns the number of bars added to `closed`.
uint64_t bar_series_merge_candles(BarSeries& s, const std::vector<Bar>& candles, uint64_t now);
void bar_series_apply_current(BarSeries& s, const std::optional<Bar>& candle);
// Appends `b` to closed and trims the oldest beyond max_closed.
void bar_series_close(BarSeries& s, const Bar& b);
// The closed bars then the current one, in time order, into `out` (cleared first, its room
// kept): merged into buckets of `period` when that is longer than the series' own period, else
// copied. Closed bars at the all-ones time are skipped. The series is not changed.
void bar_series_rebucket(const BarSeries& s, uint64_t period, std::vector<Bar>& out);
// Appends `b`, later than the bars of `out`, to the bucket of `period` (> 0) its time falls in:
// merged into the last bar when that is the same bucket, else a new bar timed at the bucket.
void bar_bucket_add(std::vector<Bar>& out, const Bar& b, uint64_t period);
// Folds `b`, the later bar, into `into`: high and low widen, close follows `b`, volume and trades
// add up saturating; time and open stay.
void bar_merge(Bar& into, const Bar& b);

void second_bucket_add_print(SecondBucket& b, const TradePrint& p);
void second_bucket_add_keyed(SecondBucket& b, const TradePrint& p, uint64_t key);
// Prints sorted by time; creates buckets in time order. Returns the number placed.
uint64_t second_buckets_merge_prints(SecondBucketRing& ring, const std::vector<TradePrint>& prints);

// Every live print runs the two operations below: the common case (the print falls in the
// current bar, or in the newest second with its cell found by the index) is inline here, the
// rest in bars.cpp.
namespace detail {

bool bar_series_push_print_slow(BarSeries& s, const TradePrint& p);
void second_buckets_push_slow(SecondBucketRing& ring, const TradePrint& p, uint64_t key);

inline void bar_add_print(Bar& b, const TradePrint& p) {
  if (p.price > b.high) b.high = p.price;
  if (p.price < b.low) b.low = p.price;
  b.close = p.price;
  b.volume += p.qty;
  b.trades += 1;
}

// Fibonacci hashing: the price keys of one second differ in their low digits only.
inline size_t newest_slot(uint64_t key) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 57) & (NewestCellIndex::kSlots - 1);
}

inline void bucket_totals_add(SecondBucket& b, const TradePrint& p) {
  b.volume = sat_add<uint64_t>(b.volume, p.qty);
  b.trades = sat_add<uint32_t>(b.trades, 1);
}

// Branch-free in the side (see side_buy_mask).
inline void cell_add(FootprintCell& c, const TradePrint& p) {
  const uint64_t buy = side_buy_mask(p.side);
  const uint64_t qty = p.qty;
  c.buy = sat_add<uint64_t>(c.buy, qty & buy);
  c.buy_count = sat_add<uint32_t>(c.buy_count, static_cast<uint32_t>(buy & 1));
  c.sell = sat_add<uint64_t>(c.sell, qty & ~buy);
  c.sell_count = sat_add<uint32_t>(c.sell_count, static_cast<uint32_t>(~buy & 1));
}

// A new cell for the print's price at the end of the bucket's cells.
inline void cell_append(SecondBucket& b, const TradePrint& p, uint64_t key) {
  FootprintCell& c = b.cells.emplace_back();  // in place, no temporary copied in
  c.price = key;
  cell_add(c, p);
}

}  // namespace detail

// True only when the print closed the current bar and opened a new one.
inline bool bar_series_push_print(BarSeries& s, const TradePrint& p) {
  // The main series is one minute: a constant divisor is a multiplication.
  if (s.current && s.period == 60 && p.time - p.time % 60 == s.current->time) {
    detail::bar_add_print(*s.current, p);
    ++s.changes;
    return false;
  }
  return detail::bar_series_push_print_slow(s, p);
}

// A live print into the bucket of its second (a newer second opens a bucket and drops the
// oldest beyond max_buckets); `key` is the print's price key, computed once per print.
inline void second_buckets_push_keyed(SecondBucketRing& ring, const TradePrint& p, uint64_t key) {
  if (!ring.buckets.empty()) {
    SecondBucket& b = ring.buckets.back();
    NewestCellIndex& ix = ring.newest;
    if (b.time == p.time && ix.time == p.time && ix.cells == b.cells.size() && ix.data == b.cells.data()) {
      size_t s = detail::newest_slot(key);
      for (; ix.slot_used(s); s = (s + 1) & (NewestCellIndex::kSlots - 1)) {
        FootprintCell& c = b.cells[ix.cell_at(s)];
        if (c.price == key) {
          detail::bucket_totals_add(b, p);
          detail::cell_add(c, p);
          ring.last_price_key = key;
          return;
        }
      }
      // A new price of this second.
      if (b.cells.size() >= kMaxBucketCells) {
        detail::bucket_totals_add(b, p);
        ring.last_price_key = key;
        return;
      }
      if (b.cells.size() < b.cells.capacity()) {  // no reallocation: the index stays valid
        detail::bucket_totals_add(b, p);
        detail::cell_append(b, p, key);
        ix.set(s, b.cells.size() - 1);
        ix.cells = b.cells.size();
        ring.last_price_key = key;
        return;
      }
    }
  }
  detail::second_buckets_push_slow(ring, p, key);
}

}  // namespace korvid::core
