#include "korvid/core/bars.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/price.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

namespace {

// The main series is one minute; a constant divisor lets the compiler avoid a division.
uint64_t floor_to(uint64_t t, uint64_t p) { return p == 60 ? t - t % 60 : t - t % p; }

void bar_add_print(Bar& b, const TradePrint& p) {
  if (p.price > b.high) b.high = p.price;
  if (p.price < b.low) b.low = p.price;
  b.close = p.price;
  b.volume += p.qty;
  b.trades += 1;
}

Bar bar_open(uint64_t s, const TradePrint& p) {
  return Bar{s, p.price, p.price, p.price, p.price, p.qty, 1};
}

void trim_closed(BarSeries& s) {
  if (s.closed.size() > s.max_closed) {
    const size_t drop = s.closed.size() - static_cast<size_t>(s.max_closed);
    s.closed.erase(s.closed.begin(), s.closed.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

bool candle_valid(const Bar& b) {
  return std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) &&
         std::isfinite(b.close) && b.high >= b.low;
}

}  // namespace

void bar_series_close(BarSeries& s, const Bar& b) {
  s.closed.push_back(b);
  trim_closed(s);
}

bool bar_series_push_print(BarSeries& s, const TradePrint& p) {
  const uint64_t period = s.period == 0 ? 1 : s.period;
  const uint64_t start = floor_to(p.time, period);
  if (s.current) {
    Bar& cur = *s.current;
    if (start == cur.time) {
      bar_add_print(cur, p);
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
      bar_add_print(last, p);
      return false;
    }
    if (start < last.time) return false;
  }
  s.current = bar_open(start, p);
  return false;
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
  if (s.closed.empty()) {
    std::stable_sort(older.begin(), older.end(), [](const Bar& a, const Bar& b) {
      return a.time != b.time ? a.time < b.time : a.volume > b.volume;
    });
    auto last = std::unique(older.begin(), older.end(),
                            [](const Bar& a, const Bar& b) { return a.time == b.time; });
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

void second_buckets_push(SecondBucketRing& ring, SecondBucket b) {
  ring.buckets.push_back(std::move(b));
  while (ring.buckets.size() > ring.max_buckets) ring.buckets.pop_front();
}

void second_bucket_add_print(SecondBucket& b, const TradePrint& p) { second_bucket_add_keyed(b, p, price_key(p.price)); }

void second_bucket_add_keyed(SecondBucket& b, const TradePrint& p, uint64_t key) {
  b.volume = sat_add<uint64_t>(b.volume, p.qty);
  b.trades = sat_add<uint32_t>(b.trades, 1);
  for (FootprintCell& c : b.cells) {
    if (c.price != key) continue;
    if (p.side != 0) {
      c.buy = sat_add<uint64_t>(c.buy, p.qty);
      c.buy_count = sat_add<uint32_t>(c.buy_count, 1);
    } else {
      c.sell = sat_add<uint64_t>(c.sell, p.qty);
      c.sell_count = sat_add<uint32_t>(c.sell_count, 1);
    }
    return;
  }
  if (b.cells.size() >= kMaxBucketCells) return;
  if (b.cells.capacity() == 0) b.cells.reserve(8);
  FootprintCell c{key, 0, 0, 0, 0};
  if (p.side != 0) {
    c.buy = p.qty;
    c.buy_count = 1;
  } else {
    c.sell = p.qty;
    c.sell_count = 1;
  }
  b.cells.push_back(c);
}

void second_buckets_push_print(SecondBucketRing& ring, const TradePrint& p) {
  second_buckets_push_keyed(ring, p, price_key(p.price));
}

void second_buckets_push_keyed(SecondBucketRing& ring, const TradePrint& p, uint64_t key) {
  if (!ring.buckets.empty() && p.time < ring.buckets.back().time) return;
  if (ring.buckets.empty() || p.time > ring.buckets.back().time) {
    SecondBucket b;
    b.time = p.time;
    second_buckets_push(ring, std::move(b));
  }
  second_bucket_add_keyed(ring.buckets.back(), p, key);
  ring.last_price_key = key;
}

uint64_t second_buckets_merge_prints(SecondBucketRing& ring, const std::vector<TradePrint>& prints) {
  uint64_t placed = 0;
  for (const TradePrint& p : prints) {
    if (ring.buckets.size() >= ring.max_buckets && !ring.buckets.empty() &&
        p.time < ring.buckets.front().time)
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
