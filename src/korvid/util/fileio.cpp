/*
 * Wraps the POSIX file calls so that failures come back as error values, and builds atomic
 * replacement, a side-file fallback and a bounded read on top. The helpers open, change and close
 * files through the FileOps they are given, so a substitute can intercept each step; only symbolic
 * links are looked up directly through std::filesystem. An atomic write depends on its order:
 * write the temporary file, fsync, close, rename, then fsync the directory.
 */
#include "korvid/util/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace korvid::fs {

Error errno_error(std::string_view what, const stdfs::path& path, int err) {
  std::string msg(what);
  msg += ' ';
  msg += path.string();
  msg += ": ";
  msg += std::strerror(err);
  // ENOENT alone becomes NotFound, so a caller can tell an absent file from one that failed.
  return Error(err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, std::move(msg));
}

namespace {
// Descriptors are not tied to paths; errors on them name the operation only.
Error fd_error(std::string_view what, int err) {
  std::string msg(what);
  msg += ": ";
  msg += std::strerror(err);
  return Error(ErrorKind::Io, std::move(msg));
}
}  // namespace

Result<int> FileOps::open(const stdfs::path& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC is added to whatever the caller asks for, so the descriptor does not pass to a
    // program started with exec. An open interrupted by a signal is repeated.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_error("open", path, errno);
  return fd;
}

Result<size_t> FileOps::write(int fd, const void* data, size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fd_error("write", errno);
  return static_cast<size_t>(n);
}

Result<size_t> FileOps::read(int fd, void* data, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fd_error("read", errno);
  // Zero means end of file, which is what ends the loop in read_file.
  return static_cast<size_t>(n);
}

Status FileOps::fsync(int fd) {
  if (::fsync(fd) != 0) return fd_error("fsync", errno);
  return {};
}

Status FileOps::truncate(int fd, uint64_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fd_error("ftruncate", errno);
  return {};
}

Status FileOps::close(int fd) {
  // Linux releases the descriptor even when close reports an error; never retry it.
  if (::close(fd) != 0 && errno != EINTR) return fd_error("close", errno);
  return {};
}

Status FileOps::rename(const stdfs::path& from, const stdfs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_error("rename", from, errno);
  return {};
}

Status FileOps::remove(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error("remove", path, errno);
  return {};
}

Status FileOps::fsync_dir(const stdfs::path& dir) {
  // A bare file name has an empty parent path; the directory to sync is then the current one.
  auto fd = open(dir.empty() ? stdfs::path(".") : dir, O_RDONLY | O_DIRECTORY, 0);
  if (!fd) return fd.error();
  Status st = fsync(*fd);
  // The descriptor is closed even after a failed fsync, and the fsync error is the one reported
  // first.
  Status cl = close(*fd);
  if (!st) return st;
  return cl;
}

FileOps& real_file_ops() {
  static FileOps ops;
  return ops;
}

Status write_all(FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    auto n = ops.write(fd, data.data(), data.size());
    if (!n) return n.error();
    // A write that accepts nothing yet reports no error would otherwise keep this loop running
    // forever.
    if (*n == 0) return Error(ErrorKind::Io, "write: no progress");
    data.remove_prefix(*n);
  }
  return {};
}

stdfs::path symlink_final_target(const stdfs::path& path) {
  stdfs::path at = path;
  std::error_code ec;
  // A bound on the hops, so that a loop of links ends.
  for (int hops = 0; hops < 40 && stdfs::is_symlink(stdfs::symlink_status(at, ec)); ++hops) {
    stdfs::path to = stdfs::read_symlink(at, ec);
    if (ec) break;
    // A relative link is resolved from the directory holding the link, not the working directory:
    // /a/link pointing to b/c gives /a/b/c.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at;
}

Status write_file_atomic(const stdfs::path& link_or_target, std::string_view data, const AtomicWriteOptions& options,
                         FileOps& ops) {
  // A link the user made stays a link: the file it names is replaced, with the temporary file
  // beside it so that the rename stays on its file system.
  const stdfs::path target = options.follow_symlink ? symlink_final_target(link_or_target) : link_or_target;
  const bool through_link = target != link_or_target;
  stdfs::path tmp = options.temp_path ? (through_link ? target.parent_path() / options.temp_path->filename()
                                                      : *options.temp_path)
                                      : stdfs::path(target.string() + ".tmp");
  auto fd = ops.open(tmp, O_WRONLY | O_CREAT | O_TRUNC, options.mode);
  if (!fd) return fd.error();
  Status st = write_all(ops, *fd, data);
  // The data must reach the disk before the rename, or a crash could leave the target's name on a
  // file whose contents were never stored.
  if (st) st = ops.fsync(*fd);
  Status cl = ops.close(*fd);
  // Close can be the first call to report a failed write, so its error also stops the rename. An
  // earlier error is kept over it.
  if (st && !cl) st = cl;
  if (st) st = ops.rename(tmp, target);
  if (!st) {
    (void)ops.remove(tmp);
    return st;
  }
  // The rename is only durable once the directory entry is.
  return ops.fsync_dir(target.parent_path());
}

Result<stdfs::path> write_side_file(const stdfs::path& dir, const stdfs::path& fallback, std::string_view name,
                                    std::string_view data, FileOps& ops) {
  const stdfs::path first = dir / name;
  Status st = write_file_atomic(first, data, {}, ops);
  if (st) return first;
  if (fallback.empty() || fallback == dir) return st.error();
  const stdfs::path second = fallback / name;
  // When both places fail, the error carries the kind of the second and both messages joined by ";
  // ".
  if (Status again = write_file_atomic(second, data, {}, ops); !again)
    return Error(again.error().kind, st.error().message + "; " + again.error().message);
  return second;
}

Result<std::string> read_file(const stdfs::path& path, size_t max_bytes, FileOps& ops) {
  auto fd = ops.open(path, O_RDONLY, 0);
  if (!fd) return fd.error();
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = ops.read(*fd, buf, sizeof buf);
    if (!n) {
      (void)ops.close(*fd);
      return n.error().context(path.string());
    }
    if (*n == 0) break;
    // Checked before the append, so the string never grows past the limit; a file of exactly
    // max_bytes is accepted. Counting the bytes as they arrive also covers a file that grows while
    // being read.
    if (out.size() + *n > max_bytes) {
      (void)ops.close(*fd);
      return Error(ErrorKind::Invalid,
                   "read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes");
    }
    out.append(buf, *n);
  }
  (void)ops.close(*fd);
  return out;
}

}  // namespace korvid::fs
