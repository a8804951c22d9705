#include "korvid/settings/files.h"
#include "korvid/settings/toml_value.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::settings {
namespace {

namespace stdfs = std::filesystem;
using testing::FaultFileOps;
using testing::LogCapture;
using testing::TempDir;

using testing::mode_of;
using testing::put_file;
using testing::slurp;

TEST(SettingsFilePaths, TablesAndNames) {
  EXPECT_EQ(SETTINGS_FILE_HEADER.size(), 129u);
  stdfs::path dir = "/c";
  EXPECT_EQ(settings_file_path(dir, AREA_FILES[0]), stdfs::path("/c/app.toml"));
  EXPECT_EQ(settings_file_path(dir, PANEL_KIND_FILES[4]), stdfs::path("/c/panels/bubble_dom.toml"));
  EXPECT_EQ(panel_file_path(dir, 0), stdfs::path("/c/panels/0.toml"));
  EXPECT_EQ(panel_file_path(dir, UINT64_MAX), stdfs::path("/c/panels/18446744073709551615.toml"));
  for (const auto& e : AREA_FILES) EXPECT_FALSE(e.in_panels_dir);
  for (const auto& e : PANEL_KIND_FILES) EXPECT_TRUE(e.in_panels_dir);
  EXPECT_EQ(settings_temp_path("/c/app.toml"), stdfs::path("/c/app.tmp"));
  EXPECT_EQ(settings_temp_path("/c/panels/42.toml"), stdfs::path("/c/panels/42.tmp"));
}

TEST(SettingsFilePaths, PanelFileStems) {
  struct Row {
    const char* stem;
    std::optional<uint64_t> id;
  } rows[] = {{"12", 12},
              {"012", 12},
              {"+12", 12},
              {"0", 0},
              {"18446744073709551615", UINT64_MAX},
              {"18446744073709551616", std::nullopt},
              {"", std::nullopt},
              {"+", std::nullopt},
              {"-1", std::nullopt},
              {"1a", std::nullopt},
              {"++1", std::nullopt},
              {"dom", std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(parse_panel_file_stem(r.stem), r.id) << r.stem;
}

TEST(SettingsFilePaths, SplitConfigNeedsAllSixAreaFiles) {
  TempDir tmp;
  for (const auto& e : PANEL_KIND_FILES) put_file(settings_file_path(tmp.path(), e), "");
  EXPECT_FALSE(split_config_present(tmp.path()));
  for (const auto& e : AREA_FILES) {
    if (e.kind == SettingsFileKind::Trading) {
      stdfs::create_directories(tmp.path() / e.name);  // a directory counts too
    } else {
      put_file(tmp.path() / e.name, "not toml at all [");
    }
  }
  EXPECT_TRUE(split_config_present(tmp.path()));
  stdfs::remove(tmp.path() / "hotkeys.toml");
  EXPECT_FALSE(split_config_present(tmp.path()));
}

// A file of a panel the run never knew stays: it may belong to a window of a layout cut short.
TEST(StalePanelFiles, OnlyNumberedTomlFilesOfKnownPanelsOutsideTheSetGo) {
  TempDir tmp;
  stdfs::path panels = tmp.path() / "panels";
  const char* kept[] = {"dom.toml", "timer.toml", "12.toml.broken", "12.tmp", "12.TOML",
                        "012.toml", "+12.toml",   ".toml",          "x.toml", "14.toml"};
  for (const char* n : kept) put_file(panels / n, "x");
  put_file(panels / "13.toml", "x");
  LogCapture cap;
  remove_stale_panel_files(panels, {12}, {12, 13});
  for (const char* n : kept) EXPECT_TRUE(stdfs::exists(panels / n)) << n;
  EXPECT_FALSE(stdfs::exists(panels / "13.toml"));
  EXPECT_TRUE(cap.contains_level(spdlog::level::info, "settings: removed stale " + (panels / "13.toml").string()));
  // An unlistable directory is no error.
  remove_stale_panel_files(tmp.path() / "missing", {}, {1});
}

// The scan for text that does not parse.
TEST(KeyBlanking, ScanOfTextThatDoesNotParse) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"api_key = \"AK\"\napi_secret = \"S\\\"x\"\n", "api_key = \"\"\napi_secret = \"\"\n"},
      {"  \"api_key\"='lit'\n", "  \"api_key\"=\"\"\n"},
      {"  \"api\\u005Fsecret\" = 'lit'\n", "  \"api\\u005Fsecret\" = \"\"\n"},
      {"items = [{ name = \"b\", api_key = \"K\", api_secret = '''multi\nline''' }]\n",
       "items = [{ name = \"b\", api_key = \"\", api_secret = \"\" }]\n"},
      {"connection.api_secret = \"\"\"a\"\"b\"\"\"\"\n", "connection.api_secret = \"\"\n"},
      {"# api_key = \"in a comment\"\nmy_api_key = \"x\"\napi_keys = \"y\"\n",
       "# api_key = \"in a comment\"\nmy_api_key = \"x\"\napi_keys = \"y\"\n"},
      {"name = \"api_key = 'v'\"\n", "name = \"api_key = 'v'\"\n"},
      {"api_key = 5\n", "api_key = 5\n"},
      {"x = [[1, \"quik\", \"a\", [2, 3], { b = \"]\" }, \"K\", 'S', 1.0], [2, \"other\", 0, 0, 0, \"k\"]]\n",
       "x = [[1, \"quik\", \"a\", [2, 3], { b = \"]\" }, \"\", \"\", 1.0], [2, \"other\", 0, 0, 0, \"k\"]]\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(blank_key_texts_in_text(r.in), r.out) << r.in;
}

// Every spelling of a key pair the reader accepts (and two that do not parse): neither the
// legacy archive nor a set-aside copy keeps a byte of the canary key or secret, and both are
// private to their owner.
TEST(KeyBlanking, NoSpellingLeavesTheKeysInACopy) {
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"bare", "[[connection.items]]\nname = \"keepme\"\napi_key = \"CANARY-KEY\"\napi_secret = \"CANARY-SECRET\"\n"},
      {"quoted names",
       "[[connection.items]]\nname = \"keepme\"\n\"api_key\" = \"CANARY-KEY\"\n'api_secret' = \"CANARY-SECRET\"\n"},
      {"literal", "[[connection.items]]\nname = \"keepme\"\napi_key = 'CANARY-KEY'\napi_secret = 'CANARY-SECRET'\n"},
      {"multi-line",
       "[[connection.items]]\nname = \"keepme\"\napi_key = \"\"\"\nCANARY-KEY\"\"\"\napi_secret = '''CANARY\n-SECRET'''\n"},
      {"inline table",
       "[connection]\nitems = [{ name = \"keepme\", api_key = \"CANARY-KEY\", api_secret = \"CANARY-SECRET\" }]\n"},
      {"array form",
       "[connection]\nitems = [[7, \"binance\", \"keepme\", \"\", \"futures\", \"CANARY-KEY\", \"CANARY-SECRET\", 1.0]]\n"},
      {"array form of the section",
       "connection = [[[7, \"binance\", \"keepme\", \"\", \"futures\", \"CANARY-KEY\", \"CANARY-SECRET\"]], 0, false]\n"},
      {"escaped names",
       "[[connection.items]]\nname = \"keepme\"\n\"api\\u005Fkey\" = \"CANARY-KEY\"\n\"api\\u005fsecret\" = \"CANARY\\u002DSECRET\"\n"},
      {"unterminated string",
       "[[connection.items]]\nname = \"keepme\"\napi_key = \"CANARY-KEY\napi_secret = \"CANARY-SECRET\n"},
      {"array form, broken text",
       "[connection\nitems = [\n  [7, \"binance\", \"n\", \"\", \"futures\", 'CANARY-KEY', \"\"\"CANARY-SECRET\"\"\"],\n]\n"},
      {"escaped name, broken text",
       "[[connection.items]\n\"api\\u005Fkey\" = \"CANARY-KEY\"\napi_secret='CANARY-SECRET'\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir tmp;
    put_file(tmp.path() / "ui.toml", r.text);
    archive_legacy_settings(tmp.path() / "ui.toml");
    put_file(tmp.path() / "connections.toml", r.text);
    ASSERT_TRUE(keep_broken_file(tmp.path() / "connections.toml"));
    for (const char* name : {"ui.toml.prev", "connections.toml.broken"}) {
      stdfs::path copy = tmp.path() / name;
      std::string text = slurp(copy);
      ASSERT_FALSE(text.empty()) << name;
      for (const char* part : {"CANARY", "KEY", "SECRET"}) {
        EXPECT_EQ(text.find(part), std::string::npos) << name << ":\n" << text;
      }
      EXPECT_EQ(mode_of(copy), 0600u) << name;
      // What is not a key stays in the copy.
      if (toml_parse(r.text).ok()) {
        EXPECT_NE(text.find("keepme"), std::string::npos) << name;
        EXPECT_TRUE(toml_parse(text).ok()) << name;
      }
    }
    EXPECT_FALSE(stdfs::exists(tmp.path() / "ui.toml"));
    EXPECT_FALSE(stdfs::exists(tmp.path() / "connections.toml"));
  }
}

// Every set-aside takes a name of its own: an older copy is never replaced.
TEST(BrokenFiles, KeptAsideWithKeysBlankedNeverReplacingAnOlderCopy) {
  TempDir tmp;
  stdfs::path app = tmp.path() / "connections.toml";
  put_file(app, "[connection\napi_key = \"SENTINEL-KEY\"\n");
  put_file(tmp.path() / "connections.toml.broken", "older");
  LogCapture cap;
  EXPECT_TRUE(keep_broken_file(app));
  EXPECT_FALSE(stdfs::exists(app));
  EXPECT_EQ(slurp(tmp.path() / "connections.toml.broken"), "older");
  std::string kept = slurp(tmp.path() / "connections.toml.broken.2");
  EXPECT_EQ(kept, "[connection\napi_key = \"\"\n");
  EXPECT_TRUE(cap.contains_level(
      spdlog::level::warn, "settings: unparsable file kept at " + (tmp.path() / "connections.toml.broken.2").string()));

  // A file without keys is moved as it is, to the next free name.
  put_file(app, "{{{");
  EXPECT_TRUE(keep_broken_file(app));
  EXPECT_EQ(slurp(tmp.path() / "connections.toml.broken.3"), "{{{");
  EXPECT_EQ(slurp(tmp.path() / "connections.toml.broken.2"), kept);
  EXPECT_FALSE(stdfs::exists(tmp.path() / "connections.tmp"));
  EXPECT_FALSE(stdfs::exists(tmp.path() / "connections.toml.tmp"));

  cap.clear();
  EXPECT_FALSE(keep_broken_file(tmp.path() / "none.toml"));
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0].text.rfind("settings: cannot keep " + (tmp.path() / "none.toml").string() + ": ", 0), 0u);
}

TEST(LegacyArchive, ReplacesPrevAndBlanksKeys) {
  TempDir tmp;
  stdfs::path ui = tmp.path() / "ui.toml";
  put_file(ui, "[[connection.items]]\nkind = \"binance\"\napi_key = \"SENTINEL\"\napi_secret = \"SENTINEL2\"\n");
  put_file(tmp.path() / "ui.toml.prev", "old archive");
  LogCapture cap;
  archive_legacy_settings(ui);
  EXPECT_FALSE(stdfs::exists(ui));
  std::string prev = slurp(tmp.path() / "ui.toml.prev");
  EXPECT_EQ(prev.find("SENTINEL"), std::string::npos) << prev;
  EXPECT_NE(prev.find("kind = \"binance\"\napi_key = \"\"\napi_secret = \"\"\n"), std::string::npos) << prev;
  EXPECT_TRUE(cap.contains_level(
      spdlog::level::info, "settings: " + ui.string() + " archived as " + (tmp.path() / "ui.toml.prev").string()));
  cap.clear();
  archive_legacy_settings(ui);  // gone now
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0].level, spdlog::level::warn);
  EXPECT_EQ(cap.lines()[0].text.rfind("settings: cannot archive " + ui.string() + ": ", 0), 0u);
}

TEST(SettingsAtomicWrite, EveryFailingStepLeavesOldOrNew) {
  TempDir tmp;
  stdfs::path target = tmp.path() / "panels" / "dom.toml";
  FaultFileOps probe;
  ASSERT_TRUE(write_file_atomic(target, "new", probe).ok());  // creates `panels`
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(probe.log.front(), "open");
  for (int n = 0; n < probe.calls; ++n) {
    SCOPED_TRACE(probe.log[static_cast<size_t>(n)]);
    put_file(target, "old");
    FaultFileOps ops;
    ops.fail_at = n;
    EXPECT_FALSE(write_file_atomic(target, "new", ops).ok());
    std::string now = slurp(target);
    EXPECT_TRUE(now == "old" || now == "new");
    if (probe.log[static_cast<size_t>(n)] != "remove") {
      EXPECT_FALSE(stdfs::exists(tmp.path() / "panels" / "dom.tmp"));
    }
  }
  // A parent that cannot be created fails before anything is written.
  put_file(tmp.path() / "file", "x");
  EXPECT_FALSE(write_file_atomic(tmp.path() / "file" / "a.toml", "y").ok());
}

TEST(ProtectedFiles, RememberedByNormalisedPath) {
  clear_protected_files();
  protect_unreadable_file("/x/config/./app.toml");
  EXPECT_TRUE(is_protected_file("/x/config/app.toml"));
  EXPECT_FALSE(is_protected_file("/x/config/theme.toml"));
  clear_protected_files();
  EXPECT_FALSE(is_protected_file("/x/config/app.toml"));
}

}  // namespace
}  // namespace korvid::settings
