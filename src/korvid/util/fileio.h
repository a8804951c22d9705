// The one small file layer every store writes through. Tests swap in a FileOps that fails,
// writes short or stops at any step, and check that every file is still old or new.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/util/result.h"

namespace korvid::fs {

namespace stdfs = std::filesystem;

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Every call returns an Error with the path and errno text instead of setting errno.
  virtual Result<int> open(const stdfs::path& path, int flags, mode_t mode);
  virtual Result<size_t> write(int fd, const void* data, size_t size);  // may write less
  virtual Result<size_t> read(int fd, void* data, size_t size);
  virtual Status fsync(int fd);
  virtual Status truncate(int fd, uint64_t size);
  virtual Status close(int fd);
  virtual Status rename(const stdfs::path& from, const stdfs::path& to);
  virtual Status remove(const stdfs::path& path);  // a missing file is not an error
  virtual Status fsync_dir(const stdfs::path& dir);
};

// The process's real file system.
FileOps& real_file_ops();

// Writes every byte, retrying short writes and EINTR.
Status write_all(FileOps& ops, int fd, std::string_view data);

struct AtomicWriteOptions {
  std::optional<stdfs::path> temp_path;  // default: the target with ".tmp" appended
  mode_t mode = 0644;
  // A target that is a symbolic link the user made stays one: the file it names is replaced.
  bool follow_symlink = false;
};

// Writes `data` to the temporary name, fsyncs it, renames it over `target` and fsyncs the
// directory. At every point of a crash the target holds the old content or the new one.
// On failure the temporary file is removed and the target left as it was.
Status write_file_atomic(const stdfs::path& target, std::string_view data, const AtomicWriteOptions& options = {},
                         FileOps& ops = real_file_ops());

// The path at the end of `path`'s symbolic links (`path` itself when it is none); a dangling
// link gives the path it names.
stdfs::path symlink_final_target(const stdfs::path& path);

// Reads a whole file; refuses files larger than `max_bytes` instead of loading them.
Result<std::string> read_file(const stdfs::path& path, size_t max_bytes = size_t{256} << 20,
                              FileOps& ops = real_file_ops());

// A file of what could not go where it belongs: `name` in `dir`, else in `fallback` when `dir`
// cannot take it (an empty fallback, or `dir` itself, is not tried). The path written, or the
// error of the last try.
Result<stdfs::path> write_side_file(const stdfs::path& dir, const stdfs::path& fallback, std::string_view name,
                                    std::string_view data, FileOps& ops = real_file_ops());

// "open /x/y: No such file or directory"
Error errno_error(std::string_view what, const stdfs::path& path, int err);

}  // namespace korvid::fs
