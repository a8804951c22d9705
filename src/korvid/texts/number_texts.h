// The one rule for every number a panel or dialog shows: prices, volumes, counts and money.
// "." is the point, "-" the minus, thousands are grouped by one ordinary space, and an absent
// or unusable value shows as "—". Fixed decimals round ties to even; explicit roundings
// (cents, counts, grouped integers) round halves away from zero. All functions are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/settings/enums.h"

namespace korvid::texts {

inline constexpr std::string_view DASH = "—";

// Exact decimal of `v` rounded to `decimals` digits (ties to even); "NaN", "inf", "-inf".
std::string fixed_decimals(double v, unsigned decimals);
// Shortest text that reads back as `v`, positional, no exponent.
std::string shortest_decimal(double v);
// Drops trailing "0"s, then trailing "."s.
std::string zero_trim(std::string text);

// The price with at least two decimals; `trim` drops trailing zeros and a bare point.
std::string format_price(double value, uint8_t price_decimals, bool trim = false);
// A fixed-point quantity (count / 10^qty_decimals); empty for 0.
std::string format_volume(uint64_t qty, settings::VolumeDisplayMode mode, uint8_t suffix_decimals,
                          uint8_t qty_decimals);
std::string format_qty_compact(uint64_t qty, uint8_t qty_decimals);
// Whole "k", "M" or "B" counts, never decimals.
std::string format_count_short(uint64_t count);
std::string format_volume_compact_f64(double volume);
// The Russian noun form for a count of `n`: `one` (1, 21, 101), `few` (2-4, 22-24) or `many`
// (0, 5-20, 11-14, 25-30, ...).
std::string_view russian_plural(uint64_t n, std::string_view one, std::string_view few, std::string_view many);
// Groups the digits before the first "."; for texts of non-negative numbers.
std::string group_thousands_spaced(std::string_view text);
std::string format_number_trimmed(double x);
// Label of order-volume choice `index` of ten: five lot counts, then five money amounts.
std::string volume_choice_label(const double (&values)[10], size_t index);
std::string format_signed_amount(double x);
std::string format_money_cents(double x, std::string_view currency);
std::string group_thousands_int(double x);
std::string format_money_usd(double x, std::string_view currency = {});
std::string format_grouped_number(std::optional<double> x);
std::string format_journal_number(double x);
std::string demo_balance_text(double balance);
std::string text_or_dash(const std::optional<std::string>& text);
std::string trim_decimal_zeros(std::string text);

struct Measurement {
  double price_change = 0;
  double percent_change = 0;
  int64_t seconds = 0;
  double bars = 0;
};
std::string measure_label_text(const Measurement& m, uint8_t price_decimals);

// A typed money amount (spaces and no-break spaces skipped, "," as "."), in (0, 1e12].
std::optional<double> parse_money_input(std::string_view text);

enum class AddressError : uint8_t {
  Empty = 0,
  Whitespace = 1,
  NoColon = 2,
  NoHost = 3,
  BadHostChar = 4,
  NoPort = 5,
  PortNotNumber = 6,
  PortZero = 7,
  PortTooLarge = 8,
  Valid = 255,
};
// Checks a "host:port" bridge address; the first failing check decides.
AddressError check_bridge_address(std::string_view text);
// Whether a "host:port" bridge address listens on this machine only: "localhost", 127.x.x.x,
// [::1] or [::ffff:127.x.x.x]. Any other host (0.0.0.0, a LAN address, a name) reaches beyond it.
bool bridge_address_is_loopback(std::string_view text);
// The message the connection dialogs show for a result; empty for Valid.
std::string_view address_error_text(AddressError e);

}  // namespace korvid::texts
