// JSON readings shared by the Binance parsers (simdjson DOM). Internal to the adapter.
#pragma once

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "korvid/util/numeric.h"

namespace korvid::adapters::binance::detail {

using simdjson::dom::element;

// Standard decimal floating-point text: optional sign, digits with an optional fraction and
// exponent. No "inf"/"nan", no surrounding space.
std::optional<double> parse_f64_text(std::string_view s);

// The usual "123.4500" as its digits: optional sign, at most 19 digits with at most one
// dot, a mantissa of at most 2^53. False for anything else. The text must be followed by a
// NUL, as every text of a simdjson document is: the digit loops stop on it without counting.
struct PlainDecimal {
  uint64_t mantissa = 0;
  long frac = 0;  // digits after the dot
  bool neg = false;
};
// The digits from q on into m, two at a time; past them. The byte after a digit is always
// there: at worst the NUL that ends the text.
[[gnu::always_inline]] inline const char* add_digits(const char* q, uint64_t& m) {
  for (;;) {
    const unsigned d0 = static_cast<unsigned>(q[0] - '0');
    if (d0 >= 10) return q;
    const unsigned d1 = static_cast<unsigned>(q[1] - '0');
    if (d1 >= 10) {
      m = m * 10 + d0;
      return q + 1;
    }
    m = m * 100 + d0 * 10 + d1;
    q += 2;
  }
}
[[gnu::always_inline]] inline bool parse_plain_parts(std::string_view s, PlainDecimal& out) {
  const char* p = s.data();
  const char* const e = p + s.size();
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  const long len = e - p;
  if (len == 0 || len > 20) return false;
  uint64_t m = 0;
  const char* q = p;
  q = add_digits(q, m);
  long frac = 0, digits = len;
  if (q < e) {
    if (*q != '.') return false;
    const char* const fs = ++q;
    q = add_digits(q, m);
    if (q != e) return false;
    frac = e - fs;
    digits = len - 1;
  }
  if (digits == 0 || digits > 19 || m > (uint64_t{1} << 53)) return false;
  out = PlainDecimal{m, frac, neg};
  return true;
}

// mantissa / 10^k is correctly rounded: the same double as parse_f64_text.
[[gnu::always_inline]] inline double plain_value(const PlainDecimal& d) {
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const double v = static_cast<double>(d.mantissa) / kPow[d.frac];
  return d.neg ? -v : v;
}

// Plain decimals go through parse_plain_parts; anything else, which is rare, to
// parse_f64_text.
[[gnu::always_inline]] inline bool parse_plain_decimal(std::string_view s, double& out) {
  PlainDecimal d;
  if (!parse_plain_parts(s, d)) return false;
  out = plain_value(d);
  return true;
}

// By value: a range-for over get_array().value_unsafe() would iterate a dead temporary.
inline simdjson::dom::array array_of(element e) {
  simdjson::dom::array a;
  if (e.get_array().get(a) != simdjson::SUCCESS) return {};
  return a;
}

// Keys of a pick() set by first byte, one bit per key.
struct KeyIndex {
  uint32_t by_first[256] = {};
};
template <size_t N>
constexpr KeyIndex key_index(const std::string_view (&keys)[N]) {
  static_assert(N <= 32);
  KeyIndex t{};
  for (size_t i = 0; i < N; ++i) {
    if (!keys[i].empty()) t.by_first[static_cast<unsigned char>(keys[i][0])] |= uint32_t{1} << i;
  }
  return t;
}

// Bytes 1..n-1 equal. Keys are a few bytes long: a loop beats a memcmp call.
[[gnu::always_inline]] inline bool same_tail(const char* a, const char* b, size_t n) {
  for (size_t j = 1; j < n; ++j) {
    if (a[j] != b[j]) return false;
  }
  return true;
}

// Index into Keys of key k not yet in `found`, or -1.
template <const auto& Keys>
[[gnu::always_inline]] inline int key_slot(std::string_view k, uint32_t found) {
  static constexpr KeyIndex kIndex = key_index(Keys);
  if (k.empty()) return -1;
  uint32_t cand = kIndex.by_first[static_cast<unsigned char>(k[0])] & ~found;
  while (cand != 0) {
    const int i = __builtin_ctz(cand);
    cand &= cand - 1;
    if (Keys[i].size() == k.size() && same_tail(k.data(), Keys[i].data(), k.size())) return i;
  }
  return -1;
}

// One pass over an object for several keys (the first occurrence of each wins); unknown
// keys are skipped. Cheaper than one lookup per key on the hot stream path: the first byte
// of a key selects the few candidates to compare.
template <const auto& Keys, size_t N>
void pick(element obj, std::optional<element> (&out)[N]) {
  static_assert(std::size(Keys) == N && N < 32);
  if (!obj.is_object()) return;
  constexpr uint32_t kAll = (uint32_t{1} << N) - 1;
  uint32_t found = 0;
  for (auto kv : simdjson::dom::object(obj.get_object().value_unsafe())) {
    if (found == kAll) break;
    const int i = key_slot<Keys>(kv.key, found);
    if (i < 0) continue;
    out[i] = kv.value;
    found |= uint32_t{1} << i;
  }
}

inline std::optional<element> field(element obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  element v;
  if (obj.get_object().at_key(key).get(v) != simdjson::SUCCESS) return std::nullopt;
  return v;
}

[[gnu::always_inline]] inline std::optional<std::string_view> as_text(std::optional<element> v) {
  std::string_view t;
  if (!v || v->get_string().get(t) != simdjson::SUCCESS) return std::nullopt;
  return t;
}

// A non-negative integer literal that fits in 64 bits.
[[gnu::always_inline]] inline std::optional<uint64_t> as_u64(std::optional<element> v) {
  if (!v) return std::nullopt;
  switch (v->type()) {
    case simdjson::dom::element_type::UINT64: return v->get_uint64().value_unsafe();
    case simdjson::dom::element_type::INT64: {
      const int64_t i = v->get_int64().value_unsafe();
      if (i >= 0) return static_cast<uint64_t>(i);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

inline std::optional<int64_t> as_i64(std::optional<element> v) {
  if (!v || !v->is_int64()) return std::nullopt;
  return v->get_int64().value_unsafe();
}

[[gnu::always_inline]] inline std::optional<bool> as_bool(std::optional<element> v) {
  if (!v || !v->is_bool()) return std::nullopt;
  return v->get_bool().value_unsafe();
}

// A text holding a decimal number.
[[gnu::always_inline]] inline bool text_number(std::string_view t, double& out) {
  if (parse_plain_decimal(t, out)) return true;
  auto r = parse_f64_text(t);
  if (!r) return false;
  out = *r;
  return true;
}

// A JSON number of any form, or a text holding a decimal number; false for anything else.
[[gnu::always_inline]] inline bool number_of(element v, double& out) {
  switch (v.type()) {
    case simdjson::dom::element_type::STRING: return text_number(v.get_string().value_unsafe(), out);
    case simdjson::dom::element_type::DOUBLE: out = v.get_double().value_unsafe(); return true;
    case simdjson::dom::element_type::INT64: out = static_cast<double>(v.get_int64().value_unsafe()); return true;
    case simdjson::dom::element_type::UINT64: out = static_cast<double>(v.get_uint64().value_unsafe()); return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline std::optional<double> json_f64(std::optional<element> v) {
  double d;
  if (!v || !number_of(*v, d)) return std::nullopt;
  return d;
}

// The tape of a finished DOM parse, read directly: simdjson's documented layout, a word per
// value with its kind in the top byte, a number's bits in the following word, a container's
// low half the index past its closing word (the high half its size), a text's payload an
// offset into the string buffer where a 4-byte length leads. The same values as through
// dom::element, without a document pointer and a kind switch on every read. Index 0 is the
// root word, never a value, so it stands for "absent".
struct Tape {
  const uint64_t* w = nullptr;
  const uint8_t* strings = nullptr;

  static Tape of(const simdjson::dom::document& d) { return {d.tape.get(), d.string_buf.get()}; }
  [[gnu::always_inline]] char kind(uint32_t i) const { return static_cast<char>(w[i] >> 56); }
  // By a table, not a switch: the kinds of consecutive values follow no pattern a branch
  // predictor could learn.
  [[gnu::always_inline]] uint32_t after(uint32_t i) const {
    static constexpr auto kStep = [] {
      std::array<uint8_t, 256> s{};
      s.fill(1);
      s['['] = s['{'] = 0;
      s['l'] = s['u'] = s['d'] = 2;
      return s;
    }();
    const uint64_t word = w[i];
    const uint32_t step = kStep[word >> 56];
    return step != 0 ? i + step : static_cast<uint32_t>(word);
  }
  // Of a container: the number of values (capped as simdjson caps it).
  [[gnu::always_inline]] uint32_t size(uint32_t i) const {
    return static_cast<uint32_t>(w[i] >> 32) & simdjson::internal::JSON_COUNT_MASK;
  }
  [[gnu::always_inline]] const uint8_t* text_record(uint32_t i) const {
    return strings + (w[i] & simdjson::internal::JSON_VALUE_MASK);
  }
  [[gnu::always_inline]] std::string_view text_at(uint32_t i) const {
    const uint8_t* p = text_record(i);
    uint32_t len;
    std::memcpy(&len, p, sizeof len);
    return {reinterpret_cast<const char*>(p + sizeof len), len};
  }
  template <class T>
  [[gnu::always_inline]] T next_word(uint32_t i) const {
    T x;
    std::memcpy(&x, &w[i + 1], sizeof x);
    return x;
  }
};

// pick() over the tape: the first byte of a key picks the few candidates to compare.
template <const auto& Keys, size_t N>
[[gnu::always_inline]] inline void pick(const Tape& t, uint32_t obj, uint32_t (&out)[N]) {
  static_assert(std::size(Keys) == N && N < 32);
  static constexpr KeyIndex kIndex = key_index(Keys);
  if (obj == 0 || t.kind(obj) != '{') return;
  constexpr uint32_t kAll = (uint32_t{1} << N) - 1;
  uint32_t found = 0;
  const uint32_t close = static_cast<uint32_t>(t.w[obj]) - 1;
  for (uint32_t j = obj + 1; j < close && found != kAll; j = t.after(j + 1)) {
    // The length, then the key's own bytes: nothing past the text is read.
    const uint8_t* p = t.text_record(j);
    uint32_t len;
    std::memcpy(&len, p, sizeof len);
    const char* k = reinterpret_cast<const char*>(p + sizeof len);
    uint32_t cand = kIndex.by_first[static_cast<uint8_t>(k[0])] & ~found;  // k[0]: at worst the NUL
    while (cand != 0) {
      const int i = __builtin_ctz(cand);
      cand &= cand - 1;
      if (len == Keys[i].size() && same_tail(k, Keys[i].data(), len)) {
        out[i] = j + 1;
        found |= uint32_t{1} << i;
        break;
      }
    }
  }
}

[[gnu::always_inline]] inline std::optional<std::string_view> as_text(const Tape& t, uint32_t i) {
  if (i == 0 || t.kind(i) != '"') return std::nullopt;
  return t.text_at(i);
}

[[gnu::always_inline]] inline std::optional<uint64_t> as_u64(const Tape& t, uint32_t i) {
  if (i == 0) return std::nullopt;
  switch (t.kind(i)) {
    case 'u': return t.next_word<uint64_t>(i);
    case 'l': {
      const int64_t v = t.next_word<int64_t>(i);
      if (v >= 0) return static_cast<uint64_t>(v);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

[[gnu::always_inline]] inline std::optional<bool> as_bool(const Tape& t, uint32_t i) {
  if (i == 0) return std::nullopt;
  if (t.kind(i) == 't') return true;
  if (t.kind(i) == 'f') return false;
  return std::nullopt;
}

[[gnu::always_inline]] inline bool number_of(const Tape& t, uint32_t i, double& out) {
  switch (t.kind(i)) {
    case '"': return text_number(t.text_at(i), out);
    case 'd': out = t.next_word<double>(i); return true;
    case 'l': out = static_cast<double>(t.next_word<int64_t>(i)); return true;
    case 'u': out = static_cast<double>(t.next_word<uint64_t>(i)); return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline std::optional<double> json_f64(const Tape& t, uint32_t i) {
  double d;
  if (i == 0 || !number_of(t, i, d)) return std::nullopt;
  return d;
}

// Only a text holding a decimal number.
inline std::optional<double> text_f64(std::optional<element> v) {
  auto t = as_text(v);
  if (!t) return std::nullopt;
  return parse_f64_text(*t);
}

[[gnu::cold]] inline double pow10_slow(uint8_t d) { return std::pow(10.0, d); }
[[gnu::always_inline]] inline double pow10(uint8_t d) {
  static constexpr double kTable[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  return d < 13 ? kTable[d] : pow10_slow(d);
}

// qty × 10^d to the nearest integer (halves away from zero), saturating.
[[gnu::always_inline]] inline uint32_t qty_units_u32(double qty, uint8_t d) {
  return saturating_round<uint32_t>(qty * pow10(d));
}

// A parser per thread, reused so that its buffers are allocated once.
simdjson::dom::parser& thread_parser();

}  // namespace korvid::adapters::binance::detail
