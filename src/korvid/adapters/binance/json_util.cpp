#include "korvid/adapters/binance/json_util.h"

#include <charconv>

namespace korvid::adapters::binance::detail {

std::optional<double> parse_f64_text(std::string_view s) {
  // Fast path for the exchange's usual "123.4500": at most 15 significant digits and no
  // exponent, so mantissa / 10^k is exact-then-rounded once (correctly rounded).
  {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    uint64_t m = 0;
    int digits = 0, frac = 0;
    bool dot = false, any = false, plain = i < s.size();
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c >= '0' && c <= '9') {
        any = true;
        if (m == 0 && c == '0') {
          if (dot) ++frac;
          continue;
        }
        if (++digits > 15) {
          plain = false;
          break;
        }
        m = m * 10 + static_cast<uint64_t>(c - '0');
        if (dot) ++frac;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        plain = false;
        break;
      }
    }
    if (plain && any && frac <= 22) {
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
