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

namespace {

inline uint64_t key_of(const FootprintPrint& p) { return price_key(p.price); }
inline uint64_t key_of(const FootprintKeyedPrint& p) { return p.key; }
inline uint64_t key_of(const Print& p) { return static_cast<uint64_t>(p.price); }
inline uint64_t time_of(const FootprintPrint& p) { return p.time; }
inline uint64_t time_of(const FootprintKeyedPrint& p) { return p.time; }
inline uint64_t time_of(const Print& p) { return static_cast<uint64_t>(p.time); }

// Fewer prints than this cannot overflow a run's sums, so they need no saturating adds.
constexpr size_t kRunChunk = size_t{1} << 31;

template <class P>
void add_prints(FootprintAccumulator& acc, std::span<const P> prints) {
  if (prints.size() > kRunChunk) {
    add_prints(acc, prints.first(kRunChunk));
    add_prints(acc, prints.subspan(kRunChunk));
    return;
  }
  const uint64_t step = sat_mul<uint64_t>(acc.tick_units, acc.group);
  const uint64_t bucket = std::max<uint64_t>(acc.bucket, 1);
  // Prints come in time order almost always, and runs of them at one price: the bar of the
  // previous print is tried first, and a run goes into its cell once (the cell sums saturate,
  // so adding a run's sum gives what adding its prints one by one gives).
  std::vector<FootprintCell>* cells = nullptr;
  uint64_t cells_start = 0, from = 0, span = 0;  // the bar's times: [from, from + span)
  struct Run {
    uint64_t key = 0;
    uint64_t buy = 0, sell = 0;
    uint32_t buys = 0, sells = 0;
  } run;
  bool open = false;
  auto flush = [&] {
    if (open) footprint_cells_add(*cells, run.key, run.buy, run.sell, run.buys, run.sells, step);
    open = false;
  };
  for (const P& p : prints) {
    const uint64_t key = key_of(p);
    const uint64_t time = time_of(p);
    if (time - from >= span) {
      flush();
      from = time - time % bucket;
      span = sat_add(from, bucket) - from;
      const uint64_t start = std::max(from, acc.window_start);
      if (cells == nullptr || start != cells_start) {
        cells = &acc.bars[start];
        cells_start = start;
      }
    } else if (open && key != run.key) {
      flush();
    }
    if (!open) {
      run = Run{key};
      open = true;
    }
    // Masks, not a branch: the sides of a tape alternate unpredictably.
    const bool buy = p.side != 0;
    const uint64_t buy_mask = uint64_t{0} - static_cast<uint64_t>(buy);
    run.buy += static_cast<uint64_t>(p.qty) & buy_mask;
    run.sell += static_cast<uint64_t>(p.qty) & ~buy_mask;
    run.buys += buy;
    run.sells += !buy;
  }
  flush();
}

}  // namespace

void footprint_add_prints(FootprintAccumulator& acc, std::span<const FootprintPrint> prints, uint32_t) {
  add_prints(acc, prints);
}

void footprint_add_keyed_prints(FootprintAccumulator& acc, std::span<const FootprintKeyedPrint> prints) {
  add_prints(acc, prints);
}

void footprint_add_store_prints(FootprintAccumulator& acc, std::span<const Print> prints) { add_prints(acc, prints); }

std::vector<FootprintBar> footprint_snapshot(const FootprintAccumulator& acc, uint32_t percent) {
  return footprint_bars_from_map_copy(acc.bars, percent);
}

std::vector<FootprintBar> footprint_finish(FootprintAccumulator&& acc, uint32_t percent) {
  return footprint_bars_from_map(std::move(acc.bars), percent);
}

}  // namespace korvid::core
