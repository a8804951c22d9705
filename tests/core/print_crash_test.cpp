// A writer process is killed at every file step of an append, a seal and a rewrite; the next
// probe and the leftover pass must find the day as it was or as it was meant to become.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/print_test_support.h"
#include "support/dying_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using namespace korvid::core::testing;
using korvid::testing::DyingFileOps;
using korvid::testing::TempDir;

class PrintCrash : public ::testing::Test {
 protected:
  TempDir tmp;
  stdfs::path dir = tmp.path() / "src" / "SYM";
  stdfs::path day = day_file_path(dir, kDay);
  const std::vector<Print> old_prints = prints_at(kDay + 10, 5);

  std::vector<Print> stored() { return prints_of(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks); }

  // Runs `op` in a child that dies at file call `die_at` (never, when -1); the call count.
  int run_child(const std::function<void(fs::FileOps&)>& op, int die_at) {
    pid_t pid = ::fork();
    if (pid == 0) {
      DyingFileOps ops(die_at);
      op(ops);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return 0;
  }
  int count_calls(const std::function<void(fs::FileOps&)>& op) {
    DyingFileOps ops(-1);
    op(ops);
    return ops.calls;
  }
  std::string side_state() {
    std::string s;
    s += stdfs::exists(day) ? "day " : "- ";
    s += stdfs::exists(day_side_path(day, ".prints.old")) ? "old " : "- ";
    s += stdfs::exists(day_side_path(day, ".prints.new")) ? "new" : "-";
    return s;
  }
  void prepare(bool sealed) {
    stdfs::remove_all(dir);
    ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(old_prints)));
    if (sealed) {
      ASSERT_EQ(seal_day(dir, kDay)->state, DayState::Sealed);
    }
  }
};

TEST_F(PrintCrash, AppendKilledAtEveryStep) {
  auto op = [&](fs::FileOps& ops) { (void)append_day_block(dir, ident_of(), block_of(prints_at(kDay + 900, 4)), ops); };
  prepare(false);
  const int n = count_calls(op);
  for (int k = 0; k <= n; ++k) {
    SCOPED_TRACE(k);
    prepare(false);
    run_child(op, k);
    DayProbe p = probe_day(day);
    ASSERT_EQ(p.state, DayState::Open);
    std::vector<Print> got = stored();
    ASSERT_TRUE(got.size() == 5 || got.size() == 9);
    EXPECT_EQ(std::vector<Print>(got.begin(), got.begin() + 5), old_prints);
    // The next append cuts whatever the stop left and lands whole.
    ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 2000, 2))));
    EXPECT_FALSE(probe_day(day).torn_tail);
    EXPECT_EQ(stored().size(), got.size() + 2);
  }
}

// A stop during the very first append of a day may leave a header cut short; the day must
// still take the next append.
TEST_F(PrintCrash, FirstAppendKilledAtEveryStep) {
  auto op = [&](fs::FileOps& ops) { (void)append_day_block(dir, ident_of(), block_of(old_prints), ops); };
  stdfs::remove_all(dir);
  const int n = count_calls(op);
  for (int k = 0; k <= n; ++k) {
    SCOPED_TRACE(k);
    stdfs::remove_all(dir);
    run_child(op, k);
    std::vector<Print> got = stored();
    ASSERT_TRUE(got.empty() || got == old_prints);
    ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 2000, 2))));
    EXPECT_EQ(probe_day(day).state, DayState::Open);
    EXPECT_EQ(stored().size(), got.size() + 2);
  }
}

TEST_F(PrintCrash, SealKilledAtEveryStep) {
  auto op = [&](fs::FileOps& ops) { (void)seal_day(dir, kDay, ops); };
  prepare(false);
  const int n = count_calls(op);
  for (int k = 0; k <= n; ++k) {
    SCOPED_TRACE(k);
    prepare(false);
    run_child(op, k);
    DayState s = probe_day(day).state;
    ASSERT_TRUE(s == DayState::Open || s == DayState::Sealed);
    EXPECT_EQ(stored(), old_prints);
    ASSERT_EQ(seal_day(dir, kDay)->state, DayState::Sealed);
    EXPECT_EQ(stored(), old_prints);
  }
}

TEST_F(PrintCrash, RewriteKilledAtEveryStepRecoversThroughLeftovers) {
  std::vector<Print> all = old_prints;
  std::vector<Print> extra = prints_at(kDay + 5000, 6);
  all.insert(all.end(), extra.begin(), extra.end());
  auto op = [&](fs::FileOps& ops) { (void)rewrite_day_locked(dir, ident_of(), {block_of(all)}, ops); };
  prepare(true);
  const int n = count_calls(op);
  std::set<std::string> seen;
  for (int k = 0; k <= n; ++k) {
    SCOPED_TRACE(k);
    prepare(true);
    run_child(op, k);
    seen.insert(side_state());
    answer_rewrite_leftovers(dir);
    EXPECT_EQ(side_state(), "day - -");
    EXPECT_EQ(probe_day(day).state, DayState::Sealed);
    std::vector<Print> got = stored();
    EXPECT_TRUE(got == old_prints || got == all) << got.size();
  }
  // The three stops of the crash table all happened: a partial ".new" beside the day, the
  // gap between the renames, and the new day with ".old" beside it.
  EXPECT_TRUE(seen.count("day - new"));
  EXPECT_TRUE(seen.count("- old new"));
  EXPECT_TRUE(seen.count("day old -"));
}

// Two processes append to one day at once; the day lock keeps every block whole.
TEST_F(PrintCrash, TwoProcessesAppendUnderTheDayLock) {
  constexpr int kEach = 40;
  auto writer = [&](int base) {
    for (int i = 0; i < kEach; ++i) {
      if (!append_day_block(dir, ident_of(), block_of(prints_at(kDay + base + i, 30)))) ::_exit(1);
    }
  };
  stdfs::create_directories(dir);
  pid_t pid = ::fork();
  if (pid == 0) {
    writer(0);
    ::_exit(0);
  }
  writer(10000);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DayProbe p = probe_day(day);
  EXPECT_EQ(p.state, DayState::Open);
  EXPECT_FALSE(p.torn_tail);
  EXPECT_EQ(p.block_count, 2u * kEach);
  EXPECT_EQ(stored().size(), 2u * kEach * 30);
}

}  // namespace
}  // namespace korvid::core
