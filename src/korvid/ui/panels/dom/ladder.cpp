/*
 * Converts prices to whole ladder rows and derives from the best ask the anchor that centres a
 * ladder, saturating at the int64 limits instead of wrapping.
 */
#include "korvid/ui/panels/dom/ladder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::dom {

int64_t ladder_price_row(double price, double step, uint32_t tick_group) {
  const uint64_t unit = common::dom_price_step(step, tick_group);
  // A step of 0.01 with group 5 gives a unit of 5000, so 123.47 (12347000 units) falls on row
  // 2469. Floor keeps rows equally sized below zero too.
  const double row = std::floor(core::signed_price_units(price) / static_cast<double>(unit));
  // NaN and values beyond int64 are caught before the cast, which is undefined for them.
  if (!(row == row)) return 0;
  if (row >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (row <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(row);
}

std::optional<uint64_t> market_best_ask_key(const core::MarketState& m) {
  if (!m.partial_book.asks.empty()) return m.partial_book.asks.begin()->first;
  if (core::market_full_book_usable(m) && !m.full_book.asks.empty()) return m.full_book.asks.begin()->first;
  return std::nullopt;
}

int64_t ladder_center_anchor(uint32_t tick_group, const core::MarketState* market, uint64_t levels,
                             uint64_t visible_rows) {
  if (market == nullptr) return 0;
  const auto ask = market_best_ask_key(*market);
  if (!ask) return 0;
  // With 50 levels, 20 visible rows and the ask on row 12345 the anchor is 10 - 49 + 12345 =
  // 12306; the top row is then 12355, ten above the ask.
  const int64_t m = ladder_price_row(core::key_price(*ask), market->tick_size, tick_group);
  const uint64_t back = levels >= 1 ? levels - 1 : 0;
  // In wide integers, saturated: an absurd level count must not wrap to a far-away anchor.
  const __int128 v = static_cast<__int128>(visible_rows / 2) - static_cast<__int128>(back) + m;
  constexpr __int128 lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::clamp(v, lo, hi));
}

}  // namespace korvid::ui::panels::dom
