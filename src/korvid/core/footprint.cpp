/*
 * Builds footprint bars and volume profiles, which are lists of cells with buy and sell volume per
 * price row, and derives totals, the point of control (POC) and the value area from them. Cells
 * come from one-second buckets, finer bars or a map, are rounded down to a price step and merged,
 * and then go through compute_totals. Nearly everything here relies on cell lists that ascend in
 * price with one cell per row, and on bars and buckets that ascend in time. Totals are not kept up
 * to date by cell changes, so they are recomputed after each batch.
 */
#include "korvid/core/footprint.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/price.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

namespace {

using u128 = unsigned __int128;

uint64_t cell_total(const FootprintCell& c) { return sat_add(c.buy, c.sell); }
// p must not be 0; the callers replace a zero step or period by 1 first.
uint64_t floor_to(uint64_t t, uint64_t p) { return t - t % p; }

// Rounds up, so the area never holds less than the asked share: total 7 at 70 percent gives (490 +
// 99) / 100 = 5. The product is formed in 128 bits because a large total times 100 would overflow
// 64.
uint64_t value_area_target(uint64_t total, uint32_t percent) {
  const uint64_t p = std::clamp<uint32_t>(percent, 1, 100);
  return static_cast<uint64_t>((u128{total} * p + 99) / 100);
}

// Leaves dst.price alone, so both cells must already belong to the same row.
void add_into(FootprintCell& dst, const FootprintCell& src) {
  dst.buy = sat_add(dst.buy, src.buy);
  dst.sell = sat_add(dst.sell, src.sell);
  dst.buy_count = sat_add(dst.buy_count, src.buy_count);
  dst.sell_count = sat_add(dst.sell_count, src.sell_count);
}

// Sums, POC and value area over a cell list; shared by bars and profiles.
struct Totals {
  uint64_t total = 0, buy = 0, sell = 0;
  uint32_t trades = 0;
  // These stay empty when no cell has volume, which keeps "no POC" apart from a POC at price 0.
  std::optional<uint64_t> poc, vah, val;
};

Totals compute_totals(const std::vector<FootprintCell>& cells, uint32_t percent, bool ranked) {
  Totals t;
  std::optional<size_t> poc_index;
  uint64_t best = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const FootprintCell& c = cells[i];
    const uint64_t ct = cell_total(c);
    t.total = sat_add(t.total, ct);
    t.buy = sat_add(t.buy, c.buy);
    t.sell = sat_add(t.sell, c.sell);
    t.trades = sat_add(t.trades, sat_add(c.buy_count, c.sell_count));
    if (ct != 0 && ct >= best) {  // ties go to the higher price
      best = ct;
      poc_index = i;
    }
  }
  if (poc_index) t.poc = cells[*poc_index].price;
  ValueArea va;
  if (ranked) {
    va = footprint_value_area_ranked(cells, t.total, percent);
  } else if (poc_index) {
    va = footprint_value_area_expand(cells, *poc_index, t.total, percent);
  }
  // The indices translate to low and high prices only because the cells ascend.
  if (va.found) {
    t.val = cells[va.lower].price;
    t.vah = cells[va.upper].price;
  }
  return t;
}

void apply_totals(FootprintProfile& profile, const Totals& t) {
  profile.total = t.total;
  profile.buy = t.buy;
  profile.sell = t.sell;
  profile.poc = t.poc;
  profile.vah = t.vah;
  profile.val = t.val;
}

// Finds the bar of time t among bars whose rounded starts ascend; k only moves forward.
template <class TimeOf>
bool advance_bar(size_t& k, size_t n, uint64_t t, uint64_t p, TimeOf&& time_of) {
  while (k + 1 < n && t >= sat_add(floor_to(time_of(k), p), p)) ++k;
  // The loop above may step past a gap between bars, so the time is checked against the bar
  // reached. With p 60 and bars at 0 and 180, t 70 moves k to the second bar and is refused, while
  // a later t 185 is accepted there. As k never goes back, times must be passed in ascending
  // order.
  const uint64_t bs = floor_to(time_of(k), p);
  return bs <= t && t < sat_add(bs, p);
}

}  // namespace

uint64_t footprint_step(double tick_size, uint32_t tick_group) {
  // An unusable tick size counts as one price unit. With the lower bound of 1 below, the result
  // can always serve as a divisor.
  const double unit = std::isfinite(tick_size) && tick_size > 0 ? core::signed_price_units(tick_size) : 1.0;
  const uint32_t group = std::clamp<uint32_t>(tick_group, 1, 100);
  return std::max<uint64_t>(1, saturating_round<uint64_t>(unit * group));
}

// Adds volume to the row containing price and keeps the list ascending without duplicates: at step
// 5, price 103 goes to row 100. The cells already held must be rows of the same step, otherwise
// rows of different widths mix in one list.
void footprint_cells_add(std::vector<FootprintCell>& cells, uint64_t price, uint64_t buy, uint64_t sell,
                         uint32_t buy_count, uint32_t sell_count, uint64_t step) {
  if (step == 0) step = 1;
  const uint64_t key = floor_to(price, step);
  const FootprintCell add{key, buy, sell, buy_count, sell_count};
  // Cells taken in ascending price (a regrouping) meet the last cell or go after it.
  if (!cells.empty() && cells.back().price <= key) {
    if (cells.back().price == key)
      add_into(cells.back(), add);
    else
      cells.push_back(add);
    return;
  }
  // Reached only for an empty list or a row below the last one. Inserting at the lower bound keeps
  // the order that the search itself depends on.
  auto it =
      std::lower_bound(cells.begin(), cells.end(), key, [](const FootprintCell& c, uint64_t k) { return c.price < k; });
  if (it != cells.end() && it->price == key) {
    add_into(*it, add);
  } else {
    cells.insert(it, add);
  }
}

void footprint_bar_totals(FootprintBar& bar, uint32_t percent) {
  const Totals t = compute_totals(bar.cells, percent, false);
  bar.total = t.total;
  bar.buy = t.buy;
  bar.sell = t.sell;
  bar.trades = t.trades;
  bar.poc = t.poc;
  bar.vah = t.vah;
  bar.val = t.val;
}

// Grows a contiguous range outward from the POC, one row at a time, towards the larger neighbour.
// Totals 3, 10, 4, 2 at 70 percent need 14 of 19: starting with 10, the upper 4 beats the lower 3
// and completes the area as indices 1 to 2.
ValueArea footprint_value_area_expand(const std::vector<FootprintCell>& cells, size_t poc_index, uint64_t total,
                                      uint32_t percent) {
  if (poc_index >= cells.size() || total == 0) return {};
  const uint64_t target = value_area_target(total, percent);
  size_t lower = poc_index, upper = poc_index;
  uint64_t acc = cell_total(cells[poc_index]);
  while (acc < target) {
    // A neighbour without volume blocks that side for good, even if there is volume beyond it.
    // Neighbours are taken by index, so a price row absent from the list does not block.
    const bool up_ok = upper + 1 < cells.size() && cell_total(cells[upper + 1]) != 0;
    const bool down_ok = lower > 0 && cell_total(cells[lower - 1]) != 0;
    if (up_ok && down_ok) {
      // Equal neighbours extend the area upward.
      if (cell_total(cells[lower - 1]) > cell_total(cells[upper + 1])) {
        acc = sat_add(acc, cell_total(cells[--lower]));
      } else {
        acc = sat_add(acc, cell_total(cells[++upper]));
      }
    } else if (up_ok) {
      acc = sat_add(acc, cell_total(cells[++upper]));
    } else if (down_ok) {
      acc = sat_add(acc, cell_total(cells[--lower]));
    } else {
      // Both sides are blocked, so the area is returned although it holds less than the target.
      break;
    }
  }
  return {true, lower, upper};
}

// Takes the largest rows first, wherever they lie, until the target is met, and returns the range
// spanning them. Rows between them fall inside without being counted: totals 5, 1, 6 at 70 percent
// need 9, so 6 and 5 are taken and the area runs from index 0 to 2.
ValueArea footprint_value_area_ranked(const std::vector<FootprintCell>& cells, uint64_t total, uint32_t percent) {
  if (cells.empty() || total == 0) return {};
  const uint64_t target = value_area_target(total, percent);
  std::vector<size_t> order;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i].buy != 0 || cells[i].sell != 0) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const uint64_t ta = cell_total(cells[a]), tb = cell_total(cells[b]);
    // Equal totals put the higher price first, which also makes the result independent of how the
    // sort treats ties.
    return ta != tb ? ta > tb : a > b;
  });
  ValueArea va;
  uint64_t acc = 0;
  for (size_t i : order) {
    if (acc >= target) break;
    if (!va.found) {
      va = {true, i, i};
    } else {
      va.lower = std::min(va.lower, i);
      va.upper = std::max(va.upper, i);
    }
    acc = sat_add(acc, cell_total(cells[i]));
  }
  return va;
}

FootprintBar footprint_bar_rebucket(const FootprintBar& source, uint64_t step, uint32_t percent) {
  FootprintBar bar;
  bar.time = source.time;
  const uint64_t s = step == 0 ? 1 : step;
  // Cells ascend in price: a row takes the cells up to its end, found without a division, and
  // the list is allocated once for the rows the prices span (a cell out of order goes the long
  // way and may grow it).
  size_t rows = source.cells.size();
  if (rows > 0 && source.cells.back().price >= source.cells.front().price) {
    const uint64_t span = (source.cells.back().price - source.cells.front().price) / s;
    // Two more than the whole steps in the span, since the ends need not lie on row borders:
    // prices 9 and 11 at step 10 have span 0 but fall in rows 0 and 10.
    if (span < rows) rows = std::min<size_t>(rows, static_cast<size_t>(span) + 2);
  }
  bar.cells.reserve(rows);
  uint64_t end = 0;
  for (const FootprintCell& c : source.cells) {
    if (!bar.cells.empty() && c.price >= bar.cells.back().price && c.price < end) {
      add_into(bar.cells.back(), c);
      continue;
    }
    footprint_cells_add(bar.cells, c.price, c.buy, c.sell, c.buy_count, c.sell_count, s);
    const uint64_t row = floor_to(c.price, s);
    // end is the exclusive upper price of the last row. If the cell went into an earlier row
    // instead, 0 turns the short path off until a cell lands in the last row again.
    end = bar.cells.back().price == row ? sat_add(row, s) : 0;
  }
  footprint_bar_totals(bar, percent);
  return bar;
}

// Rebuilds coarser target bars from the source bars of the same time and returns how many were
// replaced. Sources must ascend in time; targets in any order give the same result, only with more
// searching.
size_t footprint_bars_refresh(std::vector<FootprintBar>& targets, const std::vector<FootprintBar>& sources,
                              uint64_t step, uint32_t percent, uint64_t period, uint64_t now) {
  const uint64_t p = period == 0 ? 1 : period;
  size_t rebuilt = 0;
  // Targets of ascending times (a view's bars) look on from the last one's place: the next
  // bar's source is a step or two further.
  auto from = sources.begin();
  uint64_t last = 0;
  for (FootprintBar& target : targets) {
    // A target earlier than the previous one may have its source behind the current place, so the
    // search starts over.
    if (target.time < last) from = sources.begin();
    last = target.time;
    auto it = from;
    // Tries a few neighbouring bars first and leaves larger jumps to the binary search.
    for (int k = 0; k < 4 && it != sources.end() && it->time < target.time; ++k) ++it;
    if (it != sources.end() && it->time < target.time)
      it = std::lower_bound(it, sources.end(), target.time, [](const FootprintBar& b, uint64_t t) { return b.time < t; });
    from = it;
    // Without a matching source that has cells, the target keeps what it holds.
    if (it == sources.end() || it->time != target.time || it->cells.empty()) continue;
    const uint64_t end = sat_add(target.time, p);
    // A bar still forming may already hold more than its source, and is then kept. With time 600,
    // period 60 and target total 45 against source total 40, it stays at now 630 and is replaced
    // from 660 on, when the source is taken as final.
    if (end <= now || target.cells.empty() || it->total > target.total) {
      target = footprint_bar_rebucket(*it, step, percent);
      ++rebuilt;
    }
  }
  return rebuilt;
}

// Fills out with one entry per bar at the same index, including bars without trades, which keep
// empty cells. The bars must ascend in time.
void footprint_bars_from_buckets(const SecondBucketRing& ring, uint64_t period, double tick_size, uint32_t tick_group,
                                 uint32_t percent, const std::vector<Bar>& bars, std::vector<FootprintBar>& out) {
  const uint64_t p = period == 0 ? 1 : period;
  out.clear();
  out.reserve(bars.size());
  for (const Bar& b : bars) {
    FootprintBar fb;
    fb.time = b.time;
    out.push_back(std::move(fb));
  }
  if (bars.empty()) return;
  const uint64_t step = footprint_step(tick_size, tick_group);
  const uint64_t range_start = floor_to(bars.front().time, p);
  const uint64_t range_end = sat_add(floor_to(bars.back().time, p), p);
  auto time_of = [&](size_t i) { return bars[i].time; };

  std::vector<FootprintCell> gather;
  std::optional<size_t> current;
  auto flush = [&] {
    if (!current) return;
    // Copied rather than moved, so gather keeps its capacity for the next bar.
    out[*current].cells = gather;
    footprint_bar_totals(out[*current], percent);
    gather.clear();
  };
  size_t k = 0;
  // Buckets ascend in time: the scan starts at the range.
  const auto first = std::lower_bound(ring.buckets.begin(), ring.buckets.end(), range_start,
                                      [](const SecondBucket& b, uint64_t t) { return b.time < t; });
  for (auto it = first; it != ring.buckets.end(); ++it) {
    const SecondBucket& bucket = *it;
    const uint64_t t = bucket.time;
    if (t < range_start) continue;
    if (t >= range_end) break;
    // Buckets that fall in a gap between bars belong to none and are skipped.
    if (!advance_bar(k, bars.size(), t, p, time_of)) continue;
    // The finished bar must be flushed before current changes, or its cells would be stored under
    // the next bar.
    if (current != k) {
      flush();
      current = k;
    }
    for (const FootprintCell& c : bucket.cells)
      footprint_cells_add(gather, c.price, c.buy, c.sell, c.buy_count, c.sell_count, step);
  }
  // The last bar has no successor to trigger its flush.
  flush();
}

// Compares diagonally: the buys of a row with the sells one cell below, and its sells with the
// buys one cell above. Hence the lowest cell cannot show a buy imbalance, nor the highest a sell
// one. Neighbours are taken by index, not by price distance.
void footprint_imbalances(const FootprintBar& bar, uint32_t ratio_percent, uint64_t min_diff,
                          std::vector<uint8_t>& out) {
  const uint64_t r = ratio_percent == 0 ? 1 : ratio_percent;
  const auto& c = bar.cells;
  const size_t n = c.size();
  out.clear();
  out.resize(n, kImbalanceNone);
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    bool buy_imb = false, sell_imb = false;
    uint64_t buy_diff = 0, sell_diff = 0;
    // A zero on either side of the comparison means no imbalance, however large the other volume
    // is.
    if (i >= 1 && c[i].buy != 0 && c[i - 1].sell != 0) {
      buy_diff = sat_sub(c[i].buy, c[i - 1].sell);
      // At ratio 300, buys of 30 against sells of 10 just pass, as 3000 >= 3000; the difference of
      // 20 must also reach min_diff. Multiplying in 128 bits avoids both overflow and rounding.
      buy_imb = u128{c[i].buy} * 100 >= u128{c[i - 1].sell} * r && buy_diff >= min_diff;
    }
    if (i + 1 < n && c[i].sell != 0 && c[i + 1].buy != 0) {
      sell_diff = sat_sub(c[i].sell, c[i + 1].buy);
      sell_imb = u128{c[i].sell} * 100 >= u128{c[i + 1].buy} * r && sell_diff >= min_diff;
    }
    if (buy_imb && sell_imb) {
      // A cell has room for one mark, so the larger difference wins and a tie goes to buy.
      out[i] = buy_diff >= sell_diff ? kImbalanceBuy : kImbalanceSell;
    } else if (buy_imb) {
      out[i] = kImbalanceBuy;
    } else if (sell_imb) {
      out[i] = kImbalanceSell;
    }
  }
}

// Replaces the whole profile. Cells of all bars are collected first, then sorted and merged once,
// which spares an ordered insertion for each cell.
void footprint_profile_from_bars(const std::vector<FootprintBar>& bars, uint64_t step, uint32_t percent,
                                 FootprintProfile& profile) {
  profile.cells.clear();
  profile.step = std::max<uint64_t>(step, 1);
  profile.poc.reset();
  profile.vah.reset();
  profile.val.reset();
  profile.buy = profile.sell = profile.total = 0;
  profile.flag_a = profile.flag_b = false;
  for (const FootprintBar& bar : bars) {
    for (const FootprintCell& c : bar.cells) {
      FootprintCell cell = c;
      cell.price = floor_to(c.price, profile.step);
      // Merges only with the cell just before, which shortens the list to sort; equal rows from
      // different bars are joined after the sort.
      if (!profile.cells.empty() && profile.cells.back().price == cell.price) {
        add_into(profile.cells.back(), cell);
      } else {
        profile.cells.push_back(cell);
      }
    }
  }
  std::stable_sort(profile.cells.begin(), profile.cells.end(),
                   [](const FootprintCell& a, const FootprintCell& b) { return a.price < b.price; });
  // Compacts in place: w counts the rows kept and never exceeds i, so no unread cell is
  // overwritten. Prices 10, 10, 20 leave w at 2.
  size_t w = 0;
  for (size_t i = 0; i < profile.cells.size(); ++i) {
    if (w > 0 && profile.cells[w - 1].price == profile.cells[i].price) {
      add_into(profile.cells[w - 1], profile.cells[i]);
    } else {
      profile.cells[w++] = profile.cells[i];
    }
  }
  profile.cells.resize(w);
  footprint_profile_totals(percent, profile);
}

// Adds the buckets with from <= time < to on top of the cells already there, so a range passed
// twice counts twice. An empty range leaves even the totals untouched.
void footprint_profile_add_buckets(const SecondBucketRing& ring, uint64_t from, uint64_t to, uint32_t percent,
                                   FootprintProfile& profile) {
  if (from >= to) return;
  const uint64_t step = profile.step == 0 ? 1 : profile.step;
  for (const SecondBucket& b : ring.buckets) {
    if (b.time < from) continue;
    // Stopping here relies on the buckets ascending in time.
    if (b.time >= to) break;
    for (const FootprintCell& c : b.cells)
      footprint_cells_add(profile.cells, c.price, c.buy, c.sell, c.buy_count, c.sell_count, step);
  }
  footprint_profile_totals(percent, profile);
}

// Uses the area grown from the POC, as bars do, and leaves step and flags unchanged.
void footprint_profile_totals(uint32_t percent, FootprintProfile& profile) {
  apply_totals(profile, compute_totals(profile.cells, percent, false));
}

// Any method other than 0 selects the ranked value area. Call it after the last change to the
// cells, since the functions above overwrite the area with the expanded one.
void footprint_profile_finish(uint32_t percent, uint8_t method, FootprintProfile& profile) {
  apply_totals(profile, compute_totals(profile.cells, percent, method != 0));
}

// Takes the cell lists out of the map without copying; the map keeps its keys. The bars come out
// in ascending time, as footprint_bars_refresh needs for its sources, and times with an empty list
// yield no bar.
std::vector<FootprintBar> footprint_bars_from_map(std::map<uint64_t, std::vector<FootprintCell>>&& cells,
                                                  uint32_t percent) {
  std::vector<FootprintBar> out;
  for (auto& [time, list] : cells) {
    if (list.empty()) continue;
    FootprintBar bar;
    bar.time = time;
    bar.cells = std::move(list);
    footprint_bar_totals(bar, percent);
    out.push_back(std::move(bar));
  }
  return out;
}

std::vector<FootprintBar> footprint_bars_from_map_copy(const std::map<uint64_t, std::vector<FootprintCell>>& cells,
                                                       uint32_t percent) {
  std::vector<FootprintBar> out;
  for (const auto& [time, list] : cells) {
    if (list.empty()) continue;
    FootprintBar bar;
    bar.time = time;
    // Copies the list, so the map stays intact for its owner.
    bar.cells = list;
    footprint_bar_totals(bar, percent);
    out.push_back(std::move(bar));
  }
  return out;
}

}  // namespace korvid::core
