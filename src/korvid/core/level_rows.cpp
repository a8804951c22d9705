#include "korvid/core/level_rows.h"
#include "korvid/core/level_rows_bare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/core/sections.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

namespace {

constexpr size_t kBucketLevels = 2000;

int64_t to_bucket(uint64_t key, uint64_t step) {
  return static_cast<int64_t>(std::min<uint64_t>(key / step, static_cast<uint64_t>(INT64_MAX)));
}

uint32_t add_qty(uint32_t a, uint64_t b) { return sat_add(a, sat_narrow<uint32_t>(b)); }

// Buckets of consecutive sorted levels, ascending by bucket; faster than a hash map here.
struct SortedBuckets {
  std::vector<std::pair<int64_t, uint32_t>> items;
  void add(int64_t bucket, uint32_t qty) {
    if (!items.empty() && items.back().first == bucket) {
      items.back().second = add_qty(items.back().second, qty);
    } else {
      items.emplace_back(bucket, qty);
    }
  }
  const uint32_t* find(int64_t bucket) const {
    auto it =
        std::lower_bound(items.begin(), items.end(), bucket, [](const auto& e, int64_t b) { return e.first < b; });
    return it != items.end() && it->first == bucket ? &it->second : nullptr;
  }
};

int64_t signed_delta(uint64_t buy, uint64_t sell) {
  if (buy >= sell) return static_cast<int64_t>(std::min<uint64_t>(buy - sell, INT64_MAX));
  return -static_cast<int64_t>(std::min<uint64_t>(sell - buy, INT64_MAX));
}

void raise_delta(DeltaMax& d, uint64_t buy, uint64_t sell) {
  if (buy > sell) d.up = std::max(d.up, buy - sell);
  if (sell > buy) d.down = std::max(d.down, sell - buy);
}

void raise_triple(VolumeTriple& m, uint64_t total, uint64_t sell, uint64_t buy) {
  m.total = std::max(m.total, total);
  m.sell = std::max(m.sell, sell);
  m.buy = std::max(m.buy, buy);
}

uint64_t tick_units_of(double tick_size) {
  const double tu = tick_size > 0 ? core::signed_price_units(tick_size) : 1000.0;
  if (!std::isfinite(tu) || tu < 1) return 1;
  return saturating_round<uint64_t>(tu);
}

double money_multiplier(const MarketState& m) {
  const auto section = market_section_of_class(m.class_code);
  if (section && *section == kSectionForts && m.tick_size > 0 && m.step_price > 0) return m.step_price / m.tick_size;
  return static_cast<double>(m.lot == 0 ? 1 : m.lot);
}

uint64_t traded_field(const LevelVolume& v, uint8_t code) {
  switch (static_cast<TradedField>(code)) {
    case TradedField::Total: return v.total;
    case TradedField::Sell: return v.sell;
    case TradedField::Buy: return v.buy;
    case TradedField::SellCount: return v.sell_count;
    case TradedField::BuyCount: return v.buy_count;
  }
  return 0;
}

// The price entry reduced by the baseline in the named fields.
TradedValues traded_reduced(const LevelVolume& v, const LevelVolume* base, const std::vector<uint8_t>& fields) {
  TradedValues t{v.total, v.sell, v.buy, v.sell_count, v.buy_count};
  if (base == nullptr) return t;
  for (uint8_t f : fields) {
    const uint64_t b = traded_field(*base, f);
    switch (static_cast<TradedField>(f)) {
      case TradedField::Total: t.total = sat_sub(t.total, b); break;
      case TradedField::Sell: t.sell = sat_sub(t.sell, b); break;
      case TradedField::Buy: t.buy = sat_sub(t.buy, b); break;
      case TradedField::SellCount: t.sell_count = static_cast<uint32_t>(sat_sub<uint64_t>(t.sell_count, b)); break;
      case TradedField::BuyCount: t.buy_count = static_cast<uint32_t>(sat_sub<uint64_t>(t.buy_count, b)); break;
    }  // other codes reduce nothing
  }
  return t;
}

// Adds the five volume fields of `v` into `acc` (a row, or a traded column's values).
template <class Acc, class V>
void add_volumes(Acc& acc, const V& t) {
  acc.total = sat_add(acc.total, t.total);
  acc.sell = sat_add(acc.sell, t.sell);
  acc.buy = sat_add(acc.buy, t.buy);
  acc.sell_count = sat_add(acc.sell_count, t.sell_count);
  acc.buy_count = sat_add(acc.buy_count, t.buy_count);
}

// ---- the price grid ----

struct Grid {
  uint64_t tick_units = 1;  // price keys per tick
  uint32_t group = 1;       // ticks per row
  uint64_t step = 1;        // price keys per row
};

Grid grid_of(const MarketState& m, uint32_t tick_group) {
  Grid g;
  g.tick_units = tick_units_of(m.tick_size);
  g.group = tick_group == 0 ? 1 : tick_group;
  g.step = sat_mul<uint64_t>(g.tick_units, g.group);
  return g;
}

// Key range of a row's bucket and the key its price shows.
struct RowKeys {
  int64_t bucket = 0;
  uint64_t low = 0;
  uint64_t shown = 0;
};

RowKeys row_keys(const Grid& g, GroupPriceDisplay display, int64_t first_bucket, uint64_t r) {
  RowKeys k;
  k.bucket = r > static_cast<uint64_t>(INT64_MAX) || first_bucket > INT64_MAX - static_cast<int64_t>(r)
                 ? INT64_MAX
                 : first_bucket + static_cast<int64_t>(r);
  k.low = k.bucket <= 0 ? 0 : sat_mul(static_cast<uint64_t>(k.bucket), g.step);
  const uint64_t top = sat_sub(sat_add(k.low, g.step), g.tick_units);
  k.shown = k.low;
  if (display == GroupPriceDisplay::Upper) {
    k.shown = top;
  } else if (display == GroupPriceDisplay::Middle) {
    k.shown = k.low + sat_sub(top, k.low) / 2;
  }
  return k;
}

// ---- book quantities per bucket ----

struct BookBuckets {
  int64_t best_bid = 0;    // bucket of the best bid
  int64_t lowest_bid = 0;  // bucket of the lowest bid
  int64_t highest_ask = 0;
  SortedBuckets bids;                 // within [lowest_bid, best_bid]
  SortedBuckets asks;                 // within (best_bid, highest_ask]
  BucketQtyMap deep_bids, deep_asks;  // from the level history, beyond the book's ends

  // Bid and ask quantity shown in the row of bucket b.
  std::pair<uint32_t, uint32_t> at(int64_t b) const {
    if (b >= lowest_bid && b <= best_bid) {
      const uint32_t* q = bids.find(b);
      return {q ? *q : 0, 0};
    }
    if (b > best_bid && b <= highest_ask) {
      const uint32_t* q = asks.find(b);
      return {0, q ? *q : 0};
    }
    std::pair<uint32_t, uint32_t> out{0, 0};
    if (auto it = deep_bids.find(b); it != deep_bids.end()) out.first = it->second;
    if (auto it = deep_asks.find(b); it != deep_asks.end()) out.second = it->second;
    return out;
  }
};

// Buckets within [lo, hi] only, for a caller without maxima.
struct BucketSpan {
  int64_t lo = 0, hi = 0;
};

void bucket_book_sides(const Book& book, uint64_t step, BookBuckets& bb, std::optional<BucketSpan> only) {
  bb.best_bid = book.bids.empty() ? 0 : to_bucket(book.bids.rbegin()->first, step);
  bb.lowest_bid = book.bids.empty() ? 0 : to_bucket(book.bids.begin()->first, step);
  bb.highest_ask = book.asks.empty() ? 0 : to_bucket(book.asks.rbegin()->first, step);
  // Buckets fall with the bids and rise with the asks: a side's walk ends past the span.
  size_t n = 0;
  for (auto it = book.bids.rbegin(); it != book.bids.rend() && n < kBucketLevels; ++it, ++n) {
    const int64_t b = to_bucket(it->first, step);
    if (only && b > only->hi) continue;
    if (only && b < only->lo) break;
    if (b >= bb.lowest_bid && b <= bb.best_bid) bb.bids.add(b, it->second);
  }
  std::reverse(bb.bids.items.begin(), bb.bids.items.end());  // built from the highest bid down
  n = 0;
  for (auto it = book.asks.begin(); it != book.asks.end() && n < kBucketLevels; ++it, ++n) {
    const int64_t b = to_bucket(it->first, step);
    if (only && b < only->lo) continue;
    if (only && b > only->hi) break;
    if (b > bb.best_bid && b <= bb.highest_ask) bb.asks.add(b, it->second);
  }
}

// The partial book reaches only a few levels: the last REST snapshot's levels extend it.
void bucket_deep_levels(const LevelHistory& h, uint64_t step, BookBuckets& bb) {
  const std::optional<int64_t> deep_bid_floor =
      h.deep_bid_range ? std::optional(to_bucket(h.deep_bid_range->first, step)) : std::nullopt;
  const std::optional<int64_t> deep_ask_ceiling =
      h.deep_ask_range ? std::optional(to_bucket(h.deep_ask_range->second, step)) : std::nullopt;
  if (!deep_bid_floor && !deep_ask_ceiling) return;
  for (const auto& [key, q] : h.levels) {
    const int64_t b = to_bucket(key, step);
    // With an empty ask side a level can be below the bids and above the asks at once.
    if (b < bb.lowest_bid && deep_bid_floor && b >= *deep_bid_floor) bucket_quantity_add(bb.deep_bids, b, q.bid);
    if (b > bb.highest_ask && deep_ask_ceiling && b <= *deep_ask_ceiling) bucket_quantity_add(bb.deep_asks, b, q.ask);
  }
}

BookBuckets book_buckets(const MarketState& m, uint64_t step, std::optional<BucketSpan> only = std::nullopt) {
  BookBuckets bb;
  const bool use_full = market_full_book_usable(m);
  bucket_book_sides(market_shown_book(m), step, bb, only);
  if (!use_full) bucket_deep_levels(m.level_history, step, bb);
  return bb;
}

void book_maxima(const BookBuckets& bb, PriceLevelRows& out) {
  // Ask buckets lie above the best bid's bucket, so a bid bucket (or a deep bid below the
  // lowest bid) can only share its bucket with a deep ask.
  auto ask_of = [&](int64_t b) -> uint32_t {
    if (bb.deep_asks.empty()) return 0;
    auto it = bb.deep_asks.find(b);
    return it != bb.deep_asks.end() ? it->second : 0;
  };
  auto bid = [&](int64_t b, uint32_t q) {
    out.max_bid_qty = std::max(out.max_bid_qty, q);
    out.max_book_qty = std::max<uint64_t>(out.max_book_qty, uint64_t{q} + ask_of(b));
  };
  for (const auto& [b, q] : bb.bids.items) bid(b, q);
  for (const auto& [b, q] : bb.deep_bids) bid(b, q);
  for (const auto& [b, q] : bb.asks.items) out.max_ask_qty = std::max(out.max_ask_qty, q);
  for (const auto& [b, q] : bb.deep_asks) out.max_ask_qty = std::max(out.max_ask_qty, q);
}

// ---- traded columns: traded volumes less a baseline in chosen fields ----

struct TradedColumns {
  std::vector<const TradedColumn*> active;
  std::vector<TradedValues> running;  // the current row's values, one per active column

  explicit TradedColumns(const TradedColumnMap& columns) {
    for (const auto& [id, col] : columns)
      if (!col.inactive) active.push_back(&col);
    running.resize(active.size());
  }
  void start_row() { std::fill(running.begin(), running.end(), TradedValues{}); }
  void add(uint64_t p, const LevelVolume& v) {
    for (size_t c = 0; c < active.size(); ++c) {
      const auto be = active[c]->baseline.find(p);
      add_volumes(running[c],
                  traded_reduced(v, be == active[c]->baseline.end() ? nullptr : &be->second, active[c]->fields));
    }
  }
  void finish_row(PriceLevelRow& row, PriceLevelRows& out) const {
    for (size_t c = 0; c < active.size(); ++c) {
      const TradedValues& t = running[c];
      const uint64_t id = active[c]->id;
      row.traded_values.insert_or_assign(id, t);
      raise_triple(out.traded_max[id], t.total, t.sell, t.buy);
      raise_delta(out.traded_delta_max[id], t.buy, t.sell);
    }
  }
};

// ---- live columns: live volumes less `subtract` plus `add` ----

struct LiveColumns {
  std::vector<LiveColumnAccumulator> acc;

  LiveColumns(const LiveColumnMap& columns, uint64_t rows) {
    acc.reserve(columns.size());
    auto pos = columns.cbegin();
    while (auto a = live_column_accumulator_next(pos, columns.cend(), rows)) acc.push_back(std::move(*a));
  }
  void add(const LevelVolumeMap& live_volumes, uint64_t p, uint64_t r) {
    if (acc.empty()) return;
    const auto lv = live_volumes.find(p);
    VolumeTriple base;
    if (lv != live_volumes.end()) base = {lv->second.total, lv->second.sell, lv->second.buy};
    for (LiveColumnAccumulator& a : acc) {
      VolumeTriple t = base;
      if (auto s = a.subtract->find(p); s != a.subtract->end()) {
        t.total = sat_sub(t.total, s->second.total);
        t.sell = sat_sub(t.sell, s->second.sell);
        t.buy = sat_sub(t.buy, s->second.buy);
      }
      if (auto x = a.add->find(p); x != a.add->end()) {
        t.total = sat_add(t.total, x->second.total);
        t.sell = sat_add(t.sell, x->second.sell);
        t.buy = sat_add(t.buy, x->second.buy);
      }
      a.total[r] = sat_add(a.total[r], t.total);
      a.sell[r] = sat_add(a.sell[r], t.sell);
      a.buy[r] = sat_add(a.buy[r], t.buy);
    }
  }
  void finish_row(PriceLevelRow& row, uint64_t r) const {
    for (const LiveColumnAccumulator& a : acc)
      row.live_values.insert_or_assign(a.key, VolumeTriple{a.total[r], a.sell[r], a.buy[r]});
  }
  void maxima(PriceLevelRows& out, uint64_t rows) const {
    for (const LiveColumnAccumulator& a : acc) {
      VolumeTriple& mx = out.live_max[a.key];
      DeltaMax& dm = out.live_delta_max[a.key];
      for (uint64_t r = 0; r < rows; ++r) {
        raise_triple(mx, a.total[r], a.sell[r], a.buy[r]);
        raise_delta(dm, a.buy[r], a.sell[r]);
      }
    }
  }
};

// ---- one row ----

// Traded and live volumes of the row's prices, one per tick from its low key.
void add_row_volumes(const MarketState& m, const Grid& g, uint64_t low, uint64_t r, PriceLevelRow& row,
                     TradedColumns& traded, LiveColumns& live) {
  traded.start_row();
  uint64_t p = low;
  for (uint32_t j = 0; j < g.group; ++j, p = sat_add(p, g.tick_units)) {
    // Nothing traded at a price leaves the row and every traded column unchanged.
    if (const auto tv = m.traded_volumes.find(p); tv != m.traded_volumes.end()) {
      add_volumes(row, tv->second);
      traded.add(p, tv->second);
    }
    live.add(m.live_volumes, p, r);
  }
}

void row_annotations(const MarketState& m, uint64_t shown, double multiplier, PriceLevelRow& row) {
  if (auto it = m.price_notes.find(shown); it != m.price_notes.end()) row.note = it->second;
  row.marked = m.marked_prices.contains(shown);
  if (m.position_qty != 0 && std::isfinite(multiplier) && multiplier != 0) {
    const double pnl = (row.price - m.position_price) * m.position_qty * multiplier;
    if (std::isfinite(pnl)) row.pnl = pnl;
  }
}

void copy_market_fields(const MarketState& m, PriceLevelRows& out) {
  out.symbol = m.symbol;
  out.max_level_total = m.max_level_total;
  out.max_level_sell = m.max_level_sell;
  out.max_level_buy = m.max_level_buy;
  out.live = m.live;
  out.price_digits = std::max<uint8_t>(m.price_precision, 2);
  out.qty_decimals = m.qty_decimals;
}

void best_quotes(const Book& partial, PriceLevelRows& out) {
  if (!partial.bids.empty()) out.best_bid = key_price(partial.bids.rbegin()->first);
  if (!partial.asks.empty()) out.best_ask = key_price(partial.asks.begin()->first);
  if (out.best_bid && out.best_ask) {
    out.mid = (*out.best_bid + *out.best_ask) * 0.5;
    out.spread = *out.best_ask - *out.best_bid;
  }
}

}  // namespace

BucketQtyMap bucket_level_quantities(const std::vector<KeyLevel>& levels, uint64_t step, int64_t lowest,
                                     int64_t highest) {
  if (step == 0) step = 1;
  BucketQtyMap out;
  for (const KeyLevel& l : levels) {
    const int64_t b = to_bucket(l.key, step);
    if (b >= lowest && b <= highest) bucket_quantity_add(out, b, l.qty);
  }
  return out;
}

void bucket_quantity_add(BucketQtyMap& map, int64_t bucket, uint64_t qty) {
  uint32_t& q = map[bucket];
  q = add_qty(q, qty);
}

std::optional<LiveColumnAccumulator> live_column_accumulator_next(LiveColumnMap::const_iterator& pos,
                                                                  LiveColumnMap::const_iterator end, uint64_t rows) {
  if (pos == end) return std::nullopt;
  LiveColumnAccumulator acc;
  acc.key = pos->first;
  acc.total.assign(rows, 0);
  acc.sell.assign(rows, 0);
  acc.buy.assign(rows, 0);
  acc.subtract = &pos->second.subtract;
  acc.add = &pos->second.add;
  ++pos;
  return acc;
}

namespace {

// `maxima` off: the book's largest quantities are not taken, and only the book levels of the
// rows asked are read (the rows are the same).
PriceLevelRows build_rows(const MarketState& m, const PriceLevelView& view, uint32_t tick_group, int64_t first_bucket,
                          uint64_t row_count, const LiveColumnMap& live_columns, const TradedColumnMap& traded_columns,
                          bool maxima) {
  PriceLevelRows out;
  copy_market_fields(m, out);
  best_quotes(m.partial_book, out);
  if (m.partial_book.bids.empty() && m.partial_book.asks.empty()) return out;

  const Grid g = grid_of(m, tick_group);
  const double multiplier = money_multiplier(m);
  const uint64_t rows_wanted = std::max(row_count, view.min_rows);
  std::optional<BucketSpan> span;
  if (!maxima) {
    const int64_t last = rows_wanted == 0 ? first_bucket
                         : first_bucket > INT64_MAX - static_cast<int64_t>(std::min<uint64_t>(rows_wanted - 1, INT64_MAX))
                             ? INT64_MAX
                             : first_bucket + static_cast<int64_t>(rows_wanted - 1);
    span = BucketSpan{first_bucket, last};
  }
  const BookBuckets book = book_buckets(m, g.step, span);
  if (maxima) book_maxima(book, out);
  TradedColumns traded(traded_columns);
  LiveColumns live(live_columns, rows_wanted);

  // Built from the lowest bucket up, stored highest first.
  out.rows.resize(rows_wanted);
  for (uint64_t r = 0; r < rows_wanted; ++r) {
    PriceLevelRow& row = out.rows[rows_wanted - 1 - r];
    const RowKeys k = row_keys(g, view.group_price_display, first_bucket, r);
    row.price = key_price(k.shown);
    std::tie(row.bid_qty, row.ask_qty) = book.at(k.bucket);
    add_row_volumes(m, g, k.low, r, row, traded, live);
    row.delta = signed_delta(row.buy, row.sell);
    if (row.buy > row.sell) out.max_delta_up = std::max(out.max_delta_up, row.buy - row.sell);
    if (row.sell > row.buy) out.max_delta_down = std::max(out.max_delta_down, row.sell - row.buy);
    traded.finish_row(row, out);
    live.finish_row(row, r);
    row_annotations(m, k.shown, multiplier, row);
  }
  live.maxima(out, rows_wanted);
  return out;
}

}  // namespace

PriceLevelRows build_price_level_rows(const MarketState& m, const PriceLevelView& view, uint32_t tick_group,
                                      int64_t first_bucket, uint64_t row_count, const LiveColumnMap& live_columns,
                                      const TradedColumnMap& traded_columns) {
  return build_rows(m, view, tick_group, first_bucket, row_count, live_columns, traded_columns, true);
}

PriceLevelRows build_price_level_rows_without_maxima(const MarketState& m, const PriceLevelView& view,
                                                     uint32_t tick_group, int64_t first_bucket, uint64_t row_count,
                                                     const LiveColumnMap& live_columns,
                                                     const TradedColumnMap& traded_columns) {
  return build_rows(m, view, tick_group, first_bucket, row_count, live_columns, traded_columns, false);
}

}  // namespace korvid::core
