// A FileOps for crash tests run in a forked child: counts file calls and at call `die_at` ends
// the process on the spot. A write that dies first writes half of its bytes, as a stop in the
// middle of a write would.
#pragma once

#include <unistd.h>

#include "korvid/util/fileio.h"

namespace korvid::testing {

class DyingFileOps : public fs::FileOps {
 public:
  explicit DyingFileOps(int die_at) : die_at_(die_at) {}
  int calls = 0;
  Result<int> open(const fs::stdfs::path& p, int f, mode_t m) override {
    step();
    return fs::FileOps::open(p, f, m);
  }
  Result<size_t> write(int fd, const void* d, size_t n) override {
    if (calls++ == die_at_) {
      (void)fs::FileOps::write(fd, d, n / 2);
      ::_exit(0);
    }
    return fs::FileOps::write(fd, d, n);
  }
  Result<size_t> read(int fd, void* d, size_t n) override {
    step();
    return fs::FileOps::read(fd, d, n);
  }
  Status fsync(int fd) override {
    step();
    return fs::FileOps::fsync(fd);
  }
  Status close(int fd) override {
    step();
    return fs::FileOps::close(fd);
  }
  Status rename(const fs::stdfs::path& a, const fs::stdfs::path& b) override {
    step();
    return fs::FileOps::rename(a, b);
  }
  Status remove(const fs::stdfs::path& p) override {
    step();
    return fs::FileOps::remove(p);
  }
  Status fsync_dir(const fs::stdfs::path& d) override {
    step();
    return fs::FileOps::fsync_dir(d);
  }

 private:
  void step() {
    if (calls++ == die_at_) ::_exit(0);
  }
  int die_at_;
};

}  // namespace korvid::testing
