#include "korvid/adapters/binance/json_util.h"

#include <charconv>

namespace korvid::adapters::binance::detail {

std::optional<double> parse_f64_text(std::string_view s) {
  // Fast path for the exchange's usual "123.4500": digits, an optional fraction, no exponent,
  // and a mantissa of at most 2^53, so mantissa / 10^k is correctly rounded.
  {
    const char* p = s.data();
    const char* const e = p + s.size();
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    uint64_t m = 0;
    const char* digits_start = p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10 && p - digits_start < 19)
      m = m * 10 + static_cast<unsigned>(*p++ - '0');
    const long int_digits = p - digits_start;
    long frac = 0;
    if (p < e && *p == '.') {
      ++p;
      const char* fs = p;
      while (p < e && static_cast<unsigned>(*p - '0') < 10 && int_digits + (p - fs) < 19) {
        m = m * 10 + static_cast<unsigned>(*p++ - '0');
      }
      frac = p - fs;
    }
    if (p == e && int_digits + frac > 0 && frac <= 22 && m <= (uint64_t{1} << 53)) {
      static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      double v = static_cast<double>(m) / kPow[frac];
      return neg ? -v : v;
    }
  }
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  char c0 = body.front();
  if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return std::nullopt;
  // from_chars does not take a leading '+'.
  std::string_view parse = (!s.empty() && s.front() == '+') ? body : s;
  double v = 0;
  auto [ptr, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), v, std::chars_format::general);
  if (ptr != parse.data() + parse.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the reader's own rounding (inf or 0) stands.
    return std::nullopt;
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

}  // namespace korvid::adapters::binance::detail
