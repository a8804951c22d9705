#include "korvid/core/bars.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/price.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

namespace {

// The main series is one minute; a constant divisor lets the compiler avoid a division.
uint64_t floor_to(uint64_t t, uint64_t p) { return p == 60 ? t - t % 60 : t - t % p; }

Bar bar_open(uint64_t s, const TradePrint& p) { return Bar{s, p.price, p.price, p.price, p.price, p.qty, 1}; }

void trim_closed(BarSeries& s) {
  if (s.closed.size() > s.max_closed) {
    const size_t drop = s.closed.size() - static_cast<size_t>(s.max_closed);
    s.closed.erase(s.closed.begin(), s.closed.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

bool candle_valid(const Bar& b) {
  return std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) && std::isfinite(b.close) &&
         b.high >= b.low;
}

}  // namespace

void bar_series_close(BarSeries& s, const Bar& b) {
  ++s.changes;
  s.closed.push_back(b);
  trim_closed(s);
}

bool detail::bar_series_push_print_slow(BarSeries& s, const TradePrint& p) {
  const uint64_t period = s.period == 0 ? 1 : s.period;
  const uint64_t start = floor_to(p.time, period);
  ++s.changes;  // a print refused below changes nothing, which a reader only re-reads
  if (s.current) {
    Bar& cur = *s.current;
    if (start == cur.time) {
      detail::bar_add_print(cur, p);
      return false;
    }
    if (start < cur.time) return false;
    bar_series_close(s, cur);
    s.current = bar_open(start, p);
    return true;
  }
  if (!s.closed.empty()) {
    Bar& last = s.closed.back();
    if (start == last.time) {
      detail::bar_add_print(last, p);
      return false;
    }
    if (start < last.time) return false;
  }
  s.current = bar_open(start, p);
  return false;
}

void bar_merge(Bar& into, const Bar& b) {
  into.high = std::max(into.high, b.high);
  into.low = std::min(into.low, b.low);
  into.close = b.close;
  into.volume = sat_add(into.volume, b.volume);
  into.trades = sat_add(into.trades, b.trades);
}

void bar_series_rebucket(const BarSeries& s, uint64_t period, std::vector<Bar>& out) {
  out.clear();
  const uint64_t iv = std::max<uint64_t>(period, 1);
  const uint64_t own = std::max<uint64_t>(s.period, 1);
  if (iv <= own) {
    out.reserve(s.closed.size() + 1);
    for (const Bar& b : s.closed)
      if (b.time != UINT64_MAX) out.push_back(b);
    if (s.current) out.push_back(*s.current);
    return;
  }
  for (const Bar& b : s.closed)
    if (b.time != UINT64_MAX) bar_bucket_add(out, b, iv);
  if (s.current) bar_bucket_add(out, *s.current, iv);
}

void bar_bucket_add(std::vector<Bar>& out, const Bar& b, uint64_t period) {
  const uint64_t start = b.time - b.time % period;
  if (!out.empty() && out.back().time == start) {
    bar_merge(out.back(), b);
    return;
  }
  Bar m = b;
  m.time = start;
  out.push_back(m);
}

uint64_t bar_series_merge_candles(BarSeries& s, const std::vector<Bar>& candles, uint64_t now) {
  const uint64_t period = s.period == 0 ? 1 : s.period;
  const uint64_t cut = s.current ? s.current->time : floor_to(std::max<uint64_t>(now, 1), period);

  std::optional<Bar> pending;
  std::vector<Bar> older;
  for (const Bar& c : candles) {
    if (!candle_valid(c)) continue;
    if (c.time == cut) {
      if (!pending || c.volume >= pending->volume) pending = c;
    } else if (c.time < cut) {
      older.push_back(c);
    }
  }

  uint64_t added = 0;
  ++s.changes;
  if (s.closed.empty()) {
    std::stable_sort(older.begin(), older.end(), [](const Bar& a, const Bar& b) {
      return a.time != b.time ? a.time < b.time : a.volume > b.volume;
    });
    auto last = std::unique(older.begin(), older.end(), [](const Bar& a, const Bar& b) { return a.time == b.time; });
    older.erase(last, older.end());
    added = older.size();
    s.closed.assign(older.begin(), older.end());
  } else {
    for (const Bar& c : older) {
      auto it = std::lower_bound(s.closed.begin(), s.closed.end(), c.time,
                                 [](const Bar& b, uint64_t t) { return b.time < t; });
      if (it != s.closed.end() && it->time == c.time) {
        if (c.volume >= it->volume) *it = c;
      } else {
        s.closed.insert(it, c);
        ++added;
      }
    }
  }
  trim_closed(s);
  bar_series_apply_current(s, pending);
  return added;
}

void bar_series_apply_current(BarSeries& s, const std::optional<Bar>& candle) {
  if (!candle) return;
  ++s.changes;
  if (s.current) {
    if (s.current->time == candle->time) {
      if (candle->volume >= s.current->volume) s.current = candle;
    } else if (s.current->time < candle->time) {
      bar_series_close(s, *s.current);
      s.current = candle;
    }
    return;
  }
  if (!s.closed.empty() && s.closed.back().time >= candle->time) return;
  s.current = candle;
}

void second_bucket_add_print(SecondBucket& b, const TradePrint& p) {
  second_bucket_add_keyed(b, p, price_key(p.price));
}

void second_bucket_add_keyed(SecondBucket& b, const TradePrint& p, uint64_t key) {
  detail::bucket_totals_add(b, p);
  for (FootprintCell& c : b.cells) {
    if (c.price != key) continue;
    detail::cell_add(c, p);
    return;
  }
  if (b.cells.size() >= kMaxBucketCells) return;
  if (b.cells.capacity() == 0) b.cells.reserve(8);
  detail::cell_append(b, p, key);
}

namespace {

void index_rebuild(NewestCellIndex& ix, const SecondBucket& b) {
  if (b.cells.size() > kMaxBucketCells) {  // only a bucket handed in whole can be this large
    ix.cells = SIZE_MAX;                   // the scan serves it
    return;
  }
  // A new generation frees every slot at once; only when the 8-bit generation wraps are
  // the slots cleared for real.
  ix.generation = static_cast<uint8_t>(ix.generation + 1);
  if (ix.generation == 0) {
    std::fill(std::begin(ix.slot), std::end(ix.slot), uint16_t{0});
    ix.generation = 1;
  }
  for (size_t i = 0; i < b.cells.size(); ++i) {
    size_t s = detail::newest_slot(b.cells[i].price);
    while (ix.slot_used(s)) s = (s + 1) & (NewestCellIndex::kSlots - 1);
    ix.set(s, i);
  }
  ix.time = b.time;
  ix.cells = b.cells.size();
  ix.data = b.cells.data();
}

// Opens the bucket of a new newest second, built in place in the ring.
void open_newest_bucket(SecondBucketRing& ring, uint64_t time) {
  std::deque<SecondBucket>& q = ring.buckets;
  q.emplace_back();  // references to the other buckets stay valid
  const size_t n = q.size();
  SecondBucket& fresh = q.back();
  fresh.time = time;
  const bool dropping = n > ring.max_buckets;
  // The newest bucket works in one buffer with room for every cell, the same one second after
  // second, so live prints write to memory in cache; a closing second keeps an exact copy,
  // in the storage of the bucket dropped now when that fits. (A ring of 9000 seconds is
  // larger than a core's cache: a bucket's own memory is cold by the time it is reused.)
  if (n > 1) {
    SecondBucket& closing = q[n - 2];
    fresh.cells.swap(closing.cells);
    // Room in steps of 8 cells, so the dropped bucket's storage mostly fits as it is.
    const size_t room = (fresh.cells.size() + 7) & ~size_t{7};
    std::vector<FootprintCell> keep;
    if (dropping && n > 2) {
      keep = std::move(q.front().cells);
      if (keep.capacity() < room || keep.capacity() > room + 8) std::vector<FootprintCell>().swap(keep);
    }
    if (keep.capacity() < room) keep.reserve(room);
    keep.assign(fresh.cells.begin(), fresh.cells.end());
    closing.cells = std::move(keep);
    fresh.cells.clear();
  }
  if (fresh.cells.capacity() < kMaxBucketCells) fresh.cells.reserve(kMaxBucketCells);
  for (size_t k = n; k > ring.max_buckets; --k) q.pop_front();
  // The next second takes over the oldest bucket's storage, which a ring this long has left
  // out of cache: it is fetched while this second's prints go in.
  if (q.size() >= ring.max_buckets && q.size() > 1) {
    const SecondBucket& next = q.front();
    const char* data = reinterpret_cast<const char*>(next.cells.data());
    const size_t bytes = next.cells.capacity() * sizeof(FootprintCell);
    for (size_t off = 0; data && off < bytes; off += 64) __builtin_prefetch(data + off, 1);
  }
}

}  // namespace

void detail::second_buckets_push_slow(SecondBucketRing& ring, const TradePrint& p, uint64_t key) {
  if (!ring.buckets.empty() && p.time < ring.buckets.back().time) return;
  NewestCellIndex& ix = ring.newest;
  if (ring.buckets.empty() || p.time > ring.buckets.back().time) {
    open_newest_bucket(ring, p.time);
    if (ring.buckets.empty()) {  // max_buckets 0 keeps nothing
      ring.last_price_key = key;
      return;
    }
    // An empty bucket with room for every cell: the index describes it at once and the
    // inline path adds the print.
    const SecondBucket& fresh = ring.buckets.back();
    index_rebuild(ix, fresh);
    second_buckets_push_keyed(ring, p, key);
    return;
  }
  // The in-order scan is the reference result; the index then describes the bucket again.
  SecondBucket& b = ring.buckets.back();
  second_bucket_add_keyed(b, p, key);
  index_rebuild(ix, b);
  ring.last_price_key = key;
}

uint64_t second_buckets_merge_prints(SecondBucketRing& ring, const std::vector<TradePrint>& prints) {
  uint64_t placed = 0;
  for (const TradePrint& p : prints) {
    if (ring.buckets.size() >= ring.max_buckets && !ring.buckets.empty() && p.time < ring.buckets.front().time)
      continue;
    auto it = std::lower_bound(ring.buckets.begin(), ring.buckets.end(), p.time,
                               [](const SecondBucket& b, uint64_t t) { return b.time < t; });
    if (it != ring.buckets.end() && it->time == p.time) {
      second_bucket_add_print(*it, p);
    } else {
      SecondBucket b;
      b.time = p.time;
      second_bucket_add_print(b, p);
      ring.buckets.insert(it, std::move(b));
    }
    ++placed;
  }
  while (ring.buckets.size() > ring.max_buckets) ring.buckets.pop_front();
  if (!ring.last_price_key && !prints.empty()) ring.last_price_key = price_key(prints.back().price);
  return placed;
}

}  // namespace korvid::core
