// JSON readings shared by the Binance parsers (simdjson DOM). Internal to the adapter.
#pragma once

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvid/util/numeric.h"

namespace korvid::adapters::binance::detail {

using simdjson::dom::element;

// Standard decimal floating-point text: optional sign, digits with an optional fraction and
// exponent. No "inf"/"nan", no surrounding space.
std::optional<double> parse_f64_text(std::string_view s);

// By value: a range-for over get_array().value_unsafe() would iterate a dead temporary.
inline simdjson::dom::array array_of(element e) {
  simdjson::dom::array a;
  if (e.get_array().get(a) != simdjson::SUCCESS) return {};
  return a;
}

// One pass over an object for several keys (the first occurrence of each wins); unknown
// keys are skipped. Cheaper than one lookup per key on the hot stream path.
template <size_t N>
void pick(element obj, const std::string_view (&keys)[N], std::optional<element> (&out)[N]) {
  if (!obj.is_object()) return;
  size_t found = 0;
  for (auto kv : simdjson::dom::object(obj.get_object().value_unsafe())) {
    if (found == N) break;
    const std::string_view k = kv.key;
    if (k.empty()) continue;
    for (size_t i = 0; i < N; ++i) {
      // Keys are short: first byte and length reject almost every candidate without memcmp.
      if (!out[i] && keys[i].size() == k.size() && keys[i][0] == k[0] &&
          (k.size() == 1 || std::char_traits<char>::compare(k.data() + 1, keys[i].data() + 1, k.size() - 1) == 0)) {
        out[i] = kv.value;
        ++found;
        break;
      }
    }
  }
}

inline std::optional<element> field(element obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  element v;
  if (obj.get_object().at_key(key).get(v) != simdjson::SUCCESS) return std::nullopt;
  return v;
}

inline std::optional<std::string_view> as_text(std::optional<element> v) {
  if (!v || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_string().value_unsafe());
}

// A non-negative integer literal that fits in 64 bits.
inline std::optional<uint64_t> as_u64(std::optional<element> v) {
  if (!v) return std::nullopt;
  if (v->is_uint64()) return v->get_uint64().value_unsafe();
  if (v->is_int64()) {
    int64_t i = v->get_int64().value_unsafe();
    if (i >= 0) return static_cast<uint64_t>(i);
  }
  return std::nullopt;
}

inline std::optional<int64_t> as_i64(std::optional<element> v) {
  if (!v || !v->is_int64()) return std::nullopt;
  return v->get_int64().value_unsafe();
}

inline std::optional<bool> as_bool(std::optional<element> v) {
  if (!v || !v->is_bool()) return std::nullopt;
  return v->get_bool().value_unsafe();
}

// A JSON number of any form, or a text holding a decimal number.
inline std::optional<double> json_f64(std::optional<element> v) {
  if (!v) return std::nullopt;
  switch (v->type()) {
    case simdjson::dom::element_type::DOUBLE: return v->get_double().value_unsafe();
    case simdjson::dom::element_type::INT64: return static_cast<double>(v->get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return static_cast<double>(v->get_uint64().value_unsafe());
    case simdjson::dom::element_type::STRING: return parse_f64_text(v->get_string().value_unsafe());
    default: return std::nullopt;
  }
}

// Only a text holding a decimal number.
inline std::optional<double> text_f64(std::optional<element> v) {
  auto t = as_text(v);
  if (!t) return std::nullopt;
  return parse_f64_text(*t);
}

inline double pow10(uint8_t d) {
  static constexpr double kTable[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  return d < 13 ? kTable[d] : std::pow(10.0, d);
}

// qty × 10^d to the nearest integer (halves away from zero), saturating.
inline uint32_t qty_units_u32(double qty, uint8_t d) { return saturating_round<uint32_t>(qty * pow10(d)); }
inline uint64_t qty_units_u64(double qty, uint8_t d) { return saturating_round<uint64_t>(qty * pow10(d)); }

// A parser per thread, reused so that its buffers are allocated once.
simdjson::dom::parser& thread_parser();

}  // namespace korvid::adapters::binance::detail
