/*
 * Translates between source texts, venue numbers and market numbers, and builds the series key and
 * instrument description that history jobs carry. Unknown texts and numbers give nullopt, not a
 * default.
 */
#include "korvid/history_load/keys.h"

#include <algorithm>

#include "korvid/texts/small_parsers.h"

namespace korvid::history_load {

SeriesKey series_key_new(std::string_view source, std::string_view symbol, uint64_t interval) {
  // An interval of 0 becomes 1 while 60 stays 60, so a key built here never holds a zero interval.
  return SeriesKey{std::string(source), std::string(symbol), std::max<uint64_t>(interval, 1)};
}

std::optional<core::MarketSource> source_of_text(std::string_view text) {
  if (text == kSourceQuik) return core::MarketSource::Quik;
  if (text == kSourceFutures) return core::MarketSource::BinanceFutures;
  if (text == kSourceSpot) return core::MarketSource::BinanceSpot;
  return std::nullopt;
}

std::optional<std::string_view> source_text_of(uint8_t venue) {
  switch (venue) {
    case 0: return kSourceQuik;
    case 1: return kSourceFutures;
    case 2: return kSourceSpot;
    default: return std::nullopt;
  }
}

std::optional<uint8_t> history_market_of_text(std::string_view text) {
  auto s = source_of_text(text);
  if (!s) return std::nullopt;
  switch (*s) {
    case core::MarketSource::BinanceFutures: return kMarketFutures;
    case core::MarketSource::BinanceSpot: return kMarketSpot;
    // Only Quik gets here today; a source added to source_of_text would also land here until it
    // has a case.
    default: return kMarketQuik;
  }
}

std::optional<InstrumentRef> market_instrument_ref(const Shared<core::MarketStore>& store, core::MarketSource source,
                                                   std::string_view symbol) {
  // The guard must outlive m, which points into the store; the fields are copied into r before it
  // is released.
  auto guard = store.read();
  if (guard.poisoned()) return std::nullopt;
  const core::MarketState* m = core::market_store_find(*guard, source, symbol);
  // A market whose spec hasn't arrived counts as absent, so no ref leaves with unset tick size or
  // decimals.
  if (m == nullptr || !m->spec_received) return std::nullopt;
  InstrumentRef r;
  r.venue_symbol = std::string(symbol);
  r.tick_size = m->tick_size;
  r.price_decimals = m->price_precision;
  r.qty_decimals = m->qty_decimals;
  return r;
}

std::string_view history_tf_label(uint64_t interval_sec) { return texts::interval_series_label(interval_sec); }

}  // namespace korvid::history_load
