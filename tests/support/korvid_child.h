// Runs the real program as a child: its own configuration base, no display unless one is
// given, standard error to a file; and the waits the process tests need.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/file_util.h"

extern char** environ;

namespace korvid::testing {

struct KorvidChild {
  pid_t pid = -1;
  std::string log_path;
};

// `extra_env` entries ("NAME=value") are added after the inherited environment, which loses
// its display, configuration and log-filter variables.
// `open_files`, when above 0, is the child's open-file limit (set by a shell that then becomes it).
inline KorvidChild start_korvid(const std::string& bin, const std::string& config_dir, const std::string& log_path,
                                const std::vector<std::string>& extra_env = {}, unsigned open_files = 0) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("ZELK_", 0) == 0 ||
        v.rfind("KORVID_CONFIG_DIR=", 0) == 0 || v.rfind("KORVID_A11Y_DUMP=", 0) == 0 ||
        v.rfind("SPDLOG_LEVEL=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("ZELK_CONFIG_DIR=" + config_dir);
  env.push_back("ZELK_TRACE=book,feed");
  env.push_back("KORVID_LOG_STYLE=never");
  for (const auto& e : extra_env) env.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string exe = bin;
  std::string symbol_flag = "--symbol";
  std::string symbol = "BTCUSDT";
  std::vector<char*> argv = {exe.data(), symbol_flag.data(), symbol.data(), nullptr};
  std::string shell = "/bin/sh", dash_c = "-c";
  std::string limited = "ulimit -n " + std::to_string(open_files) + " && exec \"$0\" \"$@\"";
  if (open_files > 0) argv.insert(argv.begin(), {shell.data(), dash_c.data(), limited.data()});
  KorvidChild c;
  c.log_path = log_path;
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

inline bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (slurp(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The exit status, or -1 when the process did not end in time (it is then killed).
inline int wait_exit(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// What an X client command prints on the display (xdotool), empty when it fails.
inline std::string x_command(const std::string& display, const std::string& cmd) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + display + " " + cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace korvid::testing
