/*
 * Pins the exact text of the order and cancel lines and the parsing of the bridge's version.
 * buy_limit gives a valid order that the order tests change field by field, and split cuts a built
 * line back into fields so that positions can be checked as well as text. A refusal is a result
 * that is not ok and names the field at fault.
 */
#include "korvid/texts/bridge_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvid::texts {
namespace {

// Starts with one empty field and adds one per separator, so empty fields count: "a||b" gives
// three and "" gives one.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '|') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

QuikOrderLine buy_limit() {
  QuikOrderLine o;
  o.trans_id = 42;
  o.class_code = "TQBR";
  o.sec_code = "SBER";
  o.price = "250.5";
  o.quantity = 3;
  o.account = "L01-00000F00";
  o.tif = "GTC";
  o.comment = "KORVID 42";
  return o;
}

TEST(BridgeLines, NewOrderHasThirteenFieldsInOrder) {
  auto line = bridge_new_order_line(buy_limit());
  ASSERT_TRUE(line.ok()) << line.error().message;
  // buy_limit sets nothing for the two empty fields after the account. They keep their separators,
  // so the tif stays at index 11.
  EXPECT_EQ(*line, "N|42|TQBR|SBER|B|L|250.5|3|L01-00000F00|||GTC|KORVID 42");
  EXPECT_EQ(split(*line).size(), 13u);

  QuikOrderLine sell = buy_limit();
  sell.sell = true;
  sell.market = true;
  sell.price = "0";
  sell.tif = "TODAY";
  auto f = split(*bridge_new_order_line(sell));
  EXPECT_EQ(f[4], "S");
  EXPECT_EQ(f[5], "M");
  EXPECT_EQ(f[6], "0");
  EXPECT_EQ(f[11], "TODAY");
}

TEST(BridgeLines, CancelHasFourFields) {
  auto line = bridge_cancel_line(123, "TQBR", "SBER");
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, "C|123|TQBR|SBER");
  EXPECT_EQ(split(*line).size(), 4u);
}

// A field that could split the line or end it early builds nothing: the bridge would read a
// different order (or two) from it.
TEST(BridgeLines, FieldsThatWouldChangeTheLineAreRefused) {
  // The separator, line breaks, a tab, DEL, the C1 control U+0085 and a lone 0xff byte, which is
  // not valid UTF-8.
  const char* bad[] = {"SB|ER", "SBER\n", "SB\rER", "S\tBER", "SBER\x7f", "SB\u0085ER", "\xff"};
  for (const char* b : bad) {
    QuikOrderLine o = buy_limit();
    o.sec_code = b;
    auto line = bridge_new_order_line(o);
    ASSERT_FALSE(line.ok()) << b;
    EXPECT_NE(line.error().message.find("sec_code"), std::string::npos) << line.error().message;
    EXPECT_FALSE(bridge_cancel_line(1, "TQBR", b).ok()) << b;
  }
  QuikOrderLine o = buy_limit();
  // Four more separators would turn 13 fields into 17.
  o.comment = "KORVID 42|C|7|TQBR|SBER";
  EXPECT_FALSE(bridge_new_order_line(o).ok());
  o = buy_limit();
  o.account = "Счёт 1";  // non-ASCII letters are fine
  EXPECT_TRUE(bridge_new_order_line(o).ok());
}

TEST(BridgeLines, VersionParse) {
  using V = std::optional<std::pair<uint32_t, uint32_t>>;
  // Leading blanks, v's and plus signs are skipped, a missing minor counts as 0 and a third part
  // is ignored, but a point with no digits after it is refused. 4294967295 is the largest
  // uint32_t; one more is refused, not wrapped.
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"v20.4", V({20, 4})},  {"20", V({20, 0})},     {"  V21.0.3 ", V({21, 0})}, {"vv+7.+1", V({7, 1})},
      {"v20.x", std::nullopt}, {"", std::nullopt},    {"v", std::nullopt},        {"20.", std::nullopt},
      {"+", std::nullopt},     {"4294967296", std::nullopt}, {"4294967295.0", V({4294967295u, 0})},
      {"-1.2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_bridge_version(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace korvid::texts
