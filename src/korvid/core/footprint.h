// Footprint (cluster) computations: per-bar cell lists, point of control, value area,
// imbalances and range profiles. Pure functions on the caller's data.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "korvid/core/bars.h"
#include "korvid/core/types.h"

namespace korvid::core {

struct FootprintBar {
  std::optional<uint64_t> poc;
  std::optional<uint64_t> vah;
  std::optional<uint64_t> val;
  std::vector<FootprintCell> cells;  // ascending price
  uint64_t time = 0;
  uint64_t total = 0;
  uint64_t buy = 0;
  uint64_t sell = 0;
  uint32_t trades = 0;
};
static_assert(sizeof(FootprintBar) == 112);

struct FootprintProfile {
  std::optional<uint64_t> poc;
  std::optional<uint64_t> vah;
  std::optional<uint64_t> val;
  std::vector<FootprintCell> cells;  // ascending price, multiples of step
  uint64_t step = 1;
  uint64_t buy = 0;
  uint64_t sell = 0;
  uint64_t total = 0;
  bool flag_a = false;  // owned by the chart; cleared on reset
  bool flag_b = false;
};

struct ValueArea {
  bool found = false;
  size_t lower = 0;
  size_t upper = 0;
};

inline constexpr uint8_t kImbalanceSell = 0;
inline constexpr uint8_t kImbalanceBuy = 1;
inline constexpr uint8_t kImbalanceNone = 2;

// Price step in price units from a tick size and a tick group (clamped to 1..100), at least 1.
uint64_t footprint_step(double tick_size, uint32_t tick_group);

void footprint_cells_add(std::vector<FootprintCell>& cells, uint64_t price, uint64_t buy, uint64_t sell,
                         uint32_t buy_count, uint32_t sell_count, uint64_t step);
void footprint_bar_totals(FootprintBar& bar, uint32_t percent);
ValueArea footprint_value_area_expand(const std::vector<FootprintCell>& cells, size_t poc_index, uint64_t total,
                                      uint32_t percent);
ValueArea footprint_value_area_ranked(const std::vector<FootprintCell>& cells, uint64_t total, uint32_t percent);
FootprintBar footprint_bar_rebucket(const FootprintBar& source, uint64_t step, uint32_t percent);
size_t footprint_bars_refresh(std::vector<FootprintBar>& targets, const std::vector<FootprintBar>& sources,
                              uint64_t step, uint32_t percent, uint64_t period, uint64_t now);
void footprint_bars_from_buckets(const SecondBucketRing& ring, uint64_t period, double tick_size, uint32_t tick_group,
                                 uint32_t percent, const std::vector<Bar>& bars, std::vector<FootprintBar>& out);
void footprint_imbalances(const FootprintBar& bar, uint32_t ratio_percent, uint64_t min_diff,
                          std::vector<uint8_t>& out);
void footprint_profile_from_bars(const std::vector<FootprintBar>& bars, uint64_t step, uint32_t percent,
                                 FootprintProfile& profile);
void footprint_profile_add_buckets(const SecondBucketRing& ring, uint64_t from, uint64_t to, uint32_t percent,
                                   FootprintProfile& profile);
void footprint_profile_totals(uint32_t percent, FootprintProfile& profile);
// method 0: grow from the POC; anything else: largest cells first.
void footprint_profile_finish(uint32_t percent, uint8_t method, FootprintProfile& profile);

// Footprint windows of the history loader: one bar per time with a non-empty cell list.
std::vector<FootprintBar> footprint_bars_from_map(std::map<uint64_t, std::vector<FootprintCell>>&& cells,
                                                  uint32_t percent);
std::vector<FootprintBar> footprint_bars_from_map_copy(const std::map<uint64_t, std::vector<FootprintCell>>& cells,
                                                       uint32_t percent);

}  // namespace korvid::core
