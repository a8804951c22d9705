/*
 * Checks how chart drawings pass between memory and one TOML file per panel and symbol. Loading
 * parses the text into wire records and converts each record to a drawing; saving goes the other
 * way. Most file tests start from a temporary config path, from which the drawings directory is
 * derived, and then look at what is left on disk. Three kinds of trouble are kept apart: an
 * unusable drawing is skipped, a malformed file is set aside, and an unreadable file is an error
 * that leaves it in place. Injected file faults show what a failed save may leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "korvid/settings/toml_value.h"
#include "korvid/ui/panels/chart/drawings.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "support/fault_file_ops.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::ui::panels::chart {
namespace {

namespace stdfs = std::filesystem;
using testing::LogCapture;
using testing::slurp;
using testing::TempDir;

// A config path as the App holds it: the drawings directory is its parent / "drawings".
struct Fixture {
  // Must stay the first member: config and dir are initialized from it, and members are
  // initialized in the order of their declaration.
  TempDir tmp;
  stdfs::path config = tmp.path() / "ui.toml";
  stdfs::path dir = tmp.path() / "drawings";
  // Spells the file name out instead of asking the code under test, so a changed naming scheme
  // fails the tests. It does no sanitizing, so it suits only keys made of plain letters and
  // digits.
  stdfs::path file(uint64_t id, const std::string& key) const {
    return dir / ("panel-" + std::to_string(id) + "-" + key + ".toml");
  }
  void write(const stdfs::path& p, std::string_view text) const {
    // The drawings directory does not exist in a new fixture, so it is made before the file is put
    // there.
    stdfs::create_directories(p.parent_path());
    testing::put_file(p, text);
  }
};

TEST(DrawingKinds, TablesByCode) {
  EXPECT_EQ(drawing_kind_from_key("text"), DrawingKind::Text);
  // Pins the numeric code as well as the key, so reordering the kinds is noticed here.
  EXPECT_EQ(static_cast<int>(*drawing_kind_from_key("text")), 12);
  // Keys match by exact case, which is why a file with kind 'Text' loses that drawing on load.
  EXPECT_EQ(drawing_kind_from_key("Text"), std::nullopt);
  EXPECT_EQ(drawing_kind_from_key("TREND"), std::nullopt);
  for (uint8_t c = 0; c < kDrawingKindCount; ++c) {
    DrawingKind k = *drawing_kind_from_code(c);
    // The way from code to key and back must end at the same kind, so no two kinds can share a
    // key.
    EXPECT_EQ(drawing_kind_from_key(drawing_kind_key(k)), k) << int(c);
  }
  // The first code past the end, as the valid codes run from 0 to 16.
  EXPECT_EQ(drawing_kind_from_code(17), std::nullopt);
  // A kind has three strings: the name used in log lines, the key stored in files, and the title
  // in Russian.
  EXPECT_EQ(drawing_kind_name(DrawingKind::ElliotWave), "ElliotWave");
  EXPECT_EQ(drawing_kind_key(DrawingKind::ElliotWave), "elliott");
  EXPECT_EQ(drawing_kind_title(DrawingKind::VolumeProfileWindow), "Профиль-окно");
  EXPECT_EQ(drawing_kind_min_points(DrawingKind::ElliotWave), 3);
  EXPECT_EQ(drawing_kind_min_points(DrawingKind::ParallelChannel), 3);
  for (auto k : {DrawingKind::HorizontalLine, DrawingKind::VerticalLine, DrawingKind::HorizontalRay,
                 DrawingKind::CrossLine, DrawingKind::Text}) {
    EXPECT_EQ(drawing_kind_min_points(k), 1);
  }
  EXPECT_TRUE(is_volume_profile(DrawingKind::VolumeProfileDynamic));
  EXPECT_FALSE(is_volume_profile(DrawingKind::Measure));
  // The default side depends on the kind. The writer leaves the side out when it equals this
  // default, so changing a default would also change what existing files mean.
  EXPECT_EQ(chart_drawing_new(DrawingKind::VolumeProfile).profile_side, ProfileSide::Left);
  EXPECT_EQ(chart_drawing_new(DrawingKind::VolumeProfileWindow).profile_side, ProfileSide::Right);
}

TEST(DrawingsFile, ParseColor) {
  // Blanks around the colour are dropped and hex digits may have either case. The text carries no
  // alpha, so the result is opaque.
  EXPECT_EQ(parse_drawing_color(" #FFC850 "), render::packed_rgba(255, 200, 80, 255));
  EXPECT_EQ(parse_drawing_color("#0a0B0c"), render::packed_rgba(10, 11, 12, 255));
  // Exactly six hex digits after a '#' are accepted; five, seven, a missing '#' or a letter beyond
  // F give no colour.
  EXPECT_EQ(parse_drawing_color("#FFC85"), std::nullopt);
  EXPECT_EQ(parse_drawing_color("FFC850"), std::nullopt);
  EXPECT_EQ(parse_drawing_color("#FFC85G"), std::nullopt);
  EXPECT_EQ(parse_drawing_color("#FFC8500"), std::nullopt);
}

ChartDrawing two_points(DrawingKind k) {
  ChartDrawing d = chart_drawing_new(k);
  // There are three points despite the name, because the parallel channel and the Elliott wave
  // need three and would be skipped on load with fewer.
  d.points = {{1700000000, 100.5}, {1700000600, 101.25}, {1700001200, 99.75}};
  return d;
}

// Every stored kind with every field off its default comes back equal (alpha back to 255).
TEST(DrawingsFile, EveryStoredKindRoundTrips) {
  Fixture f;
  std::vector<ChartDrawing> list;
  for (uint8_t c = 0; c < kDrawingKindCount; ++c) {
    DrawingKind k = *drawing_kind_from_code(c);
    // Measure is left out as a kind that is not stored, which leaves 16 of the 17 kinds for the
    // count below.
    if (k == DrawingKind::Measure) continue;
    ChartDrawing d = two_points(k);
    // Alpha 128 is there to be lost: the stored colour has six hex digits, so 255 is expected
    // back.
    d.color = render::packed_rgba(1, 2, 3, 128);
    d.width = 2.75f;
    // Gives 1 or 2 by turns and never the default 0, which a lost field would also produce.
    d.line = static_cast<uint8_t>(1 + c % 2);
    d.fill_alpha = 200;
    d.locked = true;
    d.hidden = true;
    // The quotes, the backslash and the line break each need escaping in a TOML basic string.
    d.text = "a \"quoted\" \\ text\nsecond line";
    d.profile_scale = 7;
    // Takes the side opposite to the kind's default, since the default itself would not be written
    // and would prove nothing.
    d.profile_side = d.profile_side == ProfileSide::Left ? ProfileSide::Right : ProfileSide::Left;
    list.push_back(d);
  }
  ASSERT_TRUE(save_chart_drawings(f.config, 7, "BTCUSDT", list));
  auto back = load_chart_drawings(f.config, 7, "BTCUSDT");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 16u);
  for (size_t i = 0; i < list.size(); ++i) {
    ChartDrawing want = list[i];
    want.color = render::packed_rgba(1, 2, 3, 255);
    EXPECT_EQ((*back)[i], want) << i;
  }
  // The temporary file used for writing must be gone after a successful save.
  EXPECT_FALSE(stdfs::exists(f.file(7, "BTCUSDT").string() + ".tmp"));
}

TEST(DrawingsFile, DefaultTrendLineWritesOnlyItsKeys) {
  ChartDrawing d = chart_drawing_new(DrawingKind::TrendLine);
  d.points = {{1700000000, 100}, {1700000060, 101.5}};
  DrawingsFile file;
  file.drawing.push_back(drawing_to_wire(d));
  // The rendered text is read with the general TOML parser, not the drawings one, so the test sees
  // the bare keys, their order and their value types.
  auto doc = settings::toml_parse(drawings_file_render(file));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->entries.size(), 2u);
  EXPECT_EQ(doc->entries[0].key, "version");
  EXPECT_EQ(*doc->entries[0].value.as_int(), 1);
  const auto& tables = *doc->find("drawing")->as_array();
  ASSERT_EQ(tables.size(), 1u);
  const auto& t = *tables[0].as_table();
  std::vector<std::string> keys;
  for (const auto& e : t.entries) keys.push_back(e.key);
  // Fields at their default are omitted, except colour and width, which are written even then.
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "points", "color", "width"}));
  EXPECT_EQ(*t.find("kind")->as_string(), "trend");
  EXPECT_EQ(*t.find("color")->as_string(), "#ffc850");
  EXPECT_EQ(t.find("width")->as_float()->value, 1.5);
  const auto& p0 = *(*t.find("points")->as_array())[0].as_array();
  ASSERT_NE(p0[0].as_float(), nullptr);  // the time is written as a float
  EXPECT_EQ(p0[0].as_float()->value, 1700000000.0);
}

// The conversion table, one wire field at a time.
TEST(DrawingsFile, ConversionTable) {
  // The body is appended to a trend drawing's table, and check then looks at the converted
  // drawing.
  struct Case {
    const char* name;
    const char* body;  // keys after kind
    std::function<void(const ChartDrawing&)> check;
  };
  // These values are odd but of a usable type, so each one is mended and the drawing survives. A
  // width that is zero, negative or NaN becomes 1.5, while a positive one is clamped: 0.001 gives
  // 1 and 1e9 gives 6. The profile scale is held to 1 to 100, so 250 gives 100. Bad colours and
  // unknown line names fall back to the default.
  const Case cases[] = {
      {"half away from zero", "points = [[1700000000.5, 1.0], [-1700000000.5, 2]]",
       [](const ChartDrawing& d) {
         // Rounding to even would give 1700000000 here; halves must move away from zero on both
         // sides.
         EXPECT_EQ(d.points[0].time, 1700000001);
         EXPECT_EQ(d.points[1].time, -1700000001);
         EXPECT_EQ(d.points[1].price, 2.0);
       }},
      {"saturated time", "points = [[1e300, 1.0], [-1e300, 2.0]]",
       [](const ChartDrawing& d) {
         // Casting a double this large straight to int64_t is undefined behaviour in C++, so the
         // conversion has to stop at the limits first.
         EXPECT_EQ(d.points[0].time, std::numeric_limits<int64_t>::max());
         EXPECT_EQ(d.points[1].time, std::numeric_limits<int64_t>::min());
       }},
      {"third number ignored", "points = [[1, 2, 3], [4, 5, \"x\"]]",
       [](const ChartDrawing& d) { EXPECT_EQ(d.points[1], (DrawingPoint{4, 5.0})); }},
      {"colour trimmed", "points = [[1, 2], [3, 4]]\ncolor = ' #FFC850 '",
       [](const ChartDrawing& d) { EXPECT_EQ(d.color, render::packed_rgba(255, 200, 80, 255)); }},
      {"colour of five digits", "points = [[1, 2], [3, 4]]\ncolor = '#12345'",
       [](const ChartDrawing& d) { EXPECT_EQ(d.color, kDrawingDefaultColor); }},
      {"colour without #", "points = [[1, 2], [3, 4]]\ncolor = '123456'",
       [](const ChartDrawing& d) { EXPECT_EQ(d.color, kDrawingDefaultColor); }},
      {"width 0", "points = [[1, 2], [3, 4]]\nwidth = 0", [](const ChartDrawing& d) { EXPECT_EQ(d.width, 1.5f); }},
      {"width -2", "points = [[1, 2], [3, 4]]\nwidth = -2.0",
       [](const ChartDrawing& d) { EXPECT_EQ(d.width, 1.5f); }},
      {"width nan", "points = [[1, 2], [3, 4]]\nwidth = nan", [](const ChartDrawing& d) { EXPECT_EQ(d.width, 1.5f); }},
      {"width tiny", "points = [[1, 2], [3, 4]]\nwidth = 0.001",
       [](const ChartDrawing& d) { EXPECT_EQ(d.width, 1.0f); }},
      {"width 1e9", "points = [[1, 2], [3, 4]]\nwidth = 1e9", [](const ChartDrawing& d) { EXPECT_EQ(d.width, 6.0f); }},
      {"line Dash", "points = [[1, 2], [3, 4]]\nline = 'Dash'", [](const ChartDrawing& d) { EXPECT_EQ(d.line, 0); }},
      {"line dashdot", "points = [[1, 2], [3, 4]]\nline = 'dashdot'",
       [](const ChartDrawing& d) { EXPECT_EQ(d.line, 0); }},
      {"line dot", "points = [[1, 2], [3, 4]]\nline = 'dot'", [](const ChartDrawing& d) { EXPECT_EQ(d.line, 2); }},
      {"scale 0", "points = [[1, 2], [3, 4]]\nprofile_scale = 0",
       [](const ChartDrawing& d) { EXPECT_EQ(d.profile_scale, 1u); }},
      {"scale 250", "points = [[1, 2], [3, 4]]\nprofile_scale = 250",
       [](const ChartDrawing& d) { EXPECT_EQ(d.profile_scale, 100u); }},
      {"empty text", "points = [[1, 2], [3, 4]]\ntext = ''",
       [](const ChartDrawing& d) { EXPECT_EQ(d.text, std::nullopt); }},
      {"unknown keys", "points = [[1, 2], [3, 4]]\nfuture = { a = 1 }",
       [](const ChartDrawing& d) { EXPECT_EQ(d.points.size(), 2u); }},
  };
  for (const auto& c : cases) {
    // The key 'extra' is unknown at the top level and must not upset the parser. The body comes
    // last, so its keys fall into the [[drawing]] table.
    std::string text = std::string("version = 1\nextra = 5\n[[drawing]]\nkind = 'trend'\n") + c.body + "\n";
    // Loading has two stages: the parse checks the shape of the whole file, then drawing_from_wire
    // converts one record and may reject it alone.
    auto file = drawings_file_parse(text);
    ASSERT_TRUE(file) << c.name << ": " << file.error().message;
    ASSERT_EQ(file->drawing.size(), 1u) << c.name;
    auto d = drawing_from_wire(file->drawing[0], "BTCUSDT");
    ASSERT_TRUE(d) << c.name;
    // The checks run inside lambdas that do not know their case, so the trace adds its name to
    // their failures.
    SCOPED_TRACE(c.name);
    c.check(*d);
  }
}

TEST(DrawingsFile, ScaleAndAlphaWrittenBack) {
  ChartDrawing d = two_points(DrawingKind::VolumeProfile);
  d.profile_scale = 1;
  // A scale of 1 is the default and stays out of the file, as an absent key reads back as 1.
  EXPECT_EQ(drawing_to_wire(d).profile_scale, std::nullopt);
  d.profile_scale = 100;
  EXPECT_EQ(drawing_to_wire(d).profile_scale, 100u);
  d.color = render::packed_rgba(9, 8, 7, 128);
  EXPECT_EQ(drawing_to_wire(d).color, "#090807");
  EXPECT_EQ(drawing_to_wire(d).profile_side, std::nullopt);  // left is VolumeProfile's own
  // Empty text is written as no text, matching the loader, which turns text = '' into none.
  d.text = "";
  EXPECT_EQ(drawing_to_wire(d).text, std::nullopt);
}

TEST(DrawingsFile, SkippedDrawingsAreLoggedAndTheOthersLoad) {
  Fixture f;
  // Four drawings are unusable and one is good. The kind 'Text' has the wrong case, the trend
  // keeps one point once its NaN point is dropped, the Elliott wave has two of its three points,
  // and the first 'text' has none.
  f.write(f.file(1, "BTCUSDT"),
          "version = 1\n"
          "[[drawing]]\nkind = 'Text'\npoints = [[1, 2]]\n"
          "[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, nan]]\n"
          "[[drawing]]\nkind = 'elliott'\npoints = [[1, 2], [3, 4]]\n"
          "[[drawing]]\nkind = 'text'\npoints = []\n"
          "[[drawing]]\nkind = 'text'\npoints = [[1, 2]]\ntext = 'ok'\n");
  // The capture has to exist before the load, because the messages are logged during it.
  LogCapture logs;
  auto list = load_chart_drawings(f.config, 1, "BTCUSDT");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].kind, DrawingKind::Text);
  EXPECT_EQ((*list)[0].text, "ok");
  EXPECT_TRUE(logs.contains("chart drawings BTCUSDT: unknown kind Text skipped"));
  EXPECT_TRUE(logs.contains("chart drawings BTCUSDT: a TrendLine with 1 point(s) skipped"));
  EXPECT_TRUE(logs.contains("chart drawings BTCUSDT: a ElliotWave with 2 point(s) skipped"));
  EXPECT_TRUE(logs.contains("chart drawings BTCUSDT: a Text with 0 point(s) skipped"));
}

TEST(DrawingsFile, VersionAloneLoadsEmptySilently) {
  Fixture f;
  // A version other than 1 is accepted, and a file without any drawing is a valid empty list: no
  // warning, and the file stays where it is.
  f.write(f.file(2, "ETHUSDT"), "version = 7\n");
  LogCapture logs;
  auto list = load_chart_drawings(f.config, 2, "ETHUSDT");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_TRUE(stdfs::exists(f.file(2, "ETHUSDT")));
}

// Each broken file: an empty set, the warning, and the original bytes kept as ".broken".
TEST(DrawingsFile, BrokenFilesAreSetAside) {
  // One wrong type or range anywhere rejects the whole file, unlike the values that conversion
  // mends. A profile_scale of 250 is clamped, but 4294967296 is one more than 32 bits can hold and
  // breaks the file. In the last case the padding alone is as long as the size limit, so the lines
  // around it push the file over.
  const std::pair<const char*, std::string> cases[] = {
      {"not toml", "version = = 1\n"},
      {"no version", "[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\n"},
      {"version negative", "version = -1\n"},
      {"version string", "version = '1'\n"},
      {"fill 300", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nfill_alpha = 300\n"},
      {"fill float", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nfill_alpha = 3.0\n"},
      {"scale negative", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nprofile_scale = -1\n"},
      {"scale too big",
       "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nprofile_scale = 4294967296\n"},
      {"side", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nprofile_side = 'up'\n"},
      {"one number", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1], [3, 4]]\n"},
      {"point of text", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [['a', 2], [3, 4]]\n"},
      {"no kind", "version = 1\n[[drawing]]\npoints = [[1, 2], [3, 4]]\n"},
      {"no points", "version = 1\n[[drawing]]\nkind = 'trend'\n"},
      {"kind number", "version = 1\n[[drawing]]\nkind = 3\npoints = [[1, 2], [3, 4]]\n"},
      {"locked text", "version = 1\n[[drawing]]\nkind = 'trend'\npoints = [[1, 2], [3, 4]]\nlocked = 'yes'\n"},
      {"drawing table", "version = 1\n[drawing]\nkind = 'trend'\n"},
      {"not utf-8", "version = 1\n[[drawing]]\nkind = 'text'\npoints = [[1, 2]]\ntext = '\xff\xfe'\n"},
      {"too large", "version = 1\n#" + std::string(kDrawingsFileMaxBytes, 'x') + "\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // A new directory per case, so a ".broken" file from an earlier case cannot satisfy the
    // checks.
    Fixture f;
    const stdfs::path p = f.file(3, "BTCUSDT");
    f.write(p, text);
    LogCapture logs;
    auto list = load_chart_drawings(f.config, 3, "BTCUSDT");
    // A broken file is no error to the caller: the load succeeds with an empty list, and the old
    // content lives on under the other name.
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_TRUE(list->empty());
    // The text stops at the bracket because the reason that follows differs from case to case.
    EXPECT_TRUE(logs.contains("chart drawings: " + p.string() + " is broken ("));
    EXPECT_TRUE(logs.contains("chart drawings: broken file kept at " + p.string() + ".broken"));
    EXPECT_FALSE(stdfs::exists(p));
    EXPECT_EQ(slurp(p.string() + ".broken"), text);
    // The kept file must be readable and writable by its owner alone, mode 0600.
    EXPECT_EQ(stdfs::status(p.string() + ".broken").permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
  }
}

TEST(DrawingsFile, EmptyListDeletesTheFile) {
  Fixture f;
  // With nothing to store and no file in place the save succeeds without even making the
  // directory.
  ASSERT_TRUE(save_chart_drawings(f.config, 4, "BTCUSDT", {}));
  EXPECT_FALSE(stdfs::exists(f.dir));  // nothing created
  ASSERT_TRUE(save_chart_drawings(f.config, 4, "BTCUSDT", {two_points(DrawingKind::TrendLine)}));
  EXPECT_TRUE(stdfs::exists(f.file(4, "BTCUSDT")));
  ASSERT_TRUE(save_chart_drawings(f.config, 4, "BTCUSDT", {}));
  EXPECT_FALSE(stdfs::exists(f.file(4, "BTCUSDT")));
}

TEST(DrawingsFile, PathsAndSanitizedKeys) {
  EXPECT_EQ(chart_drawings_path("/c/config/ui.toml", 7, "BTCUSDT")->string(), "/c/config/drawings/panel-7-BTCUSDT.toml");
  // The slash and the Cyrillic letter after it become one underscore each. That letter takes two
  // bytes in UTF-8, so replacing by byte would give three underscores.
  EXPECT_EQ(chart_drawings_path("/c/ui.toml", 7, "SBER/ТQBR")->filename().string(), "panel-7-SBER__QBR.toml");
  // An empty key becomes a single underscore, so the file name never starts at the extension.
  EXPECT_EQ(legacy_drawings_path("/c/ui.toml", "")->filename().string(), "_.toml");
  // A bare file name has no parent directory, and the result is an error instead of a path
  // relative to the working directory.
  auto none = chart_drawings_dir("ui.toml");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "config path has no parent");
  EXPECT_EQ(none.error().kind, ErrorKind::NotFound);
}

TEST(DrawingsFile, LegacyFileImportedOnce) {
  Fixture f;
  // A legacy name carries no panel id, so the file could belong to any panel showing that symbol.
  const stdfs::path legacy = f.dir / "BTCUSDT.toml";
  f.write(legacy, "version = 1\n[[drawing]]\nkind = 'horizontal'\npoints = [[1, 2]]\n");
  LogCapture logs;
  // The first panel to load takes the drawings: they are saved under its own name and the legacy
  // file is removed. Panel 4 then finds nothing, so the drawings are not doubled.
  auto three = load_chart_drawings(f.config, 3, "BTCUSDT");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->size(), 1u);
  EXPECT_FALSE(stdfs::exists(legacy));
  EXPECT_TRUE(stdfs::exists(f.file(3, "BTCUSDT")));
  EXPECT_TRUE(logs.contains("chart drawings: legacy " + legacy.string() + " imported for " +
                            f.file(3, "BTCUSDT").string()));
  auto four = load_chart_drawings(f.config, 4, "BTCUSDT");
  ASSERT_TRUE(four);
  EXPECT_TRUE(four->empty());
}

TEST(DrawingsFile, UnreadableFileIsAnErrorAndLeftAlone) {
  Fixture f;
  const stdfs::path p = f.file(5, "BTCUSDT");
  f.write(p, "version = 1\n");
  testing::FaultFileOps ops;
  // Calls are counted from 0.
  ops.fail_at = 1;  // open succeeds, the read fails
  auto list = load_chart_drawings(f.config, 5, "BTCUSDT", ops);
  ASSERT_FALSE(list);
  EXPECT_TRUE(stdfs::exists(p));
  // A failed read tells nothing about the content, so the file must not be set aside as broken.
  EXPECT_FALSE(stdfs::exists(p.string() + ".broken"));
}

// A file that cannot be read is never replaced nor deleted by a save.
TEST(DrawingsFile, SaveLeavesAnUnreadableFileAlone) {
  Fixture f;
  const stdfs::path p = f.file(9, "BTCUSDT");
  f.write(p, "version = 1\n[[drawing]]\nkind = 'horizontal'\npoints = [[1, 2]]\n");
  // Both ways of losing the file are tried: a list with a drawing would replace it, and an empty
  // list would delete it.
  for (bool empty : {false, true}) {
    testing::FaultFileOps ops;
    ops.fail_at = 0;  // the first open: the check of the file in place
    std::vector<ChartDrawing> list;
    if (!empty) list.push_back(two_points(DrawingKind::TrendLine));
    Status st = save_chart_drawings(f.config, 9, "BTCUSDT", list, ops);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find(p.string()), std::string::npos);
    // Loading again with the ordinary file calls shows that the stored drawing is still there.
    EXPECT_EQ(load_chart_drawings(f.config, 9, "BTCUSDT")->size(), 1u);
  }
}

// A save that fails at any file call leaves the old file or the new one, and no ".tmp".
TEST(DrawingsFile, FailAtEveryStepLeavesOldOrNew) {
  std::vector<ChartDrawing> old_list = {two_points(DrawingKind::TrendLine)};
  std::vector<ChartDrawing> new_list = {two_points(DrawingKind::Rectangle), two_points(DrawingKind::Arrow)};
  // Fails call 0, then call 1 and so on, one save per round. If a save makes 8 calls, rounds 0 to
  // 7 hit one each, and round 8 runs without a fault and ends the loop.
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    Fixture f;
    ASSERT_TRUE(save_chart_drawings(f.config, 6, "BTCUSDT", old_list));
    testing::FaultFileOps ops;
    ops.fail_at = n;
    Status st = save_chart_drawings(f.config, 6, "BTCUSDT", new_list, ops);
    auto back = load_chart_drawings(f.config, 6, "BTCUSDT");
    ASSERT_TRUE(back);
    if (st) {
      // A save that reports success despite the fault must really have stored the new list.
      EXPECT_EQ(*back, new_list);
    } else {
      // A failed save may still have put the new file in place, so either list will do, but not an
      // empty or mixed one.
      EXPECT_TRUE(*back == old_list || *back == new_list);
    }
    EXPECT_FALSE(stdfs::exists(f.file(6, "BTCUSDT").string() + ".tmp"));
    // No more than n calls were made, so the fault was never reached and the save must have
    // succeeded.
    if (ops.calls <= n) {
      EXPECT_TRUE(st);
      break;
    }
  }
}

TEST(DrawingsFile, FailedFsyncFailsTheSave) {
  Fixture f;
  testing::FaultFileOps probe;
  ASSERT_TRUE(save_chart_drawings(f.config, 8, "BTCUSDT", {two_points(DrawingKind::TrendLine)}, probe));
  // The log holds the call names in order, so the position of the first "fsync" is its call number
  // in the probe's save.
  auto it = std::find(probe.log.begin(), probe.log.end(), "fsync");
  ASSERT_NE(it, probe.log.end());
  testing::FaultFileOps ops;
  ops.fail_at = static_cast<int>(it - probe.log.begin());
  EXPECT_FALSE(save_chart_drawings(f.config, 8, "BTCUSDT", {two_points(DrawingKind::Ray)}, ops));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
