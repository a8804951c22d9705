/*
 * Takes an exclusive lock on a file and hands the open descriptor to a move-only guard, whose
 * destructor closes it and so gives the lock up. Acquisition goes in order: make the directory,
 * open the file, lock it. A failure at any step comes back as an Error with no descriptor left
 * open.
 */
#include "korvid/common/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvid::common {
namespace stdfs = std::filesystem;

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    // Without this the moved-from guard's destructor would close the descriptor that this one now
    // owns.
    other.fd_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  // Closing the last descriptor of the description releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

stdfs::path instance_lock_path(const stdfs::path& dir, std::string_view file_name) {
  return dir / stdfs::path(std::string(file_name));
}

namespace {
Error io_error(const stdfs::path& path, const std::string& what) {
  return Error(ErrorKind::Io, path.string() + ": " + what);
}
}  // namespace

Result<InstanceLock> instance_lock_acquire(const stdfs::path& dir, std::string_view file_name) {
  stdfs::path path = instance_lock_path(dir, file_name);
  std::error_code ec;
  // An empty dir leaves a path relative to the working directory, so there is nothing to create.
  if (!dir.empty()) {
    stdfs::create_directories(dir, ec);
    if (ec) return io_error(path, ec.message());
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io_error(path, std::strerror(errno));

  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file and beyond
  fl.l_pid = 0;  // required for OFD locks
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    // Kept before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) {
      return Error(ErrorKind::Busy, "уже запущен: " + path.string());
    }
    return io_error(path, std::strerror(err));
  }
  return InstanceLock(std::move(path), fd);
}

}  // namespace korvid::common
