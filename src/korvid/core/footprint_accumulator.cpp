#include "korvid/core/footprint_accumulator.h"

#include <cmath>

#include "korvid/core/price.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

uint64_t footprint_tick_units(double tick) {
  if (!std::isfinite(tick) || tick <= 0) return 1;
  return std::max<uint64_t>(saturating_round<uint64_t>(tick * kPriceUnitsPerOne), 1);
}

FootprintAccumulator footprint_accumulator_new(uint64_t window_start, uint64_t bucket, double tick, uint32_t group) {
  FootprintAccumulator acc;
  acc.window_start = window_start;
  acc.bucket = std::max<uint64_t>(bucket, 1);
  acc.tick = tick;
  acc.tick_units = footprint_tick_units(tick);
  acc.group = std::max<uint32_t>(group, 1);
  return acc;
}

void footprint_add_prints(FootprintAccumulator& acc, std::span<const FootprintPrint> prints, uint32_t) {
  const uint64_t step = sat_mul<uint64_t>(acc.tick_units, acc.group);
  const uint64_t bucket = std::max<uint64_t>(acc.bucket, 1);
  // Prints come in time order almost always: the bar of the previous print is tried first.
  std::vector<FootprintCell>* cells = nullptr;
  uint64_t cells_start = 0;
  for (const FootprintPrint& p : prints) {
    uint64_t start = std::max(p.time - p.time % bucket, acc.window_start);
    if (cells == nullptr || start != cells_start) {
      cells = &acc.bars[start];
      cells_start = start;
    }
    const uint64_t key = price_key(p.price);
    if (p.side != 0) {
      footprint_cells_add(*cells, key, p.qty, 0, 1, 0, step);
    } else {
      footprint_cells_add(*cells, key, 0, p.qty, 0, 1, step);
    }
  }
}

std::vector<FootprintBar> footprint_snapshot(const FootprintAccumulator& acc, uint32_t percent) {
  return footprint_bars_from_map_copy(acc.bars, percent);
}

std::vector<FootprintBar> footprint_finish(FootprintAccumulator&& acc, uint32_t percent) {
  return footprint_bars_from_map(std::move(acc.bars), percent);
}

std::vector<FootprintBar> collect_footprint_bars(std::map<uint64_t, FootprintBar> bars) {
  std::vector<FootprintBar> out;
  out.reserve(bars.size());
  for (auto& [start, bar] : bars) out.push_back(std::move(bar));
  return out;
}

}  // namespace korvid::core
