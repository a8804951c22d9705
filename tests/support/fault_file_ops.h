// A FileOps for tests: counts every call and fails the one at `fail_at` (0-based), or cuts
// every write short. Rerun a scenario with fail_at = 0, 1, 2, ... to walk each error path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvid/util/fileio.h"

namespace korvid::testing {

class FaultFileOps : public fs::FileOps {
 public:
  std::optional<int> fail_at;  // index of the call that fails
  bool short_writes = false;   // each write takes at most half of what it is given
  int calls = 0;
  std::vector<std::string> log;  // "open", "write", ... in call order

  Result<int> open(const fs::stdfs::path& p, int flags, mode_t mode) override {
    if (step("open")) return Error(ErrorKind::Io, "injected open failure");
    return fs::FileOps::open(p, flags, mode);
  }
  Result<size_t> write(int fd, const void* data, size_t size) override {
    if (step("write")) return Error(ErrorKind::Io, "injected write failure");
    if (short_writes && size > 1) size /= 2;
    return fs::FileOps::write(fd, data, size);
  }
  Result<size_t> read(int fd, void* data, size_t size) override {
    if (step("read")) return Error(ErrorKind::Io, "injected read failure");
    return fs::FileOps::read(fd, data, size);
  }
  Status fsync(int fd) override {
    if (step("fsync")) return Error(ErrorKind::Io, "injected fsync failure");
    return fs::FileOps::fsync(fd);
  }
  Status truncate(int fd, uint64_t size) override {
    if (step("truncate")) return Error(ErrorKind::Io, "injected truncate failure");
    return fs::FileOps::truncate(fd, size);
  }
  Status close(int fd) override {
    // The descriptor is released even when close fails, as on Linux.
    bool fail = step("close");
    Status st = fs::FileOps::close(fd);
    if (fail) return Error(ErrorKind::Io, "injected close failure");
    return st;
  }
  Status rename(const fs::stdfs::path& a, const fs::stdfs::path& b) override {
    if (step("rename")) return Error(ErrorKind::Io, "injected rename failure");
    return fs::FileOps::rename(a, b);
  }
  Status remove(const fs::stdfs::path& p) override {
    if (step("remove")) return Error(ErrorKind::Io, "injected remove failure");
    return fs::FileOps::remove(p);
  }
  Status fsync_dir(const fs::stdfs::path& d) override {
    if (step("fsync_dir")) return Error(ErrorKind::Io, "injected fsync_dir failure");
    return fs::FileOps::fsync_dir(d);
  }

 private:
  bool step(const char* what) {
    log.emplace_back(what);
    int index = calls++;
    return fail_at && index == *fail_at;
  }
};

}  // namespace korvid::testing
