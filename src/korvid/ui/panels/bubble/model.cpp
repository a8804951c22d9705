// Index: price keys and row references; column reads from the seconds; the model key, reference price and
// small-bubble merge; the rows build and its steps (columns, profile, imbalance, level marks, bubbles).
#include "korvid/ui/panels/bubble/model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/core/level_rows_bare.h"
#include "korvid/core/price.h"
#include "korvid/core/tape_rows.h"
#include "korvid/ui/panels/bubble/column_cache.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::bubble {

// ---- price keys and row references ----

namespace {

constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
// A column whose lowest and highest keys lie this far apart or more gets no point of control in
// build_columns.
constexpr uint64_t kDenseKeys = 1000000;
// Upper bound on the key range that read_column sums in an array instead of by sorting.
constexpr uint64_t kScratchKeys = 65536;

int64_t sadd(int64_t a, int64_t b) {
  int64_t r;
  // Signed addition overflows only when both operands have the same sign, so the sign of `b` alone
  // tells which end to saturate to.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : std::numeric_limits<int64_t>::min();
  return r;
}
uint64_t uadd(uint64_t a, uint64_t b) { return sat_add<uint64_t>(a, b); }
uint32_t u32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }

uint64_t price_units(double p) {
  // Written as a negated comparison so that NaN also gives 0, along with zero and negative prices.
  if (!(p > 0)) return 0;
  return core::price_key(p);
}
int64_t key_of_units(uint64_t units, uint64_t step) {
  // Division rounds down, so a row covers its key's price and the `step - 1` units above it: with
  // step 100, units 1200 to 1299 share key 12. The cap keeps the cast to a signed key from
  // wrapping.
  return step == 0 ? 0 : static_cast<int64_t>(std::min<uint64_t>(units / step, static_cast<uint64_t>(kI64Max)));
}
uint64_t tick_units(double tick) {
  // A missing, negative or NaN tick falls back to 1000 units, and a tiny one is raised to 1, so
  // the result can always be used as a divisor.
  if (!(tick > 0)) return 1000;
  return std::max<uint64_t>(core::price_key(tick), 1);
}

// Money in whole units, for the thresholds.
double money_of(double price, uint64_t qty, uint8_t decimals) { return std::round(fixed_qty_money(price, qty, decimals)); }

// RowRef over descending keys.
RowRef row_ref(const std::vector<int64_t>& keys, int64_t k) {
  // The reversed comparison matches the descending order. On a miss the index is where the key
  // would go: in {105, 104, 102}, key 103 gives not found with index 2, and key 100 gives index 3,
  // past the last row.
  auto it = std::lower_bound(keys.begin(), keys.end(), k, [](int64_t a, int64_t b) { return a > b; });
  const auto idx = static_cast<uint64_t>(it - keys.begin());
  return {it != keys.end() && *it == k, idx};
}

// The fields of the settings a build reads, clamped; the rest defaulted so keys compare only those.
settings::BubbleDomSettings key_settings(const settings::BubbleDomSettings& s) {
  // A setting that the build reads has to be copied here, or changing it would leave the model key
  // equal. The numeric limits repeat those used by the marking steps, so two values beyond a
  // limit, which build the same rows, also give the same key.
  settings::BubbleDomSettings k;
  k.footprint_sec = s.footprint_sec;
  k.profile_period_sec = s.profile_period_sec;
  k.print_aggregate_enabled = s.print_aggregate_enabled;
  k.print_aggregate_ms = s.print_aggregate_ms;
  k.print_min_usd = s.print_min_usd;
  k.print_label_min_usd = s.print_label_min_usd;
  k.print_delete_min_usd = s.print_delete_min_usd;
  k.print_min_qty = s.print_min_qty;
  k.print_label_min_qty = s.print_label_min_qty;
  k.print_delete_min_qty = s.print_delete_min_qty;
  k.print_full_scale = s.print_full_scale;
  k.print_dim_filtered = s.print_dim_filtered;
  k.print_merge_small = s.print_merge_small;
  k.scale = s.scale;
  k.footprint_style = s.footprint_style;
  k.price_side = s.price_side;
  k.show_values_from = s.show_values_from;
  k.mark_values_from = s.mark_values_from;
  k.show_poc = s.show_poc;
  k.show_profile = s.show_profile;
  k.show_imbalance = s.show_imbalance;
  k.spread_shorten = s.spread_shorten;
  k.big_volume_unit = s.big_volume_unit;
  k.iceberg_detect = s.iceberg_detect;
  k.fixed_depth = s.fixed_depth;
  k.imbalance_ratio = std::clamp<uint32_t>(s.imbalance_ratio, 2, 10);
  k.big_volume_1_lots = std::min<uint32_t>(s.big_volume_1_lots, 1000000);
  k.big_volume_2_lots = std::min<uint32_t>(s.big_volume_2_lots, 1000000);
  k.big_volume_1_usd = std::min<uint32_t>(s.big_volume_1_usd, 1000000000);
  k.big_volume_2_usd = std::min<uint32_t>(s.big_volume_2_usd, 1000000000);
  k.ladder_full_scale = std::min<uint32_t>(s.ladder_full_scale, 1000000000);
  k.iceberg_min_visible = std::min<uint32_t>(s.iceberg_min_visible, 1000000000);
  k.iceberg_multiple = std::clamp<uint32_t>(s.iceberg_multiple, 1, 100);
  k.center_method = s.center_method;
  // With a centre method set, bubble_centre_by_best_prices ignores this flag, so it is blanked to
  // keep it from making keys differ.
  k.center_by_spread = s.center_method ? false : s.center_by_spread;
  return k;
}

// What the imbalance reads of a cell: the sells at its highest sub-tick, the buys at its lowest.
struct SubTicks {
  uint64_t top_sell = 0, bottom_buy = 0;
};

// A cell's volume at its sub-tick into the highest and lowest sub-tick of its key.
// ---- column reads from the seconds ----

void add_sub_tick(ColumnKey& k, uint64_t sub, uint64_t sell, uint64_t buy) {
  // Keeps only the volume at the two extreme sub-ticks. Cells at sub-ticks 7, 9 and 9 with sells
  // 3, 2 and 4 leave top 9 with sell 6 and bottom 7 with sell 3. The result does not depend on the
  // order in which cells arrive.
  if (!k.top.set || sub > k.top.sub) k.top = {true, sub, sell, buy};
  else if (sub == k.top.sub) k.top.sell = uadd(k.top.sell, sell), k.top.buy = uadd(k.top.buy, buy);
  if (!k.bottom.set || sub < k.bottom.sub) k.bottom = {true, sub, sell, buy};
  else if (sub == k.bottom.sub) k.bottom.sell = uadd(k.bottom.sell, sell), k.bottom.buy = uadd(k.bottom.buy, buy);
}

void add_to_key(ColumnKey& k, const core::FootprintCell& cell, uint64_t sub) {
  k.sell = uadd(k.sell, cell.sell);
  k.buy = uadd(k.buy, cell.buy);
  k.total = uadd(k.total, uadd(cell.buy, cell.sell));
  add_sub_tick(k, sub, cell.sell, cell.buy);
}

// Reads a column from its seconds (newest first): totals, first and last keys, per-key sums
// with their sub-tick ends, and the point of control over all its keys.
void read_column(ColumnRead& c, const std::vector<const core::SecondBucket*>& seconds, uint64_t step,
                 uint64_t raw_tick, std::vector<ColumnKey>& scratch) {
  // The ColumnRead is a reused cache slot, so each result must be reset; the early return for an
  // empty column relies on these values.
  c.keys.clear();
  c.sell_total = c.buy_total = 0;
  c.first_key.reset();
  c.last_key.reset();
  c.poc_volume = 0;
  c.poc_key = 0;
  // The inverted start values let the first key found set both ends.
  int64_t lo = kI64Max, hi = std::numeric_limits<int64_t>::min();
  size_t cells = 0;
  for (const core::SecondBucket* sb : seconds) {
    std::optional<int64_t> low, high;
    for (const core::FootprintCell& cell : sb->cells) {
      // Empty cells are skipped in this pass and again in both summing passes. The passes must
      // agree, because the array below is sized from the range found here.
      if (cell.buy == 0 && cell.sell == 0) continue;
      const int64_t key = key_of_units(cell.price, step);
      c.sell_total = uadd(c.sell_total, cell.sell);
      c.buy_total = uadd(c.buy_total, cell.buy);
      if (!low || key < *low) low = key;
      if (!high || key > *high) high = key;
      ++cells;
    }
    // Seconds are newest first: the first key is the lowest of the newest second with volume,
    // the last key the highest of the oldest.
    if (low && !c.first_key) c.first_key = low;
    // Overwritten by each older second with volume, so the oldest one has the last word.
    if (high) c.last_key = high;
    if (low) lo = std::min(lo, *low), hi = std::max(hi, *high);
  }
  if (cells == 0) return;
  const auto span = static_cast<uint64_t>(hi - lo);
  // The array is used only when it is reasonably full: 10 cells allow a span of up to 8 * 10 + 64
  // = 144 keys. Scattered cells would otherwise clear and scan a large array for little volume.
  if (span < kScratchKeys && span <= 8 * cells + 64) {
    // A narrow column sums into a reused array over its keys.
    scratch.assign(span + 1, ColumnKey{});
    for (const core::SecondBucket* sb : seconds)
      for (const core::FootprintCell& cell : sb->cells) {
        if (cell.buy == 0 && cell.sell == 0) continue;
        const int64_t key = key_of_units(cell.price, step);
        // Without a raw tick all cells share sub-tick 0, so the top and bottom ends both hold the
        // whole volume of the key.
        add_to_key(scratch[static_cast<size_t>(key - lo)], cell, raw_tick == 0 ? 0 : cell.price / raw_tick);
      }
    for (size_t i = 0; i <= span; ++i)
      if (scratch[i].top.set) {
        // A slot with `top.set` has received a cell; the others are gaps. Going up through the
        // array leaves the keys ascending, as build_columns needs them.
        scratch[i].key = lo + static_cast<int64_t>(i);
        c.keys.push_back(scratch[i]);
      }
  } else {
    // A wide one sorts its cells by key.
    scratch.clear();
    for (const core::SecondBucket* sb : seconds)
      for (const core::FootprintCell& cell : sb->cells) {
        if (cell.buy == 0 && cell.sell == 0) continue;
        ColumnKey k;
        k.key = key_of_units(cell.price, step);
        add_to_key(k, cell, raw_tick == 0 ? 0 : cell.price / raw_tick);
        scratch.push_back(k);
      }
    // The order among equal keys is left open by the sort, which is harmless because the sums and
    // the sub-tick ends come out the same in any order.
    std::sort(scratch.begin(), scratch.end(), [](const ColumnKey& a, const ColumnKey& b) { return a.key < b.key; });
    for (const ColumnKey& k : scratch) {
      if (c.keys.empty() || c.keys.back().key != k.key) {
        c.keys.emplace_back();
        c.keys.back().key = k.key;
      }
      ColumnKey& into = c.keys.back();
      into.sell = uadd(into.sell, k.sell);
      into.buy = uadd(into.buy, k.buy);
      into.total = uadd(into.total, k.total);
      // Each scratch entry was made from a single cell, so its top and bottom are the same and
      // passing the top alone updates both ends.
      add_sub_tick(into, k.top.sub, k.top.sell, k.top.buy);
    }
  }
  // Keys ascend and the comparison accepts equality, so a tie goes to the higher price: totals of
  // 50 at keys 10 and 12 make 12 the point of control.
  for (const ColumnKey& k : c.keys)
    if (k.total >= c.poc_volume && k.total > 0) c.poc_volume = k.total, c.poc_key = k.key;
}

// Puts in slot `c` the kept column read with this start, length and steps (true), else a slot
// no later column wants (false), moving the others along.
bool window_column_slot(BubbleColumnCache& cache, size_t c, uint64_t start, uint64_t bucket, uint64_t wstart,
                        uint64_t step, uint64_t raw_tick) {
  auto& cols = cache.columns;
  const auto same_grid = [&](const ColumnRead& r) {
    return r.valid && r.bucket == bucket && r.step == step && r.raw_tick == raw_tick;
  };
  // The search starts at `c` because the slots below it already hold the columns chosen for this
  // window, so slots have to be filled in ascending order.
  size_t j = c;
  while (j < cols.size() && !(same_grid(cols[j]) && cols[j].start == start)) ++j;
  if (j == cols.size()) {
    // Tells whether a kept column is still due in a higher slot of this window: same grid, a later
    // start, and a whole number of buckets from the window's start within its width.
    const auto wanted_later = [&](const ColumnRead& r) {
      return same_grid(r) && r.start > start && r.start >= wstart && (r.start - wstart) % bucket == 0 &&
             (r.start - wstart) / bucket < kBubbleColumns;
    };
    // Passes over columns still due later, so that the slot about to be overwritten is one whose
    // loss costs no extra read; if all are due, the last slot is taken.
    j = c;
    while (j + 1 < cols.size() && wanted_later(cols[j])) ++j;
  }
  // When the window moves from start 0 to 60 with 60-second buckets, the column starting at 60 is
  // swapped from slot 1 to slot 0. The expired column goes to slot 1 and is pushed along by each
  // later call until it reaches the last slot, which is then read anew.
  std::swap(cols[c], cols[j]);
  const ColumnRead& r = cols[c];
  return same_grid(r) && r.start == start;
}

// Slot `c` read again from its seconds (`headers` and `seconds`, newest first).
void window_column_read(BubbleColumnCache& cache, size_t c, uint64_t start, uint64_t bucket, uint64_t step,
                        uint64_t raw_tick) {
  // Needs `cache.headers[c]` and `cache.seconds[c]` filled for this column beforehand. Grid and
  // start are stored with the data so that window_column_slot can recognise the column in a later
  // build.
  ColumnRead& r = cache.columns[c];
  r.valid = true;
  r.start = start;
  r.bucket = bucket;
  r.step = step;
  r.raw_tick = raw_tick;
  // The swap leaves the slot's old headers in `cache.headers[c]`, keeping their storage;
  // build_columns clears them before it fills the list again.
  r.headers.swap(cache.headers[c]);
  read_column(r, cache.seconds[c], step, raw_tick, cache.scratch);
  cache.reads = sat_add<uint64_t>(cache.reads, 1);
}

}  // namespace

// ---- the model key, reference price and small-bubble merge ----

uint64_t bubble_bucket_seconds(uint64_t footprint_sec) {
  // Picks the nearest of 60, 300 and 900 seconds. The strict comparisons give ties to the shorter
  // bucket: 180 is 120 away from both 60 and 300 and gives 60, 600 gives 300, and 601 gives 900.
  // The values are signed so that the differences can be negative before abs.
  const int64_t w = static_cast<int64_t>(std::clamp<uint64_t>(footprint_sec, 1, 3600));
  const int64_t d60 = std::abs(w - 60), d300 = std::abs(w - 300), d900 = std::abs(w - 900);
  const uint64_t cand = d300 < d60 ? 300 : 60;
  const int64_t cd = cand == 300 ? d300 : d60;
  return d900 < cd ? 900 : cand;
}

uint64_t bubble_row_step(double tick_size, uint32_t tick_group) {
  // Both factors are at least 1 and the product saturates, so the step is never 0. A group of 5
  // over a 100-unit tick gives rows 500 units high.
  return sat_mul<uint64_t>(tick_units(tick_size), std::max<uint32_t>(tick_group, 1));
}

std::optional<double> bubble_last_trade(const core::MarketState& m) {
  // The bar in progress has the latest close; the last closed bar stands in only when there is
  // none.
  if (m.bars.current) return m.bars.current->close;
  if (!m.bars.closed.empty()) return m.bars.closed.back().close;
  return std::nullopt;
}

bool bubble_centre_by_best_prices(const settings::BubbleDomSettings& s) {
  // An explicit centre method overrides the older-style boolean, which counts only when no method
  // is set.
  return s.center_method ? *s.center_method == settings::CenterMethod::BestPrices : s.center_by_spread;
}

std::pair<std::optional<double>, std::optional<double>> bubble_best_prices(const core::MarketState& m) {
  const auto& b = m.partial_book;
  std::pair<std::optional<double>, std::optional<double>> out;
  // Book prices are ordered ascending, so the best bid is the last entry and the best ask the
  // first.
  if (!b.bids.empty()) out.first = core::key_price(b.bids.rbegin()->first);
  if (!b.asks.empty()) out.second = core::key_price(b.asks.begin()->first);
  return out;
}

// The two sources swap priority: with `best_prices` the book is asked first and the last trade is
// the fallback, otherwise the reverse. A bid of 99 and an ask of 101 give 100, and a one-sided
// book gives its only side. None is returned only when both sources are empty.
std::optional<double> bubble_reference_price(const core::MarketState& m, bool best_prices) {
  const auto best = bubble_best_prices(m);
  const std::optional<double> bid = best.first, ask = best.second;
  auto book = [&]() -> std::optional<double> {
    if (bid && ask) return (*bid + *ask) * 0.5;
    if (ask) return ask;
    return bid;
  };
  std::optional<double> last = bubble_last_trade(m);
  // Drops a zero, negative or NaN close so that it cannot win over a usable book price.
  if (last && !(*last > 0)) last.reset();
  if (best_prices) {
    if (auto p = book()) return p;
    return last;
  }
  if (last) return last;
  return book();
}

// Holds the inputs in clamped form. bubble_dom_build_rows takes its row count, bucket length,
// scroll-back and column count from this key, not from the raw inputs, so the key and the built
// rows agree.
BubbleDomModelKey bubble_model_key(const core::MarketState& m, const BubbleBuildInputs& in) {
  BubbleDomModelKey k;
  k.rows = std::clamp<uint64_t>(in.rows, 1, 200);
  k.tick_group = std::max<uint32_t>(in.tick_group, 1);
  k.scroll = in.scroll;
  k.columns = std::min<uint64_t>(in.columns, kBubbleColumns);
  k.bucket_secs = bubble_bucket_seconds(in.settings.footprint_sec);
  // Rounded down to the bucket, so the key does not change with every second: with 60-second
  // buckets, 1234 gives 1200.
  k.bucket_now = in.now - in.now % k.bucket_secs;
  const auto& q = m.second_buckets.buckets;
  if (!q.empty()) {
    const uint64_t oldest = q.front().time;
    // Whole buckets between the current one and the oldest second. With the current bucket at
    // 1200, the oldest second at 1000 and 60-second buckets, scrolling back stops at 200 / 60 = 3,
    // or at 240 for a longer history.
    const uint64_t back = k.bucket_now > oldest ? (k.bucket_now - oldest) / k.bucket_secs : 0;
    k.scroll_back = std::min<uint64_t>({in.scroll_back, back, 240});
  }
  k.revision = m.revision;
  k.tick_size = m.tick_size;
  k.price_digits = m.price_precision;
  k.has_book = !m.partial_book.bids.empty() || !m.partial_book.asks.empty();
  if (!m.level_history.records.empty()) k.depth_record = m.level_history.records.back().time;
  k.ladder = in.ladder;
  k.tape_period = in.tape.tape_period_sec;
  k.tape_min_qty = in.tape.min_qty_filter;
  k.tape_mode = in.tape.filter_mode;
  k.settings = key_settings(in.settings);
  return k;
}

std::map<int64_t, uint64_t> bubble_profile_window(const core::MarketState& m, uint64_t step,
                                                  std::optional<uint64_t> period, uint64_t now) {
  // With a period the volume is summed from the seconds at or after `now - period`; without one it
  // comes from the running totals per price. Both use the row step for their keys, so a row can
  // look up its volume directly. Prices without volume get no entry.
  std::map<int64_t, uint64_t> out;
  if (period) {
    const uint64_t p = std::max<uint64_t>(*period, 1);
    // A period reaching past time 0 starts at 0 instead of wrapping.
    const uint64_t start = now > p ? now - p : 0;
    for (const core::SecondBucket& b : m.second_buckets.buckets) {
      if (b.time < start) continue;
      for (const core::FootprintCell& c : b.cells) {
        const uint64_t v = uadd(c.buy, c.sell);
        if (v == 0) continue;
        uint64_t& e = out[key_of_units(c.price, step)];
        e = uadd(e, v);
      }
    }
    return out;
  }
  for (const auto& [price, lv] : m.traded_volumes) {
    if (lv.total == 0) continue;
    uint64_t& e = out[key_of_units(price, step)];
    e = uadd(e, lv.total);
  }
  return out;
}

const std::map<int64_t, uint64_t>& bubble_profile_cached(BubbleProfileCache& c, const core::MarketState& m,
                                                         uint32_t tick_group, std::optional<uint64_t> period,
                                                         uint64_t now) {
  const uint64_t step = bubble_row_step(m.tick_size, tick_group);
  const auto& q = m.second_buckets.buckets;
  // The two stamps mean different things by mode. Without a period they are `now` and the row
  // step. With one they are the newest and oldest second's times, and the step, window start and
  // number of seconds are compared as well.
  uint64_t s1 = now, s2 = step, start = 0, cols = 0;
  if (period) {
    s1 = q.empty() ? 0 : q.back().time;
    s2 = q.empty() ? 0 : q.front().time;
    const uint64_t p = std::max<uint64_t>(*period, 1);
    start = now > p ? now - p : 0;
    cols = q.size();
  }
  // `period_set` has to match before the stamps are compared, because stamps of the two modes are
  // not comparable.
  const bool same = c.valid && c.period_set == period.has_value() && c.stamp1 == s1 && c.stamp2 == s2 &&
                    (!period || (c.step == step && c.window_start == start && c.columns == cols));
  if (!same) {
    c.map = bubble_profile_window(m, step, period, now);
    c.valid = true;
    c.period_set = period.has_value();
    c.stamp1 = s1;
    c.stamp2 = s2;
    c.step = period ? step : 0;
    c.window_start = start;
    c.columns = cols;
    c.builds = sat_add<uint32_t>(c.builds, 1);
  }
  // The reference is to the map inside the cache; a later call that rebuilds replaces its
  // contents.
  return c.map;
}

std::optional<uint64_t> bubble_row_for_price(const BubbleDomModel& m, uint64_t limit, double price) {
  const auto& rows = m.rows.rows;
  const uint64_t n = std::min<uint64_t>(limit, rows.size());
  if (!std::isfinite(price) || n == 0) return std::nullopt;
  // An exact match is looked for first, with a tolerance for rounding. It also works for a single
  // row, where no row distance exists to judge nearness by.
  for (uint64_t i = 0; i < n; ++i)
    if (std::abs(rows[i].price - price) <= 1e-9) return i;
  if (n < 2) return std::nullopt;
  const double dist = std::abs(rows[0].price - rows[1].price);
  if (!(dist > 0)) return std::nullopt;
  uint64_t best = 0;
  double bd = std::abs(rows[0].price - price);
  for (uint64_t i = 1; i < n; ++i) {
    const double d = std::abs(rows[i].price - price);
    if (d < bd) bd = d, best = i;
  }
  // Accepts a price up to half a row from the nearest row, the distance being that of the first
  // two rows. For rows 101, 100 and 99, a price of 99.4 gives index 2, while 101.6 is 0.6 away
  // from the top row and gives none. A price midway between two rows goes to the upper one.
  if (bd <= dist * 0.5) return best;
  return std::nullopt;
}

// Compacts the list in place and returns the new length: `out` counts the bubbles kept so far, and
// each next one is either folded into the last kept or moved down behind it. Only neighbours in
// the list can merge, so it must be in time order. A scale of 0 leaves the list as it is, which
// also avoids dividing by zero.
size_t merge_small_bubbles(std::vector<BubbleBubble>& b, uint64_t full_scale, bool sqrt_scale) {
  if (b.size() < 2 || full_scale == 0) return b.size();
  auto small = [&](const BubbleBubble& p) {
    // Small means a relative size below one half. With a full scale of 1000 that is a quantity
    // under 500 on the linear scale, but under 250 on the square-root scale.
    double r = std::min(static_cast<double>(p.qty) / static_cast<double>(full_scale), 1.0);
    if (sqrt_scale) r = std::sqrt(r);
    return r < 0.5;
  };
  auto at_ms = [](const BubbleBubble& p) { return static_cast<int64_t>(p.time * 1000 + p.millis); };
  size_t out = 1;
  for (size_t i = 1; i < b.size(); ++i) {
    const BubbleBubble n = b[i];
    BubbleBubble& last = b[out - 1];
    // A bubble not yet merged must itself be small to accept another. One that already stands for
    // 2 to 4 accepts more even when its sum is no longer small, and at 5 it is closed.
    const bool accepts = !last.dimmed && last.price == n.price && last.side == n.side &&
                         ((last.merged < 2 && last.qty != 0 && small(last)) || (last.merged >= 2 && last.merged < 5));
    const int64_t gap = at_ms(n) - at_ms(last);
    // The gap is taken from the last print folded in, whose time the bubble adopts, so a chain may
    // last longer than a second: prints at 0, 900 and 1800 ms can all merge. A negative gap never
    // merges.
    if (n.qty != 0 && small(n) && !n.dimmed && accepts && gap >= 0 && gap <= 1000) {
      last.qty = sat_add<uint32_t>(last.qty, n.qty);
      last.count = sat_add<uint32_t>(last.count, n.count);
      last.largest = std::max(last.largest, n.largest);
      last.time = n.time;
      last.millis = n.millis;
      last.price = n.price;
      last.in_spread = n.in_spread;
      last.merged = sat_add<uint8_t>(last.merged, n.merged);
      continue;
    }
    b[out++] = n;
  }
  b.resize(out);
  return out;
}

// The steps of bubble_dom_build_rows, in its order.

// ---- the rows build and its steps (columns, profile, imbalance, level marks, bubbles) ----

static std::vector<std::array<SubTicks, kBubbleColumns>> build_columns(const core::MarketState& m,
    const BubbleBuildInputs& in, BubbleColumnCache& cache, BubbleDomModel& out, uint64_t step, uint64_t raw_tick) {
  const settings::BubbleDomSettings& s = in.settings;
  const size_t n = out.row_keys.size();
  // 6. Columns: each from its kept read when its seconds are unchanged.
  const uint64_t B = out.bucket_secs;
  // With 60-second buckets, `now` 1234 and a scroll-back of 2, the newest column starts at 1200 -
  // 120 = 1080, the window at 1080 - 540 = 540, and it ends at 1140. Near time 0 the subtractions
  // stop at 0 instead of wrapping.
  uint64_t t0 = in.now - in.now % B;
  if (!m.second_buckets.buckets.empty()) t0 = t0 > B * out.key.scroll_back ? t0 - B * out.key.scroll_back : 0;
  const uint64_t wstart = t0 > 9 * B ? t0 - 9 * B : 0;
  const uint64_t wend = uadd(t0, B);
  if (cache.symbol != m.symbol) {
    // Another instrument's seconds may carry equal headers.
    for (ColumnRead& c : cache.columns) c.valid = false;
    cache.symbol = m.symbol;
  }
  // A kept column serves while the headers of its seconds equal its kept ones, checked in place
  // on one walk; only a column that differs collects its seconds and is read again.
  std::array<bool, kBubbleColumns> kept{};
  for (size_t i = 0; i < kBubbleColumns; ++i) {
    // Slots are settled from the oldest column to the newest, the order window_column_slot depends
    // on.
    out.columns[i].start_time = wstart + B * i;
    kept[i] = window_column_slot(cache, i, out.columns[i].start_time, B, wstart, step, raw_tick);
  }
  // The window's seconds, newest first; each column's lie together: where they start in the
  // walk from the newest end, and how many.
  const auto& q = m.second_buckets.buckets;
  std::array<size_t, kBubbleColumns> from{}, seen{};
  size_t pos = 0;
  for (auto it = q.rbegin(); it != q.rend(); ++it, ++pos) {
    // The walk goes from newest to oldest, so the first second before the window ends it. Seconds
    // newer than the window, present when scrolled back, are only passed over, though `pos` still
    // counts them.
    if (it->time < wstart) break;
    if (it->time >= wend) continue;
    const uint64_t c = (it->time - wstart) / B;
    if (c >= kBubbleColumns) continue;
    const std::vector<SecondHeader>& h = cache.columns[c].headers;
    if (seen[c] == 0) from[c] = pos;
    // The nth second seen in a column is compared with its nth kept header. More seconds than
    // headers, or one changed count or volume, means the column has to be read again.
    if (kept[c] && (seen[c] >= h.size() || !(h[seen[c]] == SecondHeader{it->time, it->cells.size(), it->volume, it->trades})))
      kept[c] = false;
    ++seen[c];
  }
  for (size_t c = 0; c < kBubbleColumns; ++c) {
    // The count is checked too because every second may match while some are gone: 60 kept headers
    // against 58 remaining seconds still call for a new read.
    if (kept[c] && seen[c] == cache.columns[c].headers.size()) continue;
    cache.seconds[c].clear();
    cache.headers[c].clear();
    for (auto it = q.rbegin() + static_cast<std::ptrdiff_t>(from[c]), end = it + static_cast<std::ptrdiff_t>(seen[c]);
         it != end; ++it) {
      // These pointers lead into the buckets of `m` and are used at once by window_column_read;
      // they must not be followed after the buckets change.
      cache.seconds[c].push_back(&*it);
      cache.headers[c].push_back({it->time, it->cells.size(), it->volume, it->trades});
    }
    window_column_read(cache, c, out.columns[c].start_time, B, step, raw_tick);
  }
  const bool dense = s.show_poc || s.show_profile;
  std::vector<std::array<SubTicks, kBubbleColumns>> subs(n);
  for (size_t c = 0; c < kBubbleColumns; ++c) {
    const ColumnRead& read = cache.columns[c];
    BubbleColumn& col = out.columns[c];
    col.sell_total = read.sell_total;
    col.buy_total = read.buy_total;
    col.first_key = read.first_key;
    col.last_key = read.last_key;
    // Keys ascend, rows descend: one walk from the bottom row up.
    size_t r = n;
    for (const ColumnKey& k : read.keys) {
      while (r > 0 && out.row_keys[r - 1] < k.key) --r;
      // The remaining keys are higher still, so they all lie above the top row.
      if (r == 0) break;
      // The key falls between two rows, as happens inside a shortened spread, and has no cell to
      // go to.
      if (out.row_keys[r - 1] != k.key) continue;
      BubbleCell& bc = out.cells[r - 1][c];
      bc.sell = u32(k.sell);
      bc.buy = u32(k.buy);
      // Kept beside the cells for mark_imbalance, which compares the touching edges of two rows
      // and not their whole volumes.
      subs[r - 1][c] = {k.top.sell, k.bottom.buy};
    }

    // 7. Points of control from per-key sums (same results as a dense array over the key range).
    const uint64_t span =
        dense && !read.keys.empty() ? static_cast<uint64_t>(read.keys.back().key - read.keys.front().key) : kDenseKeys;
    if (span < kDenseKeys) {
      // Covers every key of the column, including those outside the visible rows, so cell shading
      // can be measured against volume that is scrolled out of view.
      out.max_cell_volume = std::max(out.max_cell_volume, read.poc_volume);
      if (s.show_poc && read.poc_volume > 0) {
        col.poc_volume = read.poc_volume;
        // The point of control may lie off the rows; the reference then says not found, and its
        // index still tells on which side.
        col.poc_row = row_ref(out.row_keys, read.poc_key);
      }
    }
    for (size_t row = 0; row < n; ++row) {
      const BubbleCell& bc = out.cells[row][c];
      // Widened before adding, since the two 32-bit halves may overflow together.
      const uint64_t t = uint64_t{bc.sell} + bc.buy;
      if (t == 0) continue;
      // Rows descend in price, so the first active row is the highest with volume and the last the
      // lowest.
      if (!col.first_active_row) col.first_active_row = row;
      col.last_active_row = row;
      out.max_cell_volume = std::max(out.max_cell_volume, t);
    }
    if (col.last_key) col.last_key_row = row_ref(out.row_keys, *col.last_key);
    if (col.first_key) col.first_key_row = row_ref(out.row_keys, *col.first_key);
  }

  return subs;
}

// Uses the map handed in by the caller when there is one, and otherwise builds its own. A map
// handed in must be keyed with the same row step, or the lookups by row key would find the wrong
// volume.
static void build_profile(const core::MarketState& m, const BubbleBuildInputs& in, BubbleDomModel& out, uint64_t step) {
  const settings::BubbleDomSettings& s = in.settings;
  const size_t n = out.row_keys.size();
  // 8. Profile.
  if (s.show_profile) {
    std::map<int64_t, uint64_t> own;
    const std::map<int64_t, uint64_t>* map = in.profile;
    if (map == nullptr) {
      own = bubble_profile_window(m, step, s.profile_period_sec, in.now);
      map = &own;
    }
    // The maximum covers the whole map, while the point of control below is chosen among the
    // visible rows only. On a tie the upper row keeps it.
    for (const auto& [k, v] : *map) out.profile_max = std::max(out.profile_max, v);
    uint64_t best = 0;
    for (size_t r = 0; r < n; ++r) {
      auto it = map->find(out.row_keys[r]);
      out.profile[r] = it == map->end() ? 0 : it->second;
      if (out.profile[r] > best) best = out.profile[r], out.profile_poc = r;
    }
  }

}

// Compares diagonally: the buys at the lowest sub-tick of a row against the sells at the highest
// sub-tick of the row below it. At a ratio of 3, buys of 30 over sells of 10 mark the upper cell
// 1, and 29 do not. The mirrored case marks the lower cell -1. A zero on either side gives no
// mark, and a buy mark takes precedence when both would apply.
static void mark_imbalance(const settings::BubbleDomSettings& s, BubbleDomModel& out,
    const std::vector<std::array<SubTicks, kBubbleColumns>>& subs) {
  const size_t n = out.row_keys.size();
  // 9. Imbalance.
  if (s.show_imbalance && n > 1) {
    const uint64_t ratio = std::clamp<uint32_t>(s.imbalance_ratio, 2, 10);
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < kBubbleColumns; ++c) {
        int8_t mark = 0;
        // The bottom row has no row below it, and the test further on leaves out the top row,
        // which has none above.
        if (r + 1 < n) {
          const uint64_t b = subs[r][c].bottom_buy, sl = subs[r + 1][c].top_sell;
          if (b != 0 && sl != 0 && b >= sat_mul<uint64_t>(ratio, sl)) mark = 1;
        }
        if (mark == 0 && r > 0) {
          const uint64_t sl = subs[r][c].top_sell, b = subs[r - 1][c].bottom_buy;
          if (sl != 0 && b != 0 && sl >= sat_mul<uint64_t>(ratio, b)) mark = -1;
        }
        out.cells[r][c].imbalance = mark;
      }
  }

}

// Reads the cells for the iceberg test, so it has to run after build_columns.
static void mark_levels(const settings::BubbleDomSettings& s, BubbleDomModel& out, uint8_t qty_dec) {
  const size_t n = out.row_keys.size();
  // 10. Level marks.
  const bool lots = s.big_volume_unit == settings::VolumeUnit::Lots;
  const uint64_t T1 = lots ? std::min<uint32_t>(s.big_volume_1_lots, 1000000) : std::min<uint32_t>(s.big_volume_1_usd, 1000000000);
  const uint64_t T2 = lots ? std::min<uint32_t>(s.big_volume_2_lots, 1000000) : std::min<uint32_t>(s.big_volume_2_usd, 1000000000);
  // The second mark never triggers below the first threshold: with thresholds of 500 and 300 it
  // needs 500. A threshold of 0 switches its own mark off.
  const uint64_t S = T1 == 0 ? T2 : std::max(T1, T2);
  const uint64_t ncols = out.key.columns;
  for (size_t r = 0; r < n; ++r) {
    const core::PriceLevelRow& row = out.rows.rows[r];
    const uint64_t vol = uint64_t{row.bid_qty} + row.ask_qty;
    const double measure = lots ? static_cast<double>(vol) : money_of(row.price, vol, qty_dec);
    if (T2 != 0 && measure >= static_cast<double>(S)) out.big_marks[r] = 2;
    else if (T1 != 0 && measure >= static_cast<double>(T1)) out.big_marks[r] = 1;
    if (s.iceberg_detect) {
      uint64_t traded = 0;
      // Counts only the newest `ncols` columns. The key limits that number to kBubbleColumns, so
      // the start index cannot wrap.
      for (size_t c = kBubbleColumns - ncols; c < kBubbleColumns; ++c)
        traded = uadd(traded, uint64_t{out.cells[r][c].sell} + out.cells[r][c].buy);
      const uint64_t mult = std::clamp<uint32_t>(s.iceberg_multiple, 1, 100);
      // Marks a level where much more was traded than is shown: with a multiple of 3, a visible
      // quantity of 100 needs at least 300 traded. An empty level is never marked.
      if (vol != 0 && vol >= std::min<uint32_t>(s.iceberg_min_visible, 1000000000) && sat_mul(vol, mult) <= traded)
        out.iceberg_marks[r] = 1;
    }
  }

}

// Turns the tape into bubbles in a fixed order: filter, sort, cut to the time window, cut to the
// maximum count, settle the scale, and merge last. The cuts take from the front and merging looks
// at neighbours, so all of them need the sorted list.
static void collect_bubbles(const core::MarketState& m, const BubbleBuildInputs& in, BubbleDomModel& out, uint64_t step,
    uint8_t qty_dec, std::optional<double> best_bid, std::optional<double> best_ask) {
  const settings::BubbleDomSettings& s = in.settings;
  // 12. Bubbles.
  const std::vector<core::TapePrint> tape =
      core::tape_aggregate_prints(m, in.tape, s.print_aggregate_ms, s.print_aggregate_enabled);
  out.bubbles.reserve(std::min<size_t>(tape.size(), 4 * kMaxBubbles));
  for (const core::TapePrint& t : tape) {
    out.has_prints = true;
    // Taken before the filters, so the time window follows the newest print even when that print
    // is dropped.
    out.last_print_time = std::max(out.last_print_time, t.time);
    const double money = money_of(t.price, t.qty, qty_dec);
    // Two levels of filtering, each needing both its quantity and its money minimum. With quantity
    // minimums of 10 and 50, a print of 5 is dropped, one of 60 is kept, and one of 20 is kept
    // dimmed or dropped, depending on the dimming setting.
    if (t.qty < s.print_delete_min_qty || money < static_cast<double>(s.print_delete_min_usd)) continue;
    const bool dimmed = t.qty < s.print_min_qty || money < static_cast<double>(s.print_min_usd);
    if (dimmed && !s.print_dim_filtered) continue;
    BubbleBubble b;
    b.time = t.time;
    const RowRef r = row_ref(out.row_keys, key_of_units(price_units(t.price), step));
    // A print whose price has no row is still kept, with row -1.
    b.row = r.found ? static_cast<int64_t>(r.index) : -1;
    b.price = t.price;
    b.qty = u32(t.qty);
    b.count = t.trades;
    b.largest = t.max_qty;
    b.millis = t.millis;
    b.side = t.side;
    // Strictly between the best prices: a print at the bid or the ask does not count, nor does one
    // while a side of the book is missing.
    b.in_spread = best_bid && best_ask && *best_bid < t.price && t.price < *best_ask;
    b.dimmed = dimmed;
    out.bubbles.push_back(b);
  }
  const auto earlier = [](const BubbleBubble& a, const BubbleBubble& b) {
    return a.time != b.time ? a.time < b.time : a.millis < b.millis;
  };
  // The ring gives its prints in time order: the sort has work only after an aggregated row moved.
  if (!std::is_sorted(out.bubbles.begin(), out.bubbles.end(), earlier))
    std::stable_sort(out.bubbles.begin(), out.bubbles.end(), earlier);
  const uint64_t cutoff = out.last_print_time > kPrintWindowSecs ? out.last_print_time - kPrintWindowSecs : 0;
  // The list is sorted, so everything from the first recent bubble on is kept; if there is none,
  // the list is emptied.
  auto keep = std::find_if(out.bubbles.begin(), out.bubbles.end(), [&](const BubbleBubble& b) { return b.time >= cutoff; });
  out.bubbles.erase(out.bubbles.begin(), keep);
  if (out.bubbles.size() > kMaxBubbles)
    out.bubbles.erase(out.bubbles.begin(), out.bubbles.end() - static_cast<std::ptrdiff_t>(kMaxBubbles));
  uint32_t cand = 0;
  // Dimmed bubbles count towards the largest quantity but not towards the automatic scale, so
  // filtered prints cannot shrink the others.
  for (const BubbleBubble& b : out.bubbles) {
    out.max_print_qty = std::max(out.max_print_qty, b.qty);
    if (!b.dimmed) cand = std::max(cand, b.qty);
  }
  // A fixed scale wins. The automatic one is 0 when every bubble is dimmed, and merging then does
  // nothing.
  out.print_scale = s.print_full_scale != 0 ? s.print_full_scale : cand;
  if (s.print_merge_small) merge_small_bubbles(out.bubbles, out.print_scale, s.scale == settings::BubbleScale::Sqrt);
}

// Resolves the key, the reference price and the range of rows, has those rows built, then runs the
// steps that fill cells, profile, marks and bubbles. The steps index by `out.row_keys`, so the
// visible rows must be final before the first of them starts.
BubbleDomModel bubble_dom_build_rows(const core::MarketState& m, const BubbleBuildInputs& in, BubbleColumnCache& cache) {
  const settings::BubbleDomSettings& s = in.settings;
  BubbleDomModel out;
  out.key = bubble_model_key(m, in);
  out.bucket_secs = out.key.bucket_secs;
  out.rows.symbol = m.symbol;
  out.rows.price_digits = m.price_precision < 3 ? 2 : m.price_precision;
  out.rows.qty_decimals = m.qty_decimals;
  const uint64_t R = out.key.rows;
  const uint64_t raw_tick = tick_units(m.tick_size);
  const uint64_t step = bubble_row_step(m.tick_size, in.tick_group);
  const auto& book = m.partial_book;
  // With no book on either side the model keeps only its key, symbol and number formats, and has
  // no rows.
  if ((book.bids.empty() && book.asks.empty()) || step == 0) return out;

  // 2. Book and reference.
  std::optional<int64_t> bid_key, ask_key;
  std::optional<double> best_bid, best_ask;
  if (!book.bids.empty()) {
    best_bid = core::key_price(book.bids.rbegin()->first);
    bid_key = key_of_units(book.bids.rbegin()->first, step);
  }
  if (!book.asks.empty()) {
    best_ask = core::key_price(book.asks.begin()->first);
    ask_key = key_of_units(book.asks.begin()->first, step);
  }
  const auto ref = bubble_reference_price(m, bubble_centre_by_best_prices(s));
  int64_t ref_key = ref ? key_of_units(price_units(*ref), step) : 0;

  // 3. Spread collapse.
  int64_t collapse = 0, c0 = 0;
  if (ask_key && bid_key && s.spread_shorten) {
    // Counts the empty keys between the best prices: bid 100 and ask 110 give 9. The cap of 200
    // less the row count keeps the range to be built, which includes the hidden keys, within 200
    // rows.
    const int64_t gap = std::max<int64_t>(*ask_key - *bid_key - 1, 0);
    if (gap >= 2) collapse = std::min<int64_t>(gap, 200 - static_cast<int64_t>(R));
  }
  if (collapse > 0) {
    // From here to line-up with the real keys, rows are numbered as if the hidden keys were one.
    // In the example `c0` is 101: a reference of 105 inside the gap becomes 101, and one of 112
    // becomes 112 - 9 + 1 = 104.
    c0 = *ask_key - collapse;
    if (ref_key >= c0 && ref_key < *ask_key) ref_key = c0;
    else if (ref_key >= *ask_key) ref_key = ref_key - collapse + 1;
  }
  // Turns a shortened key back into a real one: with bid 100 and ask 110, 100 stays, 101 becomes
  // 109 as the single spread row, 102 becomes 110 and 104 becomes 112.
  auto real = [&](int64_t v) {
    if (collapse <= 0 || v < c0) return v;
    if (v == c0) return *ask_key - 1;
    return sadd(v, collapse - 1);
  };

  // 4. Row range.
  uint64_t Rp = R;
  // A fixed depth changes only where the reference sits, not how many rows are listed: with 40
  // rows and a depth of 10, `Rp` is 21 and the reference lies 10 rows above the lowest instead of
  // 19.
  if (s.fixed_depth != 0) Rp = std::min<uint64_t>(R, 2 * std::min<uint64_t>(s.fixed_depth, 1000) + 1);
  const int64_t half = static_cast<int64_t>((Rp - 1) / 2);
  const int64_t first = sadd(sadd(ref_key, -half), in.scroll);
  // Rows cannot go below key 0. A first key of -7 is raised to 0 and the correction of 7 reports
  // how much of the offset was not applied.
  const int64_t k_first = std::max<int64_t>(first, 0);
  out.scroll_correction = static_cast<int32_t>(std::min<int64_t>(k_first - first, INT32_MAX));
  const int64_t k_last = sadd(k_first, static_cast<int64_t>(R) - 1);
  const int64_t start = real(k_first);
  int64_t end = real(k_last);
  if (end < start) end = start;
  const uint64_t count = std::clamp<uint64_t>(static_cast<uint64_t>(end - start) + 1, 1, 200);
  static const core::LiveColumnMap kNoLive;
  static const core::TradedColumnMap kNoTraded;
  // The bubble DOM draws no book bars: its rows, not the whole book's largest quantities.
  core::PriceLevelRows built =
      core::build_price_level_rows_without_maxima(m, in.ladder, in.tick_group, start, count, kNoLive, kNoTraded);
  out.rows.best_bid = built.best_bid;
  out.rows.best_ask = built.best_ask;
  out.rows.mid = built.mid;
  out.rows.spread = built.spread;
  out.rows.price_digits = built.price_digits;
  out.rows.qty_decimals = built.qty_decimals;
  out.rows.symbol = built.symbol;
  const uint64_t nbuilt = std::min<uint64_t>(count, built.rows.size());
  if (nbuilt == 0) return out;
  // The built rows run down from this key, so the row for key `k` lies at index `top - k`.
  const int64_t top = start + static_cast<int64_t>(nbuilt) - 1;

  // 5. Visible rows.
  for (uint64_t i = R; i-- > 0;) {
    // Going from the highest index down makes `row_keys` descending, which row_ref and the walk in
    // build_columns rely on.
    const int64_t k = real(sadd(k_first, static_cast<int64_t>(i)));
    if (k < start || k > top) continue;
    // Keys that saturate at the upper limit repeat. A repeat must not be listed, because its built
    // row would be moved from twice.
    if (!out.row_keys.empty() && out.row_keys.back() == k) continue;
    out.row_keys.push_back(k);
  }
  out.rows.rows.reserve(out.row_keys.size());
  for (int64_t k : out.row_keys) out.rows.rows.push_back(std::move(built.rows[static_cast<size_t>(top - k)]));
  const size_t n = out.row_keys.size();
  out.top_row_key = out.row_keys.front();
  // Sized here once for all steps, which write by row index without growing anything.
  out.cells.assign(n, BubbleCellRow{});
  out.profile.assign(n, 0);
  out.big_marks.assign(n, 0);
  out.iceberg_marks.assign(n, 0);

  const std::vector<std::array<SubTicks, kBubbleColumns>> subs = build_columns(m, in, cache, out, step, raw_tick);
  build_profile(m, in, out, step);
  mark_imbalance(s, out, subs);
  const uint8_t qty_dec = out.rows.qty_decimals;
  mark_levels(s, out, qty_dec);
  // 11. Rows of the trade and the bid.
  if (auto last = bubble_last_trade(m)) out.last_trade_row = row_ref(out.row_keys, key_of_units(price_units(*last), step));
  // The row may be off screen; the reference then still tells where it would be.
  if (bid_key) out.best_bid_row = row_ref(out.row_keys, *bid_key);

  collect_bubbles(m, in, out, step, qty_dec, best_bid, best_ask);
  return out;
}

}  // namespace korvid::ui::panels::bubble
