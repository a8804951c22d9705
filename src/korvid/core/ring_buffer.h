// PrintRing: the last 1000 live prints of a market with running sums over every print ever
// pushed. Storage is allocated once; a push never allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/core/types.h"

namespace korvid::core {

inline constexpr uint64_t kPrintRingCapacity = 1000;

struct PrintRing {
  std::vector<RingPrint> storage;  // sized to capacity up front
  uint64_t capacity = kPrintRingCapacity;
  uint64_t head = 0;  // filling: next free slot; full: oldest entry (overwritten next)
  uint64_t len = 0;
  int64_t delta = 0;    // buys minus sells, every print since creation (wraps like the sums it mirrors)
  uint64_t volume = 0;  // every print since creation

  explicit PrintRing(uint64_t cap = kPrintRingCapacity) : storage(cap), capacity(cap) {}
};

void print_ring_push(PrintRing& ring, const TradePrint& p, uint16_t millis);
// The newest min(n, len) entries, oldest first.
std::vector<const RingPrint*> print_ring_latest(const PrintRing& ring, uint64_t n);
std::vector<RingPrint> print_ring_collect(const PrintRing& ring, uint64_t n);
std::vector<TradePrint> print_ring_collect_compact(const PrintRing& ring, uint64_t n);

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
