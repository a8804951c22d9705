/*
 * Follows a connection form through its life: created with defaults or from a stored entry, typed
 * into, then parsed and built into an entry. Inputs are kept as text in fields indexed by
 * FormField, and f.focused chooses the one that typing and backspace change. Parsing and building
 * answer either a value or an error code, while typing reports refusals through f.status. Values
 * that have no input of their own for a kind must survive the trip from entry to form and back.
 */
#include "korvid/ui/model/connection_form.h"

#include <gtest/gtest.h>

#include "korvid/adapters/control.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::model {
namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;

ConnectionForm binance(ConnectionMarket m = ConnectionMarket::Futures) {
  return connection_form_new(ConnectionKind::Binance, m);
}

// Building gives either an entry or an error code; an entry is reported as kConnectionValid so
// that the tables can compare one number.
uint8_t error_of(const ConnectionForm& f) {
  const auto r = connection_form_build_entry(f);
  return std::holds_alternative<uint8_t>(r) ? std::get<uint8_t>(r) : adapters::kConnectionValid;
}

// Feeds the form one code point at a time, as the keyboard would; decode moves pos on. A failed
// ASSERT_TRUE leaves only this helper, not the calling test.
void type(ConnectionForm& f, std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    auto c = utf8::decode(utf8, pos);
    ASSERT_TRUE(c);
    connection_form_type_char(f, *c);
  }
}

TEST(ConnectionForm, NewFormsHoldTheDefaultsOfTheirKind) {
  const ConnectionForm q = connection_form_new(ConnectionKind::Quik, ConnectionMarket::Futures);
  EXPECT_EQ(q.field(kFieldName).text, "QUIK");
  EXPECT_EQ(q.field(kFieldAddress).text, "127.0.0.1:9001");
  EXPECT_EQ(q.field(kFieldDust).text, "1");
  EXPECT_EQ(q.field(kFieldDepth).text, "500");
  EXPECT_EQ(q.field(kFieldBalance).text, "");
  EXPECT_TRUE(q.autoconnect);
  // A new form belongs to no stored row; the row is set only when the form is made from an entry.
  EXPECT_FALSE(q.row);
  EXPECT_TRUE(q.field(kFieldSecret).masked);
  EXPECT_FALSE(q.field(kFieldKey).masked);

  const ConnectionForm d = connection_form_new(ConnectionKind::Demo, ConnectionMarket::Futures);
  EXPECT_EQ(d.field(kFieldName).text, "Демо (Sim)");
  EXPECT_EQ(d.field(kFieldAddress).text, "");
  // Defaults depend on the kind: Demo has a starting balance and no address, QUIK the reverse.
  EXPECT_EQ(d.field(kFieldBalance).text, "100000");
  EXPECT_EQ(connection_form_heading(d), "Демо (Sim)");
  EXPECT_EQ(connection_form_heading(binance(ConnectionMarket::Spot)), "Binance — Спот");
  EXPECT_EQ(connection_form_heading(q), "Мост QUIK");
}

TEST(ConnectionForm, Parses) {
  struct Case {
    ConnectionMarket market;
    FormField field;
    const char* text;
    bool ok;
    // The expected number, read only when ok is true.
    double value;
  };
  // An empty dust or depth means its default, 1 or 500. Depth may reach 1000 on futures but 5000
  // on spot, so 1001 passes only there. Dust may be 0, while a balance must be above 0 and
  // 1000000000001 is already too large. A comma serves as the decimal point, and spaces between
  // digits are accepted in a balance.
  const Case cases[] = {
      {ConnectionMarket::Futures, kFieldDepth, "", true, 500},     {ConnectionMarket::Futures, kFieldDepth, "4", false, 0},
      {ConnectionMarket::Futures, kFieldDepth, "1000", true, 1000}, {ConnectionMarket::Futures, kFieldDepth, "1001", false, 0},
      {ConnectionMarket::Spot, kFieldDepth, "1001", true, 1001},    {ConnectionMarket::Spot, kFieldDepth, "5000", true, 5000},
      {ConnectionMarket::Futures, kFieldDepth, "+20", true, 20},    {ConnectionMarket::Futures, kFieldDepth, "+", false, 0},
      {ConnectionMarket::Futures, kFieldDepth, "-", false, 0},      {ConnectionMarket::Spot, kFieldDepth, "99999999999", false, 0},
      {ConnectionMarket::Futures, kFieldDust, "", true, 1.0},       {ConnectionMarket::Futures, kFieldDust, "0,5", true, 0.5},
      {ConnectionMarket::Futures, kFieldDust, "0", true, 0},        {ConnectionMarket::Futures, kFieldDust, "1.2.3", false, 0},
      {ConnectionMarket::Futures, kFieldDust, "-1", false, 0},      {ConnectionMarket::Futures, kFieldDust, "inf", false, 0},
      {ConnectionMarket::Futures, kFieldBalance, "100 000", true, 100000},
      {ConnectionMarket::Futures, kFieldBalance, "1,5", true, 1.5}, {ConnectionMarket::Futures, kFieldBalance, "0", false, 0},
      {ConnectionMarket::Futures, kFieldBalance, "1000000000001", false, 0},
      // The settings windows' typed-number table: kept as typed or refused, none rounded or held.
      {ConnectionMarket::Futures, kFieldDust, "1e20", true, 1e20},  {ConnectionMarket::Futures, kFieldDust, "0.05", true, 0.05},
      {ConnectionMarket::Futures, kFieldDepth, "0,5", false, 0},    {ConnectionMarket::Futures, kFieldDepth, "-1", false, 0},
      {ConnectionMarket::Futures, kFieldDepth, "9999999999", false, 0},
      {ConnectionMarket::Futures, kFieldBalance, "9999999999", true, 9999999999},
      {ConnectionMarket::Futures, kFieldBalance, "0.05", true, 0.05}, {ConnectionMarket::Futures, kFieldBalance, "1e20", false, 0},
      {ConnectionMarket::Futures, kFieldBalance, "-1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " field " + std::to_string(c.field));
    ConnectionForm f = binance(c.market);
    f.fields[c.field].text = c.text;
    // Depth is a whole number and its parser answers a uint32_t; the other two answer a double, so
    // they share a branch.
    if (c.field == kFieldDepth) {
      const auto r = connection_form_parse_depth(f);
      ASSERT_EQ(std::holds_alternative<uint32_t>(r), c.ok);
      if (c.ok) EXPECT_EQ(std::get<uint32_t>(r), static_cast<uint32_t>(c.value));
      else EXPECT_EQ(std::get<uint8_t>(r), kErrDepth);
    } else {
      const auto r = c.field == kFieldDust ? connection_form_parse_dust(f) : connection_form_parse_balance(f);
      ASSERT_EQ(std::holds_alternative<double>(r), c.ok);
      if (c.ok) EXPECT_DOUBLE_EQ(std::get<double>(r), c.value);
      else EXPECT_EQ(std::get<uint8_t>(r), c.field == kFieldDust ? kErrDust : kErrBalance);
    }
  }
}

TEST(ConnectionForm, BuildReportsTheFirstError) {
  struct Case {
    const char* key;
    const char* secret;
    const char* name;
    const char* dust;
    uint8_t expect;
  };
  // Key and secret go together: both empty is valid, and one without the other names the one that
  // is missing. A space inside the key or a letter outside Latin is refused, and a name of spaces
  // counts as no name.
  const Case cases[] = {
      {"", "", "B", "1", adapters::kConnectionValid},
      {"abc", "", "B", "1", kErrMissingSecret},
      {"", "abc", "B", "1", kErrMissingKey},
      {"ab c", "xyz", "B", "1", kErrKeyChars},
      {"abЖ", "xyz", "B", "1", kErrKeyChars},
      {"", "", "   ", "1", kErrName},
      {"", "", "   ", "x", kErrDust},  // the numbers are parsed before the entry is validated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ConnectionForm f = binance();
    f.fields[kFieldKey].text = c.key;
    f.fields[kFieldSecret].text = c.secret;
    f.fields[kFieldName].text = c.name;
    f.fields[kFieldDust].text = c.dust;
    EXPECT_EQ(error_of(f), c.expect);
  }
  ConnectionForm q = connection_form_new(ConnectionKind::Quik, ConnectionMarket::Futures);
  q.fields[kFieldAddress].text = "localhost";
  // An address with a host alone is refused.
  EXPECT_EQ(error_of(q), 2);  // NoPort
}

TEST(ConnectionForm, TypingRules) {
  ConnectionForm f = binance();
  f.focused = kFieldKey;
  // A Cyrillic letter is not put into the key, and the status tells the user to switch the layout.
  // The next accepted character clears that message.
  type(f, "Ж");
  EXPECT_EQ(f.field(kFieldKey).text, "");
  EXPECT_EQ(f.status, "ключ и секрет — латиница: переключите раскладку");
  type(f, "k");
  EXPECT_EQ(f.field(kFieldKey).text, "k");
  EXPECT_FALSE(f.status);

  f.focused = kFieldDepth;
  f.status = "old";
  type(f, "a");  // refused, and the form says why
  EXPECT_EQ(f.status, "Только цифры и одна точка");
  EXPECT_EQ(f.field(kFieldDepth).text, "500");

  f.focused = kFieldDust;
  f.fields[kFieldDust].text.clear();
  // The comma is accepted as typed and kept in the text; only the x is refused.
  type(f, "0,5x");
  EXPECT_EQ(f.field(kFieldDust).text, "0,5");

  f.focused = kFieldName;
  f.fields[kFieldName].text = std::string(24, 'n');
  f.status = "old";
  type(f, "z");  // over the limit: refused, and the form says so
  EXPECT_EQ(f.field(kFieldName).text.size(), 24u);
  EXPECT_EQ(f.status, "Поле заполнено");

  f.fields[kFieldName].text = "Ёж";
  f.key_check_status = "Проверка ключей…";
  f.status = "x";
  // Backspace removes a whole character: ж takes two bytes, and cutting one would leave broken
  // UTF-8. It clears the status but leaves the result of the key check.
  connection_form_backspace(f);
  EXPECT_EQ(f.field(kFieldName).text, "Ё");
  EXPECT_FALSE(f.status);
  EXPECT_TRUE(f.key_check_status);

  connection_form_set_depth(f, 100);
  EXPECT_EQ(f.field(kFieldDepth).text, "100");
  // Choosing a depth also moves the focus to its field, so typing goes on there.
  EXPECT_EQ(f.focused, kFieldDepth);
}

TEST(ConnectionForm, SnapsAndCanCheckKeys) {
  // Snaps to the nearest offered depth, and a tie goes to the lower one: 35 lies midway between 20
  // and 50 and gives 20, 750 between 500 and 1000 gives 500. Futures stop at 1000, whereas spot
  // has 5000 as its next step, so 3000 is a tie there and gives 1000.
  const std::pair<uint32_t, uint32_t> futures[] = {{0, 20}, {35, 20}, {75, 50}, {300, 100}, {750, 500}, {5000, 1000}};
  for (auto [in, out] : futures) EXPECT_EQ(snap_book_depth(in, ConnectionMarket::Futures), out) << in;
  EXPECT_EQ(snap_book_depth(5000, ConnectionMarket::Spot), 5000u);
  EXPECT_EQ(snap_book_depth(3000, ConnectionMarket::Spot), 1000u);

  ConnectionForm f = binance();
  f.fields[kFieldKey].text = " k ";
  // A check needs both a key and a secret, and is offered for futures only.
  EXPECT_FALSE(connection_form_can_check_keys(f));
  f.fields[kFieldSecret].text = "s";
  EXPECT_TRUE(connection_form_can_check_keys(f));
  f.market = ConnectionMarket::Spot;
  EXPECT_FALSE(connection_form_can_check_keys(f));
}

TEST(ConnectionForm, FromEntryRoundTripsStoredValues) {
  settings::ConnectionSettings e = settings::default_connection_entry(ConnectionKind::Binance, ConnectionMarket::Futures);
  e.id = 7;
  e.dust_usd = 0.25;
  e.binance_depth = 7;
  e.api_key = "KEY";
  e.api_secret = "SECRET";
  ConnectionForm f = connection_form_from_entry(e, 3);
  EXPECT_EQ(f.row, 3u);
  EXPECT_EQ(f.field(kFieldDust).text, "0.25");
  // The stored depth of 7 is snapped to an offered one when the form opens.
  EXPECT_EQ(f.field(kFieldDepth).text, "20");
  EXPECT_EQ(f.field(kFieldKey).text, "KEY");

  // A stored dust longer than its field keeps its value when left untouched.
  e.dust_usd = 0.123456789012345;
  f = connection_form_from_entry(e, 0);
  // The field shows only the first ten characters. Building has to notice that the text was not
  // edited and return the stored number, or opening and saving a form would change it.
  EXPECT_EQ(f.field(kFieldDust).text, "0.12345678");
  auto built = std::get<settings::ConnectionSettings>(connection_form_build_entry(f));
  EXPECT_DOUBLE_EQ(built.dust_usd, 0.123456789012345);
  EXPECT_EQ(shortest_decimal_text(1.0), "1");
  // The text never uses an exponent, even for 1e20.
  EXPECT_EQ(shortest_decimal_text(1e20), "100000000000000000000");

  // Other kinds have no dust or depth input: theirs are kept, never replaced or refused.
  settings::ConnectionSettings q = settings::default_connection_entry(ConnectionKind::Quik, ConnectionMarket::Futures);
  q.dust_usd = 3.5;
  q.binance_depth = 777;
  q.allowed_peers = {"10.0.0.2"};
  ConnectionForm qf = connection_form_from_entry(q, 0);
  // On a Binance form this text would fail with kErrDust; here the dust text is not read at all,
  // so the build succeeds with the stored 3.5.
  qf.fields[kFieldDust].text = "x";
  auto qb = std::get<settings::ConnectionSettings>(connection_form_build_entry(qf));
  EXPECT_DOUBLE_EQ(qb.dust_usd, 3.5);
  EXPECT_EQ(qb.binance_depth, 777u);
  EXPECT_EQ(qb.allowed_peers, q.allowed_peers);

  settings::ConnectionSettings d = settings::default_connection_entry(ConnectionKind::Demo, ConnectionMarket::Futures);
  // A stored balance outside the accepted range is replaced by the default of 100000 in the form;
  // one within it is shown as stored.
  const std::pair<double, const char*> balances[] = {{-3.0, "100000"}, {2500.5, "2500.5"}, {2e12, "100000"}};
  for (auto [stored, shown] : balances) {
    d.demo_balance = stored;
    EXPECT_EQ(connection_form_from_entry(d, 0).field(kFieldBalance).text, shown) << stored;
  }
}

}  // namespace
}  // namespace korvid::ui::model
