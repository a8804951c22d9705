// PrintRing: the last 1000 live prints of a market with running sums over every print ever
// pushed. Storage is allocated once; a push never allocates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "korvid/core/types.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

inline constexpr uint64_t kPrintRingCapacity = 1000;

struct PrintRing {
  std::vector<RingPrint> storage;  // sized to capacity up front
  uint64_t capacity = kPrintRingCapacity;
  uint64_t head = 0;  // filling: next free slot; full: oldest entry (overwritten next)
  uint64_t len = 0;
  int64_t delta = 0;    // buys minus sells, every print since creation, saturating
  uint64_t volume = 0;  // every print since creation, saturating

  explicit PrintRing(uint64_t cap = kPrintRingCapacity) : storage(cap), capacity(cap) {}
};

// The newest min(n, len) entries, oldest first.
std::vector<const RingPrint*> print_ring_latest(const PrintRing& ring, uint64_t n);
std::vector<RingPrint> print_ring_collect(const PrintRing& ring, uint64_t n);
// The same entries as owned TradePrint copies (the millisecond part dropped), oldest first.
std::vector<TradePrint> print_ring_collect_compact(const PrintRing& ring, uint64_t n);

// Appends, or overwrites the oldest entry once full; millis is clamped to 999.
inline void print_ring_push(PrintRing& ring, const TradePrint& p, uint16_t millis) {
  // Sums in the market state saturate instead of wrapping. -q is ~q + 1: the signed
  // quantity without a branch on the side.
  const auto sell = static_cast<int64_t>(~side_buy_mask(p.side));
  const int64_t signed_qty = (static_cast<int64_t>(p.qty) ^ sell) - sell;
  int64_t delta;
  if (__builtin_add_overflow(ring.delta, signed_qty, &delta)) delta = signed_qty > 0 ? INT64_MAX : INT64_MIN;
  ring.delta = delta;
  ring.volume = sat_add<uint64_t>(ring.volume, p.qty);
  const RingPrint e{p.time, p.price, p.qty, p.side, std::min<uint16_t>(millis, 999)};
  // Compares instead of a modulo: this runs for every live print.
  if (ring.len < ring.capacity) {
    ring.storage[ring.len] = e;
    ring.len += 1;
    ring.head = ring.len == ring.capacity ? 0 : ring.len;
  } else {
    ring.storage[ring.head] = e;
    ring.head = ring.head + 1 == ring.capacity ? 0 : ring.head + 1;
  }
}

// Visits the same entries as print_ring_latest without building a list.
template <class F>
void print_ring_for_each_latest(const PrintRing& ring, uint64_t n, F&& f) {
  const uint64_t skip = ring.len > n ? ring.len - n : 0;
  const bool full = ring.len == ring.capacity;
  for (uint64_t i = skip; i < ring.len; ++i) {
    const uint64_t slot = full ? (ring.head + i) % ring.capacity : i;
    f(ring.storage[slot]);
  }
}

}  // namespace korvid::core
