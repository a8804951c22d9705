// Period columns of the DOM: per panel one bucket per distinct (period, column kind,
// load_history) of its columns. A bucket records the market's per-price totals when its
// period starts (the baseline) and, with load_history, what was traded between the period's
// start and the column's first sight of it (the seed, summed from the one-second slices).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/enums.h"
#include "korvid/ui/panels/dom/views.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::dom {

// Per-price sums of the slices with start <= time < end (saturating), price ascending.
std::vector<core::LevelVolume> slice_ring_sum(const core::SecondBucketRing& ring, uint64_t start, uint64_t end);

// Once per tick with the current Unix second. A market's snapshots older than the longest
// load_history period its DOM panels show are dropped.
void refresh_col_buckets(kit::UiContext& ui, DomViews& views, uint64_t now);

}  // namespace korvid::ui::panels::dom
