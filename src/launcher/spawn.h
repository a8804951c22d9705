// Starting the terminal and the installer: posix_spawn with an argument vector (no shell); the
// installer detached (a new session, stdio on /dev/null), the terminal with the launcher's
// stdio. The launcher does not wait for either.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::launcher {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // argv[0] is the program path; the error message is the system's description.
  virtual Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                              bool detached) = 0;
};

class PosixSpawner final : public Spawner {
 public:
  Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                      bool detached) override;
};

// The running program's path (/proc/self/exe).
Result<std::filesystem::path> self_exe_path();

}  // namespace korvid::launcher
