#include "korvid/core/level_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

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
    auto it = std::lower_bound(items.begin(), items.end(), bucket,
                               [](const auto& e, int64_t b) { return e.first < b; });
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
  const double tu = tick_size > 0 ? std::round(tick_size * 100000.0) : 1000.0;
  if (!std::isfinite(tu) || tu < 1) return 1;
  return saturating_round<uint64_t>(tu);
}

double money_multiplier(const MarketState& m) {
  const auto section = market_section_of_class(m.class_code);
  if (section && *section == kSectionForts && m.tick_size > 0 && m.step_price > 0)
    return m.step_price / m.tick_size;
  return static_cast<double>(m.lot == 0 ? 1 : m.lot);
}

uint64_t traded_field(const LevelVolume& v, uint8_t code) {
  switch (code) {
    case 0: return v.total;
    case 1: return v.sell;
    case 2: return v.buy;
    case 3: return v.sell_count;
    case 4: return v.buy_count;
    default: return 0;
  }
}

// The price entry reduced by the baseline in the named fields.
TradedValues traded_reduced(const LevelVolume& v, const LevelVolume* base, const std::vector<uint8_t>& fields) {
  TradedValues t{v.total, v.sell, v.buy, v.sell_count, v.buy_count};
  if (base == nullptr) return t;
  for (uint8_t f : fields) {
    const uint64_t b = traded_field(*base, f);
    switch (f) {
      case 0: t.total = sat_sub(t.total, b); break;
      case 1: t.sell = sat_sub(t.sell, b); break;
      case 2: t.buy = sat_sub(t.buy, b); break;
      case 3: t.sell_count = static_cast<uint32_t>(sat_sub<uint64_t>(t.sell_count, b)); break;
      case 4: t.buy_count = static_cast<uint32_t>(sat_sub<uint64_t>(t.buy_count, b)); break;
      default: break;
    }
  }
  return t;
}

}  // namespace

std::string format_price_fixed(double price, uint8_t digits) {
  return fmt::format("{:.{}f}", price, std::max<int>(digits, 2));
}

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
                                                                  LiveColumnMap::const_iterator end,
                                                                  uint64_t rows) {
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

PriceLevelRows build_price_level_rows(const MarketState& m, const PriceLevelView& view, uint32_t tick_group,
                                      int64_t first_bucket, uint64_t row_count, const LiveColumnMap& live_columns,
                                      const TradedColumnMap& traded_columns) {
  PriceLevelRows out;
  out.symbol = m.symbol;
  out.max_level_total = m.max_level_total;
  out.max_level_sell = m.max_level_sell;
  out.max_level_buy = m.max_level_buy;
  out.live = m.live;
  out.price_digits = std::max<uint8_t>(m.price_precision, 2);
  out.qty_decimals = m.qty_decimals;

  const uint64_t tick_units = tick_units_of(m.tick_size);
  const uint32_t group = tick_group == 0 ? 1 : tick_group;
  const uint64_t step = sat_mul<uint64_t>(tick_units, group);
  const double multiplier = money_multiplier(m);

  const Book& partial = m.partial_book;
  if (!partial.bids.empty()) out.best_bid = key_price(partial.bids.rbegin()->first);
  if (!partial.asks.empty()) out.best_ask = key_price(partial.asks.begin()->first);
  if (out.best_bid && out.best_ask) {
    out.mid = (*out.best_bid + *out.best_ask) * 0.5;
    out.spread = *out.best_ask - *out.best_bid;
  }
  const uint64_t rows_wanted = std::max(row_count, view.min_rows);
  if (partial.bids.empty() && partial.asks.empty()) return out;

  // ---- book buckets ----
  const bool use_full = market_full_book_usable(m);
  const Book& book = use_full ? m.full_book : partial;
  const int64_t best_bid_bucket = book.bids.empty() ? 0 : to_bucket(book.bids.rbegin()->first, step);
  const int64_t lowest_bid_bucket = book.bids.empty() ? 0 : to_bucket(book.bids.begin()->first, step);
  const int64_t highest_ask_bucket = book.asks.empty() ? 0 : to_bucket(book.asks.rbegin()->first, step);

  SortedBuckets bid_buckets;  // built from the highest bid down, reversed after
  {
    size_t n = 0;
    for (auto it = book.bids.rbegin(); it != book.bids.rend() && n < kBucketLevels; ++it, ++n) {
      const int64_t b = to_bucket(it->first, step);
      if (b >= lowest_bid_bucket && b <= best_bid_bucket) bid_buckets.add(b, it->second);
    }
    std::reverse(bid_buckets.items.begin(), bid_buckets.items.end());
  }
  SortedBuckets ask_buckets;
  {
    size_t n = 0;
    for (auto it = book.asks.begin(); it != book.asks.end() && n < kBucketLevels; ++it, ++n) {
      const int64_t b = to_bucket(it->first, step);
      if (b > best_bid_bucket && b <= highest_ask_bucket) ask_buckets.add(b, it->second);
    }
  }
  BucketQtyMap deep_bids, deep_asks;
  if (!use_full) {
    const LevelHistory& h = m.level_history;
    const std::optional<int64_t> deep_bid_floor =
        h.deep_bid_range ? std::optional(to_bucket(h.deep_bid_range->first, step)) : std::nullopt;
    const std::optional<int64_t> deep_ask_ceiling =
        h.deep_ask_range ? std::optional(to_bucket(h.deep_ask_range->second, step)) : std::nullopt;
    if (deep_bid_floor || deep_ask_ceiling) {
      for (const auto& [key, q] : h.levels) {
        const int64_t b = to_bucket(key, step);
        // With an empty ask side a level can be below the bids and above the asks at once.
        if (b < lowest_bid_bucket && deep_bid_floor && b >= *deep_bid_floor) bucket_quantity_add(deep_bids, b, q.bid);
        if (b > highest_ask_bucket && deep_ask_ceiling && b <= *deep_ask_ceiling)
          bucket_quantity_add(deep_asks, b, q.ask);
      }
    }
  }
  // Ask buckets lie above the best bid's bucket, so a bid bucket (or a deep bid below the
  // lowest bid) can only share its bucket with a deep ask.
  auto ask_of = [&](int64_t b) -> uint32_t {
    if (deep_asks.empty()) return 0;
    auto it = deep_asks.find(b);
    return it != deep_asks.end() ? it->second : 0;
  };
  for (const auto& [b, q] : bid_buckets.items) {
    out.max_bid_qty = std::max(out.max_bid_qty, q);
    out.max_book_qty = std::max<uint64_t>(out.max_book_qty, uint64_t{q} + ask_of(b));
  }
  for (const auto& [b, q] : deep_bids) {
    out.max_bid_qty = std::max(out.max_bid_qty, q);
    out.max_book_qty = std::max<uint64_t>(out.max_book_qty, uint64_t{q} + ask_of(b));
  }
  for (const auto& [b, q] : ask_buckets.items) out.max_ask_qty = std::max(out.max_ask_qty, q);
  for (const auto& [b, q] : deep_asks) out.max_ask_qty = std::max(out.max_ask_qty, q);

  // ---- columns ----
  std::vector<const TradedColumn*> traded;
  for (const auto& [id, col] : traded_columns)
    if (!col.inactive) traded.push_back(&col);
  std::vector<LiveColumnAccumulator> live;
  live.reserve(live_columns.size());
  {
    auto pos = live_columns.cbegin();
    while (auto acc = live_column_accumulator_next(pos, live_columns.cend(), rows_wanted)) live.push_back(std::move(*acc));
  }

  // ---- rows, lowest bucket first, stored highest first ----
  out.rows.resize(rows_wanted);
  std::vector<TradedValues> running(traded.size());
  for (uint64_t r = 0; r < rows_wanted; ++r) {
    PriceLevelRow& row = out.rows[rows_wanted - 1 - r];
    const int64_t b = r > static_cast<uint64_t>(INT64_MAX) || first_bucket > INT64_MAX - static_cast<int64_t>(r)
                          ? INT64_MAX
                          : first_bucket + static_cast<int64_t>(r);
    const uint64_t low = b <= 0 ? 0 : sat_mul(static_cast<uint64_t>(b), step);
    const uint64_t top = sat_sub(sat_add(low, step), tick_units);
    uint64_t shown = low;
    if (view.group_price_display == GroupPriceDisplay::Upper) {
      shown = top;
    } else if (view.group_price_display == GroupPriceDisplay::Middle) {
      shown = low + sat_sub(top, low) / 2;
    }
    row.price = key_price(shown);

    if (b >= lowest_bid_bucket && b <= best_bid_bucket) {
      const uint32_t* q = bid_buckets.find(b);
      row.bid_qty = q ? *q : 0;
    } else if (b > best_bid_bucket && b <= highest_ask_bucket) {
      const uint32_t* q = ask_buckets.find(b);
      row.ask_qty = q ? *q : 0;
    } else {
      if (auto it = deep_bids.find(b); it != deep_bids.end()) row.bid_qty = it->second;
      if (auto it = deep_asks.find(b); it != deep_asks.end()) row.ask_qty = it->second;
    }

    std::fill(running.begin(), running.end(), TradedValues{});
    uint64_t p = low;
    for (uint32_t j = 0; j < group; ++j, p = sat_add(p, tick_units)) {
      const auto tv = m.traded_volumes.find(p);
      const LevelVolume* v = tv == m.traded_volumes.end() ? nullptr : &tv->second;
      if (v != nullptr) {
        row.total = sat_add(row.total, v->total);
        row.sell = sat_add(row.sell, v->sell);
        row.buy = sat_add(row.buy, v->buy);
        row.sell_count = sat_add(row.sell_count, v->sell_count);
        row.buy_count = sat_add(row.buy_count, v->buy_count);
      }
      for (size_t c = 0; c < traded.size(); ++c) {
        if (v == nullptr) continue;  // nothing traded here: every field is already 0
        const auto be = traded[c]->baseline.find(p);
        const TradedValues t =
            traded_reduced(*v, be == traded[c]->baseline.end() ? nullptr : &be->second, traded[c]->fields);
        TradedValues& acc = running[c];
        acc.total = sat_add(acc.total, t.total);
        acc.sell = sat_add(acc.sell, t.sell);
        acc.buy = sat_add(acc.buy, t.buy);
        acc.sell_count = sat_add(acc.sell_count, t.sell_count);
        acc.buy_count = sat_add(acc.buy_count, t.buy_count);
      }
      if (!live.empty()) {
        const auto lv = m.live_volumes.find(p);
        VolumeTriple base;
        if (lv != m.live_volumes.end()) base = {lv->second.total, lv->second.sell, lv->second.buy};
        for (LiveColumnAccumulator& acc : live) {
          VolumeTriple t = base;
          if (auto s = acc.subtract->find(p); s != acc.subtract->end()) {
            t.total = sat_sub(t.total, s->second.total);
            t.sell = sat_sub(t.sell, s->second.sell);
            t.buy = sat_sub(t.buy, s->second.buy);
          }
          if (auto a = acc.add->find(p); a != acc.add->end()) {
            t.total = sat_add(t.total, a->second.total);
            t.sell = sat_add(t.sell, a->second.sell);
            t.buy = sat_add(t.buy, a->second.buy);
          }
          acc.total[r] = sat_add(acc.total[r], t.total);
          acc.sell[r] = sat_add(acc.sell[r], t.sell);
          acc.buy[r] = sat_add(acc.buy[r], t.buy);
        }
      }
    }

    row.delta = signed_delta(row.buy, row.sell);
    if (row.buy > row.sell) out.max_delta_up = std::max(out.max_delta_up, row.buy - row.sell);
    if (row.sell > row.buy) out.max_delta_down = std::max(out.max_delta_down, row.sell - row.buy);

    for (size_t c = 0; c < traded.size(); ++c) {
      const TradedValues& t = running[c];
      const uint64_t id = traded[c]->id;
      row.traded_values.insert_or_assign(id, t);
      raise_triple(out.traded_max[id], t.total, t.sell, t.buy);
      raise_delta(out.traded_delta_max[id], t.buy, t.sell);
    }
    for (const LiveColumnAccumulator& acc : live)
      row.live_values.insert_or_assign(acc.key, VolumeTriple{acc.total[r], acc.sell[r], acc.buy[r]});

    if (auto it = m.price_notes.find(shown); it != m.price_notes.end()) row.note = it->second;
    row.marked = m.marked_prices.contains(shown);
    if (m.position_qty != 0 && std::isfinite(multiplier) && multiplier != 0) {
      const double pnl = (row.price - m.position_price) * m.position_qty * multiplier;
      if (std::isfinite(pnl)) row.pnl = pnl;
    }
  }

  for (const LiveColumnAccumulator& acc : live) {
    VolumeTriple& mx = out.live_max[acc.key];
    DeltaMax& dm = out.live_delta_max[acc.key];
    for (uint64_t r = 0; r < rows_wanted; ++r) {
      raise_triple(mx, acc.total[r], acc.sell[r], acc.buy[r]);
      raise_delta(dm, acc.buy[r], acc.sell[r]);
    }
  }
  return out;
}

const PriceLevelRows& PriceLevelRowsCache::get(const MarketState& m, const PriceLevelView& view, uint32_t tick_group,
                                               int64_t first_bucket, uint64_t row_count,
                                               const LiveColumnMap& live_columns,
                                               const TradedColumnMap& traded_columns, uint64_t columns_generation) {
  if (!valid_ || market_ != &m || revision_ != m.revision || !(view_ == view) || tick_group_ != tick_group ||
      first_bucket_ != first_bucket || row_count_ != row_count || columns_generation_ != columns_generation) {
    rows_ = build_price_level_rows(m, view, tick_group, first_bucket, row_count, live_columns, traded_columns);
    market_ = &m;
    revision_ = m.revision;
    view_ = view;
    tick_group_ = tick_group;
    first_bucket_ = first_bucket;
    row_count_ = row_count;
    columns_generation_ = columns_generation;
    valid_ = true;
  }
  return rows_;
}

}  // namespace korvid::core
