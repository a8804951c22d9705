// What a bubble DOM keeps of its footprint columns between model builds: each column's
// per-key sums, sub-tick ends, first and last keys and point of control, valid while its
// step, start and the headers of its seconds (count of cells, volume, trades) are unchanged.
// A new print changes only the newest column's headers, so only that one is read again; a
// backfill into an older second changes that column's headers and rebuilds it. A build with
// the cache equals a build without one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/panels/bubble/model.h"

namespace korvid::ui::panels::bubble {

struct SecondHeader {
  uint64_t time = 0;
  uint64_t cells = 0;
  uint64_t volume = 0;
  uint32_t trades = 0;
  friend bool operator==(const SecondHeader&, const SecondHeader&) = default;
};

// The highest or lowest sub-tick of a key with the volumes at it.
struct SubTickSum {
  bool set = false;
  uint64_t sub = 0;
  uint64_t sell = 0, buy = 0;
};

struct ColumnKey {
  int64_t key = 0;
  uint64_t sell = 0, buy = 0, total = 0;  // saturating sums
  SubTickSum top, bottom;
};

// One footprint column as read from its seconds.
struct ColumnRead {
  bool valid = false;
  uint64_t start = 0, bucket = 0, step = 0, raw_tick = 0;
  std::vector<SecondHeader> headers;  // newest second first
  std::vector<ColumnKey> keys;        // ascending, only keys with volume
  uint64_t sell_total = 0, buy_total = 0;
  std::optional<int64_t> first_key, last_key;
  uint64_t poc_volume = 0;  // the largest per-key sum, the higher key on a tie
  int64_t poc_key = 0;
};

struct BubbleColumnCache {
  std::array<ColumnRead, kBubbleColumns> columns;
  uint64_t reads = 0;  // columns read from their seconds (saturating)
  std::string symbol;  // the instrument the columns were read from
  // Working lists, reused.
  std::array<std::vector<const core::SecondBucket*>, kBubbleColumns> seconds;
  std::array<std::vector<SecondHeader>, kBubbleColumns> headers;
  std::vector<ColumnKey> scratch;
};

// The bubble model's build: a column whose seconds did not change is taken from `cache`.
BubbleDomModel bubble_dom_build_rows(const core::MarketState& m, const BubbleBuildInputs& in, BubbleColumnCache& cache);

}  // namespace korvid::ui::panels::bubble
