/*
 * Folds the footprint cells of a time window into one running total per price, saturating rather
 * than wrapping.
 */
#include "korvid/ui/kit/caches.h"

#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

PriceWindowSums price_window_sums(const std::deque<core::SecondBucket>& ring, std::uint64_t from, std::uint64_t to) {
  PriceWindowSums out;
  for (const core::SecondBucket& b : ring) {
    // Stopping here relies on the ring's ascending times; in an unsorted ring, later buckets
    // inside the window would be missed.
    if (b.time >= to) break;
    if (b.time < from) continue;
    for (const core::FootprintCell& c : b.cells) {
      core::LevelVolume& s = out[c.price];
      s.price = c.price;
      s.total = sat_add(s.total, sat_add(c.sell, c.buy));
      s.sell = sat_add(s.sell, c.sell);
      s.buy = sat_add(s.buy, c.buy);
      s.sell_count = sat_add(s.sell_count, c.sell_count);
      s.buy_count = sat_add(s.buy_count, c.buy_count);
    }
  }
  return out;
}

}  // namespace korvid::ui::kit
