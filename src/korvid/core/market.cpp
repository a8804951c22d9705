/*
 * Finds or creates market states and applies specs, candles, positions, live prints and
 * back-filled prints to them. A live print fans out from `market_push_print` into the print ring,
 * the bar series, the second buckets, the price points and two volume maps, and the first one
 * fixes the time before which backfill is accepted. Backfill first selects prints by time, then
 * merges what is left. Changes to what readers see raise `revision`, so cached results can be
 * rebuilt; those that touch bars or prints raise `chart_revision` too.
 */
#include "korvid/core/market.h"

#include <algorithm>
#include <cmath>

#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

std::string_view market_source_key_text(MarketSource s) {
  switch (s) {
    case MarketSource::Quik: return "quik";
    case MarketSource::BinanceFutures: return "binance:futures";
    case MarketSource::BinanceSpot: return "binance:spot";
    default: return {};
  }
}

std::string_view market_source_name(MarketSource s) {
  switch (s) {
    case MarketSource::Quik: return "Quik";
    case MarketSource::BinanceFutures: return "BinanceFutures";
    case MarketSource::BinanceSpot: return "BinanceSpot";
    default: return "None";
  }
}

SharedMarketStore market_store_new() { return make_shared_value<MarketStore>(); }

// ---- store access ----------------------------------------------------------------------------

MarketState& market_store_entry(MarketStore& store, MarketSource source, std::string_view symbol,
                                std::string_view class_code) {
  // The borrowed key avoids a string copy on a hit. `class_code` matters only on creation: a
  // market that exists keeps its own, and `market_apply_spec` is what changes it later.
  auto it = store.markets.find(MarketKeyView{source, symbol});
  if (it != store.markets.end()) return it->second;
  auto [ins, _] =
      store.markets.try_emplace(MarketKey{source, std::string(symbol)}, std::string(symbol), std::string(class_code));
  return ins->second;
}

const MarketState* market_store_find(const MarketStore& store, MarketSource source, std::string_view symbol) {
  auto it = store.markets.find(MarketKeyView{source, symbol});
  return it == store.markets.end() ? nullptr : &it->second;
}

MarketState* market_store_find(MarketStore& store, MarketSource source, std::string_view symbol) {
  auto it = store.markets.find(MarketKeyView{source, symbol});
  return it == store.markets.end() ? nullptr : &it->second;
}

bool market_store_contains(const MarketStore& store, MarketSource source, std::string_view symbol) {
  return store.markets.contains(MarketKeyView{source, symbol});
}

namespace {
// Order of preference when the same symbol exists under several sources.
constexpr MarketSource kLookupOrder[] = {MarketSource::Quik, MarketSource::BinanceFutures, MarketSource::BinanceSpot};
}

MarketSource market_store_source_of(const MarketStore& store, std::string_view symbol) {
  for (MarketSource s : kLookupOrder) {
    const MarketState* m = market_store_find(store, s, symbol);
    if (m != nullptr && market_has_data(*m)) return s;
  }
  return MarketSource::None;
}

// A source with data wins over an earlier one without. Only if none has data does the first source
// that merely holds the symbol count, so null means that no source in the lookup order knows it.
const MarketState* market_store_resolve(const MarketStore& store, std::string_view symbol) {
  MarketSource s = market_store_source_of(store, symbol);
  if (s == MarketSource::None) {
    for (MarketSource c : kLookupOrder) {
      if (market_store_contains(store, c, symbol)) {
        s = c;
        break;
      }
    }
    if (s == MarketSource::None) return nullptr;
  }
  return market_store_find(store, s, symbol);
}

uint64_t market_store_merge_bars(MarketStore& store, MarketSource source, std::string_view symbol, uint64_t period,
                                 const std::vector<Bar>& candles, uint64_t now) {
  MarketState& m = market_store_entry(store, source, symbol, {});
  BarSeries* series = &m.bars;
  // Only periods longer than the base series get a series of their own, created here on first use.
  // `market_apply_kline` uses the same split but creates nothing, so a longer period must be
  // merged here first.
  if (period > m.bars.period) {
    auto [it, inserted] = m.extra_bars.try_emplace(period);
    if (inserted) {
      it->second.period = period;
      it->second.max_closed = kMaxClosedBars;
    }
    series = &it->second;
  }
  // The merge returns a count of added bars, so a change to the running bar alone is noticed by
  // comparing it with this copy.
  const std::optional<Bar> before = series->current;
  const uint64_t added = bar_series_merge_candles(*series, candles, now);
  if (added > 0 || before != series->current) {
    m.revision += 1;
    m.chart_revision += 1;
  }
  return added;
}

void market_note_data(MarketState& m, uint64_t now) {
  // The finished second's count moves to `data_rate` only when an event arrives in another second.
  // With 7 events in second 100 and the next in 103, the rate becomes 7 and the new count 1; the
  // empty seconds between are not recorded.
  if (now != m.data_second) {
    m.data_rate = m.data_in_second;
    m.data_second = now;
    m.data_in_second = 0;
  }
  if (m.data_in_second < UINT32_MAX) ++m.data_in_second;
}

bool market_stream_stalled(const MarketState& m, uint64_t now) {
  // The newest second's count reaches `data_rate` only with a later event, which a silent stream
  // does not send, so both are considered. With a rate of 2 and 6 events in second 100, the market
  // counts as stalled from second 103.
  const uint32_t rate = std::max(m.data_rate, m.data_in_second);
  return rate >= kBusyStreamEventsPerSecond && now >= m.data_second + kBusyStreamSilenceSecs;
}

std::optional<uint64_t> market_stale_secs(const MarketState& m, uint64_t now) {
  if (!market_shown_stale(m)) return std::nullopt;
  const uint64_t last = m.data_second != 0 ? m.data_second : m.last_event_time;
  // A clock at or behind the last data gives 0 instead of wrapping the unsigned difference.
  return now > last ? now - last : 0;
}

// Candles and the full book do not count here, so a market that holds nothing else is passed over
// by `market_store_source_of`.
bool market_has_data(const MarketState& m) {
  return !m.partial_book.bids.empty() || !m.partial_book.asks.empty() || m.prints.len != 0 ||
         !m.second_buckets.buckets.empty();
}

QuoteSummary market_quote_summary(const MarketState& m, uint64_t depth) {
  QuoteSummary q;
  print_ring_for_each_latest(m.prints, 1, [&](const RingPrint& p) {
    q.has_last = true;
    q.last_price = p.price;
  });
  uint64_t n = 0;
  // Keys ascend on both sides, so the best bid is at the end and is read backwards, while asks are
  // read from the front. A `depth` of 0 gives no levels.
  for (auto it = m.partial_book.bids.rbegin(); it != m.partial_book.bids.rend() && n < depth; ++it, ++n)
    q.bids.push_back({key_price(it->first), it->second});
  n = 0;
  for (auto it = m.partial_book.asks.begin(); it != m.partial_book.asks.end() && n < depth; ++it, ++n)
    q.asks.push_back({key_price(it->first), it->second});
  q.tick_size = m.tick_size;
  q.lot = m.lot == 0 ? 1 : m.lot;
  q.step_price = m.step_price > 0 ? m.step_price : 0;
  q.price_precision = m.price_precision;
  q.qty_decimals = m.qty_decimals;
  return q;
}

// ---- instrument spec, klines, notes and marks --------------------------------------------------

void market_apply_spec(MarketState& m, std::string_view class_code, uint64_t lot, double step_price,
                       std::string_view settle, uint8_t qty_scale) {
  // An empty text or a zero number means "not given" and keeps the stored value, so a partial spec
  // cannot wipe what an earlier one set.
  if (!class_code.empty()) m.class_code = std::string(class_code);
  if (lot != 0) m.lot = lot;
  if (step_price > 0) m.step_price = step_price;
  if (!settle.empty()) m.settle = std::string(settle);
  if (qty_scale != 0) m.qty_scale = qty_scale;
  m.revision += 1;
}

MarketState& market_apply_spec_event(MarketStore& store, MarketSource source, std::string_view symbol,
                                     const SpecFields& spec) {
  MarketState& m = market_store_entry(store, source, symbol, {});
  // Tick size keeps its old value when the event has none, but the precision below is taken as it
  // comes, zero included.
  if (spec.tick_size > 0) m.tick_size = spec.tick_size;
  m.price_precision = spec.price_precision;
  m.spec_received = true;
  m.revision += 1;
  m.chart_revision += 1;
  if (spec.qty_decimals != m.qty_decimals) {
    m.qty_decimals = spec.qty_decimals;
    m.revision += 1;
  }
  market_apply_spec(m, spec.class_code, spec.lot, spec.step_price, spec.settle, spec.qty_scale);
  log::get("Korvid").info("spec {}: class={} lot={} step_price={} settle={} qty_scale={}", symbol, m.class_code,
                          m.lot == 0 ? 1 : m.lot, m.step_price, m.settle, m.qty_scale);
  return m;
}

bool market_apply_kline(MarketState& m, uint64_t period, const Bar& bar) {
  BarSeries* s = &m.bars;
  if (period > m.bars.period) {
    auto it = m.extra_bars.find(period);
    if (it == m.extra_bars.end()) return false;
    s = &it->second;
  }
  if (s->current) {
    // Bars move only forward. With a running bar at 120, one at 60 is refused, another at 120
    // replaces it, and one at 180 first closes it and then takes its place.
    if (bar.time < s->current->time) return false;
    if (bar.time > s->current->time) bar_series_close(*s, *s->current);
    s->current = bar;
  } else {
    // Without a running bar the last closed one sets the limit, so a closed bar is not opened
    // again.
    if (!s->closed.empty() && bar.time <= s->closed.back().time) return false;
    s->current = bar;
  }
  ++s->changes;
  m.revision += 1;
  m.chart_revision += 1;
  return true;
}

bool market_set_position(MarketState& m, double qty, double price) {
  // Values are normalised before the comparison: NaN never equals itself, so a raw one would raise
  // the revisions on every call. A flat position drops its price for the same reason, as a
  // differing leftover price would look like a change.
  if (!std::isfinite(qty)) qty = 0;
  if (!std::isfinite(price) || qty == 0) price = 0;
  if (m.position_qty == qty && m.position_price == price) return false;
  m.position_qty = qty;
  m.position_price = price;
  m.position_revision += 1;
  m.revision += 1;
  return true;
}

void market_remove_price_note(MarketState& m, double price) {
  m.price_notes.erase(price_key(price));
  m.revision += 1;
}

void market_unmark_price(MarketState& m, double price) {
  m.marked_prices.erase(price_key(price));
  m.revision += 1;
}

// ---- backfill --------------------------------------------------------------------------------

namespace {

// Inlined: these run for every live print.
[[gnu::always_inline]] inline void last_price_point(LevelHistory& h, uint64_t time, double price) {
  if (!std::isfinite(price) || price <= 0) return;
  auto& q = h.last_price_points;
  if (!q.empty()) {
    // Points stay strictly ascending by second. A print older than the newest point is dropped,
    // back-filled ones included, and one in the same second replaces its price.
    if (time < q.back().first) return;
    if (time == q.back().first) {
      q.back().second = price;
      return;
    }
  }
  q.emplace_back(time, price);
  while (q.size() > h.last_price_points_max) q.pop_front();
}

// `sel` must not be empty, since its last print is read; both callers return early in that case.
void apply_kept_prints(MarketState& m, const BackfillSelection& sel) {
  second_buckets_merge_prints(m.second_buckets, sel.prints);
  for (const TradePrint& p : sel.prints) last_price_point(m.level_history, p.time, p.price);
  for (uint64_t t : sel.times) m.backfill_times.insert(t);
  const uint64_t t_last = sel.prints.back().time;
  // Remembered seconds are kept for one day (86400 s) before the newest print of this batch. With
  // that print at 200000, those below 113600 are forgotten. Smaller times give 0 instead of
  // wrapping.
  const uint64_t floor = t_last >= 86400 ? t_last - 86400 : 0;
  absl::erase_if(m.backfill_times, [&](uint64_t t) { return t < floor; });
}

}  // namespace

BackfillSelection backfill_select(const MarketState& m, const std::vector<TradePrint>& batch) {
  // Prints from the first live print's second onwards are left out, as live prints may already
  // cover them. Without a live print there is no practical limit.
  const uint64_t cut = m.first_print_time.value_or(UINT64_MAX);
  BackfillSelection sel;
  for (const TradePrint& p : batch) {
    // Duplicates are judged by second, not by print. The set does not change in this loop, so
    // several prints of one second in the same batch all pass, while a second remembered from an
    // earlier batch is skipped whole.
    if (p.time < cut && !m.backfill_times.contains(p.time)) sel.prints.push_back(p);
  }
  // The sort must be stable: prints of one second keep their batch order, and the last of them
  // sets that second's price point.
  std::stable_sort(sel.prints.begin(), sel.prints.end(),
                   [](const TradePrint& a, const TradePrint& b) { return a.time < b.time; });
  sel.times.reserve(sel.prints.size());
  for (const TradePrint& p : sel.prints) sel.times.push_back(p.time);
  return sel;
}

// Leaves `traded_volumes` alone, unlike the clusters variant. Both share `backfill_times`, so
// seconds taken by one are skipped by the other while they are remembered.
uint64_t market_backfill_prints(MarketState& m, const std::vector<TradePrint>& batch) {
  const BackfillSelection sel = backfill_select(m, batch);
  if (sel.prints.empty()) return 0;
  apply_kept_prints(m, sel);
  m.revision += 1;
  m.chart_revision += 1;
  return sel.prints.size();
}

uint64_t market_backfill_prints_clusters(MarketState& m, const std::vector<TradePrint>& batch) {
  const BackfillSelection sel = backfill_select(m, batch);
  if (sel.prints.empty()) return 0;
  for (const TradePrint& p : sel.prints) level_map_set(m.traded_volumes, price_key(p.price), p.qty, p.side);
  apply_kept_prints(m, sel);
  m.volumes_loaded = true;
  m.revision += 1;
  m.chart_revision += 1;
  return sel.prints.size();
}

void market_add_level_volume(MarketState& m, double price, uint64_t total, uint64_t sell, uint64_t buy,
                             uint32_t sell_count, uint32_t buy_count) {
  const uint64_t k = price_key(price);
  // The given figures replace the traded entry, with live volume added on top, so a repeated
  // report does not pile up. A reported total of 100 with 30 live gives 130; a later report of 120
  // gives 150.
  if (auto it = m.live_volumes.find(k); it != m.live_volumes.end()) {
    const LevelVolume& l = it->second;
    total = sat_add(total, l.total);
    sell = sat_add(sell, l.sell);
    buy = sat_add(buy, l.buy);
    sell_count = sat_add(sell_count, l.sell_count);
    buy_count = sat_add(buy_count, l.buy_count);
  }
  m.traded_volumes.insert_or_assign(k, LevelVolume{k, total, sell, buy, sell_count, buy_count});
  m.volumes_loaded = true;
  m.revision += 1;
}

// ---- live prints -----------------------------------------------------------------------------

namespace {

// Without a branch on the side (see side_buy_mask).
[[gnu::always_inline]] inline void level_add(LevelVolume& v, uint32_t qty, uint8_t side) {
  // The mask has all bits set for a buy and none otherwise. A buy of 5 adds 5 to `buy` and 1 to
  // `buy_count`, while the inverted mask adds 0 to both sell fields.
  const uint64_t buy = side_buy_mask(side);
  const uint64_t q = qty;
  v.total += q;
  v.buy += q & buy;
  v.buy_count += static_cast<uint32_t>(buy & 1);
  v.sell += q & ~buy;
  v.sell_count += static_cast<uint32_t>(~buy & 1);
}

}  // namespace

LevelVolume& level_map_set(LevelVolumeMap& map, uint64_t key, uint32_t qty, uint8_t side) {
  auto [it, inserted] = map.try_emplace(key);
  if (inserted) it->second.price = key;
  level_add(it->second, qty, side);
  return it->second;
}

// Flattened: the vector and hash-map steps it calls are small and run for every live print.
[[gnu::flatten]] void market_push_print(MarketState& m, uint64_t time, uint16_t millis, double price, uint32_t qty,
                                        uint8_t side) {
  const TradePrint p{time, price, qty, side};
  const uint64_t key = price_key(price);
  // Set once and not moved by later prints, because `backfill_select` uses it as its cut.
  if (!m.first_print_time) m.first_print_time = time;
  print_ring_push(m.prints, p, millis);
  bar_series_push_print(m.bars, p);
  for (auto& [period, series] : m.extra_bars) bar_series_push_print(series, p);
  second_buckets_push_keyed(m.second_buckets, p, key);
  last_price_point(m.level_history, time, price);
  // The reference stays usable below because the next insertion goes into a different map. A print
  // only adds to its own level, so comparing that level is enough to keep the maxima up to date.
  const LevelVolume& v = level_map_set(m.traded_volumes, key, qty, side);
  level_map_set(m.live_volumes, key, qty, side);
  m.max_level_total = std::max(m.max_level_total, v.total);
  m.max_level_sell = std::max(m.max_level_sell, v.sell);
  m.max_level_buy = std::max(m.max_level_buy, v.buy);
  m.revision += 1;
  m.chart_revision += 1;
}

}  // namespace korvid::core
