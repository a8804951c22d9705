// Index: price ranges; bars (sync, change check); footprint columns; profiles; rebuild and refresh;
// indicators; view (scroll and zoom).
#include "korvid/ui/panels/chart/model.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "korvid/core/price.h"
#include "korvid/util/log.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

// ---- price ranges ----

namespace {

spdlog::logger& model_log() { return log::get("korvid::ui::model::chart"); }

// Bits rather than ==, so a NaN tick or margin equals itself and does not ask for a rebuild at
// each refresh. 0.0 and -0.0 count as different, which costs one rebuild at most.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

uint32_t clamp_visible(uint64_t v) { return static_cast<uint32_t>(std::clamp<uint64_t>(v, kMinVisible, kMaxVisible)); }

// NaN, zero and negative values fail the first test and give 0. The upper bound is checked before
// the cast because converting a double beyond the range of the integer type is undefined.
uint32_t round_u32(double v) {
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  return r >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(r);
}

// The start of the interval holding t: 125 with an interval of 60 gives 120. The interval must not
// be 0, which is why chart_rebuild raises it to 1 first.
uint64_t bucket_of(uint64_t t, uint64_t interval) { return t - t % interval; }

// The range lo..hi with the margins, (0, 0) when either is not finite.
void range_with_margins(ChartModel& m, const ChartBuildRequest& r, double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    m.price_lo = m.price_hi = 0;
    return;
  }
  // The pad only feeds the margins; it does not widen the data range itself. A flat range at 100
  // with tick 0.5 gets a span of 2, so margins of 0.1 each give 99.8..100.2.
  const double pad = r.tick > 0 ? 4 * r.tick : 0.01;
  const double span = std::max(hi - lo, pad);
  const double bottom = std::clamp(r.margin_bottom, 0.0, 0.5), top = std::clamp(r.margin_top, 0.0, 0.5);
  m.price_lo = lo - span * bottom;
  m.price_hi = hi + span * top;
  // A flat range with both margins at 0 ends here: 100..100 becomes 99.99..100.01, so that the
  // price scale has a height to divide by.
  if (!(m.price_lo < m.price_hi)) {
    m.price_lo = lo - 0.01;
    m.price_hi = lo + 0.01;
  }
}

// Range of the visible bars with the margins, (0, 0) without bars.
void first_range_pass(ChartModel& m, const ChartBuildRequest& r) {
  // The limits start inverted at infinity and skip non-finite prices, so one bad bar does not
  // spoil the range. When no bar has a finite price they stay infinite, and range_with_margins
  // turns that into (0, 0).
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  m.max_volume = 0;
  for (const Bar& b : m.bars) {
    if (std::isfinite(b.low)) lo = std::min(lo, b.low);
    if (std::isfinite(b.high)) hi = std::max(hi, b.high);
    m.max_volume = std::max(m.max_volume, b.volume);
  }
  range_with_margins(m, r, lo, hi);
}

// A footprint's automatic range is that of the rows of its visible cells (the bars before the
// footprint data would squeeze them to a line); false when no visible column has cells.
bool cells_range_pass(ChartModel& m, const ChartBuildRequest& r) {
  // The step comes from m.footprint_scale, which chart_footprint_columns sets, so this pass must
  // run after it.
  const uint64_t step = footprint_row_step(m);
  // Relies on the cells being in ascending price order. A cell covers the prices from its own up
  // to one step above, hence the step added to the last: cells at 100, 110 and 120 with a step of
  // 10 span 100..130. The limits stay crossed when no column has cells.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (size_t i = 0; i < m.footprint_columns.size() && i < m.bars.size(); ++i) {
    const auto& cells = m.footprint_columns[i].cells;
    if (cells.empty()) continue;
    lo = std::min(lo, cells.front().price);
    hi = std::max(hi, sat_add(cells.back().price, step));
  }
  if (lo > hi) return false;
  // Kept without the margins; only price_lo and price_hi get them.
  m.cells_range = PriceRange{core::key_price(lo), core::key_price(hi)};
  range_with_margins(m, r, m.cells_range->first, m.cells_range->second);
  return true;
}

void requested_range_pass(ChartModel& m, const ChartBuildRequest& r) {
  m.manual = false;
  if (!r.requested_range) return;
  auto [lo, hi] = *r.requested_range;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) return;
  // A range that is too narrow grows around its middle to 8 ticks: with tick 0.5, 100..101 becomes
  // 98.5..102.5.
  const double min_span = r.tick > 0 ? 8 * r.tick : 0.08;
  if (hi - lo < min_span) {
    const double mid = (lo + hi) / 2;
    lo = mid - min_span / 2;
    hi = mid + min_span / 2;
  }
  PriceRange out{lo, hi};
  if (r.unlocked) out = chart_range_keep_near(out, {m.price_lo, m.price_hi});
  m.price_lo = out.first;
  m.price_hi = out.second;
  m.manual = true;
}

}  // namespace

// Moves the manual range back towards the data without changing its span, so that it leaves a gap
// of at most half the smaller span. Data 100..110 and manual 200..220 give a limit of 15 + 5 = 20
// between the centres; the centre 210 is cut to 125 and the result is 115..135. Ranges that are
// empty or not finite come back unchanged.
PriceRange chart_range_keep_near(PriceRange manual, PriceRange data) {
  const double span = manual.second - manual.first, auto_span = data.second - data.first;
  if (!std::isfinite(manual.first) || !std::isfinite(manual.second) || !std::isfinite(data.first) ||
      !std::isfinite(data.second) || !(span > 0) || !(auto_span > 0))
    return manual;
  const double centre = (manual.first + manual.second) / 2, auto_centre = (data.first + data.second) / 2;
  const double limit = (auto_span + span) / 2 + std::min(span, auto_span) / 2;
  const double kept = std::clamp(centre, auto_centre - limit, auto_centre + limit);
  return {kept - span / 2, kept + span / 2};
}

// Row height in integer price units: ticks per row times the units of a tick, at least 1. The
// negated test also catches NaN. The bound 1.8e19 lies just under 2^64, so the cast stays in
// range.
uint64_t footprint_row_step(const ChartModel& m) {
  const double t = std::isfinite(m.tick) && m.tick > 0 ? core::signed_price_units(m.tick) : 1.0;
  const double g = std::clamp<uint32_t>(m.footprint_scale, 1, 100);
  const double s = std::round(g * t);
  if (!(s >= 1)) return 1;
  return s >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(s);
}

void chart_model_clear(ChartModel& m) {
  m.last_price.reset();
  m.bars.clear();
  m.all_bars.clear();
  // Raised, not reset: chart_indicators_compute compares this version with the one it last worked
  // from, and a reset number could match by chance.
  ++m.bars_version;
  // With no series remembered the next chart_rebuild cannot take its bars as already synced and
  // fills all_bars again.
  m.synced_series = nullptr;
  m.indicators_current = false;
  m.footprint_columns.clear();
  m.footprint_key = {};
  m.footprint_sets.clear();
  m.footprint_prices = {};
  m.inputs = {};
  m.footprint_start = 0;
  m.footprint_source = 255;
  m.total = 0;
  m.start = 0;
  m.price_lo = m.price_hi = 0;
  m.cells_range.reset();
  m.max_volume = 0;
  m.max_cell_volume = m.max_cell_delta = 0;
  m.max_cell_trades = 0;
  m.offset = m.future = 0;
  m.manual = false;
  m.live = false;
}

// ---- bars (sync, change check) ----

namespace {

// Bit for bit over the fields (a NaN price of an unchanged bar keeps it unchanged); the padding
// after `trades` is left out.
bool same_bar(const Bar& a, const Bar& b) {
  // The compare runs from the start of the struct to the end of `trades`. A field added after
  // `trades` would not be seen, and padding between earlier fields would be compared too.
  return std::memcmp(&a, &b, offsetof(Bar, trades) + sizeof(a.trades)) == 0;
}

// Writes `from` (then `current`, if any) over `out` where they differ; whether any bar did. A
// live print moves only the newest bar: the rest is compared, not copied.
template <class Bars>
bool bars_sync(std::vector<Bar>& out, const Bars& from, const std::optional<Bar>& current) {
  const size_t n = from.size() + (current ? 1 : 0);
  bool changed = out.size() != n;
  // Old bars keep their index, and a length that differs already counts as a change. When the
  // series drops its oldest bar each index shifts, so the loop then finds nearly every bar
  // different and rewrites it.
  out.resize(n);
  size_t i = 0;
  for (const Bar& b : from) {
    if (!same_bar(out[i], b)) {
      out[i] = b;
      changed = true;
    }
    ++i;
  }
  if (current && !same_bar(out[i], *current)) {
    out[i] = *current;
    changed = true;
  }
  return changed;
}

}  // namespace

bool chart_model_changed(const ChartModel& m, const ChartBuildRequest& r) {
  const ChartBuildInputs& i = m.inputs;
  if (!i.built) return true;
  const bool fp = r.footprint.state != 254;
  const auto [lo, hi] = r.requested_range.value_or(PriceRange{0, 0});
  const bool matches = r.series != nullptr && std::max<uint64_t>(r.series->period, 1) == r.interval;
  return i.market_revision != r.market_revision || i.interval != r.interval || i.visible_slots != r.visible_slots ||
         i.offset_request != r.offset_request || i.price_decimals != r.price_decimals || !same_bits(i.tick, r.tick) ||
         i.series_matches != matches || i.indicators_hash != r.indicators_hash || !same_bits(i.requested_lo, lo) ||
         !same_bits(i.requested_hi, hi) || i.unlocked != r.unlocked || !same_bits(i.margin_top, r.margin_top) ||
         !same_bits(i.margin_bottom, r.margin_bottom) || i.chart_type != r.chart_type ||
         i.footprint_requested != fp || i.footprint_scale != (fp ? r.footprint.scale : 0) ||
         i.footprint_va_percent != (fp ? r.footprint.value_area : 0) ||
         i.footprint_revision != (fp ? r.footprint.revision : 0) || i.window_present != (r.window.presence == 1) ||
         i.window_revision != (r.window.presence == 1 ? r.window.revision : 0);
}

// ---- footprint columns ----

namespace {

// The totals of the ring's seconds in the bar starting at `start`.
ColumnSeconds column_seconds(const core::SecondBucketRing& ring, uint64_t start, uint64_t interval) {
  ColumnSeconds c;
  // A bar wholly before or after the ring's seconds (most of a long line) has none there.
  if (ring.buckets.empty() || ring.buckets.back().time < start || ring.buckets.front().time >= sat_add(start, interval))
    return c;
  // Needs the buckets in time order. The span is half open: a bar at 120 with an interval of 60
  // takes the seconds 120 to 179. The totals double as a fingerprint, since
  // footprint_columns_update compares them to tell whether a column must be built again.
  auto b = std::lower_bound(ring.buckets.begin(), ring.buckets.end(), start,
                            [](const core::SecondBucket& x, uint64_t t) { return x.time < t; });
  for (; b != ring.buckets.end() && b->time < start + interval; ++b) {
    ++c.count;
    c.volume += b->volume;
    c.trades += b->trades;
    c.cells += b->cells.size();
  }
  return c;
}

// The set the columns are taken from: the current one when its key holds, else a kept set of
// that key; the current set is kept under its own key when another replaces it.
FootprintColumnSet footprint_source_set(ChartModel& m, const FootprintColumnsKey& key) {
  // Moves the lists out instead of copying them, so the model has no columns until
  // footprint_columns_update fills them again. The returned set may not match the key, and the
  // caller checks that.
  FootprintColumnSet cur{m.footprint_key, m.footprint_revision, std::move(m.footprint_columns),
                         std::move(m.footprint_seconds), std::move(m.footprint_stamps), std::move(m.footprint_maxima)};
  m.footprint_columns.clear();
  m.footprint_seconds.clear();
  m.footprint_stamps.clear();
  m.footprint_maxima.clear();
  if (cur.key == key) return cur;
  FootprintColumnSet src;
  std::vector<FootprintColumnSet>& sets = m.footprint_sets;
  if (auto it = std::find_if(sets.begin(), sets.end(), [&](const FootprintColumnSet& x) { return x.key == key; });
      it != sets.end()) {
    src = std::move(*it);
    // Its contents have just been moved out. Erasing it also keeps one key from being held twice
    // when the current set is put in below.
    sets.erase(it);
  }
  // A set is kept only while its ring and window are those of this build: it differs in the
  // row size or value area alone.
  const auto same_data = [&](const FootprintColumnsKey& k) {
    return k.valid && k.ring == key.ring && k.stored == key.stored && k.stored_revision == key.stored_revision &&
           k.stored_size == key.stored_size && k.interval == key.interval && k.extra == key.extra &&
           k.state == key.state;
  };
  std::erase_if(sets, [&](const FootprintColumnSet& x) { return !same_data(x.key); });
  if (same_data(cur.key)) {
    // The set replaced last goes to the front, and the limits drop sets from the back. The `size()
    // > 1` test keeps the newest set even when it alone exceeds the column limit, so switching
    // back to the previous row size still finds it.
    sets.insert(sets.begin(), std::move(cur));
    size_t held = 0;
    for (const FootprintColumnSet& x : sets) held += x.columns.size();
    while (sets.size() > kKeptFootprintSets || (sets.size() > 1 && held > kKeptFootprintColumns)) {
      held -= sets.back().columns.size();
      sets.pop_back();
    }
  }
  return src;
}

// The columns of the missing bars. A closed bar the stored line holds is regrouped from it (it
// replaces what the ring says); the rest are regrouped to the row size from the one-row-per-price
// columns kept for their times while their seconds totals hold (read from the ring first), then
// refreshed from the stored line. Each goes to its slot of the model's columns.
void footprint_missing_columns(ChartModel& m, const ChartBuildRequest& r, const core::SecondBucketRing& ring,
                               uint64_t interval, uint32_t scale, uint32_t va, uint64_t step) {
  // The map is keyed by bar time alone, so it holds for one ring and one interval and is emptied
  // when either changes. The size limit is applied here, before pointers into the map are taken,
  // because clearing it later would leave them dangling.
  FootprintPriceColumns& kept = m.footprint_prices;
  if (kept.ring != &ring || kept.interval != interval || kept.columns.size() > kKeptPriceColumns) {
    kept.columns.clear();
    kept.ring = &ring;
    kept.interval = interval;
  }
  const std::vector<FootprintColumn>* stored =
      r.footprint.stored && !r.footprint.stored->empty() ? r.footprint.stored : nullptr;
  const uint64_t period = std::max<uint64_t>(interval, 1);
  const auto stored_closed = [&](uint64_t time) -> const FootprintColumn* {
    // The bar's end must not lie past the request's `extra`: with a period of 60, a bar at 120 is
    // taken from the stored line when extra is 180 but not when it is 179. A stored column without
    // cells is passed over, and the bar then goes through the ring path.
    if (stored == nullptr || sat_add(time, period) > r.footprint.extra) return nullptr;
    auto it = std::lower_bound(stored->begin(), stored->end(), time,
                               [](const FootprintColumn& b, uint64_t t) { return b.time < t; });
    return it != stored->end() && it->time == time && !it->cells.empty() ? &*it : nullptr;
  };
  const std::vector<Bar>& missing = m.footprint_missing;
  const std::vector<size_t>& slots = m.footprint_missing_index;
  std::vector<const FootprintColumn*> from_stored(missing.size(), nullptr);
  // The kept one-row-per-price column of each missing bar not taken from the stored line (the
  // map's elements stay where they are when it grows).
  std::vector<const FootprintColumn*> by_price(missing.size(), nullptr);
  std::vector<Bar> unread;
  for (size_t k = 0; k < missing.size(); ++k) {
    if ((from_stored[k] = stored_closed(missing[k].time)) != nullptr) continue;
    auto it = kept.columns.find(missing[k].time);
    // A kept column holds only while the totals it was read under equal the current ones. New or
    // dropped seconds change them, and the bar is then read from the ring again.
    if (it == kept.columns.end() || !(it->second.first == m.footprint_seconds[slots[k]])) unread.push_back(missing[k]);
    else by_price[k] = &it->second.second;
  }
  if (!unread.empty()) {
    std::vector<FootprintColumn> read;
    core::footprint_bars_from_buckets(ring, interval, 0.0, 1, va, unread, read);  // tick 0: a row per price
    for (size_t k = 0; k < unread.size() && k < read.size(); ++k) {
      // Unread bars are a subset of the missing ones, so each is searched by time to find its
      // place in the list; this needs the missing bars in time order.
      const auto slot = std::lower_bound(missing.begin(), missing.end(), unread[k].time,
                                         [](const Bar& b, uint64_t t) { return b.time < t; });
      const size_t at = static_cast<size_t>(slot - missing.begin());
      const ColumnSeconds sec = m.footprint_seconds[slots[at]];
      // Replaces an outdated column of the same time and stores the totals beside it, which the
      // check above will compare at the next build.
      by_price[at] =
          &kept.columns.insert_or_assign(unread[k].time, std::pair{sec, std::move(read[k])}).first->second.second;
    }
  }
  const uint64_t ring_step = core::footprint_step(r.tick, scale);
  std::vector<FootprintColumn> from_ring;
  from_ring.reserve(missing.size());
  for (size_t k = 0; k < missing.size(); ++k)
    if (from_stored[k] == nullptr) {
      // Two missing bars of one time share a column: the search above returns the first of them,
      // so the second gets its pointer here.
      if (by_price[k] == nullptr) by_price[k] = &kept.columns.at(missing[k].time).second;
      // A bar without prints in the ring (most of a long line) regroups to an empty column.
      if (by_price[k]->cells.empty()) {
        // The empty column must still be added. The last loop takes one entry of from_ring for
        // each bar not taken from the stored line, in order, and a skipped bar would shift all
        // later columns to the wrong slot.
        from_ring.emplace_back().time = by_price[k]->time;
        continue;
      }
      from_ring.push_back(core::footprint_bar_rebucket(*by_price[k], ring_step, va));
    }
  // Must come after the regrouping and must leave the length and order of from_ring as they are,
  // since the loop below pairs it with the slots by position.
  if (stored != nullptr) core::footprint_bars_refresh(from_ring, *stored, step, va, interval, r.footprint.extra);
  std::vector<FootprintColumn>& out = m.footprint_columns;
  size_t j = 0;
  for (size_t k = 0; k < missing.size(); ++k)
    out[slots[k]] = from_stored[k] ? core::footprint_bar_rebucket(*from_stored[k], step, va) : std::move(from_ring[j++]);
}

// The columns of the visible bars: one a build made for the same key is moved over while the
// totals of its seconds in the ring are unchanged (live prints, merged prints and seconds dropped
// from the ring all change them; at the same market revision the ring is the same); the rest are
// built from the ring.
void footprint_columns_update(ChartModel& m, const ChartBuildRequest& r, const core::SecondBucketRing& ring,
                              uint64_t interval, uint32_t scale, uint32_t va, uint64_t step) {
  // The market revision is not part of the key. Live prints therefore leave the key equal, and the
  // seconds totals decide for each column whether it can be moved over.
  FootprintColumnsKey key;
  key.stored = r.footprint.stored;
  key.ring = &ring;
  key.interval = interval;
  key.step = step;
  key.stored_revision = r.footprint.revision;
  key.extra = r.footprint.extra;
  key.stored_size = r.footprint.stored ? r.footprint.stored->size() : 0;
  key.value_area = va;
  key.state = r.footprint.state;
  key.valid = true;
  FootprintColumnSet src = footprint_source_set(m, key);
  // The lists of a set run in parallel, so equal lengths are checked before one index is used for
  // both.
  const bool reuse = src.key == key && src.seconds.size() == src.columns.size();
  const bool same_ring = reuse && src.revision == r.market_revision;
  const bool stamped = src.stamps.size() == src.columns.size() && src.maxima.size() == src.columns.size();
  m.footprint_key = key;
  m.footprint_revision = r.market_revision;
  const size_t n = m.bars.size();
  std::vector<FootprintColumn>& out = m.footprint_columns;
  // Holds the emptied lists of an earlier source. Their storage is taken for this build and the
  // source's storage is put back at the end, so steady live updates pass the same buffers around
  // instead of allocating.
  FootprintColumnSet& spare = m.footprint_spare;
  // Each column is written once: moved over from the source or left empty for the regrouping.
  out = std::move(spare.columns);
  out.clear();
  out.reserve(n);
  m.footprint_seconds = std::move(spare.seconds);
  m.footprint_seconds.assign(n, ColumnSeconds{});
  m.footprint_stamps = std::move(spare.stamps);
  m.footprint_stamps.assign(n, 0);
  m.footprint_maxima = std::move(spare.maxima);
  m.footprint_maxima.assign(n, ColumnMaxima{});
  std::vector<Bar>& missing = m.footprint_missing;
  missing.clear();
  std::vector<size_t>& slots = m.footprint_missing_index;
  slots.clear();
  std::vector<size_t> restamp;  // empty but after a clear
  // A bar's seconds totals depend on the ring alone, not on the row size: a set of another key
  // built at this market revision (the ring is the same then) gives them without a search.
  const FootprintColumnSet* donor = nullptr;
  if (!m.footprint_sets.empty()) {
    // The front set is the one replaced last, hence the likeliest to be of this revision. The
    // pointer stays good because footprint_sets is not touched again in this function.
    const FootprintColumnSet& d = m.footprint_sets.front();
    if (d.key.ring == key.ring && d.key.interval == key.interval && d.revision == r.market_revision &&
        d.seconds.size() == d.columns.size())
      donor = &d;
  }
  // Only moves forward, as j does below: bars and columns are both in time order, so matching them
  // takes one pass over each list.
  size_t dj = 0;
  const auto seconds_of = [&](uint64_t time) {
    if (donor != nullptr) {
      while (dj < donor->columns.size() && donor->columns[dj].time < time) ++dj;
      if (dj < donor->columns.size() && donor->columns[dj].time == time) return donor->seconds[dj];
    }
    return column_seconds(ring, bucket_of(time, interval), interval);
  };
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t time = m.bars[i].time;
    if (reuse) {
      while (j < src.columns.size() && src.columns[j].time < time) ++j;
      if (j < src.columns.size() && src.columns[j].time == time) {
        // At the same market revision the stored totals are taken as they are, which saves a
        // search of the ring per bar.
        const ColumnSeconds now = same_ring ? src.seconds[j] : column_seconds(ring, bucket_of(time, interval), interval);
        m.footprint_seconds[i] = now;
        if (now == src.seconds[j]) {
          out.push_back(std::move(src.columns[j]));
          if (stamped) {
            m.footprint_stamps[i] = src.stamps[j];
            m.footprint_maxima[i] = src.maxima[j];
          } else {
            restamp.push_back(i);  // reused, its stamp and maxima worked out below
          }
          continue;
        }
        // Each turn of the loop adds exactly one entry, so out[i] belongs to bars[i]. This one is
        // a placeholder that footprint_missing_columns overwrites through its slot.
        out.emplace_back();
        missing.push_back(m.bars[i]);
        slots.push_back(i);
        continue;
      }
    }
    m.footprint_seconds[i] = seconds_of(time);
    out.emplace_back();
    missing.push_back(m.bars[i]);
    slots.push_back(i);
  }
  // Only after the loop: it writes into `out` by slot and reads the seconds totals, so both must
  // be complete.
  if (!missing.empty()) footprint_missing_columns(m, r, ring, interval, scale, va, step);
  const auto stamp = [&](size_t i) {
    ColumnMaxima& x = m.footprint_maxima[i];
    for (const core::FootprintCell& cell : out[i].cells) {
      x.volume = std::max(x.volume, sat_add(cell.buy, cell.sell));
      x.trades = std::max(x.trades, sat_add(cell.buy_count, cell.sell_count));
      // The larger side minus the smaller, so the difference has no sign: buy 3 and sell 10 give
      // 7.
      x.delta = std::max(x.delta, cell.buy > cell.sell ? cell.buy - cell.sell : cell.sell - cell.buy);
    }
    // A rebuilt column gets a new number and a reused one keeps its own, so an equal stamp means
    // unchanged cells. chart_model_clear leaves the counter alone, which keeps old numbers from
    // coming back.
    m.footprint_stamps[i] = ++m.footprint_stamp_counter;
  };
  for (size_t i : restamp) stamp(i);
  for (size_t i : slots) stamp(i);
  // The source's lists keep their room for the next build (the columns it still held go).
  src.columns.clear();
  src.seconds.clear();
  src.stamps.clear();
  src.maxima.clear();
  spare = std::move(src);
}

}  // namespace

// ---- profiles ----

namespace {

void chart_profiles_build(ChartModel& m, const ChartBuildRequest& r) {
  m.profiles.clear();
  if (r.indicators == nullptr) return;
  // One entry per configured indicator, so profiles[k] belongs to indicators[k]; entries of other
  // kinds and of hidden ones stay empty.
  m.profiles.resize(r.indicators->size());
  if (m.bars.empty() || r.window.presence == 2) return;
  FootprintSource src;
  src.found = r.window.presence == 1;
  src.stored_start = r.window.start;
  if (r.window.stored) src.stored = *r.window.stored;
  src.live = r.window.live;
  const uint64_t first = m.bars.front().time;
  // The end of the last visible bar, not its start, so that its own prints are counted;
  // saturating, so a very late time cannot wrap below `first`.
  const uint64_t end = sat_add(m.bars.back().time, m.interval);
  for (size_t k = 0; k < r.indicators->size(); ++k) {
    const settings::IndicatorConfig& c = (*r.indicators)[k];
    if (c.kind != settings::IndicatorKind::VolumeProfile || !c.visible) continue;
    m.profiles[k] = profile_bands(c, src, r.tick, first, end);
  }
}

}  // namespace

// Needs m.bars and the price range of the first pass, because the automatic scale is worked out
// from the visible span. Returns true only when the newest bar was stretched to its cells.
bool chart_footprint_columns(ChartModel& m, const ChartBuildRequest& r, uint64_t interval, bool has_current,
                             uint64_t current_bucket) {
  m.footprint_source = 255;
  m.max_cell_volume = m.max_cell_delta = 0;
  m.max_cell_trades = 0;
  if (r.chart_type != static_cast<uint8_t>(settings::ChartType::Footprint) || r.footprint.state == 254) {
    m.footprint_columns.clear();
    // Without a footprint the kept sets and per-price columns go as well, so they hold no memory
    // while another chart type is shown.
    m.footprint_key = {};
    m.footprint_sets.clear();
    m.footprint_prices = {};
    return false;
  }
  m.footprint_start = r.footprint.start;
  m.footprint_source = r.footprint.state;
  const double tick = r.tick;
  const bool tick_ok = tick > 0 && std::isfinite(tick);
  uint32_t scale = r.footprint.scale;
  // Scale 0 is automatic: just enough ticks per row for about 40 rows over the visible span. A
  // span of 50 with tick 0.25 gives 50 / 10 = 5 ticks per row. The cap of 100 means a very tall
  // range can get more rows than that.
  if (scale == 0) {
    scale = 1;
    const double span = m.price_hi - m.price_lo;
    if (tick_ok && std::isfinite(span) && span != 0) {
      const double s = std::ceil(std::fabs(span) / (40 * tick));
      scale = std::isfinite(s) ? static_cast<uint32_t>(std::clamp(s, 1.0, 100.0)) : 1;
    }
  }
  scale = std::clamp<uint32_t>(scale, 1, 100);
  m.footprint_scale = scale;
  const uint32_t va = std::clamp<uint32_t>(r.footprint.value_area == 0 ? 1 : r.footprint.value_area, 1, 100);
  // Static because the ring's address goes into the columns' key and the kept per-price map. A
  // local ring would leave a dangling address there, and a changing address would defeat reuse
  // between builds.
  static const core::SecondBucketRing kEmpty;
  const core::SecondBucketRing& ring = r.footprint.live ? *r.footprint.live : kEmpty;
  const uint64_t t = tick_ok ? core::price_key(tick) : 1;
  const uint64_t h = std::max<uint64_t>(saturating_round<uint64_t>(static_cast<double>(scale) * static_cast<double>(t)), 1);
  footprint_columns_update(m, r, ring, interval, scale, va, h);
  m.max_volume = 0;
  for (size_t i = 0; i < m.footprint_columns.size(); ++i) {
    m.max_volume = std::max(m.max_volume, m.footprint_columns[i].total);
    const ColumnMaxima& x = m.footprint_maxima[i];
    m.max_cell_volume = std::max(m.max_cell_volume, x.volume);
    m.max_cell_trades = std::max(m.max_cell_trades, x.trades);
    m.max_cell_delta = std::max(m.max_cell_delta, x.delta);
  }
  if (!has_current || m.bars.empty() || m.footprint_columns.empty()) return false;
  Bar& newest = m.bars.back();
  const FootprintColumn& col = m.footprint_columns.back();
  // Only the bar still forming is stretched; in a view scrolled back the last visible bar has
  // another time and is left alone.
  if (newest.time != current_bucket || col.cells.empty()) return false;
  const double top = core::key_price(sat_add(col.cells.back().price, h));
  const double bottom = core::key_price(col.cells.front().price);
  bool widened = false;
  // Changes only the visible copy in m.bars. all_bars keeps the true high and low, so indicators
  // are not affected and the next rebuild starts from the unwidened bar.
  if (top > newest.high) {
    newest.high = top;
    widened = true;
  }
  if (bottom < newest.low) {
    newest.low = bottom;
    widened = true;
  }
  return widened;
}

// ---- rebuild and refresh ----

void chart_rebuild(ChartModel& m, const ChartBuildRequest& r) {
  m.interval = std::max<uint64_t>(r.interval, 1);
  m.visible_slots = clamp_visible(r.visible_slots);
  m.price_decimals = r.price_decimals;
  m.tick = r.tick;
  const core::BarSeries empty;
  const core::BarSeries& s = r.series ? *r.series : empty;
  m.last_price.reset();
  // Taken from the series and not from the visible bars, so the last price does not depend on the
  // scroll position. The open bar goes before the last closed one.
  if (s.current)
    m.last_price = s.current->close;
  else if (!s.closed.empty())
    m.last_price = s.closed.back().close;
  const bool matches = std::max<uint64_t>(s.period, 1) == m.interval;
  // Scrolling and zooming rebuild the view with the same series, so the bars are not compared
  // again while the pointer, change counter, interval and closed count all hold.
  const bool synced = r.series != nullptr && m.synced_series == r.series && m.synced_changes == s.changes &&
                      m.synced_interval == m.interval && m.synced_closed == s.closed.size();
  if (!synced) {
    bool changed = false;
    if (matches) {
      changed = bars_sync(m.all_bars, s.closed, s.current);
    } else {
      core::bar_series_rebucket(s, m.interval, m.resampled);
      changed = bars_sync(m.all_bars, m.resampled, std::nullopt);
    }
    // Rises only when a bar really differed; this is what lets chart_indicators_compute skip its
    // work.
    if (changed) ++m.bars_version;
    m.synced_series = r.series;
    m.synced_changes = s.changes;
    m.synced_interval = m.interval;
    m.synced_closed = s.closed.size();
  }
  m.total = m.all_bars.size();

  // Negative requests are empty slots to the right of the newest bar, positive ones are bars
  // scrolled back. Empty slots stop at v - 1 so one place remains for a bar, and the offset stops
  // at n - v so the oldest bar is not passed. The 64-bit copy lets the lowest 32-bit value be
  // negated.
  const int64_t o = r.offset_request;
  const uint64_t v = m.visible_slots, n = m.total;
  if (o < 0) {
    m.future = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(-o), v - 1));
    m.offset = 0;
  } else if (o == 0) {
    m.future = m.offset = 0;
  } else {
    m.future = 0;
    m.offset = static_cast<uint32_t>(std::min<uint64_t>(n > v ? n - v : 0, static_cast<uint64_t>(o)));
  }
  // With 500 bars, 100 slots and 30 empty ones, reach is 530, start 430 and filled 70. With an
  // offset of 400 and no empty slots, start is 0 and filled 100. The comparisons before each
  // subtraction keep short series from wrapping below zero.
  const uint64_t reach = n + m.future;
  const uint64_t start = reach > m.offset + v ? reach - m.offset - v : 0;
  const uint64_t filled = std::min<uint64_t>(v > m.future ? v - m.future : 0, n > start ? n - start : 0);
  m.start = start;
  m.bars.assign(m.all_bars.begin() + static_cast<ptrdiff_t>(start),
                m.all_bars.begin() + static_cast<ptrdiff_t>(start + filled));
  m.live = filled > 0 && m.offset == 0 && m.future == 0;

  // Both passes come before the footprint, whose automatic scale needs the visible span, so a
  // manual price zoom changes the row size too.
  first_range_pass(m, r);
  requested_range_pass(m, r);
  m.cells_range.reset();
  auto& log = model_log();
  // Checked first so that the optional values are not formatted into strings at each rebuild when
  // debug logging is off.
  if (log.should_log(spdlog::level::debug)) {
    std::optional<double> lo, hi, c;
    if (!m.bars.empty()) {
      lo = m.bars.back().low;
      hi = m.bars.back().high;
      c = m.bars.back().close;
    }
    log.debug("chart view: live={} offset={} future={} total={} start={} filled={} manual={} y=[{:.6},{:.6}] "
              "last_lo={} last_hi={} last_c={}",
              m.live, m.offset, m.future, m.total, start, filled, m.manual, m.price_lo, m.price_hi,
              lo ? fmt::format("Some({})", *lo) : "None", hi ? fmt::format("Some({})", *hi) : "None",
              c ? fmt::format("Some({})", *c) : "None");
  }
  const bool has_current = s.current.has_value();
  const uint64_t current_bucket = has_current ? bucket_of(s.current->time, m.interval) : 0;
  // The newest bar widened to its cells, or a footprint whose cells set the range.
  const bool widened = chart_footprint_columns(m, r, m.interval, has_current, current_bucket);
  if (widened || !m.footprint_columns.empty()) {
    // first_range_pass works out max_volume from the bars again, so the maximum of the footprint
    // columns is set aside and put back. The requested range goes last because it replaces the
    // automatic one and is held near it.
    const uint64_t cols_max = m.max_volume;
    first_range_pass(m, r);
    (void)cells_range_pass(m, r);
    requested_range_pass(m, r);
    m.max_volume = cols_max;
  }

  chart_profiles_build(m, r);
  // Records the request as it came, not the clamped values of the model, because
  // chart_model_changed compares it with the next raw request.
  ChartBuildInputs& i = m.inputs;
  const bool fp = r.footprint.state != 254;
  const auto [lo, hi] = r.requested_range.value_or(PriceRange{0, 0});
  i.market_revision = r.market_revision;
  i.interval = r.interval;
  i.tick = r.tick;
  i.indicators_hash = r.indicators_hash;
  i.requested_lo = lo;
  i.requested_hi = hi;
  i.margin_top = r.margin_top;
  i.margin_bottom = r.margin_bottom;
  i.footprint_revision = fp ? r.footprint.revision : 0;
  i.window_revision = r.window.presence == 1 ? r.window.revision : 0;
  i.visible_slots = r.visible_slots;
  i.offset_request = r.offset_request;
  i.footprint_scale = fp ? r.footprint.scale : 0;
  i.footprint_va_percent = fp ? r.footprint.value_area : 0;
  i.price_decimals = r.price_decimals;
  i.chart_type = r.chart_type;
  i.built = true;
  i.series_matches = matches && r.series != nullptr;
  i.unlocked = r.unlocked;
  i.footprint_requested = fp;
  i.window_present = r.window.presence == 1;
}

const ChartModel& chart_model_refresh(ChartViewState& v, const ChartRefreshInput& in) {
  ChartModel& m = v.model;
  // A new symbol drops the scroll, the price zoom and the price lock, which would make no sense at
  // other prices. The chosen number of visible bars, visible_override, is kept.
  if (in.symbol && *in.symbol != v.symbol) {
    v.symbol = *in.symbol;
    v.offset = v.future = 0;
    v.follow = true;
    v.zoom_range.reset();
    v.lock_range.reset();
    v.price_drag = {};
    v.price_marker = {};
    chart_model_clear(m);
  }
  // Without a series or settings the model is emptied, so no old bars stay on screen. The
  // reference returned is to the view's own model, and its contents change with the next refresh.
  if (in.series == nullptr || in.settings == nullptr) {
    chart_model_clear(m);
    return m;
  }
  const settings::ChartSettings& s = *in.settings;
  ChartBuildRequest r;
  r.series = in.series;
  r.visible_slots = clamp_visible(in.visible);
  r.interval = texts::snap_interval_sec(s.interval_sec == 0 ? 1 : s.interval_sec);
  // Offset and future become one signed position, positive into the past. While following the
  // request is 0, so new bars keep the view at the right edge.
  const int64_t scroll = static_cast<int64_t>(v.offset) - static_cast<int64_t>(v.future);
  r.offset_request = v.follow ? 0 : static_cast<int32_t>(std::clamp<int64_t>(scroll, INT32_MIN, INT32_MAX));
  // A lock wins over a zoom and is used as given; only a zoom range is unlocked and pulled back
  // towards the data.
  r.requested_range = v.lock_range ? v.lock_range : v.zoom_range;
  r.unlocked = !v.lock_range.has_value();
  r.margin_top = std::min<uint32_t>(s.price_margin_top, 50) / 100.0;
  r.margin_bottom = std::min<uint32_t>(s.price_margin_bottom, 50) / 100.0;
  r.market_revision = in.market_revision;
  r.tick = in.tick;
  r.price_decimals = in.price_decimals;
  r.chart_type = static_cast<uint8_t>(s.chart_type);
  r.footprint = in.footprint;
  r.window = in.window;
  r.indicators = &s.indicators;
  r.indicators_hash = indicator_configs_hash(s.indicators);
  if (chart_model_changed(m, r)) {
    // The rebuild comes first because the indicators are computed from the all_bars it syncs.
    chart_rebuild(m, r);
    chart_indicators_compute(m, s.indicators);
    // The clamped position is written back. A scroll far past the oldest bar would otherwise keep
    // its excess, and scrolling forward would do nothing until that was used up.
    v.offset = m.offset;
    v.future = m.future;
  }
  return m;
}

// ---- indicators ----

bool indicator_gets_pane(const settings::IndicatorConfig& c) {
  using K = settings::IndicatorKind;
  // For the named kinds the configured pane is ignored: four always get a pane of their own and
  // Volume never does here. Only the others follow their setting.
  switch (c.kind) {
    case K::Rsi:
    case K::Macd:
    case K::Atr:
    case K::Stochastic: return true;
    case K::Volume: return false;
    default: return c.pane == settings::IndicatorPane::Pane;
  }
}

// Series run over all_bars, not the visible part, so a value does not depend on the scroll and
// scrolling costs nothing here. Work is skipped when neither the bars' version nor the
// configurations changed.
void chart_indicators_compute(ChartModel& m, std::span<const settings::IndicatorConfig> configs) {
  const bool same_bars = m.indicators_bars_version == m.bars_version;
  if (m.indicators_current && m.indicators.size() == configs.size() && same_bars &&
      std::equal(configs.begin(), configs.end(), m.indicators_configs.begin(), m.indicators_configs.end()))
    return;
  m.indicators_bars_version = m.bars_version;
  m.indicators_configs.assign(configs.begin(), configs.end());
  m.indicators_current = true;
  m.indicators.resize(configs.size());
  for (size_t i = 0; i < configs.size(); ++i) {
    const settings::IndicatorConfig& c = configs[i];
    // Volume is the volume pane's and profiles the profile layer's: no series here.
    if (!c.visible || c.kind == settings::IndicatorKind::Volume || c.kind == settings::IndicatorKind::VolumeProfile) {
      // Emptied but not removed, so indicators[i] still belongs to configs[i].
      m.indicators[i].clear();
      continue;
    }
    compute_indicator(c.kind, c.params, m.all_bars, m.indicators[i]);
  }
}

// Cuts the part under the visible bars: start 430 with 70 bars gives the values 430 to 499. A
// series shorter than the bars gives a shorter or empty span. The span points into `series` and
// does not outlive its next computation.
std::span<const double> indicator_visible(const ChartModel& m, const std::vector<double>& series) {
  if (m.start >= series.size()) return {};
  return std::span<const double>(series).subspan(m.start, std::min<size_t>(m.bars.size(), series.size() - m.start));
}

// ---- view (scroll and zoom) ----

uint32_t chart_visible_count(const ChartViewState& v, const settings::ChartSettings& s) {
  return clamp_visible(v.visible_override != 0 ? v.visible_override : s.visible_candles);
}

// Moves by at least one bar, since rounding alone could stall: 4 bars times 1.1 rounds back to 4,
// but the + 1 gives 5. At the visible limits the result can equal v, which callers take as no
// change.
uint32_t chart_zoom_target(uint32_t v, double f, bool in) {
  const double t = in ? std::min(v / f, static_cast<double>(v) - 1) : std::max(v * f, static_cast<double>(v) + 1);
  const double r = std::max(std::round(t), 1.0);
  return clamp_visible(r >= 4294967295.0 ? UINT32_MAX : static_cast<uint64_t>(r));
}

namespace {

// The new count with the scroll kept in proportion; false when the count stays.
bool apply_count(ChartViewState& v, uint32_t old, uint32_t target) {
  if (target == old) return false;
  // An offset of 200 at 100 bars becomes 100 at 50 bars. A following view has no scroll to scale.
  // Empty slots stay below the new count so that a bar remains in view.
  if (!v.follow) {
    v.offset = round_u32(static_cast<double>(target) * v.offset / old);
    v.future = std::min(target - 1, v.future);
  }
  v.visible_override = target;
  return true;
}

}  // namespace

// Zero or more scrolls into the past, less than zero into the empty slots. A position that rounds
// to 0 turns following on again. The offset has no upper limit here; chart_rebuild cuts it to the
// bars there are and chart_model_refresh stores the result.
void chart_view_set_scroll(ChartViewState& v, double s, uint32_t limit) {
  if (!std::isfinite(s)) {
    v.offset = v.future = 0;
  } else if (s >= 0) {
    v.offset = round_u32(s);
    v.future = 0;
  } else {
    v.future = std::min(round_u32(-s), limit);
    v.offset = 0;
  }
  v.follow = v.offset == 0 && v.future == 0;
}

// Codes: 0 resets, 1 zooms in, 2 zooms out, 3 goes back, 4 goes forward and 5 goes to the oldest
// bars. Returns whether the view changed, false for an unknown code.
bool chart_view_command(ChartViewState& v, const settings::ChartSettings& s, uint8_t code) {
  const uint32_t n = chart_visible_count(v, s);
  switch (code) {
    case 0: {
      const bool changed = v.visible_override != 0 || v.offset != 0 || v.future != 0 || v.zoom_range ||
                           v.pan.mode != 2 || v.time_drag.active;
      v.visible_override = 0;
      v.offset = v.future = 0;
      v.follow = true;
      v.pan.mode = 2;
      v.zoom_range.reset();
      v.price_drag = {};
      return changed;
    }
    case 1: return apply_count(v, n, chart_zoom_target(n, kZoomStep, true));
    case 2: return apply_count(v, n, chart_zoom_target(n, kZoomStep, false));
    case 3:
    case 4: {
      const uint32_t before_o = v.offset, before_f = v.future;
      // A tenth of the visible bars, at least one: 120 bars move by 12.
      const double step = std::max(std::round(n * 0.1), 1.0);
      const double pos = static_cast<double>(v.offset) - static_cast<double>(v.future);
      chart_view_set_scroll(v, code == 3 ? pos + step : pos - step, n - 1);
      return v.offset != before_o || v.future != before_f;
    }
    case 5: {
      const uint32_t before_o = v.offset, before_f = v.future;
      // More than the view can scroll on purpose: the next rebuild cuts it to the largest valid
      // offset. Following must be off, or the refresh would ask for position 0 instead.
      v.offset = static_cast<uint32_t>(std::min<uint64_t>(v.model.total, UINT32_MAX));
      v.future = 0;
      v.follow = false;
      return v.offset != before_o || v.future != before_f;
    }
    default: return false;
  }
}

bool chart_zoom_bars_view(ChartViewState& v, const settings::ChartSettings& s, uint8_t kind) {
  switch (kind) {
    case 0: return chart_view_command(v, s, 2);
    case 1: return chart_view_command(v, s, 1);
    case 2: return chart_view_command(v, s, 0);
    case 3: {
      // Back to the newest bars with the zoom and the price range kept, unlike kind 2, which
      // resets those as well.
      const bool changed = v.offset != 0 || v.future != 0 || !v.follow || v.pan.mode != 2;
      v.offset = v.future = 0;
      v.follow = true;
      v.pan.mode = 2;
      return changed;
    }
    default: return false;
  }
}

bool chart_zoom_bar_width(ChartViewState& v, const settings::ChartSettings& s, float steps) {
  if (steps == 0 || !std::isfinite(steps)) return false;
  const uint32_t n = chart_visible_count(v, s);
  // The sign of `steps` picks the direction and its size the power, so one event of two steps
  // zooms as far as kZoomStep squared, and fractions of a step work too.
  return apply_count(v, n, chart_zoom_target(n, std::pow(kZoomStep, std::fabs(steps)), steps > 0));
}

bool chart_zoom_at_pointer(ChartViewState& v, const settings::ChartSettings& s, float steps, float fraction) {
  if (steps == 0 || !std::isfinite(steps)) return false;
  const double p = std::isfinite(fraction) ? std::clamp<double>(fraction, 0, 1) : 0.5;
  const uint32_t n = chart_visible_count(v, s);
  const uint32_t t = chart_zoom_target(n, std::pow(kZoomStep, std::fabs(steps)), steps > 0);
  if (t == n) return false;
  const double d = static_cast<double>(n) - static_cast<double>(t);
  const double pos = static_cast<double>(v.offset) - static_cast<double>(v.future);
  // Keeps the bar under the pointer in place by sharing the change in count between both sides.
  // Going from 100 to 60 bars, a fraction of 1 leaves the right edge, 0 moves it back 40 bars and
  // 0.5 moves it 20. A following view stays at the newest bar wherever the pointer is.
  const double next = v.follow ? 0 : d * (1 - p) + pos;
  chart_view_set_scroll(v, next, t - 1);
  v.visible_override = t;
  return true;
}

// Scales the range around `price`, which keeps its relative height. For 100..120 and price 105
// with a factor of 2, g is 0.75 and the new span 10, giving 102.5..112.5. Negative steps make the
// factor less than 1 and widen the range. The first zoom starts from the range on screen.
bool chart_zoom_price_axis(ChartViewState& v, float steps, double price) {
  if (steps == 0 || !std::isfinite(price)) return false;
  const PriceRange cur = v.zoom_range.value_or(PriceRange{v.model.price_lo, v.model.price_hi});
  const double span = cur.second - cur.first;
  if (!(span > 0) || !std::isfinite(span)) return false;
  const float f = std::pow(static_cast<float>(kZoomStep), steps);
  if (!(f > 0) || !std::isfinite(f)) return false;
  const double g = std::clamp((cur.second - price) / span, 0.0, 1.0);
  const double minimum = v.model.tick > 0 ? 8 * v.model.tick : 0.05 * span;
  const double ns = std::max(span / f, minimum);
  const double hi = price + g * ns;
  v.zoom_range = PriceRange{hi - ns, hi};
  return true;
}

void chart_view_reset_time_zoom(ChartViewState& v, const settings::ChartSettings& s) {
  // The count in use must be read before the override is cleared, since the offset is scaled from
  // it to the configured count.
  const uint32_t n = chart_visible_count(v, s);
  if (!v.follow) v.offset = round_u32(static_cast<double>(clamp_visible(s.visible_candles)) * v.offset / n);
  v.visible_override = 0;
  v.time_drag = {};
}

// Puts the first bar at or after the time at the left edge. With 500 bars, 100 visible and index
// 200, the offset is 500 - 300 = 200, and the rebuild then starts at bar 200. A time before the
// first bar returns false and changes nothing; one after the last bar shows the newest bars.
bool chart_view_scroll_to_time(ChartViewState& v, const settings::ChartSettings& s, uint64_t time_sec) {
  const std::vector<Bar>& all = v.model.all_bars;
  if (all.empty() || time_sec < all.front().time) return false;
  const auto lb = std::lower_bound(all.begin(), all.end(), time_sec, [](const Bar& b, uint64_t t) { return b.time < t; });
  const size_t i = std::min<size_t>(static_cast<size_t>(lb - all.begin()), all.size() - 1);
  const size_t reach = i + chart_visible_count(v, s);
  // When fewer bars follow than fit the view the offset is 0, so the target sits further right and
  // following is turned on.
  v.offset = all.size() >= reach ? static_cast<uint32_t>(std::min<size_t>(all.size() - reach, UINT32_MAX)) : 0;
  v.future = 0;
  v.follow = v.offset == 0;
  v.price_marker = {};
  return true;
}

}  // namespace korvid::ui::panels::chart
