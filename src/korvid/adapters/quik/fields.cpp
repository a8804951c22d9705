/*
 * Cuts a line into views and turns single fields into numbers without throwing on bad input: a
 * field that does not fit its rule gives none. The integer readers share parse_digits, which
 * accepts digits alone, and differ in the sign they strip first and the range they allow. The
 * number readers do not trim, so a caller that tolerates white space applies trim_ws beforehand.
 */
#include "korvid/adapters/quik/fields.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters::quik {

// An empty text still gives one empty piece, and a||b gives three, the middle one empty. The
// pieces point into s, so its bytes must outlive them.
void split_collect_strs(std::string_view s, char sep, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.push_back(s.substr(start));
      return;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::vector<std::string_view> split_collect_strs(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  split_collect_strs(s, sep, out);
  return out;
}

namespace {

template <class U>
std::optional<U> parse_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  U v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const U d = static_cast<U>(c - '0');
    // Tested before the multiplication, so v never wraps. For 32 bits and digit 5 the bound is
    // 4294967290 / 10 = 429496729, which lets 4294967295 through; digit 6 lowers it to 429496728
    // and 4294967296 is refused.
    if (v > (std::numeric_limits<U>::max() - d) / 10) return std::nullopt;
    v = static_cast<U>(v * 10 + d);
  }
  return v;
}

template <class U>
std::optional<U> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return parse_digits<U>(s);
}

template <class I>
std::optional<I> parse_signed(std::string_view s) {
  using U = std::make_unsigned_t<I>;
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  auto m = parse_digits<U>(s);
  if (!m) return std::nullopt;
  // The magnitude is read unsigned because the smallest value has no positive twin: for 32 bits
  // the limit is 2147483647, or 2147483648 after a minus. That last one cannot be negated as a
  // signed value, so it maps straight to the minimum below.
  const U limit = static_cast<U>(std::numeric_limits<I>::max()) + (neg ? 1u : 0u);
  if (*m > limit) return std::nullopt;
  if (!neg) return static_cast<I>(*m);
  return *m == limit ? std::numeric_limits<I>::min() : static_cast<I>(-static_cast<I>(*m));
}

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::optional<uint64_t> parse_unsigned_u64(std::string_view s) { return parse_unsigned<uint64_t>(s); }
std::optional<uint32_t> parse_unsigned_u32(std::string_view s) { return parse_unsigned<uint32_t>(s); }
std::optional<int64_t> parse_signed_i64(std::string_view s) { return parse_signed<int64_t>(s); }
std::optional<int32_t> parse_signed_i32(std::string_view s) { return parse_signed<int32_t>(s); }

std::optional<double> parse_decimal(std::string_view s) {
  // from_chars takes no "+"; a second sign after it stays an error.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used up, so 12abc is refused.
  if (p != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, as the standard text-to-double conversion.
    std::string copy(s);
    // 1e999 returns infinity rather than none, so a caller that needs a finite number has to test
    // for it.
    return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<uint32_t> parse_lenient_count(std::string_view s) {
  if (auto v = parse_unsigned_u32(s)) return v;
  auto x = parse_decimal(s);
  // The negated comparisons also refuse NaN. 2.5 gives 3, while 4294967295 passes only as plain
  // digits above: 4294967295.0 fails the strict bound.
  if (!x || !(*x >= 0.0) || !(*x < 4294967295.0)) return std::nullopt;
  return saturating_round<uint32_t>(*x);
}

std::string_view trim_ws(std::string_view s) {
  // Leading: ASCII by byte, anything else by code point.
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (!ascii_space(c)) break;
      s.remove_prefix(1);
      continue;
    }
    size_t pos = 0;
    auto cp = utf8::decode(s, pos);
    if (!cp || !utf8::is_space(*cp)) break;
    s.remove_prefix(pos);
  }
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!ascii_space(c)) break;
      s.remove_suffix(1);
      continue;
    }
    // Back to the lead byte of the last code point (at most 4 bytes).
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    auto cp = utf8::decode(s, pos);
    // The code point must end exactly where the text ends, otherwise the tail is stray bytes and
    // stays. For an em space, E2 80 83, start has stepped back to E2.
    if (!cp || pos != s.size() || !utf8::is_space(*cp)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

std::string_view strip_line_ends(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<std::string> outbound_field_problem(std::string_view what, std::string_view value) {
  // The limit counts bytes: 33 Cyrillic letters of two bytes each make 66 and are refused.
  if (value.size() > kMaxOutboundField) {
    return fmt::format("{} longer than {} bytes ({} b)", what, kMaxOutboundField, value.size());
  }
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '|') return fmt::format("{} holds '|': {}", what, value);
    // c is unsigned so that UTF-8 bytes from 0x80 up do not compare as negative and pass for
    // control characters.
    if (c < 0x20 || c == 0x7F) return fmt::format("{} holds control character 0x{:02X}", what, c);
  }
  return std::nullopt;
}

}  // namespace korvid::adapters::quik
