// Price keys and market sources: the two vocabulary types every market structure uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "korvid/util/numeric.h"

namespace korvid::core {

// Keyed structures (books, per-price maps, marks, notes) hold prices as counts of 1e-5.
inline constexpr double kPriceUnitsPerOne = 100000.0;

// price x 100000, rounded half away from zero; negative and NaN give 0, too large gives 2^64-1.
inline uint64_t price_key(double price) { return saturating_round<uint64_t>(price * kPriceUnitsPerOne); }
inline double key_price(uint64_t key) { return static_cast<double>(key) / kPriceUnitsPerOne; }
// price x 100000 rounded half away from zero, kept signed and unsaturated: row and step
// arithmetic that must see a negative or out-of-range price as it is (ladder rows, tick units).
inline double signed_price_units(double price) { return std::round(price * kPriceUnitsPerOne); }
// Whether the price key holds `price` as it is: finite, not negative, not saturated and no
// digits below 1e-5, so the key turns back into the same double. Outside values (a bridge's
// 1e308, a tick of 1e-300) fail and are refused where they come in.
inline bool price_key_exact(double price) {
  // NaN, negatives, inf, and keys from 2^53 on, past which not every count is a double.
  if (!(price >= 0) || price >= 0x1p53 / kPriceUnitsPerOne) return false;
  return key_price(price_key(price)) == price;
}

enum class MarketSource : uint8_t {
  Quik = 0,
  BinanceFutures = 1,
  BinanceSpot = 2,
  None = 255,  // lookups only
};

// "quik", "binance:futures", "binance:spot"; empty for None.
std::string_view market_source_key_text(MarketSource s);
// "Quik", "BinanceFutures", "BinanceSpot" (feed names and log lines); "None" otherwise.
std::string_view market_source_name(MarketSource s);

}  // namespace korvid::core
