#include "korvid/adapters/binance/json_util.h"

#include <charconv>

namespace korvid::adapters::binance::detail {

std::optional<double> parse_f64_text(std::string_view s) {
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
