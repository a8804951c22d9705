// The identity of a candle series (source text, symbol, interval), the data source texts and
// their bytes, the instrument data a history job needs, and the interval label of log lines.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/core/market.h"
#include "korvid/util/shared.h"

namespace korvid::history_load {

inline constexpr std::string_view kSourceQuik = "quik";
inline constexpr std::string_view kSourceFutures = "binance:futures";
inline constexpr std::string_view kSourceSpot = "binance:spot";

// The market byte of history requests.
inline constexpr uint8_t kMarketFutures = 0;
inline constexpr uint8_t kMarketSpot = 1;
inline constexpr uint8_t kMarketQuik = 2;

struct SeriesKey {
  std::string source;
  std::string symbol;
  uint64_t interval_sec = 1;
  friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
  friend std::strong_ordering operator<=>(const SeriesKey&, const SeriesKey&) = default;
};

SeriesKey series_key_new(std::string_view source, std::string_view symbol, uint64_t interval);

// Exactly one of the three texts, else nothing.
std::optional<core::MarketSource> source_of_text(std::string_view text);
// 0, 1 and 2 give their texts; any other venue byte gives nothing.
std::optional<std::string_view> source_text_of(uint8_t venue);
std::optional<uint8_t> history_market_of_text(std::string_view text);

struct InstrumentRef {
  std::string venue_symbol;
  double tick_size = 0.01;
  double price_scale_exp = 5.0;
  uint8_t price_decimals = 2;
  uint8_t qty_decimals = 0;
};

// Nothing for a market the store does not hold, one whose instrument details have not come yet, or a
// poisoned lock.
std::optional<InstrumentRef> market_instrument_ref(const Shared<core::MarketStore>& store, core::MarketSource source,
                                                   std::string_view symbol);

// "1м", "5м", "15м", "30м", "1ч", "4ч", else "1Д", of the snapped interval.
std::string_view history_tf_label(uint64_t interval_sec);

}  // namespace korvid::history_load
