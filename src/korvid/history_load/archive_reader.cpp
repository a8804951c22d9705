// Index: field parsers; the word-wise fast line parser; the line reader and the zip entry walk; line
// splitting; the row sink.
#include "korvid/history_load/archive_reader.h"

#include <fmt/format.h>
#include <zip.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "korvid/adapters/binance/history.h"
#include "korvid/util/utf8.h"

namespace korvid::history_load {

namespace {

constexpr std::string_view kCancelled = "cancelled";
constexpr size_t kReadSlack = 64;

// ---- field parsers ----

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// parse_trimmed_u64 with a fast path for ASCII fields (every real archive field).
std::optional<uint64_t> field_u64(std::string_view field) {
  if (!ascii(field)) return adapters::binance::csv_field_u64(field);
  std::string_view t = trim(field);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<double> decimal(std::string_view field) {
  if (!ascii(field) && !utf8::is_valid(field)) return std::nullopt;
  std::string_view t = trim(field);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The fast forms of the fields of every real archive row; anything else takes the general
// parsers above, which agree with these wherever both apply.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits with an optional fraction ("42000.5"): the value is m / 10^k with both parts exact,
// so one correctly rounded division gives what from_chars gives.
std::optional<double> plain_decimal(std::string_view f) {
  if (f.empty() || f.size() > 19) return std::nullopt;
  uint64_t m = 0;
  size_t i = 0, k = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) m = m * 10 + static_cast<uint64_t>(f[i] - '0');
  if (i == 0) return std::nullopt;
  if (i < f.size()) {
    if (f[i] != '.' || i + 1 == f.size()) return std::nullopt;
    for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i, ++k) m = m * 10 + static_cast<uint64_t>(f[i] - '0');
    if (i < f.size()) return std::nullopt;
  }
  if (m > (uint64_t{1} << 53)) return std::nullopt;
  return static_cast<double>(m) / kPow10[k];
}

std::optional<double> decimal_field(std::string_view f) {
  if (auto v = plain_decimal(f)) return v;
  return decimal(f);
}

std::optional<uint64_t> u64_field(std::string_view f) {
  if (!f.empty() && f.size() <= 19) {
    uint64_t v = 0;
    size_t i = 0;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(f[i] - '0');
    if (i == f.size()) return v;
  }
  return field_u64(f);
}

std::optional<uint8_t> maker_value(std::string_view f) {
  if (f == "true" || f == "True") return 1;
  if (f == "false" || f == "False") return 0;
  return std::nullopt;
}

std::optional<uint8_t> maker_field(std::string_view f) {
  std::string_view bare = f;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
  if (auto v = maker_value(bare)) return v;
  return maker_value(trim(f));
}

// ---- the word-wise fast line parser ----

// One pass over a row in the plain form every real archive row has: digits with one
// optional fraction, no signs, blanks or exponents. The separators of the line are found at
// once, so its fields are read side by side rather than each after the one before. Anything
// else is left to the general split, so the two never disagree where this one answers.
// Loads may read past a field, never past `readable`; what lies there is masked off.

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kPow10u[] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000};

// Up to eight bytes, the first char in the lowest byte.
inline uint64_t load_upto8(const char* s, size_t avail) {
  uint64_t w = 0;
  if (avail >= 8) [[likely]] {
    std::memcpy(&w, s, 8);
  } else {
    std::memcpy(&w, s, avail);
  }
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The value of the n (1 to 8) digits that start the word: three multiply steps, no loop.
inline uint64_t digits_value8(uint64_t w, size_t n) {
  uint64_t t = (w - kOnes * '0') << (8 * (8 - n));  // the bytes shifted in read as leading zeros
  t = (t * 10 + (t >> 8)) & 0x00FF00FF00FF00FFull;
  t = (t * 100 + (t >> 16)) & 0x0000FFFF0000FFFFull;
  return (t * 10000 + (t >> 32)) & 0xFFFFFFFFull;
}

// The value of n (0 to 16) digits.
inline uint64_t digits_value(const char* s, size_t n, size_t avail) {
  if (n == 0) return 0;
  if (n <= 8) return digits_value8(load_upto8(s, avail), n);
  return digits_value8(load_upto8(s, avail), 8) * kPow10u[n - 8] + digits_value8(load_upto8(s + 8, avail - 8), n - 8);
}

// Bit i: s[i] is the byte c, for i below n (at most 64).
inline uint64_t byte_mask(const char* s, size_t n, size_t avail, char c) {
  uint64_t m = 0;
#if defined(__SSE2__)
  if (avail >= 64) {
    const __m128i want = _mm_set1_epi8(c);
    for (size_t i = 0; i < 64; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)))) << i;
    }
    return n >= 64 ? m : m & ((uint64_t{1} << n) - 1);
  }
#endif
  for (size_t i = 0; i < n; ++i) m |= static_cast<uint64_t>(s[i] == c) << i;
  return m;
}

// Which of the first 16 bytes are digits and which are dots (bits past n are noise).
struct DigitMarks {
  uint32_t digits = 0;
  uint32_t dots = 0;
};
inline DigitMarks digit_marks(const char* s, size_t n, size_t avail) {
#if defined(__SSE2__)
  if (avail >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t);
    return {static_cast<uint32_t>(_mm_movemask_epi8(digit)),
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))))};
  }
#endif
  DigitMarks m;
  for (size_t i = 0; i < n; ++i) {
    m.digits |= static_cast<uint32_t>(is_digit(s[i])) << i;
    m.dots |= static_cast<uint32_t>(s[i] == '.') << i;
  }
  return m;
}

// The value of a plain decimal of 1 to 16 chars whose dot (if any) is the bit `dot` of the
// field (0: none); its decimal count goes to `k`.
[[gnu::always_inline]] inline uint64_t plain_digits(const char* s, size_t len, size_t avail, uint64_t dot, uint8_t& k) {
  if (dot == 0) {
    k = 0;
    return digits_value(s, len, avail);
  }
  const size_t d = static_cast<size_t>(__builtin_ctzll(dot));
  k = static_cast<uint8_t>(len - d - 1);
  if (len <= 8) {
    // The dot taken out of the word leaves its digits side by side.
    const uint64_t w = load_upto8(s, avail);
    const uint64_t below = (uint64_t{1} << (8 * d)) - 1;
    return digits_value8((w & below) | ((w >> (8 * (d + 1))) << (8 * d)), len - 1);
  }
  return digits_value(s, d, avail) * kPow10u[k] + digits_value(s + d + 1, k, avail - d - 1);
}

// Digits with an optional fraction, as plain_decimal takes them (fields of 17 to 19 chars
// are left to it).
inline bool decimal_at(const char* s, size_t len, size_t avail, double& out, uint64_t& digits, uint8_t& decimals) {
  if (len == 0 || len > 16) return false;
  const DigitMarks mk = digit_marks(s, len, avail);
  const uint32_t all = (uint32_t{1} << len) - 1;
  const uint32_t dots = mk.dots & all;
  if (((mk.digits | dots) & all) != all || (dots & (dots - 1)) != 0) return false;
  if (dots != 0 && ((dots & 1) != 0 || (dots >> (len - 1)) != 0)) return false;  // "5." or ".5"
  const uint64_t m = plain_digits(s, len, avail, dots, decimals);
  if (m > (uint64_t{1} << 53)) return false;
  out = static_cast<double>(m) / kPow10[decimals];
  digits = m;
  return true;
}

inline bool u64_at(const char* s, size_t len, size_t avail, uint64_t& out) {
  if (len == 0 || len > 16) return false;
  const uint32_t all = (uint32_t{1} << len) - 1;
  if ((digit_marks(s, len, avail).digits & all) != all) return false;
  out = digits_value(s, len, avail);
  return true;
}

// "true"/"false" (or capitalised), alone or with the line end. The words are compared whole,
// with the first letter's case bit set.
// The four bytes as a load of them gives them.
constexpr uint32_t word4(const char* p) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t b = static_cast<unsigned char>(p[i]);
    w |= std::endian::native == std::endian::little ? b << (8 * i) : b << (8 * (3 - i));
  }
  return w;
}

inline bool maker_at(const char* s, size_t len, uint8_t& out) {
  constexpr uint32_t kTrue = word4("true"), kFals = word4("fals"), kCase = word4("\x20\0\0");
  if (len < 4) return false;
  uint32_t head;
  std::memcpy(&head, s, 4);
  head |= kCase;
  // Either word is as likely as the other: no branch on which it is.
  const bool is_true = head == kTrue;
  const bool is_false = (head == kFals) & ((len >= 5 ? s[4] : 0) == 'e');
  const size_t word = is_true ? 4 : 5;
  out = is_true;
  if (!(is_true | is_false)) return false;
  const size_t rest = len - word;
  if (rest == 1) return s[word] == '\n';
  return rest == 0 || (rest == 2 && s[word] == '\r' && s[word + 1] == '\n');
}

// The first n (at most 8) chars of p, the first in the lowest byte (as load_upto8 gives
// them), the rest zero.
constexpr uint64_t word8(const char* p, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return w;
}

// The maker flag as maker_at takes it, where eight bytes from `s` may be loaded: the field
// (1 to 64 chars, with the line end if it is the last) is compared whole with the forms of
// its length, so the flag's value takes no branch.
inline bool maker_word(const char* s, size_t len, uint8_t& out) {
  constexpr uint64_t kNone = ~uint64_t{0};  // no field of that length has every bit set
  static constexpr uint64_t kTrue[8] = {kNone, kNone, kNone, kNone, word8("true", 4), word8("true\n", 5),
                                        word8("true\r\n", 6), kNone};
  static constexpr uint64_t kFalse[8] = {kNone, kNone, kNone, kNone, kNone, word8("false", 5), word8("false\n", 6),
                                         word8("false\r\n", 7)};
  uint64_t w = load_upto8(s, 8);
  const size_t at = len < 8 ? len : 0;
  w = (w & ((uint64_t{1} << (8 * at)) - 1)) | word8("\x20", 1);
  const bool is_true = w == kTrue[at];
  out = is_true;
  return is_true | (w == kFalse[at]);
}

// The archives' layouts: price and quantity in columns 1 and 2, the time further on and the
// maker flag after it, the last field looked at.
inline bool fast_layout(const ArchiveColumns& columns) {
  return columns.time_col >= 3 && columns.maker_col > columns.time_col && columns.maker_col < 16;
}

// The two archive layouts as constants, so their row loops unroll.
template <uint64_t Time, uint64_t Maker, TimeUnit Unit>
struct FixedColumns {
  static constexpr uint64_t time_col = Time;
  static constexpr uint64_t maker_col = Maker;
  static constexpr TimeUnit unit = Unit;
};
using FuturesColumns = FixedColumns<4, 5, TimeUnit::Millis>;
using SpotColumns = FixedColumns<5, 6, TimeUnit::ByValue>;

// Which of the fixed layouts the columns are (0: neither).
int fixed_layout(const ArchiveColumns& c) {
  if (c.time_col == FuturesColumns::time_col && c.maker_col == FuturesColumns::maker_col && c.unit == FuturesColumns::unit) {
    return 1;
  }
  if (c.time_col == SpotColumns::time_col && c.maker_col == SpotColumns::maker_col && c.unit == SpotColumns::unit) return 2;
  return 0;
}

// The row of the line [p, p + len) whose separators among its first 64 bytes are `m`.
template <class Columns>
[[gnu::always_inline]] inline bool fields_row(const char* p, size_t len, size_t readable, uint64_t m,
                                              const Columns& columns, TradeLine& out) {
  const uint64_t need = columns.maker_col;
  // start[i]: where field i begins; field i ends one before start[i + 1].
  uint32_t start[18];
  start[0] = 0;
  size_t found = 0;
  // A fixed count of steps (no guess where they end): past the last separator they write
  // what is overwritten below or never read.
  for (size_t i = 1; i <= need + 1; ++i, m &= m - 1) {
    found += m != 0;
    start[i] = static_cast<uint32_t>(std::countr_zero(m) + 1);
  }
  for (size_t base = 64; found <= need && base < len; base += 64) {
    uint64_t w = byte_mask(p + base, std::min<size_t>(64, len - base), readable - base, ',');
    for (; w != 0 && found <= need; w &= w - 1) start[++found] = static_cast<uint32_t>(base + std::countr_zero(w) + 1);
  }
  if (found < need) return false;
  const size_t maker_end = found > need ? start[need + 1] - 1 : len;
  auto field_len = [&](uint64_t i) { return static_cast<size_t>(start[i + 1] - 1 - start[i]); };
  double price = 0, qty = 0;
  uint64_t t = 0, price_digits = 0, qty_digits = 0;
  uint8_t bm = 0, price_decimals = 0, qty_decimals = 0;
  if (!decimal_at(p + start[1], field_len(1), readable - start[1], price, price_digits, price_decimals) ||
      !decimal_at(p + start[2], field_len(2), readable - start[2], qty, qty_digits, qty_decimals) ||
      !u64_at(p + start[columns.time_col], field_len(columns.time_col), readable - start[columns.time_col], t) ||
      !maker_at(p + start[need], maker_end - start[need], bm)) {
    return false;
  }
  if (columns.unit == TimeUnit::ByValue && t > kMicrosThreshold) t /= 1000;
  out = TradeLine{t, price, qty, bm, price_decimals, qty_decimals, price_digits, qty_digits};
  return true;
}

// One body with its helpers inlined: they are small and run on every row.
[[gnu::flatten]] bool fast_row(const char* p, size_t len, size_t readable, const ArchiveColumns& columns, TradeLine& out) {
  if (!fast_layout(columns)) return false;
  return fields_row(p, len, readable, byte_mask(p, std::min<size_t>(64, len), readable, ','), columns, out);
}

// What the rows before gave, for fields that repeat from row to row (a zero word: none).
struct RowMemo {
  uint64_t price_word = 0;  // the price field's bytes, if 8 or fewer
  uint64_t price_digits = 0;
  double price = 0;
  uint8_t price_decimals = 0;
  uint64_t time_head = 0;  // the first 8 digits of a longer time
  uint64_t time_head_value = 0;
};

// The row that starts `text` when its line ends within 64 bytes (64 bytes past the end of
// `text` may be loaded). Each byte of the window is classed once (separator, line end, digit, dot),
// so the fields are checked with masks rather than each on its own. `len`: the line's length
// with its line end; 0 when this pass cannot say (no line end that near, or a row not of the
// plain form), false then.
template <class Columns>
[[gnu::always_inline]] inline bool window_row(std::string_view text, const Columns& columns, RowMemo& memo,
                                              TradeLine& out, size_t& len) {
  len = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Columns, ArchiveColumns>) {
    if (!fast_layout(columns)) return false;
  }
  const char* p = text.data();
  uint64_t commas = 0, ends = 0, digits = 0, dots = 0;
#pragma GCC unroll 4
  for (size_t i = 0; i < 64; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    auto bits = [&](__m128i x) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << i; };
    commas |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    ends |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    digits |= bits(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t));
    dots |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  }
  // Bytes past the text are stale: no line end is taken from there.
  if (text.size() < 64) ends &= (uint64_t{1} << text.size()) - 1;
  if (ends == 0) return false;
  const size_t n = static_cast<size_t>(__builtin_ctzll(ends)) + 1;
  // Separator positions: sep[i] ends field i; 63 where the line has no more (a separator
  // lies before the line end, so at 62 at most). The bit of 63 set keeps every count of
  // trailing zeros defined.
  constexpr uint32_t kNoSep = 63;
  const size_t need = columns.maker_col;
  uint32_t sep[17];
  uint64_t m = n >= 64 ? commas : commas & ((uint64_t{1} << n) - 1);
#pragma GCC unroll 17
  for (size_t i = 0; i <= need; ++i, m &= m - 1) sep[i] = static_cast<uint32_t>(__builtin_ctzll(m | (uint64_t{1} << kNoSep)));
  if (sep[need - 1] >= kNoSep) return false;
  const size_t tc = columns.time_col;
  // Field i is [sep[i - 1] + 1, sep[i]); every separator used here lies before the line end.
  auto span = [&](size_t i) { return (uint64_t{1} << sep[i]) - (uint64_t{2} << sep[i - 1]); };
  auto length = [&](size_t i) { return static_cast<size_t>(sep[i] - sep[i - 1] - 1); };
  const size_t price_len = length(1), qty_len = length(2), time_len = length(tc);
  const uint64_t price_bits = span(1), qty_bits = span(2), time_bits = span(tc);
  const uint64_t price_dot = price_bits & dots, qty_dot = qty_bits & dots;
  // Digits with one dot at most, never first or last; the time digits only.
  const uint64_t edges = (uint64_t{2} << sep[0]) | (uint64_t{1} << (sep[1] - 1)) | (uint64_t{2} << sep[1]) |
                         (uint64_t{1} << (sep[2] - 1));
  const size_t maker_from = sep[need - 1] + 1;
  const size_t maker_to = sep[need] < kNoSep ? sep[need] : n;
  uint8_t bm = 0;
  // One test for all of it: each part is almost always true.
  const bool plain = (price_len - 1 < 16) & (qty_len - 1 < 16) & (time_len - 1 < 16) &
                     (((price_bits | qty_bits | time_bits) & ~(digits | dots)) == 0) & ((time_bits & dots) == 0) &
                     ((price_dot & (price_dot - 1)) == 0) & ((qty_dot & (qty_dot - 1)) == 0) &
                     ((edges & ~digits) == 0) & maker_word(p + maker_from, maker_to - maker_from, bm);
  if (!plain) return false;
  const size_t price_from = sep[0] + 1, qty_from = sep[1] + 1, time_from = sep[tc - 1] + 1;
  // 64 bytes past the text may be loaded, so from any field on.
  if (price_len <= 8) {
    // A run of trades at one price is common: its field is converted once.
    const uint64_t word = load_upto8(p + price_from, 64) & (~uint64_t{0} >> (64 - 8 * price_len));
    if (word != memo.price_word) {
      memo.price_digits = plain_digits(p + price_from, price_len, 64, price_dot >> price_from, memo.price_decimals);
      memo.price = static_cast<double>(memo.price_digits) / kPow10[memo.price_decimals];
      memo.price_word = word;
    }
  } else {
    memo.price_word = 0;
    memo.price_digits = plain_digits(p + price_from, price_len, 64, price_dot >> price_from, memo.price_decimals);
    memo.price = static_cast<double>(memo.price_digits) / kPow10[memo.price_decimals];
  }
  uint8_t qty_decimals = 0;
  const uint64_t qty_digits = plain_digits(p + qty_from, qty_len, 64, qty_dot >> qty_from, qty_decimals);
  if ((memo.price_digits | qty_digits) > (uint64_t{1} << 53)) [[unlikely]] {
    if (memo.price_digits > (uint64_t{1} << 53) || qty_digits > (uint64_t{1} << 53)) return false;
  }
  uint64_t t = 0;
  if (time_len > 8) {
    // The leading digits of the times change once in many rows.
    const uint64_t head = load_upto8(p + time_from, 64);
    if (head != memo.time_head) {
      memo.time_head = head;
      memo.time_head_value = digits_value8(head, 8);
    }
    t = memo.time_head_value * kPow10u[time_len - 8] + digits_value8(load_upto8(p + time_from + 8, 64), time_len - 8);
  } else {
    t = digits_value8(load_upto8(p + time_from, 64), time_len);
  }
  if (columns.unit == TimeUnit::ByValue && t > kMicrosThreshold) t /= 1000;
  out = TradeLine{t,
                  memo.price,
                  static_cast<double>(qty_digits) / kPow10[qty_decimals],
                  bm,
                  memo.price_decimals,
                  qty_decimals,
                  memo.price_digits,
                  qty_digits};
  len = n;
  return true;
#else
  (void)text, (void)columns, (void)memo, (void)out;
  return false;
#endif
}

struct RowRun {
  size_t rows = 0;
  size_t bytes = 0;
};

// window_row over the rows at the start of `text` (64 bytes past it may be loaded), at most
// `room` of them. A loop of its own: inlined into the read loop, its values would not all
// stay in registers.
template <class Columns>
[[gnu::noinline, gnu::flatten]] RowRun window_rows(std::string_view text, const Columns& columns, RowMemo& memo,
                                                   TradeLine* out, size_t room) {
  RowRun run;
  while (run.rows < room && !text.empty()) {
    size_t len = 0;
    if (!window_row(text, columns, memo, out[run.rows], len)) break;
    text.remove_prefix(len);
    run.bytes += len;
    ++run.rows;
  }
  return run;
}

// ---- the line reader and the zip entry walk ----

bool blank(std::string_view line) {
  for (char c : line) {
    if (!is_space(c)) return false;
  }
  return true;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zip_error_text(zip_error_t* e) {
  std::string s = zip_error_strerror(e);
  zip_error_fini(e);
  return s;
}

class LineReader {
 public:
  LineReader(const ArchiveColumns& columns, ArchiveRowSink& sink)
      : columns_(columns), sink_(sink), layout_(fixed_layout(columns)) {}

  // The rows in plain form at the start of `text`, each with its line end near, up to the
  // first line that is not one: the bytes they took (0: `text` does not start that way).
  size_t quick_rows(std::string_view text, size_t readable, Status& status) {
    if (readable < text.size() + 64) return 0;
    size_t took = 0;
    for (;;) {
      RowRun run;
      TradeLine* out = pending_.data() + pending_count_;
      const size_t room = pending_.size() - pending_count_;
      switch (layout_) {
        case 1:
          run = window_rows(text.substr(took), FuturesColumns{}, memo_, out, room);
          break;
        case 2:
          run = window_rows(text.substr(took), SpotColumns{}, memo_, out, room);
          break;
        default:
          run = window_rows(text.substr(took), columns_, memo_, out, room);
      }
      took += run.bytes;
      summary_.rows += run.rows;
      pending_count_ += run.rows;
      if (pending_count_ < pending_.size()) return took;
      if (status = flush(); !status) return took;
    }
  }

  // One line (with its line end, or the end of the entry); `readable` bytes from its start
  // may be loaded. Rows go to the sink in batches.
  Status line(std::string_view text, bool overlong, size_t readable) {
    TradeLine& slot = pending_[pending_count_];
    bool is_row = false;
    if (!overlong) {
      if (auto row = split_trade_line(text, readable - text.size(), columns_)) {
        slot = *row;
        is_row = true;
      }
    }
    if (!is_row) {
      if (summary_.rows == 0 && !summary_.header_seen && !overlong) {
        summary_.header_seen = true;
      } else if (overlong || !blank(text)) {
        ++summary_.bad_rows;
      }
      return {};
    }
    return took_row();
  }

  // The rows not yet handed over; the first and last times are noted here, not per row.
  Status flush() {
    const size_t n = pending_count_;
    pending_count_ = 0;
    if (n == 0) return {};
    if (!summary_.first_ms) summary_.first_ms = pending_[0].time_ms;
    summary_.last_ms = pending_[n - 1].time_ms;
    return sink_.rows(std::span<const TradeLine>(pending_.data(), n));
  }

  ArchiveReadSummary summary_;

 private:
  // The row just written to the next pending slot.
  Status took_row() {
    ++summary_.rows;
    if (++pending_count_ == pending_.size()) return flush();
    return {};
  }

  const ArchiveColumns& columns_;
  ArchiveRowSink& sink_;
  int layout_ = 0;  // fixed_layout of the columns
  RowMemo memo_;
  std::array<TradeLine, 256> pending_;
  size_t pending_count_ = 0;
};

Result<ArchiveReadSummary> read_from_source(zip_source_t* src, const ArchiveColumns& columns, ArchiveRowSink& sink,
                                            FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!za) {
    zip_source_free(src);
    return Error(ErrorKind::Invalid, "zip: " + zip_error_text(&err));
  }
  zip_error_fini(&err);
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  std::optional<zip_uint64_t> pick;
  for (zip_int64_t i = 0; i < n && !pick; ++i) {
    const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0) pick = static_cast<zip_uint64_t>(i);
  }
  if (!pick) return Error(ErrorKind::Invalid, "archive: no .csv entry");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za.get(), *pick, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
    return Error(ErrorKind::Invalid, "archive: the .csv entry has no sizes");
  }
  const uint64_t declared = st.size;
  if (declared / kArchiveInflateRatioMax > st.comp_size) {
    return Error(ErrorKind::Invalid,
                 fmt::format("archive: the .csv entry declares {} B from {} B packed (over {}x)", declared, st.comp_size,
                             kArchiveInflateRatioMax));
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(za.get(), *pick, 0));
  if (!entry) return Error(ErrorKind::Invalid, fmt::format("archive: cannot open the .csv entry: {}", zip_strerror(za.get())));

  LineReader reader(columns, sink);
  // The slack past the read step lets the row parser load whole words at any line's end.
  std::vector<char> buf(kArchiveReadStep + kReadSlack);
  const char* const readable_end = buf.data() + buf.size();
  std::string line;
  line.reserve(256);
  bool overlong = false;
  uint64_t consumed = 0, reported = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(entry.get(), buf.data(), kArchiveReadStep);
    if (got < 0) return Error(ErrorKind::Io, fmt::format("archive: {}", zip_file_strerror(entry.get())));
    if (got == 0) break;
    consumed += static_cast<uint64_t>(got);
    if (consumed > declared) {
      return Error(ErrorKind::Invalid, fmt::format("archive: the .csv entry inflates past its declared {} B", declared));
    }
    std::string_view chunk(buf.data(), static_cast<size_t>(got));
    while (!chunk.empty()) {
      if (line.empty() && !overlong) {
        Status s;
        const size_t took = reader.quick_rows(chunk, static_cast<size_t>(readable_end - chunk.data()), s);
        chunk.remove_prefix(took);
        if (!s) return s.error();
        if (chunk.empty()) break;
      }
      const size_t nl = chunk.find('\n');
      const size_t take = nl == std::string_view::npos ? chunk.size() : nl + 1;
      if (nl != std::string_view::npos && line.empty() && !overlong) {
        // A whole line inside the chunk is read where it lies.
        Status s = reader.line(chunk.substr(0, take), take > kArchiveLineMax,
                               static_cast<size_t>(readable_end - chunk.data()));
        chunk.remove_prefix(take);
        if (!s) return s.error();
        continue;
      }
      if (!overlong) {
        if (line.size() + take > kArchiveLineMax) {
          overlong = true;
          line.clear();
        } else {
          line.append(chunk.data(), take);
        }
      }
      chunk.remove_prefix(take);
      if (nl == std::string_view::npos) break;
      Status s = reader.line(line, overlong, line.size());
      line.clear();
      overlong = false;
      if (!s) return s.error();
    }
    if (progress && consumed - reported > 65535) {
      reported = consumed;
      file_progress_read(*progress, consumed, declared);
    }
  }
  if (!line.empty() || overlong) {
    if (Status s = reader.line(line, overlong, line.size()); !s) return s.error();
  }
  if (Status s = reader.flush(); !s) return s.error();
  if (progress) file_progress_read(*progress, consumed, declared);
  return reader.summary_;
}

}  // namespace

// ---- line splitting ----

ArchiveColumns archive_columns_of(uint8_t market) {
  if (market == 0) return {4, 5, TimeUnit::Millis};
  return {5, 6, TimeUnit::ByValue};
}

bool split_trade_line_fast(std::string_view line, size_t readable_after, const ArchiveColumns& columns, TradeLine& out) {
  // The reader's pass over a short line where it may load past it, as in its read steps.
  if (readable_after >= 64) {
    RowMemo memo;
    size_t len = 0;
    if (window_row(line, columns, memo, out, len)) return len == line.size();
  }
  return fast_row(line.data(), line.size(), line.size() + readable_after, columns, out);
}

std::optional<TradeLine> split_trade_line(std::string_view line, size_t readable_after, const ArchiveColumns& columns) {
  TradeLine row;
  if (split_trade_line_fast(line, readable_after, columns, row)) return row;
  return split_trade_line_general(line, columns);
}

std::optional<TradeLine> split_trade_line_general(std::string_view line, const ArchiveColumns& columns) {
  // Fields up to the highest column needed; the rest of the line is not looked at.
  const uint64_t need = std::max<uint64_t>({2, columns.time_col, columns.maker_col});
  std::string_view fields[16];
  if (need >= 16) return std::nullopt;
  size_t count = 0, pos = 0;
  const char* data = line.data();
  const size_t n = line.size();
  while (count <= need) {
    size_t end = pos;
    while (end < n && data[end] != ',') ++end;
    fields[count++] = std::string_view(data + pos, end - pos);
    if (end == n) break;
    pos = end + 1;
  }
  if (count <= need) return std::nullopt;
  auto price = decimal_field(fields[1]);
  auto qty = decimal_field(fields[2]);
  auto time = u64_field(fields[columns.time_col]);
  auto bm = maker_field(fields[columns.maker_col]);
  if (!price || !qty || !time || !bm) return std::nullopt;
  uint64_t t = *time;
  if (columns.unit == TimeUnit::ByValue && t > kMicrosThreshold) t /= 1000;
  return TradeLine{t, *price, *qty, *bm};
}

// ---- the row sink ----

Status ArchiveRowSink::rows(std::span<const TradeLine> lines) {
  for (const TradeLine& t : lines) {
    if (cancelled()) return cancelled_error();
    if (Status st = row(t); !st) return st;
  }
  return {};
}

Error cancelled_error() { return Error(ErrorKind::Other, std::string(kCancelled)); }
bool is_cancelled(const Error& e) { return e.kind == ErrorKind::Other && e.message == kCancelled; }

Result<ArchiveReadSummary> read_archive_trades(const stdfs::path& zip_path, const ArchiveColumns& columns,
                                               ArchiveRowSink& sink, FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_file_create(zip_path.c_str(), 0, -1, &err);
  if (src == nullptr) return Error(ErrorKind::Io, fmt::format("cannot open {}: {}", zip_path.string(), zip_error_text(&err)));
  zip_error_fini(&err);
  return read_from_source(src, columns, sink, progress);
}

Result<ArchiveReadSummary> read_archive_trades_bytes(std::string_view bytes, const ArchiveColumns& columns,
                                                     ArchiveRowSink& sink, FileProgress* progress) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (src == nullptr) return Error(ErrorKind::Invalid, "zip: " + zip_error_text(&err));
  zip_error_fini(&err);
  return read_from_source(src, columns, sink, progress);
}

}  // namespace korvid::history_load
