// Level pairs of a JSON book side: [price, qty] as numbers or numeric texts.
#pragma once

#include <optional>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/stream.h"

namespace korvid::adapters::binance {

// Advances `it` to the next element that is an array of at least two values, price > 0 and
// qty >= 0 (each a JSON number or a numeric text); returns it, or none at the end.
std::optional<Level> parse_level_pair(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end);

namespace detail {

// parse_level_pair for the hot paths, inlined into their loops.
[[gnu::always_inline]] inline bool next_level(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end, Level& out) {
  while (it != end) {
    element e = *it;
    ++it;
    if (!e.is_array()) continue;
    const simdjson::dom::array arr = e.get_array().value_unsafe();
    auto vi = arr.begin();
    const auto ve = arr.end();
    if (vi == ve) continue;
    const element pe = *vi;
    ++vi;
    if (vi == ve) continue;
    const element qe = *vi;
    double p, q;
    if (!number_of(pe, p) || !(p > 0)) continue;
    if (!number_of(qe, q) || !(q >= 0)) continue;
    out = Level{p, q};
    return true;
  }
  return false;
}

}  // namespace detail

}  // namespace korvid::adapters::binance
