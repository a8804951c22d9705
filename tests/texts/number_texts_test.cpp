/*
 * Pins how prices, volumes, counts and money are rounded, grouped and shortened, and how typed
 * amounts and bridge addresses are parsed. Most tests run a table of inputs through one function;
 * the price test also compares a large sweep of values with the C library. Rounding is not the
 * same everywhere: fixed decimals send exact halves to the even digit, while short counts send
 * them up. Values that are not finite must still give a defined text, which differs from function
 * to function.
 */
#include "korvid/texts/number_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace korvid::texts {
namespace {

using settings::VolumeDisplayMode;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(NumberTexts, FixedDecimalsAreExactWithTiesToEven) {
  // Rounding works on the stored binary value. 0.125 is an exact half and goes to the even 0.12,
  // and 2.5 goes to 2 but 3.5 to 4. Asking for 20 digits of 0.1 shows the value really stored. A
  // negative that rounds to zero keeps its minus.
  struct Case {
    double v;
    unsigned n;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"}, {2.5, 0, "2"},   {3.5, 0, "4"},     {-0.001, 2, "-0.00"},
      {NaN, 2, "NaN"},    {Inf, 2, "inf"}, {-Inf, 0, "-inf"}, {0.1, 20, "0.10000000000000000555"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_decimals(c.v, c.n), c.text) << c.v << " @" << c.n;
  // Large and small values are written out in full, never with an exponent.
  EXPECT_EQ(fixed_decimals(1e22, 0), "1" + std::string(22, '0'));
  EXPECT_EQ(shortest_decimal(1e21), "1" + std::string(21, '0'));
  EXPECT_EQ(shortest_decimal(1e-7), "0.0000001");
  EXPECT_EQ(shortest_decimal(-0.0), "-0");
}

// d is the number of decimals asked for and trim drops trailing zeros. At least two decimals are
// written before trimming, so 12345.6 with d = 1 gives 12345.60, or 12345.6 when trimmed.
struct PriceCase {
  double v;
  uint8_t d;
  bool trim;
  const char* text;
};

TEST(NumberTexts, Prices) {
  const PriceCase cases[] = {
      {12345.6, 1, false, "12345.60"}, {12345.6, 1, true, "12345.6"},
      {0.00012, 5, true, "0.00012"},   {3.0, 2, true, "3"},
      {-0.001, 2, true, "-0"},         {NaN, 2, true, "NaN"},
      {Inf, 4, true, "inf"},           {-Inf, 4, false, "-inf"},
      {1.005, 2, false, "1.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_price(c.v, c.d, c.trim), c.text) << c.v;
}

// Digits of the prices panels show most, written by one integer rounding, against their literal
// texts and the C library's exact conversion: grid prices, halves exact in binary (ties to even)
// and just off them, negatives, sub-cent values and values past the integer path.
TEST(NumberTexts, PricesMatchTheExactConversion) {
  // 0.375 is 37.5 hundredths and goes to the even 38, while 0.625 is 62.5 and goes to 62. 2.675
  // and 9.995 only look like halves: their stored values lie slightly below and round down.
  const PriceCase cases[] = {
      {100.01, 2, false, "100.01"},
      {99999.99, 2, false, "99999.99"},
      {0.0, 2, false, "0.00"},
      {-0.0, 2, false, "-0.00"},
      {-100.05, 2, false, "-100.05"},
      {0.375, 2, false, "0.38"},  // a binary half: ties to even
      {0.625, 2, false, "0.62"},
      {2.675, 2, false, "2.67"},  // just below a half in binary
      {0.000001, 6, false, "0.000001"},
      {0.00012345, 8, false, "0.00012345"},
      {1234567.891, 3, true, "1234567.891"},
      {62000.5, 0, false, "62000.50"},
      {9.995, 2, false, "9.99"},
      {9.9951, 2, false, "10.00"},
      {-9.9951, 2, true, "-10"},
      {1e15, 2, false, "1000000000000000.00"},
      {123456789012.345, 4, false, "123456789012.3450"},
      {0.1, 17, false, "0.10000000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_price(c.v, c.d, c.trim), c.text) << c.v << " @" << int{c.d};

  const auto exact = [](double v, int d) {
    // Room for the longest double, 309 digits before the point, with its sign and the 15 decimals
    // used here.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    return std::string(buf);
  };
  // A fixed seed, so that a failure can be repeated. It must not be zero, because shifts and xors
  // would then give zero for ever.
  uint64_t seed = 0x9e3779b97f4a7c15;
  const auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  // Starts at 2 because format_price does not write fewer decimals, so snprintf with 0 or 1 would
  // give a different text.
  for (int d = 2; d <= 15; ++d) {
    for (int64_t k = -3000; k <= 3000; ++k) {
      // Even k lands on a step and odd k halfway between two: with d = 2, k = 3 gives 0.015.
      const double tick = k * 0.5 * std::pow(10.0, -d);  // the grid and the halves between its steps
      for (double v : {tick, 123.0 + tick, 65000.0 + tick * 7})
        ASSERT_EQ(format_price(v, static_cast<uint8_t>(d)), exact(v, d)) << v << " @" << d;
    }
    for (int i = 0; i < 3000; ++i) {
      // The remainder is made signed before the subtraction, so that values run from -1e12 to just
      // under 1e12. Dividing by a power of ten up to 1e11 then spreads them over many sizes.
      const double v = static_cast<double>(static_cast<int64_t>(next() % 2'000'000'000'000) - 1'000'000'000'000) /
                       std::pow(10.0, static_cast<double>(next() % 12));
      // ASSERT stops at the first mismatch; otherwise one mistake could print thousands of lines.
      ASSERT_EQ(format_price(v, static_cast<uint8_t>(d)), exact(v, d)) << v << " @" << d;
    }
  }
}

TEST(NumberTexts, Volumes) {
  using M = VolumeDisplayMode;
  // d is how many decimals q carries (12345 with d = 2 is 123.45) and s how many the shortened
  // form shows, at most 4. The unit is chosen before rounding, so 999999 gives 1000.00k and not
  // 1.00M. Halves go to even here: 1.5M and 2.5M both give 2M. Zero gives an empty text, and B is
  // the largest unit.
  struct Case {
    uint64_t q;
    M mode;
    uint8_t s, d;
    const char* text;
  } cases[] = {
      {0, M::Raw, 2, 0, ""},
      {0, M::Minimize, 2, 3, ""},
      {1234567, M::Raw, 2, 0, "1234567"},
      {1234567, M::Spaced, 2, 0, "1 234 567"},
      {1234567, M::Minimize, 2, 0, "1.23M"},
      {999, M::Minimize, 2, 0, "999"},
      {1000, M::Minimize, 2, 0, "1.00k"},
      {999999, M::Minimize, 2, 0, "1000.00k"},
      {999950, M::Minimize, 1, 0, "1000.0k"},
      {999950, M::Minimize, 2, 0, "999.95k"},
      {1500000, M::Minimize, 0, 0, "2M"},
      {2500000, M::Minimize, 0, 0, "2M"},
      {1234567, M::Minimize, 9, 0, "1.2346M"},
      {5000000000000, M::Minimize, 0, 0, "5000B"},
      {12345, M::Raw, 2, 2, "123.45"},
      {12300, M::Minimize, 2, 2, "123"},
      {123456789, M::Minimize, 2, 2, "1.23M"},
      {123456789, M::Spaced, 2, 2, "1 234 567.89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_volume(c.q, c.mode, c.s, c.d), c.text) << c.q << " mode " << int(c.mode) << " s" << int(c.s);
  }
}

TEST(NumberTexts, ShortCounts) {
  // Unlike the volumes above, halves go up (2500000 is 3M) and a count that rounds to 1000 moves
  // to the next unit: 999500 is 1M, while 999499 is still 999k.
  struct Case {
    uint64_t c;
    const char* text;
  } cases[] = {
      {0, "0"},       {999, "999"},    {1234, "1k"},        {1500, "2k"},      {999499, "999k"},
      {999500, "1M"}, {2500000, "3M"}, {999499999, "999M"}, {999500000, "1B"}, {1200000000000, "1200B"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_count_short(c.c), c.text) << c.c;

  EXPECT_EQ(format_qty_compact(0, 2), "");
  EXPECT_EQ(format_qty_compact(5, 1), "0.5");
  EXPECT_EQ(format_qty_compact(123, 3), "0.123");
  // 15000 with one decimal is 1500, which then rounds like a count to 2k.
  EXPECT_EQ(format_qty_compact(15000, 1), "2k");

  // A positive amount too small for two decimals is shown as a bound, so that it does not look
  // like zero. Negative values and NaN give nothing.
  EXPECT_EQ(format_volume_compact_f64(0.004), "<0.01");
  EXPECT_EQ(format_volume_compact_f64(0.5), "0.5");
  EXPECT_EQ(format_volume_compact_f64(0.999), "1");
  EXPECT_EQ(format_volume_compact_f64(999.5), "1k");
  EXPECT_EQ(format_volume_compact_f64(-1), "");
  EXPECT_EQ(format_volume_compact_f64(NaN), "");
}

TEST(NumberTexts, TrimmedNumbersAndVolumeChoices) {
  EXPECT_EQ(format_number_trimmed(5.0000000001), "5");
  EXPECT_EQ(format_number_trimmed(2.5), "2.5");
  EXPECT_EQ(format_number_trimmed(1.23456), "1.2346");
  // At most four decimals are kept, so this rounds to zero and must not leave a bare point or a
  // row of zeros.
  EXPECT_EQ(format_number_trimmed(0.00001), "0");
  EXPECT_EQ(format_number_trimmed(Inf), "0");

  // The first five choices are plain quantities and the last five are money with a dollar sign and
  // k for thousands. Index 10 is past the end and gives an empty text.
  const double values[10] = {1, 2.5, 10, 0.1, 100, 250, 12.5, 1500, 5000, NaN};
  const char* labels[] = {"1", "2.5", "10", "0.1", "100", "$250", "$12.5", "$1.5k", "$5k", "$0"};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(volume_choice_label(values, i), labels[i]) << i;
  EXPECT_EQ(volume_choice_label(values, 10), "");

  EXPECT_EQ(trim_decimal_zeros("12.500"), "12.5");
  EXPECT_EQ(trim_decimal_zeros("7.000"), "7");
  // Without a decimal point the zeros are part of the number and must stay.
  EXPECT_EQ(trim_decimal_zeros("1200"), "1200");
  EXPECT_EQ(trim_decimal_zeros(".000"), "0");
  // Only the digits before the point are grouped.
  EXPECT_EQ(group_thousands_spaced("1234567.891"), "1 234 567.891");
  EXPECT_EQ(group_thousands_spaced("123"), "123");
}

TEST(NumberTexts, MoneyAndGroupedAmounts) {
  // The amount is first rounded to whole cents, so -0.004 becomes 0 and loses its minus. The
  // currency is trimmed, and a blank one becomes USDT. -1e300 is held at the smallest int64_t,
  // -9223372036854775808 cents, whose size again has no signed counterpart.
  struct Case {
    double x;
    const char* currency;
    const char* text;
  } cents[] = {
      {1234.5, "", "1 234.50 USDT"},
      {-0.004, "RUB", "0.00 RUB"},
      {-1234567.891, " USD ", "-1 234 567.89 USD"},
      {0.07, "", "0.07 USDT"},
      {NaN, "EUR", "0.00 EUR"},
      {5, "   ", "5.00 USDT"},
      // Whole cents split by integer division, exact where a double would not be.
      {-1e300, "", "-92 233 720 368 547 758.08 USDT"},
  };
  for (const auto& c : cents) EXPECT_EQ(format_money_cents(c.x, c.currency), c.text) << c.x;

  EXPECT_EQ(format_money_usd(100000, ""), "100 000 USD");
  // Whole units only, with the half going up: 2.5 gives 3, not the even 2. The fallback currency
  // is USD here, not USDT.
  EXPECT_EQ(format_money_usd(2.5, " \t"), "3 USD");
  EXPECT_EQ(format_money_usd(7, "RUB"), "7 RUB");
  EXPECT_EQ(group_thousands_int(1234567.5), "1 234 568");
  EXPECT_EQ(group_thousands_int(-5), "0");
  EXPECT_EQ(group_thousands_int(NaN), "0");

  EXPECT_EQ(format_signed_amount(1234.5), "+1 234.50");
  EXPECT_EQ(format_signed_amount(-0.5), "-0.50");
  // The sign comes from the value before rounding, so 0.004 keeps its plus although the digits are
  // all zero. Zero itself, negative zero included, has no sign.
  EXPECT_EQ(format_signed_amount(0.004), "+0.00");
  EXPECT_EQ(format_signed_amount(1234567.891), "+1 234 567.89");
  EXPECT_EQ(format_signed_amount(-0.0), "0.00");
  EXPECT_EQ(format_signed_amount(NaN), "—");

  EXPECT_EQ(format_grouped_number(1234567.4), "1 234 567");
  EXPECT_EQ(format_grouped_number(-3), "—");
  // The test for negatives comes after rounding: -0.4 becomes 0 and is shown, while -0.6 becomes
  // -1 and gives the dash.
  EXPECT_EQ(format_grouped_number(-0.4), "0");
  EXPECT_EQ(format_grouped_number(-0.6), "—");
  EXPECT_EQ(format_grouped_number(std::nullopt), "—");
  EXPECT_EQ(format_grouped_number(Inf), "—");
}

TEST(NumberTexts, JournalBalanceAndDash) {
  EXPECT_EQ(format_journal_number(42.0), "42");
  EXPECT_EQ(format_journal_number(-7.0), "-7");
  EXPECT_EQ(format_journal_number(0.1), "0.1");
  EXPECT_EQ(format_journal_number(1e15), "1000000000000000");
  EXPECT_EQ(format_journal_number(NaN), "—");
  EXPECT_EQ(demo_balance_text(2500.5), "2500.5");
  // A balance must be positive and finite; anything else falls back to 100000.
  for (double bad : {0.0, -1.0, NaN, Inf}) EXPECT_EQ(demo_balance_text(bad), "100000") << bad;
  EXPECT_EQ(text_or_dash(std::string("abc")), "abc");
  // The no-break space and the ideographic space count as blank too, so a check for ASCII blanks
  // would not be enough.
  EXPECT_EQ(text_or_dash(std::string(" \t\u00A0\u3000")), "—");
  EXPECT_EQ(text_or_dash(std::nullopt), "—");
}

TEST(NumberTexts, MeasureLabel) {
  // The values are the price change, the percentage, the seconds and the number of bars; the last
  // argument sets the decimals of the price change.
  EXPECT_EQ(measure_label_text({12.5, 0.35, 5400, 14}, 2), "Δ +12.50 (+0.35%) · 14 бар · 1 ч 30 мин");
  EXPECT_EQ(measure_label_text({-3, -1.5, 45, 2.5}, 0), "Δ -3 (-1.50%) · 2.5 бар · 45 с");
  // Negative zero is shown with a plus, and one decimal stays one decimal, unlike in format_price.
  // The bar count is rounded, so the tiny excess over 3 disappears.
  EXPECT_EQ(measure_label_text({-0.0, 0, 60, 3.0000001}, 1), "Δ +0.0 (+0.00%) · 3 бар · 1 мин");
}

TEST(NumberTexts, ParseMoneyInput) {
  // Spaces, no-break ones included, are removed and a comma serves as the decimal point. Signs and
  // exponents are refused, and so is zero. The upper limit of 1e12 is itself allowed; one more is
  // not.
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"100 000", 100000},         {"1,5", 1.5},          {"1 234,56", 1234.56},           {"1\u00A0000", 1000},
      {"1 000 000 000 000", 1e12}, {"0", std::nullopt},   {"12a", std::nullopt},           {"1.2.3", std::nullopt},
      {".", std::nullopt},         {"", std::nullopt},    {"   ", std::nullopt},           {"-5", std::nullopt},
      {"+5", std::nullopt},        {"1e5", std::nullopt}, {"1000000000001", std::nullopt}, {"\xff", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_money_input(c.text), c.value) << c.text;
}

TEST(NumberTexts, BridgeAddress) {
  using E = AddressError;
  // The order of the checks decides the code: whitespace anywhere wins over a bad host character.
  // The port follows the last colon, so "[::1:9001" leaves the host "[::1" with its bracket open.
  // The port is judged by value, so 00 is PortZero, and a number past 32 bits must still be
  // PortTooLarge.
  struct Case {
    const char* text;
    E code;
  } cases[] = {
      {"127.0.0.1:9001", E::Valid},      {"[::1]:9001", E::Valid},
      {"my_host-1.lan:65535", E::Valid}, {"", E::Empty},
      {"my host:1", E::Whitespace},      {"host:1\u00A0", E::Whitespace},
      {"localhost", E::NoColon},         {":9001", E::NoHost},
      {"[]:9001", E::BadHostChar},       {"[::1:9001", E::BadHostChar},
      {"[::g]:1", E::BadHostChar},       {"a/b:1", E::BadHostChar},
      {"h\xff:1", E::BadHostChar},       {"host:", E::NoPort},
      {"host:12a", E::PortNotNumber},    {"host:-1", E::PortNotNumber},
      {"localhost:0", E::PortZero},      {"host:00", E::PortZero},
      {"host:65536", E::PortTooLarge},   {"host:99999999999", E::PortTooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(check_bridge_address(c.text), c.code) << c.text;
  EXPECT_EQ(address_error_text(E::PortZero), "порт не может быть 0");
  EXPECT_EQ(address_error_text(E::Valid), "");
}

TEST(RussianPlural, FormByTheLastTwoDigits) {
  // The last digit picks the form unless the last two digits are 11 to 14: 21 and 101 take the
  // form of 1, but 111 and 112 take the form of 5. UINT64_MAX ends in 15 and takes that form too.
  const struct {
    uint64_t n;
    std::string_view form;
  } cases[] = {{0, "строк"},   {1, "строка"},   {2, "строки"},  {3, "строки"},  {4, "строки"},
               {5, "строк"},   {11, "строк"},   {12, "строк"},  {14, "строк"},  {21, "строка"},
               {22, "строки"}, {25, "строк"},   {101, "строка"}, {111, "строк"}, {112, "строк"},
               {1004, "строки"}, {UINT64_MAX, "строк"}};  // ...615
  for (const auto& c : cases) EXPECT_EQ(russian_plural(c.n, "строка", "строки", "строк"), c.form) << c.n;
}

}  // namespace
}  // namespace korvid::texts
