#include "korvid/core/ring_buffer.h"

#include <algorithm>

namespace korvid::core {

void print_ring_push(PrintRing& ring, const TradePrint& p, uint16_t millis) {
  // Two's-complement wrap-around instead of signed overflow; it takes 2^63 units to get there.
  const uint64_t d = static_cast<uint64_t>(ring.delta);
  ring.delta = static_cast<int64_t>(p.side != 0 ? d + p.qty : d - p.qty);
  ring.volume += p.qty;
  const RingPrint e{p.time, p.price, p.qty, p.side, std::min<uint16_t>(millis, 999)};
  if (ring.len < ring.capacity) {
    ring.storage[ring.len] = e;
    ring.len += 1;
    ring.head = ring.len % ring.capacity;
  } else {
    ring.storage[ring.head] = e;
    ring.head = (ring.head + 1) % ring.capacity;
  }
}

std::vector<const RingPrint*> print_ring_latest(const PrintRing& ring, uint64_t n) {
  std::vector<const RingPrint*> out;
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n, [&](const RingPrint& e) { out.push_back(&e); });
  return out;
}

std::vector<RingPrint> print_ring_collect(const PrintRing& ring, uint64_t n) {
  std::vector<RingPrint> out;
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n, [&](const RingPrint& e) { out.push_back(e); });
  return out;
}

std::vector<TradePrint> print_ring_collect_compact(const PrintRing& ring, uint64_t n) {
  std::vector<TradePrint> out;
  out.reserve(std::min(n, ring.len));
  print_ring_for_each_latest(ring, n,
                             [&](const RingPrint& e) { out.push_back(TradePrint{e.time, e.price, e.qty, e.side}); });
  return out;
}

}  // namespace korvid::core
