#include "korvid/app/startup.h"

#include <gtest/gtest.h>

namespace korvid::app {
namespace {

TEST(SymbolFromArgs, Table) {
  struct Case { std::vector<std::string> args; const char* expected; };
  const Case cases[] = {
      {{"Korvid"}, "FALLBACK"},
      {{"Korvid", "--symbol", "BTCUSDT"}, "BTCUSDT"},
      {{"Korvid", "--symbol"}, "FALLBACK"},
      {{"Korvid", "--symbol", "--other"}, "FALLBACK"},
      {{"Korvid", "--symbol", ""}, "FALLBACK"},
      {{"Korvid", "--symbol", "-"}, "-"},
      {{"Korvid", "--symbol", " SiH5 "}, " SiH5 "},
      {{"Korvid", "--symbol", "A", "--symbol", "B"}, "A"},
      {{"Korvid", "--symbol", "--x", "--symbol", "B"}, "FALLBACK"},
      {{"Korvid", "--SYMBOL", "A"}, "FALLBACK"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(symbol_from_args(c.args, "FALLBACK"), c.expected) << joined;
  }
  EXPECT_EQ(symbol_from_args({"Korvid"}, ""), "");
}

}  // namespace
}  // namespace korvid::app
