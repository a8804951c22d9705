/*
 * Checks the lock that keeps a second instance from starting on the same directory and file name.
 * Each test acquires it in a fresh temporary directory and then tries again from the same process,
 * from a forked child or after the guard has gone. The lock lives as long as its guard object, so
 * the scopes in these tests are part of what they check.
 */
#include "korvid/common/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_util.h"
#include "support/temp_dir.h"

namespace korvid::common {
namespace {

namespace stdfs = std::filesystem;
using testing::put_file;
using testing::slurp;
using testing::TempDir;

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit).
template <class F>
int in_child(F body) {
  pid_t pid = ::fork();
  // Leaves through _exit so the child runs neither exit handlers nor destructors of the copied
  // stack, such as the one of the parent's TempDir. Test failures recorded in the child would not
  // reach the parent, so bodies report by returning 0 or 1.
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(InstanceLock, FirstStartCreatesDirectoryAndEmptyFile) {
  TempDir tmp;
  stdfs::path dir = tmp.path() / "a" / "b" / "config";
  auto lock = instance_lock_acquire(dir, "zelk.lock");
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  EXPECT_EQ(lock->path(), dir / "zelk.lock");
  EXPECT_TRUE(stdfs::is_regular_file(dir / "zelk.lock"));
  EXPECT_EQ(stdfs::file_size(dir / "zelk.lock"), 0u);
  // Close-on-exec: a started program does not carry the lock away.
  EXPECT_TRUE(::fcntl(lock->native_handle(), F_GETFD) & FD_CLOEXEC);
}

TEST(InstanceLock, SecondAcquireIsRefusedInThisProcessAndInAChild) {
  TempDir tmp;
  auto first = instance_lock_acquire(tmp.path(), "zelk.lock");
  ASSERT_TRUE(first.ok());

  // The refusal must hold inside one process too. Locks owned by a process, such as fcntl record
  // locks, would let this call through.
  auto second = instance_lock_acquire(tmp.path(), "zelk.lock");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, ErrorKind::Busy);
  EXPECT_EQ(second.error().message, "уже запущен: " + (tmp.path() / "zelk.lock").string());

  stdfs::path dir = tmp.path();
  // The child inherits the parent's open descriptor through fork, yet its own attempt must still
  // be refused as Busy.
  int child = in_child([&] {
    auto r = instance_lock_acquire(dir, "zelk.lock");
    return !r.ok() && r.error().kind == ErrorKind::Busy ? 0 : 1;
  });
  EXPECT_EQ(child, 0);

  // Another file name in the same directory is a different lock.
  EXPECT_TRUE(instance_lock_acquire(tmp.path(), "login.lock").ok());
}

TEST(InstanceLock, ReleasedWhenTheGuardGoes) {
  TempDir tmp;
  {
    auto first = instance_lock_acquire(tmp.path(), "zelk.lock");
    ASSERT_TRUE(first.ok());
    InstanceLock moved = std::move(*first);  // moving keeps the lock
    // Both objects are alive here, the moved-from one and the new holder. The lock must stay held
    // now and be free once the block ends.
    EXPECT_FALSE(instance_lock_acquire(tmp.path(), "zelk.lock").ok());
  }
  EXPECT_TRUE(instance_lock_acquire(tmp.path(), "zelk.lock").ok());

  // A lock held by a child that ended is free at once.
  stdfs::path dir = tmp.path();
  int child = in_child([&] { return instance_lock_acquire(dir, "zelk.lock").ok() ? 0 : 1; });
  EXPECT_EQ(child, 0);
  EXPECT_TRUE(instance_lock_acquire(tmp.path(), "zelk.lock").ok());
}

// The presence of the file does not mean the lock is held, and acquiring must not truncate what is
// there.
TEST(InstanceLock, LeftoverFileKeepsItsContent) {
  TempDir tmp;
  put_file(tmp.path() / "zelk.lock", "old pid 42");
  auto lock = instance_lock_acquire(tmp.path(), "zelk.lock");
  ASSERT_TRUE(lock.ok());
  EXPECT_EQ(slurp(tmp.path() / "zelk.lock"), "old pid 42");
}

TEST(InstanceLock, DirectoryThatIsAFileIsAnIoError) {
  TempDir tmp;
  put_file(tmp.path() / "plain", "x");
  auto lock = instance_lock_acquire(tmp.path() / "plain", "zelk.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().kind, ErrorKind::Io);
  std::string prefix = (tmp.path() / "plain" / "zelk.lock").string() + ": ";
  // rfind with position 0 is a starts-with test. The size check below then requires some reason
  // after the path, whose wording is left open.
  EXPECT_EQ(lock.error().message.rfind(prefix, 0), 0u) << lock.error().message;
  EXPECT_GT(lock.error().message.size(), prefix.size());
}

}  // namespace
}  // namespace korvid::common
