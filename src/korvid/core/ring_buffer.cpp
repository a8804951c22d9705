/*
 * Copies a ring's newest prints out as pointers, full entries or compact records, each time
 * through print_ring_for_each_latest. The pointers aim into the ring's own storage, so a later
 * push can overwrite the print behind them.
 */
#include "korvid/core/ring_buffer.h"

#include <algorithm>

namespace korvid::core {

std::vector<const RingPrint*> print_ring_latest(const PrintRing& ring, uint64_t n) {
  std::vector<const RingPrint*> out;
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n, [&](const RingPrint& e) { out.push_back(&e); });
  return out;
}

std::vector<RingPrint> print_ring_collect(const PrintRing& ring, uint64_t n) {
  std::vector<RingPrint> out;
  // Callers may pass UINT64_MAX for the whole ring, so the reservation is capped by len.
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n, [&](const RingPrint& e) { out.push_back(e); });
  return out;
}

std::vector<TradePrint> print_ring_collect_compact(const PrintRing& ring, uint64_t n) {
  std::vector<TradePrint> out;
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n, [&](const RingPrint& e) {
    out.push_back(TradePrint{e.time, e.price, e.qty, e.side});
  });
  return out;
}

}  // namespace korvid::core
