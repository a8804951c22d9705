// Footprint bars under construction from a stream of trade prints: the history loader feeds
// archive rows and REST pages into one accumulator and takes snapshots as it goes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/core/print_codec.h"

namespace korvid::core {

struct FootprintPrint {
  uint64_t time = 0;  // Unix seconds
  double price = 0;
  uint32_t qty = 0;  // base quantity x 10^quantity decimals
  uint8_t side = 0;  // 1: the buyer was the aggressor
  friend bool operator==(const FootprintPrint&, const FootprintPrint&) = default;
};

// A print whose price key (price_key of its price) was worked out already, for a caller that
// needs the key for more than the bars.
struct FootprintKeyedPrint {
  uint64_t time = 0;  // Unix seconds
  uint64_t key = 0;
  uint32_t qty = 0;
  uint8_t side = 0;
};

struct FootprintAccumulator {
  uint64_t window_start = 0;
  uint64_t bucket = 1;      // seconds, at least 1
  double tick = 0;          // decimal
  uint64_t tick_units = 1;  // tick in 1e-5 units, at least 1
  uint32_t group = 1;
  std::map<uint64_t, std::vector<FootprintCell>> bars;  // by bucket start
};

// Tick units: tick x 100000 rounded, at least 1, and 1 for a tick that is not a positive
// finite number.
uint64_t footprint_tick_units(double tick);
FootprintAccumulator footprint_accumulator_new(uint64_t window_start, uint64_t bucket, double tick,
                                               uint32_t group = 1);
// A print goes to the bucket holding its time, never one before the window start.
void footprint_add_prints(FootprintAccumulator& acc, std::span<const FootprintPrint> prints, uint32_t percent);
// The same bars as footprint_add_prints over the same prints with their prices.
void footprint_add_keyed_prints(FootprintAccumulator& acc, std::span<const FootprintKeyedPrint> prints);
// The same over store prints, whose price is the key.
void footprint_add_store_prints(FootprintAccumulator& acc, std::span<const Print> prints);
std::vector<FootprintBar> footprint_snapshot(const FootprintAccumulator& acc, uint32_t percent);
std::vector<FootprintBar> footprint_finish(FootprintAccumulator&& acc, uint32_t percent);

}  // namespace korvid::core
