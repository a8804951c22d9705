// Single-instance lock: an exclusive, non-blocking lock over a whole lock file, tied to the
// open file description (fcntl F_OFD_SETLK). A second acquire refuses while a guard lives,
// in this process as in any other; the descriptor is close-on-exec, so children started by
// the holder do not keep the lock. The file is never written, truncated or removed.
#pragma once

#include <filesystem>
#include <string_view>

#include "korvid/util/result.h"

namespace korvid::common {

class InstanceLock {
 public:
  InstanceLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  InstanceLock(InstanceLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  const std::filesystem::path& path() const { return path_; }
  int native_handle() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// dir / file_name.
std::filesystem::path instance_lock_path(const std::filesystem::path& dir, std::string_view file_name);

// Creates `dir` with its parents, opens (creating, never truncating) dir/file_name and locks it.
// Errors: ErrorKind::Busy when another holder has the lock, message "уже запущен: {path}";
// ErrorKind::Io for anything else, message "{path}: {error}".
Result<InstanceLock> instance_lock_acquire(const std::filesystem::path& dir, std::string_view file_name);

}  // namespace korvid::common
