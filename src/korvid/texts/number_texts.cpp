#include "korvid/texts/number_texts.h"

#include <string>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <limits>

#include "korvid/texts/date_texts.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

namespace korvid::texts {

namespace {

using settings::VolumeDisplayMode;

// Groups a run of digits by three from the right.
std::string group_digits(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string grouped_uint(uint64_t v) { return group_digits(std::to_string(v)); }

std::string scaled_with_suffix(double v, uint8_t suffix_decimals) {
  const unsigned s = std::min<unsigned>(suffix_decimals, 4);
  if (v >= 1e9) return fixed_decimals(v / 1e9, s) + "B";
  if (v >= 1e6) return fixed_decimals(v / 1e6, s) + "M";
  return fixed_decimals(v / 1000, s) + "k";
}

double fixed_point_value(uint64_t q, uint8_t d) { return static_cast<double>(q) / std::pow(10.0, d); }

std::string_view trimmed_currency(std::string_view currency, std::string_view fallback) {
  const std::string_view t = utf8::is_valid(currency) ? utf8::trim(currency) : currency;
  return t.empty() ? fallback : t;
}

std::string signed_fixed(double v, unsigned decimals) {
  if (v == 0) v = 0;  // negative zero shows as "+0"
  std::string t = fixed_decimals(v, decimals);
  return v < 0 ? t : "+" + t;
}

}  // namespace

namespace {

// The digits of `v` at `decimals` (at most 15) from one integer rounding, when the exact value
// lies plainly off a half: below 2^40 the product is off the exact one by at most 2^-14, so
// only a fraction within 2^-12 of a half leaves the answer open. Empty when open or too large.
std::string fixed_decimals_by_integer(double v, unsigned decimals) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals >= std::size(kScale)) return {};
  const double p = std::fabs(v) * kScale[decimals];
  if (!(p < 0x1p40)) return {};
  const double n = std::round(p);
  if (!(std::fabs(p - n) < 0.5 - 0x1p-12)) return {};
  uint64_t q = static_cast<uint64_t>(n);
  char buf[32];  // 13 integer digits, the point, 15 decimals and the sign
  char* const end = buf + sizeof buf;
  char* s = end;
  for (unsigned i = 0; i < decimals; ++i, q /= 10) *--s = static_cast<char>('0' + q % 10);
  if (decimals > 0) *--s = '.';
  do {
    *--s = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q != 0);
  if (std::signbit(v)) *--s = '-';  // as the exact conversion writes "-0.00"
  return std::string(s, end);
}

}  // namespace

std::string fixed_decimals(double v, unsigned decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (std::string t = fixed_decimals_by_integer(v, decimals); !t.empty()) return t;
  // 309 integer digits, the sign, the point and up to 255 decimals.
  char buf[640];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, static_cast<int>(decimals));
  return std::string(buf, r.ptr);
}

std::string shortest_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string zero_trim(std::string text) {
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string format_price(double value, uint8_t price_decimals, bool trim) {
  std::string t = fixed_decimals(value, std::max<unsigned>(price_decimals, 2));
  if (trim && t.find('.') != std::string::npos) t = zero_trim(std::move(t));
  return t;
}

std::string format_volume(uint64_t q, VolumeDisplayMode mode, uint8_t s, uint8_t d) {
  if (q == 0) return {};
  if (d == 0) {
    switch (mode) {
      case VolumeDisplayMode::Raw: return std::to_string(q);
      case VolumeDisplayMode::Spaced: return grouped_uint(q);
      case VolumeDisplayMode::Minimize:
        if (q < 1000) return std::to_string(q);
        return scaled_with_suffix(static_cast<double>(q), s);
    }
    return std::to_string(q);
  }
  const double v = fixed_point_value(q, d);
  switch (mode) {
    case VolumeDisplayMode::Raw: return fixed_decimals(v, d);
    case VolumeDisplayMode::Spaced: return group_thousands_spaced(fixed_decimals(v, d));
    case VolumeDisplayMode::Minimize:
      if (v < 1000) {
        std::string t = zero_trim(fixed_decimals(v, d));
        return t.empty() || t == "-" ? "0" : t;
      }
      return scaled_with_suffix(v, s);
  }
  return fixed_decimals(v, d);
}

std::string format_count_short(uint64_t c) {
  if (c < 1000) return std::to_string(c);
  const double v = static_cast<double>(c);
  const auto k = saturating_round<uint64_t>(v / 1000);
  if (k < 1000) return std::to_string(k) + "k";
  const auto m = saturating_round<uint64_t>(v / 1e6);
  if (m < 1000) return std::to_string(m) + "M";
  return std::to_string(saturating_round<uint64_t>(v / 1e9)) + "B";
}

std::string format_qty_compact(uint64_t q, uint8_t d) {
  if (q == 0) return {};
  if (d == 0) return format_count_short(q);
  const double v = fixed_point_value(q, d);
  if (v < 1) {
    std::string t = zero_trim(fixed_decimals(v, d));
    return t.empty() ? "0" : t;
  }
  return format_count_short(saturating_round<uint64_t>(v));
}

std::string format_volume_compact_f64(double x) {
  if (!(x > 0) || !std::isfinite(x)) return {};
  if (x < 1) {
    std::string t = zero_trim(fixed_decimals(x, 2));
    return t == "0" || t.empty() ? "<0.01" : t;
  }
  return format_count_short(saturating_round<uint64_t>(x));
}

std::string group_thousands_spaced(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string out = group_digits(whole);
  if (dot != std::string_view::npos) out += text.substr(dot);
  return out;
}

std::string format_number_trimmed(double x) {
  if (!std::isfinite(x)) return "0";
  if (std::fabs(x - std::round(x)) < 1e-9) return std::to_string(saturating_round<int64_t>(x));
  return zero_trim(fixed_decimals(x, 4));
}

std::string volume_choice_label(const double (&values)[10], size_t i) {
  if (i <= 4) return format_number_trimmed(values[i]);
  if (i >= 10) return {};
  const double v = values[i];
  if (!std::isfinite(v)) return "$0";
  if (std::fabs(v) >= 1000) return "$" + format_number_trimmed(v / 1000) + "k";
  return "$" + zero_trim(fixed_decimals(v, 2));
}

std::string format_signed_amount(double x) {
  if (!std::isfinite(x)) return std::string(DASH);
  if (x == 0) return "0.00";
  const std::string t = fixed_decimals(std::fabs(x), 2);
  const size_t dot = t.find('.');
  const std::string fraction = dot == std::string::npos ? "00" : t.substr(dot + 1);
  return std::string(x < 0 ? "-" : "+") + group_digits(std::string_view(t).substr(0, dot)) + "." + fraction;
}

std::string format_money_cents(double x, std::string_view currency) {
  const auto c = saturating_round<int64_t>(x * 100);
  // Negating in unsigned keeps the most negative count exact.
  const uint64_t a = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  const uint64_t cents = a % 100;
  std::string out = c < 0 ? "-" : "";
  out += grouped_uint(a / 100);
  out += '.';
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
  out += ' ';
  out += trimmed_currency(currency, "USDT");
  return out;
}

std::string group_thousands_int(double x) {
  return grouped_uint(static_cast<uint64_t>(std::max<int64_t>(saturating_round<int64_t>(x), 0)));
}

std::string format_money_usd(double x, std::string_view currency) {
  return group_thousands_int(x) + " " + std::string(trimmed_currency(currency, "USD"));
}

std::string format_grouped_number(std::optional<double> x) {
  if (!x) return std::string(DASH);
  const double r = std::round(*x);
  if (!std::isfinite(r) || r < 0) return std::string(DASH);
  return grouped_uint(saturating_round<uint64_t>(*x));
}

std::string format_journal_number(double x) {
  if (!std::isfinite(x)) return std::string(DASH);
  if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<int64_t>(x));
  return shortest_decimal(x);
}

std::string demo_balance_text(double balance) {
  if (balance > 0 && std::isfinite(balance)) return shortest_decimal(balance);
  return "100000";
}

std::string text_or_dash(const std::optional<std::string>& text) {
  if (!text) return std::string(DASH);
  size_t pos = 0;
  while (pos < text->size()) {
    const auto c = utf8::decode(*text, pos);
    if (!c) return *text;  // an undecodable byte is not white space
    if (!utf8::is_space(*c)) return *text;
  }
  return std::string(DASH);
}

std::string trim_decimal_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text = zero_trim(std::move(text));
  return text.empty() ? "0" : text;
}

std::string measure_label_text(const Measurement& m, uint8_t price_decimals) {
  std::string out = "Δ ";
  out += signed_fixed(m.price_change, price_decimals);
  out += " (";
  out += signed_fixed(m.percent_change, 2);
  out += "%) · ";
  const double r = std::round(m.bars);
  out += std::fabs(m.bars - r) <= 1e-6 ? fixed_decimals(r, 0) : fixed_decimals(m.bars, 1);
  out += " бар · ";
  out += format_duration_short(m.seconds);
  return out;
}

std::optional<double> parse_money_input(std::string_view text) {
  std::string kept;
  size_t pos = 0;
  while (pos < text.size()) {
    const auto c = utf8::decode(text, pos);
    if (!c) return std::nullopt;
    if (*c == U' ' || *c == U'\u00A0') continue;
    if (*c == U',' || *c == U'.') {
      kept += '.';
    } else if (*c >= U'0' && *c <= U'9') {
      kept += static_cast<char>(*c);
    } else {
      return std::nullopt;
    }
  }
  if (kept.empty()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(kept.data(), kept.data() + kept.size(), v);
  if (r.ec != std::errc() || r.ptr != kept.data() + kept.size()) return std::nullopt;
  if (!(v > 0) || v > 1e12) return std::nullopt;
  return v;
}

AddressError check_bridge_address(std::string_view text) {
  if (text.empty()) return AddressError::Empty;
  for (size_t pos = 0; pos < text.size();) {
    const auto c = utf8::decode(text, pos);
    if (!c) {
      ++pos;  // a bad byte is no white space; the host or port check refuses it
      continue;
    }
    if (utf8::is_space(*c)) return AddressError::Whitespace;
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return AddressError::NoColon;
  const std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.empty()) return AddressError::NoHost;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return AddressError::BadHostChar;
    for (char c : host.substr(1, host.size() - 2)) {
      const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!is_digit(c) && !hex && c != '.' && c != ':') return AddressError::BadHostChar;
    }
  } else {
    for (char c : host) {
      if (!is_digit(c) && !is_alpha(c) && c != '-' && c != '.' && c != '_') return AddressError::BadHostChar;
    }
  }
  if (port.empty()) return AddressError::NoPort;
  uint32_t value = 0;
  for (char c : port) {
    if (!is_digit(c)) return AddressError::PortNotNumber;
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), 65536);
  }
  if (value == 0) return AddressError::PortZero;
  if (value > 65535) return AddressError::PortTooLarge;
  return AddressError::Valid;
}

namespace {

// Four decimal parts of 0..255 with 127 first.
bool ipv4_loopback(std::string_view h) {
  int parts = 0;
  while (true) {
    const size_t dot = h.find('.');
    const std::string_view part = h.substr(0, dot);
    if (part.empty() || part.size() > 3) return false;
    unsigned v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255 || (parts == 0 && v != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    h.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

bool bridge_address_is_loopback(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host == "::1") return true;
    for (std::string_view mapped : {"::ffff:", "::FFFF:"})
      if (host.starts_with(mapped)) return ipv4_loopback(host.substr(mapped.size()));
    return false;
  }
  if (host.size() == 9) {
    std::string lower(host);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "localhost") return true;
  }
  return ipv4_loopback(host);
}

std::string_view address_error_text(AddressError e) {
  switch (e) {
    case AddressError::Empty: return "адрес не может быть пустым";
    case AddressError::Whitespace: return "в адресе пробел";
    case AddressError::NoColon: return "нужен адрес вида host:port";
    case AddressError::NoHost: return "не указан хост";
    case AddressError::BadHostChar: return "недопустимый символ в хосте";
    case AddressError::NoPort: return "не указан порт";
    case AddressError::PortNotNumber: return "порт должен быть числом";
    case AddressError::PortZero: return "порт не может быть 0";
    case AddressError::PortTooLarge: return "порт больше 65535";
    case AddressError::Valid: return {};
  }
  return {};
}

std::string_view russian_plural(uint64_t n, std::string_view one, std::string_view few, std::string_view many) {
  const uint64_t h = n % 100, t = n % 10;
  if (h >= 11 && h <= 14) return many;
  if (t == 1) return one;
  return t >= 2 && t <= 4 ? few : many;
}

}  // namespace korvid::texts
