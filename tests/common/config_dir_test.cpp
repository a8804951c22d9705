/*
 * Checks how the path of ui.toml is chosen. The table tests hand config_base_dir a struct of
 * sources, so each rule can be tried for any system on one machine. The resolve tests go through
 * the real process environment instead, changed by scoped guards that must outlive the call, and
 * expect "config/ui.toml" appended to the chosen base. The last test goes the other way, from the
 * file back to its directory.
 */
#include "korvid/common/config_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvid::common {
namespace {

namespace stdfs = std::filesystem;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;

struct BaseCase {
  const char* name;
  ConfigBaseSources sources;
  const char* expected;
};

// Leaves all sources but the system family at their defaults, so a case sets just the ones its
// rule is about.
ConfigBaseSources src(OsFamily fam) {
  ConfigBaseSources s;
  s.os_family = fam;
  return s;
}

TEST(ConfigBaseDir, TableOfRules) {
  std::vector<BaseCase> cases;
  auto add = [&](const char* name, ConfigBaseSources s, const char* want) { cases.push_back({name, s, want}); };

  // The variable s is rebuilt from src() before each later case, otherwise sources of the previous
  // case would leak in. The add lambda takes it by value, so stored cases are unaffected.
  auto s = src(OsFamily::Linux);
  s.override_dir = "/ovr";
  s.portable = true;
  s.exe_dir = "/opt/k";
  s.xdg_data_home = "/xdg";
  add("override wins over everything", s, "/ovr");

  // Set but empty still counts as set: the base is "", not "C:/L/KORVID".
  s = src(OsFamily::Windows);
  s.override_dir = "";
  s.local_app_data = "C:/L";
  add("empty override is used unchanged", s, "");

  s = src(OsFamily::Windows);
  s.portable = true;
  s.exe_dir = "/opt/k";
  s.local_app_data = "/lad";
  add("portable beats LOCALAPPDATA", s, "/opt/k/data");

  // Portable mode needs the program's directory to build "<exe_dir>/data"; with none, the choice
  // falls through to the next rule.
  s = src(OsFamily::Linux);
  s.portable = true;
  s.xdg_data_home = "/xdg";
  add("portable without exe dir is ignored", s, "/xdg/korvid");

  s = src(OsFamily::Linux);
  s.dev_base = "/proj";
  s.xdg_data_home = "/xdg";
  add("development base", s, "/proj");

  s = src(OsFamily::Windows);
  s.local_app_data = "/lad";
  s.home = "/home/u";
  add("windows first choice", s, "/lad/KORVID");

  s = src(OsFamily::Windows);
  s.home = "/up";
  add("windows second choice", s, "/up/AppData/Local/KORVID");

  // Each system reads just its own variables. XDG_DATA_HOME does not help on Windows, so the last
  // resort "." is left.
  s = src(OsFamily::Windows);
  s.xdg_data_home = "/xdg";
  add("windows without its variables", s, ".");

  s = src(OsFamily::Linux);
  s.xdg_data_home = "/xdg";
  s.home = "/home/u";
  add("linux first choice", s, "/xdg/korvid");

  s = src(OsFamily::Linux);
  s.home = "/home/u";
  s.local_app_data = "/lad";
  add("linux second choice", s, "/home/u/.local/share/korvid");

  s = src(OsFamily::Linux);
  s.local_app_data = "/lad";
  add("linux without its variables", s, ".");

  // XDG_DATA_HOME is set here to show that macOS passes over it and builds the path from the home
  // directory.
  s = src(OsFamily::MacOs);
  s.xdg_data_home = "/xdg";
  s.home = "/Users/u";
  add("macos home only", s, "/Users/u/Library/Application Support/KORVID");

  s = src(OsFamily::MacOs);
  s.xdg_data_home = "/xdg";
  add("macos without home", s, ".");

  for (const auto& c : cases) {
    EXPECT_EQ(config_base_dir(c.sources), stdfs::path(c.expected)) << c.name;
  }
}

// A match needs a whole component "target" followed directly by "debug" or "release", in lower
// case. Further components may follow, so "/p/target/release/deps" matches while
// "/p/target/x/debug" does not.
TEST(ConfigBaseDir, BuildOutputPath) {
  struct Row {
    const char* path;
    bool want;
  } rows[] = {
      {"/p/target/debug", true},
      {"/p/target/release/deps", true},
      {"target/debug", true},
      {"/p/target/Debug", false},
      {"/p/target/x/debug", false},
      {"/p/targets/debug", false},
      {"/p/build/debug", false},
      {"/p/target", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_build_output_path(r.path), r.want) << r.path;
}

TEST(ConfigBaseDir, DevelopmentRuleNeedsProjectConfig) {
  TempDir dir;
  stdfs::path proj = dir.path() / "proj";
  stdfs::path exe = proj / "target" / "debug";
  stdfs::create_directories(exe);
  // Order matters: this runs before "config" exists, so the same arguments give nothing here and
  // the project directory once it has been created.
  EXPECT_EQ(dev_project_config_base(exe, proj), std::nullopt);
  stdfs::create_directories(proj / "config");
  EXPECT_EQ(dev_project_config_base(exe, proj), proj);
  // The project has its config by now, so the refusal comes from "bin" not being a build output
  // path.
  EXPECT_EQ(dev_project_config_base(proj / "bin", proj), std::nullopt);
  EXPECT_EQ(dev_project_config_base(exe, ""), std::nullopt);
}

TEST(ResolveConfigDir, OverrideVariablesInOrder) {
  ScopedEnv a("ZELK_CONFIG_DIR", "/first");
  ScopedEnv b("KORVID_CONFIG_DIR", "/second");
  EXPECT_EQ(resolve_config_dir(), stdfs::path("/first/config/ui.toml"));
  {
    // Hides the outer value for this block and puts "/first" back at its end.
    ScopedEnv none("ZELK_CONFIG_DIR", nullptr);
    EXPECT_EQ(resolve_config_dir(), stdfs::path("/second/config/ui.toml"));
  }
}

TEST(ResolveConfigDir, WarnsOnlyForTheWorkingDirectory) {
  const std::string warning = "settings: no user directory found; the working directory is used for the config";
  {
    // An empty variable still wins and gives a relative path without a warning. The next block
    // shows that the base "." does warn, although both lead to the working directory.
    ScopedEnv a("ZELK_CONFIG_DIR", "");
    LogCapture cap;
    EXPECT_EQ(resolve_config_dir(), stdfs::path("config/ui.toml"));
    EXPECT_FALSE(cap.contains(warning));
  }
  {
    ScopedEnv a("ZELK_CONFIG_DIR", ".");
    LogCapture cap;
    EXPECT_EQ(resolve_config_dir(), stdfs::path("./config/ui.toml"));
    EXPECT_TRUE(cap.contains_level(spdlog::level::warn, warning));
  }
  {
    ScopedEnv a("ZELK_CONFIG_DIR", nullptr);
    ScopedEnv b("KORVID_CONFIG_DIR", nullptr);
    ScopedEnv c("XDG_DATA_HOME", nullptr);
    ScopedEnv d("HOME", nullptr);
    // With HOME unset, USERPROFILE takes its place as the home directory, still with the Linux
    // layout below it.
    ScopedEnv e("USERPROFILE", "/users/u");
    EXPECT_EQ(resolve_config_dir(), stdfs::path("/users/u/.local/share/korvid/config/ui.toml"));
  }
}

TEST(ResolveConfigDir, ConfigDirectoryIsTheParent) {
  EXPECT_EQ(config_dir_of("/a/config/ui.toml"), stdfs::path("/a/config"));
  EXPECT_EQ(config_dir_of("config/ui.toml"), stdfs::path("config"));
  // A bare file name has an empty parent path; "." is expected in its place.
  EXPECT_EQ(config_dir_of("ui.toml"), stdfs::path("."));
}

}  // namespace
}  // namespace korvid::common
