#include "korvid/util/fileio.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/file_util.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid {
namespace {
using testing::slurp;

using testing::FaultFileOps;
using testing::TempDir;

TEST(AtomicWrite, WritesAndReplaces) {
  TempDir dir;
  auto target = dir / "app.toml";
  ASSERT_TRUE(fs::write_file_atomic(target, "one"));
  EXPECT_EQ(slurp(target), "one");
  ASSERT_TRUE(fs::write_file_atomic(target, "two"));
  EXPECT_EQ(slurp(target), "two");
  EXPECT_FALSE(fs::stdfs::exists(dir / "app.toml.tmp"));
}

TEST(AtomicWrite, ShortWritesAreCompleted) {
  TempDir dir;
  FaultFileOps ops;
  ops.short_writes = true;
  std::string data(10000, 'x');
  ASSERT_TRUE(fs::write_file_atomic(dir / "f", data, {}, ops));
  EXPECT_EQ(slurp(dir / "f"), data);
}

// Fail every step of a save in turn: the save reports the failure, and the target holds the
// old content or, when only the final directory fsync failed, the new one. An fsync failure
// is never reported as success.
TEST(AtomicWrite, EveryFailingStepLeavesOldOrNew) {
  FaultFileOps probe;
  {
    TempDir dir;
    ASSERT_TRUE(fs::write_file_atomic(dir / "f", "new", {}, probe));
  }
  const int steps = probe.calls;
  ASSERT_GE(steps, 5);
  // Steps after the rename only make the new name durable.
  int rename_step = 0;
  while (probe.log[static_cast<size_t>(rename_step)] != "rename") ++rename_step;
  for (int n = 0; n < steps; ++n) {
    SCOPED_TRACE("fail at step " + std::to_string(n) + " (" + probe.log[static_cast<size_t>(n)] + ")");
    TempDir dir;
    auto target = dir / "f";
    ASSERT_TRUE(fs::write_file_atomic(target, "old"));
    FaultFileOps ops;
    ops.fail_at = n;
    Status st = fs::write_file_atomic(target, "new", {}, ops);
    EXPECT_FALSE(st.ok());
    std::string now = slurp(target);
    EXPECT_TRUE(now == "old" || now == "new") << now;
    EXPECT_EQ(now, n > rename_step ? "new" : "old");
    if (probe.log[static_cast<size_t>(n)] != "remove") {
      EXPECT_FALSE(fs::stdfs::exists(dir / "f.tmp"));
    }
  }
}

TEST(AtomicWrite, CustomTemporaryName) {
  TempDir dir;
  fs::AtomicWriteOptions opt;
  opt.temp_path = dir / "x.new";
  ASSERT_TRUE(fs::write_file_atomic(dir / "x", "data", opt));
  EXPECT_EQ(slurp(dir / "x"), "data");
  EXPECT_FALSE(fs::stdfs::exists(dir / "x.new"));
}

// A writer killed at an arbitrary moment leaves the file old or new, never torn.
TEST(AtomicWrite, KilledWriterLeavesOldOrNew) {
  TempDir dir;
  auto target = dir / "state";
  const std::string a(1 << 20, 'a');
  const std::string b(1 << 20, 'b');
  ASSERT_TRUE(fs::write_file_atomic(target, a));
  for (int round = 0; round < 12; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        if (!fs::write_file_atomic(target, (i % 2) ? a : b)) _exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + round * 3));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own";
    std::string now = slurp(target);
    ASSERT_TRUE(now == a || now == b) << "torn file of " << now.size() << " bytes";
  }
}

TEST(ReadFile, RefusesOversizedAndMissing) {
  TempDir dir;
  ASSERT_TRUE(fs::write_file_atomic(dir / "big", std::string(100, 'z')));
  auto r = fs::read_file(dir / "big", 99);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
  auto m = fs::read_file(dir / "none");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace korvid
