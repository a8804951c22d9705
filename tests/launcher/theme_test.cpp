/*
 * Checks how a theme.toml in a directory becomes a LauncherTheme. A table of file texts goes
 * through load_launcher_theme, and each result is compared whole with a default theme that the row
 * may have edited. An accepted file must log nothing, while a rejected one must give plain
 * defaults and exactly one log line. A second test covers a file that is absent or not UTF-8,
 * which gets a different line, at info level. Each pass has its own directory and log capture, so
 * nothing carries over.
 */
#include <gtest/gtest.h>

#include "launcher/release_fixture.h"
#include "launcher/theme.h"
#include "support/log_capture.h"

namespace korvid::launcher {
namespace {

struct Case {
  const char* name;
  std::string text;
  // An empty lambda and nullptr both expect the default theme, but the first also expects a silent
  // log and the second the rejection line, so only the log tells them apart.
  std::function<void(LauncherTheme&)> expect;  // applied to the defaults; null: rejected
};

TEST(LauncherTheme, FileTable) {
  const std::string terminal_file =
      "# KORVID settings\n# theme\n[theme]\nbackground = [1, 2, 3, 255]\npanel_background = [0, 0, 0, 0]\n"
      "border = [4, 5, 6, 255]\ntext_primary = [7, 8, 9, 255]\ntext_secondary = [10, 11, 12, 255]\n"
      "text_muted = [13, 14, 15, 255]\nbid_color = [90, 170, 255, 255]\nbid_bar = [40, 80, 130, 255]\n"
      "ask_color = [255, 130, 90, 255]\nask_bar = [130, 60, 40, 255]\nmid_color = [200, 200, 210, 255]\n"
      "trade_buy = [80, 220, 130, 255]\ntrade_sell = [255, 90, 90, 255]\nconnected = [61, 220, 151, 255]\n"
      "disconnected = [255, 92, 108, 255]\nwarning = [16, 17, 18, 255]\nfont_size_small = 11.0\n"
      "font_size_normal = 12.5\nfont_size_large = 17.0\nrow_height = 18.0\npadding = 6.0\n"
      "panel_header_height = 24.0\ncorner_radius = 4.0\n";
  const std::vector<Case> cases = {
      {"empty file", "", [](LauncherTheme&) {}},
      {"other tables only", "[dom]\nrow_height = 3\n", [](LauncherTheme&) {}},
      {"terminal file",
       terminal_file,
       [](LauncherTheme& t) {
         // Keys of the file with no line here, such as bid_color and row_height, must change
         // nothing, and accent, which the file lacks, keeps its default. Three-argument rgba means
         // alpha 255.
         t.background = rgba(1, 2, 3);
         t.panel_background = rgba(0, 0, 0, 0);
         // No key sets panel_raised: it follows panel_background, each channel moved about 5.5% of
         // the way to 255 and alpha kept. From 0 that is 255 * 0.055, about 14.
         t.panel_raised = rgba(14, 14, 14, 0);
         t.border = rgba(4, 5, 6);
         t.text_primary = rgba(7, 8, 9);
         t.text_secondary = rgba(10, 11, 12);
         t.text_muted = rgba(13, 14, 15);
         t.warning = rgba(16, 17, 18);
         t.font_size_normal = 12.5f;
         t.font_size_large = 17.0f;
         t.corner_radius = 4.0f;
       }},
      {"only corner_radius", "[theme]\ncorner_radius = 10\n", [](LauncherTheme& t) { t.corner_radius = 10.0f; }},
      {"integer font size", "[theme]\nfont_size_normal = 14\n", [](LauncherTheme& t) { t.font_size_normal = 14.0f; }},
      {"string font size", "[theme]\nfont_size_large = \"16\"\ncorner_radius = 2\n", nullptr},
      {"three components", "[theme]\nborder = [1, 2, 3, 4]\nbackground = [1, 2, 3]\n", nullptr},
      {"five components", "[theme]\nbackground = [1, 2, 3, 4, 5]\n",
       [](LauncherTheme& t) { t.background = rgba(1, 2, 3, 4); }},
      {"component 256", "[theme]\nbackground = [256, 2, 3, 4]\n", nullptr},
      {"component -1", "[theme]\nbackground = [-1, 2, 3, 4]\n", nullptr},
      {"component as float", "[theme]\nbackground = [255.0, 2, 3, 4]\n", nullptr},
      {"unused key skipped", "[theme]\nbid_color = [1, 2, 3]\n", [](LauncherTheme&) {}},
      {"theme not a table", "theme = 3\n", nullptr},
      {"inline table", "theme = { accent = [1, 2, 3, 4] }\n", [](LauncherTheme& t) { t.accent = rgba(1, 2, 3, 4); }},
      {"not toml", "[theme\n", nullptr},
      {"negative radius", "[theme]\ncorner_radius = -3\n", [](LauncherTheme& t) { t.corner_radius = -3.0f; }},
      // Sizes no label can be drawn at are bad keys: the whole file goes, as for any bad key.
      {"infinite font size", "[theme]\nfont_size_normal = inf\ncorner_radius = 2\n", nullptr},
      {"nan font size", "[theme]\nfont_size_large = nan\n", nullptr},
      {"huge font size", "[theme]\nfont_size_normal = 1e30\n", nullptr},
      {"font size 1e5", "[theme]\nfont_size_normal = 1e5\n", nullptr},
      {"negative font size", "[theme]\nfont_size_normal = -13\n", nullptr},
      {"zero font size", "[theme]\nfont_size_large = 0\n", nullptr},
      {"infinite radius", "[theme]\ncorner_radius = -inf\n", nullptr},
      {"largest drawable size", "[theme]\nfont_size_large = 40\n", [](LauncherTheme& t) { t.font_size_large = 40.0f; }},
      {"raised 255", "[theme]\npanel_background = [255, 255, 255, 128]\n",
       [](LauncherTheme& t) {
         t.panel_background = rgba(255, 255, 255, 128);
         t.panel_raised = rgba(255, 255, 255, 128);
       }},
      {"raised 200,100,50", "[theme]\npanel_background = [200, 100, 50, 255]\n",
       [](LauncherTheme& t) {
         t.panel_background = rgba(200, 100, 50);
         // The step shrinks as a channel nears 255: 200 gains 55 * 0.055, about 3; 100 gains 155 *
         // 0.055, about 8.5, rounded to 9; 50 gains 205 * 0.055, about 11.
         t.panel_raised = rgba(203, 109, 61);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvid::testing::TempDir dir;
    testing::write_file(dir / "theme.toml", c.text);
    korvid::testing::LogCapture log;
    LauncherTheme got = load_launcher_theme(dir.path());
    LauncherTheme want;
    const std::string rejected = "theme: " + (dir / "theme.toml").string() + " не разобрался, беру умолчания";
    if (c.expect) {
      c.expect(want);
      EXPECT_TRUE(log.texts().empty());
    } else {
      EXPECT_EQ(log.texts(), std::vector<std::string>{rejected});
    }
    // Comparing the whole theme catches good keys that outlive a rejection, such as border in the
    // "three components" row, where only background is bad.
    EXPECT_EQ(got, want);
  }
}

TEST(LauncherTheme, MissingOrNotUtf8IsTheDefaultWithOneInfoLine) {
  for (bool present : {false, true}) {
    korvid::testing::TempDir dir;
    // The bad bytes sit in a TOML comment after a well-formed corner_radius, so only the encoding
    // is at fault, and the 1 must not reach the theme.
    if (present) testing::write_file(dir / "theme.toml", "[theme]\ncorner_radius = 1 # \xff\xfe\n");
    korvid::testing::LogCapture log;
    LauncherTheme t = load_launcher_theme(dir.path());
    EXPECT_EQ(t, LauncherTheme{});
    // The comparison above would still hold if the defaults changed; this one pins actual figures.
    EXPECT_EQ(t.panel_raised, rgba(39, 42, 50));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, spdlog::level::info);
    EXPECT_EQ(log.lines()[0].text, "theme: " + (dir / "theme.toml").string() + " нет, беру умолчания");
  }
}

}  // namespace
}  // namespace korvid::launcher
