/*
 * Snaps a bucket length by smallest distance: 10 lies 5 away from both 5 and 15 and becomes 15.
 */
#include "korvid/ui/model/heatmap_resolution.h"

#include <algorithm>
#include <limits>

namespace korvid::ui::model {

uint64_t heatmap_snap_resolution(uint64_t v) {
  if (v == 0 || v == 1 || v == 5 || v == 15 || v == 60) return std::max<uint64_t>(v, 1);
  uint64_t best = 1, best_d = std::numeric_limits<uint64_t>::max();
  for (uint64_t c : {1, 5, 15, 60}) {
    // Larger minus smaller, as an unsigned difference would otherwise wrap.
    const uint64_t d = v > c ? v - c : c - v;
    if (d <= best_d) best = c, best_d = d;  // ascending: a tie goes to the larger
  }
  return best;
}

}  // namespace korvid::ui::model
