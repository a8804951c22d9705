// Level pairs of a JSON book side: [price, qty] as numbers or numeric texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/adapters/binance/stream.h"

namespace korvid::adapters::binance {

namespace detail {

// The first two values of an array of at least two.
[[gnu::always_inline]] inline bool pair_at(element e, element& first, element& second) {
  if (!e.is_array()) return false;
  const simdjson::dom::array arr = e.get_array().value_unsafe();
  auto vi = arr.begin();
  const auto ve = arr.end();
  if (vi == ve) return false;
  first = *vi;
  ++vi;
  if (vi == ve) return false;
  second = *vi;
  return true;
}

// Advances past the next element that is such an array.
[[gnu::always_inline]] inline bool next_pair(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end,
                                             element& first, element& second) {
  while (it != end) {
    const element e = *it;
    ++it;
    if (pair_at(e, first, second)) return true;
  }
  return false;
}

// Advances `it` past the next element that is an array of at least two values, price > 0 and
// qty >= 0 (each a JSON number or a numeric text), read into `out`; false at the end.
[[gnu::always_inline]] inline bool next_level(simdjson::dom::array::iterator& it, simdjson::dom::array::iterator end,
                                              Level& out) {
  element pe, qe;
  while (next_pair(it, end, pe, qe)) {
    double p, q;
    if (!number_of(pe, p) || !(p > 0)) continue;
    if (!number_of(qe, q) || !(q >= 0)) continue;
    out = Level{p, q};
    return true;
  }
  return false;
}

// The first two values of the tape's array at i, if it has at least two.
[[gnu::always_inline]] inline bool pair_at(const Tape& t, uint32_t i, uint32_t& first, uint32_t& second) {
  if (t.kind(i) != '[') return false;
  const uint32_t close = static_cast<uint32_t>(t.w[i]) - 1;
  first = i + 1;
  if (first == close) return false;
  second = t.after(first);
  return second != close;
}

// next_level over the tape (values from `it` up to the array's closing word `end`) followed
// by the diff rule: qty 0 stays as a removal, a qty that rounds to no unit is dropped. A plain
// quantity with no more decimals than the instrument becomes units without a double:
// mantissa x 10^(d - frac) is exactly what the double path rounds to, its error staying under
// half a unit below 2^51.
[[gnu::always_inline]] inline bool next_diff_level(const Tape& t, uint32_t& it, uint32_t end, uint8_t d,
                                                   core::DepthLevel& out) {
  static constexpr uint64_t kPow[] = {1ull,           10ull,           100ull,          1000ull,      10000ull,
                                      100000ull,      1000000ull,      10000000ull,     100000000ull, 1000000000ull,
                                      10000000000ull, 100000000000ull, 1000000000000ull};
  uint32_t pe, qe;
  while (it < end) {
    const uint32_t e = it;
    // The usual pair of two texts in one comparison: an array of two one-word values.
    if (t.w[e] == ((uint64_t{'['} << 56) | (uint64_t{2} << 32) | (e + 4))) {
      pe = e + 1;
      qe = e + 2;
      it = e + 4;
    } else {
      it = t.after(it);
      if (!pair_at(t, e, pe, qe)) continue;
    }
    double p, q;
    if (!number_of(t, pe, p) || !(p > 0) || !std::isfinite(p)) continue;
    PlainDecimal qd;
    if (d < std::size(kPow) && t.kind(qe) == '"' && parse_plain_parts(t.text_at(qe), qd)) {
      if (qd.mantissa == 0) {
        out = {p, 0};
        return true;
      }
      if (qd.neg) continue;
      uint64_t x;
      if (qd.frac <= d && !__builtin_mul_overflow(qd.mantissa, kPow[d - qd.frac], &x) && x < (uint64_t{1} << 51)) {
        out = {p, static_cast<uint32_t>(std::min<uint64_t>(x, UINT32_MAX))};
        return true;
      }
      q = plain_value(qd);
    } else if (!number_of(t, qe, q)) {
      continue;
    }
    if (!(q >= 0) || !std::isfinite(q)) continue;
    if (q == 0) {
      out = {p, 0};
      return true;
    }
    const uint32_t units = qty_units_u32(q, d);
    if (units == 0) continue;
    out = {p, units};
    return true;
  }
  return false;
}

}  // namespace detail

}  // namespace korvid::adapters::binance
