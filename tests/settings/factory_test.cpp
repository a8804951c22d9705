/*
 * Covers the factory file, which supplies the starting symbol and sits next to the settings file.
 * Loading creates it when it is absent, reads it otherwise, and answers with an empty symbol when
 * either fails. Since an empty symbol is also a valid result, the cases tell these outcomes apart
 * by the captured log lines.
 */
#include <gtest/gtest.h>

#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/settings/loader.h"
#include "support/temp_dir.h"

namespace korvid::settings {
namespace {

namespace stdfs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;

using testing::put_file;
using testing::slurp;

// tmp must stay the first member, because the two paths are initialised from it in declaration
// order. The loader is given the path of ui.toml and works on factory.toml in the same directory.
struct FactoryTest : ::testing::Test {
  TempDir tmp;
  stdfs::path config_path = tmp.path() / "config" / "ui.toml";
  stdfs::path factory = tmp.path() / "config" / "factory.toml";
};

TEST_F(FactoryTest, MissingFileIsCreatedWithHeader) {
  EXPECT_EQ(FACTORY_FILE_HEADER.size(), 840u);
  LogCapture cap;
  EXPECT_EQ(load_factory_symbol(config_path), "");
  std::string text = slurp(factory);
  EXPECT_EQ(text.substr(0, FACTORY_FILE_HEADER.size()), FACTORY_FILE_HEADER);
  EXPECT_EQ(text.substr(FACTORY_FILE_HEADER.size()), "[workspace]\nsymbol = \"\"\n");
  EXPECT_TRUE(cap.contains_level(spdlog::level::info, "factory: created " + factory.string() + " (symbol=)"));
  // The created file reads back, and reading logs the symbol.
  cap.clear();
  EXPECT_EQ(load_factory_symbol(config_path), "");
  EXPECT_TRUE(cap.contains_level(spdlog::level::info, "factory: " + factory.string() + " (symbol=)"));
}

// Blanks around the symbol are trimmed, and a missing table or key counts as an empty symbol. A
// wrong type, a repeated key or broken syntax makes the file unusable.
TEST_F(FactoryTest, ReadingRules) {
  struct Row {
    const char* body;
    const char* symbol;  // nullptr: not usable
  } rows[] = {
      {"[workspace]\nsymbol = \"  BTCUSDT \"\n", "BTCUSDT"},
      {"[workspace]\n", ""},
      {"other = 1\n", ""},
      {"x = 1\n[workspace]\nsymbol = \"SBER\"\nextra = true\n", "SBER"},
      {"[workspace]\nsymbol = \"Сбер\"\n", "Сбер"},
      {"[workspace]\nsymbol = 5\n", nullptr},
      {"workspace = 3\n", nullptr},
      {"[workspace]\nsymbol = \"a\"\nsymbol = \"b\"\n", nullptr},
      {"[workspace\n", nullptr},
  };
  for (const auto& r : rows) {
    put_file(factory, r.body);
    LogCapture cap;
    std::string got = load_factory_symbol(config_path);
    if (r.symbol) {
      EXPECT_EQ(got, r.symbol) << r.body;
      EXPECT_TRUE(
          cap.contains_level(spdlog::level::info, "factory: " + factory.string() + " (symbol=" + r.symbol + ")"));
    } else {
      EXPECT_EQ(got, "") << r.body;
      ASSERT_EQ(cap.lines().size(), 1u) << r.body;
      EXPECT_EQ(cap.lines()[0].level, spdlog::level::err);
      const std::string line = cap.lines()[0].text;
      // rfind with position 0 can match only at the start, so this is a prefix test; the parser's
      // own message in the brackets is left open.
      EXPECT_EQ(line.rfind("factory: " + factory.string() + " is not usable (", 0), 0u) << line;
      EXPECT_NE(line.find("); defaults until fixed"), std::string::npos) << line;
      EXPECT_EQ(slurp(factory), r.body);  // left as it is
    }
  }
}

TEST_F(FactoryTest, WriteQuotesTheSymbol) {
  // The quote and the backslash need escaping in TOML; unescaped, the symbol would end early or
  // fail to parse.
  ASSERT_TRUE(write_factory_file(factory, "A\"B\\C").ok());
  auto back = read_factory_file(factory);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, "A\"B\\C");
}

TEST_F(FactoryTest, CreationFailureIsLogged) {
  // A regular file stands where a directory is needed, so factory.toml cannot be created below it.
  // This is logged as a warning, while an unusable file is an error.
  put_file(tmp.path() / "plain", "x");
  LogCapture cap;
  EXPECT_EQ(load_factory_symbol(tmp.path() / "plain" / "ui.toml"), "");
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0].level, spdlog::level::warn);
  EXPECT_EQ(cap.lines()[0].text.rfind("factory: cannot create " + (tmp.path() / "plain" / "factory.toml").string(), 0),
            0u);
}

}  // namespace
}  // namespace korvid::settings
