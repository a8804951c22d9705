/*
 * Wraps detail::next_level as an optional; the caller's iterator also moves past the elements it
 * skips.
 */
#include "korvid/adapters/binance/levels.h"

namespace korvid::adapters::binance {

std::optional<Level> parse_level_pair(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end) {
  Level l;
  if (detail::next_level(it, end, l)) return l;
  return std::nullopt;
}

}  // namespace korvid::adapters::binance
