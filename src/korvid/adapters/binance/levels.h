// Level pairs of a JSON book side: [price, qty] as numbers or numeric texts.
#pragma once

#include <optional>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/stream.h"

namespace korvid::adapters::binance {

// Advances `it` to the next element that is an array of at least two values, price > 0 and
// qty >= 0 (each a JSON number or a numeric text); returns it, or none at the end.
std::optional<Level> parse_level_pair(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end);

}  // namespace korvid::adapters::binance
