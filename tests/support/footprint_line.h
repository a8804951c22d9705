// A footprint line of prints over [start, ...) built the way the history loader builds a
// chart's print window: one accumulator, value area 70 %.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/core/footprint_accumulator.h"

namespace korvid::testing {

inline std::vector<core::FootprintBar> footprint_line(const std::vector<core::TradePrint>& prints, uint64_t start,
                                                      uint64_t period, double tick) {
  core::FootprintAccumulator acc = core::footprint_accumulator_new(start, period, tick);
  std::vector<core::FootprintPrint> fp;
  fp.reserve(prints.size());
  for (const core::TradePrint& p : prints) fp.push_back({p.time, p.price, p.qty, p.side});
  core::footprint_add_prints(acc, fp, 70);
  return core::footprint_finish(std::move(acc), 70);
}

}  // namespace korvid::testing
