// Runs the real program: start-up log lines in order, a clean exit on SIGINT, and a second
// instance refused with status 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/file_util.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using korvid::testing::slurp;

struct Child {
  pid_t pid = -1;
  std::string log_path;
};

// Starts Korvid with its own configuration directory and no display, stderr to a file.
Child start(const std::string& config_dir, const std::string& log_path) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("ZELK_", 0) == 0 ||
        v.rfind("KORVID_CONFIG_DIR=", 0) == 0 || v.rfind("SPDLOG_LEVEL=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("ZELK_CONFIG_DIR=" + config_dir);
  env.push_back("ZELK_TRACE=book,feed");
  env.push_back("KORVID_LOG_STYLE=never");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string bin = KORVID_BIN;
  std::string symbol_flag = "--symbol";
  std::string symbol = "BTCUSDT";
  char* argv[] = {bin.data(), symbol_flag.data(), symbol.data(), nullptr};
  Child c;
  c.log_path = log_path;
  if (posix_spawn(&c.pid, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (slurp(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The exit status, or -1 when the process did not end in time (it is then killed).
int wait_exit(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(KorvidProcess, StartsInOrderStopsOnSigintAndRefusesASecondInstance) {
  korvid::testing::TempDir dir;
  Child first = start(dir.path().string(), (dir / "first.log").string());
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(wait_for_text(first.log_path, "adapter: not started (autoconnect is off)", 20s)) << slurp(first.log_path);

  Child second = start(dir.path().string(), (dir / "second.log").string());
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(wait_exit(second.pid, 20s), 2);
  EXPECT_NE(slurp(second.log_path).find("second instance refused, lock: "), std::string::npos);
  EXPECT_EQ(slurp(second.log_path).find("Zelk starting"), std::string::npos);

  kill(first.pid, SIGINT);
  EXPECT_EQ(wait_exit(first.pid, 20s), 0);

  const std::string log = slurp(first.log_path);
  const char* in_order[] = {
      "trace: on (book,feed)",         "config: ",
      "single instance: ",             "Zelk starting (symbol=BTCUSDT)",
      "adapter: autoconnect is off, not started", "Renderer backend: Авто",
      "Workspace restored: 1 window(s)", "Initial subscriptions queued: 0",
  };
  size_t pos = 0;
  for (const char* line : in_order) {
    size_t at = log.find(line, pos);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (at != std::string::npos) pos = at;
  }
  EXPECT_NE(log.find("CoreEventLoop started"), std::string::npos);
}

}  // namespace
