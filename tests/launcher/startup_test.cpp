// Start-up: the configuration directory rule, and the real KorvidLogin across processes
// (no display): refusals with their box texts, the terminal's lock left free, the log's
// first run on standard error and the next one in launcher.log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korvid/common/config_dir.h"
#include "korvid/common/instance_lock.h"
#include "launcher/release_fixture.h"

extern char** environ;

namespace korvid::launcher {
namespace {

namespace fs = std::filesystem;
using common::ConfigBaseSources;

TEST(LauncherStartup, ConfigDirTable) {
  struct Case {
    const char* name;
    const char* korvid_config_dir;
    bool portable;
    std::optional<fs::path> xdg, home;
    fs::path want;
  };
  const Case cases[] = {
      {"trimmed variable", "  /cfg  ", false, "/x", "/h", "/cfg/config"},
      {"blank variable", "   ", false, "/x", "/h", "/x/korvid/config"},
      {"not utf-8", "/c\xff", false, std::nullopt, "/h", "/h/.local/share/korvid/config"},
      {"portable", nullptr, true, "/x", "/h", "/exe/data/config"},
      {"xdg", nullptr, false, "/x", "/h", "/x/korvid/config"},
      {"home", nullptr, false, std::nullopt, "/h", "/h/.local/share/korvid/config"},
      {"nothing", nullptr, false, std::nullopt, std::nullopt, "./config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigBaseSources s;
    s.override_dir = common::launcher_override_dir(c.korvid_config_dir);
    s.exe_dir = "/exe";
    s.portable = c.portable;
    s.xdg_data_home = c.xdg;
    s.home = c.home;
    s.local_app_data = "/never-on-linux";
    s.os_family = common::OsFamily::Linux;
    EXPECT_EQ(common::config_base_dir(s) / "config", c.want);
  }
}

TEST(LauncherStartup, TheLauncherNeverReadsTheTerminalsOverride) {
  korvid::testing::ScopedEnv zelk("ZELK_CONFIG_DIR", "/terminal-only");
  korvid::testing::ScopedEnv kor("KORVID_CONFIG_DIR", " /launcher ");
  EXPECT_EQ(common::resolve_launcher_config_dir(), fs::path("/launcher/config"));
}

struct ChildRun {
  int status = -1;
  std::string err;
};

ChildRun run_launcher(const fs::path& base, const fs::path& err_path) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("KORVID_", 0) == 0 ||
        v.rfind("ZELK_", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("KORVID_CONFIG_DIR=" + base.string());
  env.push_back("KORVID_LOG_STYLE=never");
  env.push_back("SDL_VIDEODRIVER=x11");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string exe = KORVIDLOGIN_BIN;
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  ChildRun r;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()) == 0) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.err = testing::read_file(err_path);
  return r;
}

TEST(LauncherStartup, RefusalsAcrossProcesses) {
  struct Case {
    const char* lock;
    std::string box;
  };
  const Case cases[] = {
      {"zelk.lock",
       "KORVID: KORVID уже работает.\n\nТерминал открыт в другом окне: второй вход не нужен. Переключитесь на него "
       "через панель задач.\n"},
      {"login.lock", "KORVID: Окно входа KORVID уже открыто.\n\nВторой вход не нужен.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    korvid::testing::TempDir dir;
    auto held = common::instance_lock_acquire(dir / "config", c.lock);
    ASSERT_TRUE(held);
    ChildRun r = run_launcher(dir.path(), dir / "err.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
    if (std::string(c.lock) == "zelk.lock") {
      // login.lock was not taken: it is free for us now.
      EXPECT_TRUE(common::instance_lock_acquire(dir / "config", "login.lock"));
    }
  }
}

// Its own lock file cannot be opened (a directory in its place, as on storage it cannot write):
// the launcher goes on without a lock of its own, logging why, and ends only where every run
// without a display ends.
TEST(LauncherStartup, RunsWithoutItsLockWhenTheLockFileCannotBeOpened) {
  korvid::testing::TempDir dir;
  fs::create_directories(dir / "config" / "login.lock");
  ChildRun r = run_launcher(dir.path(), dir / "err.txt");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("файл блокировки недоступен"), std::string::npos) << r.err;
  const std::string log = testing::read_file(dir / "config" / "launcher.log");
  EXPECT_NE(log.find("launcher: слот входа: " + (dir / "config" / "login.lock").string()), std::string::npos) << log;
}

// Every run logs to launcher.log, the first one (no folder yet) included, and each one appends.
TEST(LauncherStartup, EveryRunLogsToTheFileFromTheFirstAndLeavesTheTerminalsLockFree) {
  korvid::testing::TempDir dir;
  const std::string config_line = "KorvidLogin: launcher: config " + (dir / "config").string();
  // No display: the run ends when its window loop cannot be made, after the start-up steps.
  ChildRun first = run_launcher(dir.path(), dir / "err1.txt");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err.find("launcher: config"), std::string::npos) << first.err;
  std::string log = testing::read_file(dir / "config" / "launcher.log");
  EXPECT_NE(log.find(config_line), std::string::npos) << log;
  EXPECT_NE(log.find("launcher: слот входа " + (dir / "config" / "login.lock").string()), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "config" / "login.lock"));
  ChildRun second = run_launcher(dir.path(), dir / "err2.txt");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err.find("launcher: config"), std::string::npos) << second.err;
  log = testing::read_file(dir / "config" / "launcher.log");
  const size_t at = log.find(config_line);
  EXPECT_NE(at, std::string::npos);
  EXPECT_NE(log.find(config_line, at + 1), std::string::npos) << log;
  EXPECT_TRUE(common::instance_lock_acquire(dir / "config", "zelk.lock"));
}

// A folder that cannot be made (a file in the way): the run goes on, logging to standard error
// why its log file is missing.
TEST(LauncherStartup, AFolderThatCannotBeMadeIsLoggedOnStandardError) {
  korvid::testing::TempDir dir;
  testing::write_file(dir / "config", "not a folder");
  ChildRun r = run_launcher(dir.path(), dir / "err.txt");
  EXPECT_NE(r.err.find("KorvidLogin: launcher: config " + (dir / "config").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: cannot create " + (dir / "config").string() + ": "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korvid::launcher
