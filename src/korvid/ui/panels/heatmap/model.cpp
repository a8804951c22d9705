#include "korvid/ui/panels/heatmap/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "korvid/core/price.h"
#include "korvid/ui/panels/heatmap/levels.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::heatmap {

namespace {

float clamp_percentile(float p) { return std::isfinite(p) ? std::clamp(p, 50.0f, 100.0f) : 95.0f; }

uint64_t units_of(double v) { return core::price_key(v); }

void apply_record(ReplayLevels& replay, const core::BookRecord& r) { apply_level_changes(replay, r.changes); }

// The same change on a price-sorted vector of the visible range only.
void apply_record_in_range(RangeLevels& levels, const core::BookRecord& r, uint64_t lo, uint64_t hi) {
  for (const core::LevelQty& c : r.changes) {
    if (c.price < lo || c.price >= hi) continue;
    auto it = std::lower_bound(levels.begin(), levels.end(), c.price, [](const auto& e, uint64_t p) { return e.first < p; });
    const bool present = it != levels.end() && it->first == c.price;
    if (c.bid == 0 && c.ask == 0) {
      if (present) levels.erase(it);
    } else if (present) {
      it->second = {c.bid, c.ask};
    } else {
      levels.insert(it, {c.price, {c.bid, c.ask}});
    }
  }
}

struct Range {
  uint64_t lo = 0, hi = 0;
};

Range price_range(const HeatmapModel& m) {
  return Range{sat_mul(m.base_row, m.step), sat_mul(sat_add(m.base_row, uint64_t{m.rows}), m.step)};
}

// Cells of column c from the levels [first, last) in ascending price, all inside the range.
template <class It>
void build_column(HeatmapModel& m, uint32_t c, It first, It last) {
  const uint32_t R = m.rows;
  std::fill(m.row_buffer_bid.begin(), m.row_buffer_bid.end(), 0);
  std::fill(m.row_buffer_ask.begin(), m.row_buffer_ask.end(), 0);
  std::vector<uint32_t> touched;
  touched.reserve(64);
  for (It it = first; it != last; ++it) {
    const uint64_t key = it->first / m.step;
    const uint64_t i = key - m.base_row;
    if (i >= R) continue;
    if (m.row_buffer_bid[i] == 0 && m.row_buffer_ask[i] == 0 && (touched.empty() || touched.back() != i))
      touched.push_back(static_cast<uint32_t>(i));
    m.row_buffer_bid[i] = sat_add(m.row_buffer_bid[i], it->second.first);
    m.row_buffer_ask[i] = sat_add(m.row_buffer_ask[i], it->second.second);
  }
  for (uint32_t i : touched) {
    const uint64_t b = m.row_buffer_bid[i], a = m.row_buffer_ask[i];
    uint16_t run = 1;
    // A run counts columns of the window only (kept state may count columns shifted out).
    if (c > 0 && m.last_column[i] == c - 1 && m.last_bid[i] == b && m.last_ask[i] == a)
      run = static_cast<uint16_t>(std::min<uint32_t>({uint32_t{m.last_run[i]} + 1, c + 1, 65535}));
    m.last_bid[i] = b;
    m.last_ask[i] = a;
    m.last_run[i] = run;
    m.last_column[i] = c;
    m.cells.push_back({m.base_row + i, b, a, static_cast<uint16_t>(c), run});
  }
  HeatmapColumn& col = m.columns[c];
  col.cell_count = static_cast<uint32_t>(m.cells.size()) - col.first_cell;
}

uint32_t column_of(const HeatmapModel& m, uint64_t time) {
  return static_cast<uint32_t>(std::min<uint64_t>((time - m.window_start) / m.resolution, UINT32_MAX));
}

size_t scale_rank(size_t n, float percentile) {
  return std::min<size_t>(n - 1, saturating_round<size_t>(static_cast<double>(n - 1) * percentile / 100.0));
}

// The older columns' totals (all but the newest column's), with the ranks around their own
// percentile rank sorted: a rebuild of the newest column alone adds at most `rows` totals, so the
// percentile of all then lies among those ranks.
void keep_older_ranks(HeatmapModel& m, size_t newest_first) {
  OlderTotals& o = m.older_totals;
  std::vector<uint64_t> all;
  all.reserve(newest_first);
  for (size_t i = 0; i < newest_first; ++i) all.push_back(sat_add(m.cells[i].bid, m.cells[i].ask));
  o.count = all.size();
  o.sorted.clear();
  o.first = 0;
  o.valid = true;
  if (all.empty()) return;
  const size_t k0 = scale_rank(all.size(), m.percentile);
  const size_t reach = size_t{m.rows} + 2;  // the newest column's cells at most, and rounding
  const size_t lo = k0 > reach ? k0 - reach : 0;
  const size_t hi = std::min(all.size(), k0 + reach + 2);
  std::nth_element(all.begin(), all.begin() + static_cast<ptrdiff_t>(lo), all.end());
  if (hi < all.size())
    std::nth_element(all.begin() + static_cast<ptrdiff_t>(lo), all.begin() + static_cast<ptrdiff_t>(hi), all.end());
  std::sort(all.begin() + static_cast<ptrdiff_t>(lo), all.begin() + static_cast<ptrdiff_t>(hi));
  o.sorted.assign(all.begin() + static_cast<ptrdiff_t>(lo), all.begin() + static_cast<ptrdiff_t>(hi));
  o.first = lo;
}

// The k-th smallest (from 0) of the older totals and the sorted `newest`, or none when it needs
// an older rank the kept ones do not hold.
std::optional<uint64_t> kth_of_both(const OlderTotals& o, const std::vector<uint64_t>& newest, size_t k) {
  bool outside = false;
  auto older = [&](size_t j) {
    if (j < o.first || j - o.first >= o.sorted.size()) {
      outside = true;
      return uint64_t{0};
    }
    return o.sorted[j - o.first];
  };
  // i of the k + 1 smallest are older ones: the least i whose next older total is not below the
  // newest total that would be taken instead.
  const size_t nb = newest.size();
  size_t lo = k + 1 > nb ? k + 1 - nb : 0, hi = std::min(o.count, k + 1);
  while (lo < hi) {
    const size_t i = lo + (hi - lo) / 2;
    const size_t j = k + 1 - i;
    if (older(i) < newest[j - 1]) lo = i + 1;
    else hi = i;
  }
  const size_t i = lo, j = k + 1 - i;
  uint64_t v = 0;
  if (i > 0) v = older(i - 1);
  if (j > 0) v = std::max(v, newest[j - 1]);
  if (outside) return std::nullopt;
  return v;
}

void finish(HeatmapModel& m, const std::deque<std::pair<uint64_t, double>>& trail, bool newest_only) {
  const uint32_t N = m.column_count;
  m.price_points.clear();
  std::vector<double> price(N, std::numeric_limits<double>::quiet_NaN());
  for (const auto& [t, p] : trail) {
    if (t < m.window_start) continue;
    const uint64_t c = (t - m.window_start) / m.resolution;
    if (c < N) price[c] = p;
  }
  for (uint32_t c = 0; c < N; ++c)
    if (std::isfinite(price[c])) m.price_points.push_back({price[c], static_cast<uint16_t>(c)});
  // The scale: the percentile of every cell's total, selected from the older columns' kept ranks
  // and the newest column's totals.
  const size_t newest_first = m.columns.empty() ? 0 : std::min<size_t>(m.columns.back().first_cell, m.cells.size());
  if (!newest_only || !m.older_totals.valid) keep_older_ranks(m, newest_first);
  m.totals.clear();
  for (size_t i = newest_first; i < m.cells.size(); ++i) m.totals.push_back(sat_add(m.cells[i].bid, m.cells[i].ask));
  std::sort(m.totals.begin(), m.totals.end());
  const size_t n = m.older_totals.count + m.totals.size();
  if (n == 0) {
    m.scale_max = 0;
    return;
  }
  const size_t k = scale_rank(n, m.percentile);
  std::optional<uint64_t> v = kth_of_both(m.older_totals, m.totals, k);
  if (!v) {
    // Not expected (the newest column has at most `rows` cells): every total, selected.
    std::vector<uint64_t> all;
    all.reserve(m.cells.size());
    for (const HeatmapCell& cell : m.cells) all.push_back(sat_add(cell.bid, cell.ask));
    std::nth_element(all.begin(), all.begin() + static_cast<ptrdiff_t>(k), all.end());
    v = all[k];
  }
  m.scale_max = *v == 0 ? 1 : *v;
}

void reset_rows(HeatmapModel& m) {
  const uint32_t R = m.rows;
  m.row_buffer_bid.assign(R, 0);
  m.row_buffer_ask.assign(R, 0);
  m.last_bid.assign(R, 0);
  m.last_ask.assign(R, 0);
  m.last_run.assign(R, 0);
  m.last_column.assign(R, UINT32_MAX);
}

std::optional<uint64_t> first_window_record(const core::LevelHistory& h, uint64_t start) {
  for (const core::BookRecord& r : h.records)
    if (r.time >= start) return r.time;
  return std::nullopt;
}

// Rebuilds only the newest column over the state kept from the previous rebuild.
void rebuild_newest(HeatmapModel& m, const core::LevelHistory& h) {
  const uint32_t c = m.column_count - 1;
  m.cells.resize(m.columns[c].first_cell);
  m.last_bid = m.newest_last_bid;
  m.last_ask = m.newest_last_ask;
  m.last_run = m.newest_last_run;
  m.last_column = m.newest_last_column;
  const Range r = price_range(m);
  RangeLevels levels = m.newest_base;
  for (const core::BookRecord& rec : h.records)
    if (rec.time >= m.columns[c].start && column_of(m, rec.time) == c) apply_record_in_range(levels, rec, r.lo, r.hi);
  build_column(m, c, levels.begin(), levels.end());
  ++m.incremental_rebuilds;
  m.rebuilt_from = c;
  m.shifted_by = 0;
}

}  // namespace

uint32_t heatmap_rows_for(float h, float zoom) {
  if (!std::isnormal(h) || h <= 0) return 16;
  double rows;
  if (std::isfinite(zoom) && zoom > 1) {
    rows = std::round(h / (3.0 * std::min(zoom, 128.0f)));
  } else {
    rows = std::round(h / 3.0);
  }
  return static_cast<uint32_t>(std::clamp(rows, 16.0, 512.0));
}

uint32_t heatmap_column_count(const HeatmapView& v, const settings::HeatmapSettings& s) {
  return std::clamp<uint32_t>(v.column_override != 0 ? v.column_override : s.visible_buckets, 8, 400);
}

void heatmap_clear(HeatmapModel& m) {
  m.columns.clear();
  m.cells.clear();
  m.price_points.clear();
  ReplayLevels().swap(m.replay);
  for (auto* v : {&m.last_bid, &m.last_ask, &m.row_buffer_bid, &m.row_buffer_ask}) std::vector<uint64_t>().swap(*v);
  std::vector<uint16_t>().swap(m.last_run);
  std::vector<uint32_t>().swap(m.last_column);
  m.mid.reset();
  m.key = {};
  m.window_start = m.window_end = m.history_span = 0;
  m.bottom_price = m.top_price = 0;
  m.scale_max = 0;
  m.scroll_applied = 0;
  m.live_edge = false;
  m.newest_valid = false;
  m.older_totals = {};
}

namespace {

// What the previous rebuild left, for telling whether the newest column alone may be rebuilt.
struct PreviousBuild {
  HeatmapBuildKey key;
  uint64_t start = 0, end = 0, base = 0, step = 0, oldest = 0;
  std::optional<uint64_t> first;
  bool could_reuse = false;
};

PreviousBuild previous_build(const HeatmapModel& m) {
  return PreviousBuild{m.key,    m.window_start, m.window_end, m.base_row, m.step, m.oldest_record_time,
                       m.first_window_record_time, m.newest_valid && m.key.with_records};
}

// The inputs held to their ranges into the model, the window and scale reset; the build key.
HeatmapBuildKey take_inputs(HeatmapModel& m, const core::LevelHistory& h, const HeatmapRebuild& in) {
  const uint64_t L = model::heatmap_snap_resolution(in.resolution);
  m.resolution = L;
  m.percentile = clamp_percentile(in.percentile);
  m.rows = std::clamp<uint32_t>(in.rows, 16, 512);
  m.column_count = std::clamp<uint32_t>(in.columns, 8, 400);
  m.group = std::max<uint32_t>(in.group, 1);
  uint64_t s0 = std::isfinite(in.tick) && in.tick > 0 ? core::price_key(in.tick) : 1;
  if (s0 == 0) s0 = 1;
  m.step = sat_mul<uint64_t>(s0, m.group);
  m.price_decimals = in.price_decimals;
  m.mid = h.mid_price;
  m.live_edge = false;
  m.scroll_applied = 0;
  m.scale_max = 0;
  m.window_start = m.window_end = m.history_span = 0;
  return HeatmapBuildKey{in.frozen, in.frozen_end, in.reference.has_value(), in.reference.value_or(0),
                         in.history_version, L, std::bit_cast<uint64_t>(in.tick), m.column_count, 0, m.group, m.rows,
                         m.percentile, false, in.price_decimals};
}

// The window's columns: ending at the frozen end, else at the newest record less the scroll.
void place_window(HeatmapModel& m, const core::LevelHistory& h, const HeatmapRebuild& in) {
  const uint64_t L = m.resolution;
  const uint32_t N = m.column_count;
  const uint64_t K = h.records.back().time / L * L;
  const uint64_t F = h.records.front().time / L * L;
  m.history_span = (K >= F ? (K - F) / L : 0) + 1;
  uint64_t end = 0;
  if (in.frozen) {
    end = std::min(K, in.frozen_end / L * L);
  } else {
    const uint64_t furthest = m.history_span > N ? m.history_span - N : 0;
    m.scroll_applied = static_cast<uint32_t>(std::min<uint64_t>(in.scroll, furthest));
    end = sat_sub(K, sat_mul<uint64_t>(m.scroll_applied, L));
    m.live_edge = m.scroll_applied == 0;
  }
  m.window_end = end;
  m.window_start = sat_sub(end, sat_mul<uint64_t>(L, N - 1));
}

// The rows centred on the reference price, else the mid, else the newest record's mid.
void centre_rows(HeatmapModel& m, const core::LevelHistory& h, const HeatmapRebuild& in) {
  uint64_t ref = 0;
  if (in.reference) {
    ref = *in.reference;
  } else if (m.mid && std::isfinite(*m.mid)) {
    ref = units_of(*m.mid);
  } else if (h.records.back().mid) {
    ref = units_of(*h.records.back().mid);
  }
  const uint64_t centre = ref / m.step;
  m.base_row = centre > m.rows / 2 ? centre - m.rows / 2 : 0;
  m.bottom_price = core::key_price(sat_mul(m.base_row, m.step));
  m.top_price = core::key_price(sat_mul(sat_add(m.base_row, uint64_t{m.rows}), m.step));
}

// The newest column alone may be rebuilt: a live window where only the history moved on.
bool newest_only(const HeatmapModel& m, const PreviousBuild& before, const HeatmapBuildKey& key,
                 const HeatmapRebuild& in, uint64_t oldest, const std::optional<uint64_t>& first_in) {
  HeatmapBuildKey same_inputs = key;
  same_inputs.history_version = before.key.history_version;
  return in.allow_incremental && before.could_reuse && !in.frozen && m.live_edge && same_inputs == before.key &&
         before.start == m.window_start && before.end == m.window_end && before.base == m.base_row &&
         before.step == m.step && before.first == first_in && m.columns.size() == m.column_count &&
         (before.oldest == oldest || (before.oldest < m.window_start && oldest < m.window_start));
}

// Every column replayed from the history's base levels.
void rebuild_all(HeatmapModel& m, const core::LevelHistory& h) {
  const uint64_t L = m.resolution;
  const uint32_t N = m.column_count;
  m.rebuilt_from = 0;
  m.shifted_by = 0;
  m.columns.assign(N, HeatmapColumn{});
  for (uint32_t i = 0; i < N; ++i) m.columns[i].start = m.window_start + uint64_t{i} * L;
  m.cells.clear();
  m.newest_valid = false;
  reset_rows(m);
  m.replay.clear();
  for (const auto& [price, q] : h.base_levels)
    if (q.bid != 0 || q.ask != 0) m.replay.insert_or_assign(price, std::pair{q.bid, q.ask});
  size_t next = 0;
  while (next < h.records.size() && h.records[next].time < m.window_start) apply_record(m.replay, h.records[next++]);
  const Range r = price_range(m);
  if (next < h.records.size()) {
    const uint32_t c0 = column_of(m, h.records[next].time);
    for (uint32_t c = c0; c < N; ++c) {
      m.columns[c].first_cell = static_cast<uint32_t>(m.cells.size());
      if (c == N - 1) {
        // Kept for the next rebuild of the newest column alone.
        m.newest_base.assign(m.replay.lower_bound(r.lo), m.replay.lower_bound(r.hi));
        m.newest_last_bid = m.last_bid;
        m.newest_last_ask = m.last_ask;
        m.newest_last_run = m.last_run;
        m.newest_last_column = m.last_column;
        m.newest_valid = true;
      }
      while (next < h.records.size() && column_of(m, h.records[next].time) == c) apply_record(m.replay, h.records[next++]);
      build_column(m, c, m.replay.lower_bound(r.lo), m.replay.lower_bound(r.hi));
    }
  }
  // Columns before the first record's column hold no cells; point them at the first cell.
  uint32_t at = 0;
  for (uint32_t c = 0; c < N; ++c) {
    if (m.columns[c].cell_count != 0) at = m.columns[c].first_cell + m.columns[c].cell_count;
    else m.columns[c].first_cell = at;
  }
}

// The window moved on by `k` whole columns and nothing else changed: the columns still in it
// are kept (renumbered), the one that was newest is built again (records may have reached it
// since) and the new ones are built after it, from the state kept before the old newest one.
void rebuild_shifted(HeatmapModel& m, const core::LevelHistory& h, uint32_t k) {
  const uint32_t N = m.column_count;
  const uint32_t old_newest = N - 1 - k;  // its index now
  const uint32_t dropped = m.columns[k].first_cell;
  m.cells.erase(m.cells.begin(), m.cells.begin() + dropped);
  for (HeatmapCell& cell : m.cells) {
    cell.column = static_cast<uint16_t>(cell.column - k);
    cell.run = static_cast<uint16_t>(std::min<uint32_t>(cell.run, uint32_t{cell.column} + 1));
  }
  m.columns.erase(m.columns.begin(), m.columns.begin() + k);
  for (HeatmapColumn& col : m.columns) col.first_cell -= dropped;
  m.cells.resize(m.columns[old_newest].first_cell);
  const uint64_t L = m.resolution;
  m.columns.resize(N, HeatmapColumn{});
  for (uint32_t c = old_newest; c < N; ++c) m.columns[c] = HeatmapColumn{m.window_start + uint64_t{c} * L, 0, 0};
  auto renumber = [k](uint32_t last) { return last == UINT32_MAX || last < k ? UINT32_MAX : last - k; };
  m.last_bid = m.newest_last_bid;
  m.last_ask = m.newest_last_ask;
  m.last_run = m.newest_last_run;
  m.last_column = m.newest_last_column;
  for (uint32_t& last : m.last_column) last = renumber(last);
  const Range r = price_range(m);
  RangeLevels levels = m.newest_base;
  auto rec = std::lower_bound(h.records.begin(), h.records.end(), m.columns[old_newest].start,
                              [](const core::BookRecord& b, uint64_t t) { return b.time < t; });
  for (uint32_t c = old_newest; c < N; ++c) {
    m.columns[c].first_cell = static_cast<uint32_t>(m.cells.size());
    if (c == N - 1) {
      m.newest_base = levels;
      m.newest_last_bid = m.last_bid;
      m.newest_last_ask = m.last_ask;
      m.newest_last_run = m.last_run;
      m.newest_last_column = m.last_column;
    }
    for (; rec != h.records.end() && column_of(m, rec->time) == c; ++rec) apply_record_in_range(levels, *rec, r.lo, r.hi);
    build_column(m, c, levels.begin(), levels.end());
  }
  m.newest_valid = true;
  ++m.shifted_rebuilds;
  m.rebuilt_from = old_newest;
  m.shifted_by = k;
}

// How many whole columns the window moved on by, when the kept columns may be shifted: a live
// window whose only other change is the history moving on, with the records still reaching back
// to the new window's first column (a full rebuild leaves columns before them empty).
uint32_t shift_of(const HeatmapModel& m, const PreviousBuild& before, const HeatmapBuildKey& key,
                  const HeatmapRebuild& in, const std::optional<uint64_t>& first_in) {
  HeatmapBuildKey same_inputs = key;
  same_inputs.history_version = before.key.history_version;
  const uint64_t L = m.resolution;
  if (!in.allow_incremental || !before.could_reuse || in.frozen || !m.live_edge || !(same_inputs == before.key) ||
      before.base != m.base_row || before.step != m.step || m.columns.size() != m.column_count ||
      m.window_start <= before.start || (m.window_start - before.start) % L != 0)
    return 0;
  const uint64_t k = (m.window_start - before.start) / L;
  if (k >= m.column_count) return 0;
  // The old build had cells from the new first column on, and so would a full one.
  if (!first_in || *first_in >= m.window_start + L) return 0;
  if (!before.first || *before.first >= m.window_start) return 0;
  return static_cast<uint32_t>(k);
}

}  // namespace

void heatmap_rebuild(HeatmapModel& m, const core::LevelHistory& h,
                     const std::deque<std::pair<uint64_t, double>>& trail, const HeatmapRebuild& in) {
  ++m.rebuild_counter;
  const PreviousBuild before = previous_build(m);
  HeatmapBuildKey key = take_inputs(m, h, in);
  if (h.records.empty()) {
    m.columns.clear();
    m.cells.clear();
    m.price_points.clear();
    m.newest_valid = false;
    m.key = key;
    return;
  }
  place_window(m, h, in);
  centre_rows(m, h, in);
  key.scroll = m.scroll_applied;
  key.with_records = true;

  const uint64_t oldest = h.records.front().time;
  const std::optional<uint64_t> first_in = first_window_record(h, m.window_start);
  const bool reuse = newest_only(m, before, key, in, oldest, first_in);
  const uint32_t shift = reuse ? 0 : shift_of(m, before, key, in, first_in);
  m.oldest_record_time = oldest;
  m.first_window_record_time = first_in;
  m.key = key;
  if (reuse) rebuild_newest(m, h);
  else if (shift > 0) rebuild_shifted(m, h, shift);
  else rebuild_all(m, h);
  finish(m, trail, reuse);
}

const HeatmapModel& heatmap_update(HeatmapView& v, std::string_view symbol, const core::LevelHistory* history,
                                   uint64_t history_version, const settings::HeatmapSettings& s, uint8_t price_decimals,
                                   double tick, float plot_height, uint32_t columns) {
  if (v.instrument != symbol) {
    v.instrument = std::string(symbol);
    v.scroll = 0;
    v.frozen = false;
    v.reference.reset();
    v.live = true;
    v.paused = false;
    heatmap_clear(v.model);
  }
  if (!v.initialised) {
    v.paused = s.pause_on_open;
    v.live = !v.paused;
    v.initialised = true;
  }
  const uint64_t L = model::heatmap_snap_resolution(s.bucket_sec);
  const uint32_t scroll = v.live ? 0 : v.scroll;
  const bool frozen = v.paused && v.frozen;
  const uint32_t group = v.group_override != 0 ? v.group_override : std::clamp<uint32_t>(s.price_group, 1, 100);
  const uint32_t rows = heatmap_rows_for(plot_height, v.zoom);
  if (!v.reference && history) {
    std::optional<double> mid = history->mid_price;
    if (!mid && !history->records.empty()) mid = history->records.back().mid;
    if (mid && std::isfinite(*mid)) v.reference = units_of(*mid);
  }
  const float p = clamp_percentile(s.percentile);
  const HeatmapBuildKey& k = v.model.key;
  const bool frozen_same = k.frozen ? (frozen && k.frozen_end == v.frozen_end) : !frozen;
  const bool reference_same = (k.reference_present && v.reference) ? k.reference == *v.reference
                                                                   : (!k.reference_present && !v.reference);
  const bool same = k.history_version == history_version && k.resolution == L && k.columns == std::clamp<uint32_t>(columns, 8, 400) &&
                    k.scroll == scroll && k.group == group && k.rows == std::max<uint32_t>(rows, 16) && k.percentile == p &&
                    k.price_decimals == price_decimals && k.tick_bits == std::bit_cast<uint64_t>(tick) &&
                    k.with_records == (history != nullptr) && frozen_same && reference_same;
  if (same) return v.model;
  if (history) {
    HeatmapRebuild in;
    in.history_version = history_version;
    in.resolution = L;
    in.columns = columns;
    in.scroll = scroll;
    in.frozen = frozen;
    in.frozen_end = v.frozen_end;
    in.group = group;
    in.rows = rows;
    in.reference = v.reference;
    in.percentile = p;
    in.price_decimals = price_decimals;
    in.tick = tick;
    heatmap_rebuild(v.model, *history, history->last_price_points, in);
  } else {
    heatmap_clear(v.model);
  }
  v.scroll = v.live ? 0 : v.model.scroll_applied;
  if (v.paused && !v.frozen && !v.model.cells.empty()) {
    v.frozen = true;
    v.frozen_end = v.model.window_end;
  }
  return v.model;
}

}  // namespace korvid::ui::panels::heatmap
