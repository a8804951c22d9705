#include "korvid/adapters/binance/levels.h"

namespace korvid::adapters::binance {

std::optional<Level> parse_level_pair(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end) {
  while (it != end) {
    detail::element e = *it;
    ++it;
    if (!e.is_array()) continue;
    auto arr = e.get_array().value_unsafe();
    if (arr.size() < 2) continue;
    detail::element pe, qe;
    if (arr.at(0).get(pe) != simdjson::SUCCESS || arr.at(1).get(qe) != simdjson::SUCCESS) continue;
    auto p = detail::json_f64(pe);
    auto q = detail::json_f64(qe);
    if (!p || !q || !(*p > 0) || !(*q >= 0)) continue;
    return Level{*p, *q};
  }
  return std::nullopt;
}

}  // namespace korvid::adapters::binance
