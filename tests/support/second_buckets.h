// A print into a ring of per-second buckets the way market_push_print puts it there: with its
// price key computed first.
#pragma once

#include "korvid/core/bars.h"
#include "korvid/core/price.h"

namespace korvid::testing {

inline void second_buckets_push_print(core::SecondBucketRing& ring, const core::TradePrint& p) {
  core::second_buckets_push_keyed(ring, p, core::price_key(p.price));
}

}  // namespace korvid::testing
