#include "korvid/core/print_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/print_test_support.h"
#include "korvid/core/history_paths.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using namespace korvid::core::testing;
using korvid::testing::FaultFileOps;
using korvid::testing::TempDir;

class PrintStore : public ::testing::Test {
 protected:
  TempDir tmp;
  stdfs::path root = tmp.path() / "history";
  stdfs::path dir = history_instrument_dir(root, "binance:futures", "BTCUSDT");

  Result<uint64_t> write(const std::vector<Print>& p, std::vector<CoverRange> covers = {}, uint64_t step = 1) {
    return print_store_write(dir, "binance:futures", "BTCUSDT", step, p, covers);
  }
  void write_cover_file(const std::string& name, std::string_view bytes) {
    stdfs::create_directories(dir);
    spill(dir / name, bytes);
  }
};

TEST_F(PrintStore, BatchAcrossMidnightWritesTwoDays) {
  std::vector<Print> p{{static_cast<int64_t>(kDay + kDaySeconds), 5, 1, 0},
                       {static_cast<int64_t>(kDay + kDaySeconds - 1), 6, 2, 1}};
  ASSERT_EQ(*write(p), 2u);
  auto days = list_day_files(dir);
  ASSERT_EQ(days.size(), 2u);
  PrintRead r = print_store_read(dir, 0, UINT64_MAX);
  ASSERT_EQ(r.prints.size(), 2u);
  EXPECT_EQ(r.prints[0].price, 6);  // sorted by time
  // A range cutting a block keeps only its own prints.
  PrintRead edge = print_store_read(dir, kDay + kDaySeconds - 1, kDay + kDaySeconds);
  ASSERT_EQ(edge.prints.size(), 1u);
  EXPECT_EQ(edge.prints[0].price, 6);
}

TEST_F(PrintStore, ReadSortsBlocksThatAreOutOfOrder) {
  std::vector<Print> backwards{{static_cast<int64_t>(kDay + 9), 1, 1, 0}, {static_cast<int64_t>(kDay + 3), 2, 1, 0}};
  PrintBlock b = block_of(backwards);
  b.first_time = kDay + 3;
  std::vector<Print> later = prints_at(kDay + 5, 2);
  stdfs::create_directories(dir);
  spill(day_file_path(dir, kDay), open_day_bytes(ident_of(), {b, block_of(later)}));
  PrintRead r = print_store_read(dir, kDay, kDay + 100);
  ASSERT_EQ(r.prints.size(), 4u);
  std::vector<int64_t> times;
  for (const Print& p : r.prints) times.push_back(p.time - static_cast<int64_t>(kDay));
  EXPECT_EQ(times, (std::vector<int64_t>{3, 5, 6, 9}));
}


// Block header times are not under the CRC: a header may claim the range while prints lie
// outside it, at either end of a block in order or anywhere in a block out of order.
TEST_F(PrintStore, ReadTestsThePrintsAgainstTheRangeNotTheBlockHeader) {
  struct Case {
    const char* name;
    std::vector<uint64_t> offsets;  // print times after kDay, in block order
    std::vector<int64_t> kept;      // times after kDay read back for [kDay + 10, kDay + 20)
  };
  const std::vector<Case> cases{
      {"in order, all inside", {10, 12, 19}, {10, 12, 19}},
      {"in order, first before", {9, 12, 19}, {12, 19}},
      {"in order, last after", {10, 12, 20}, {10, 12}},
      {"out of order, ends inside, middle after", {11, 25, 12}, {11, 12}},
      {"out of order, ends inside, middle before", {15, 2, 11}, {11, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(dir);
    std::vector<Print> p;
    for (uint64_t o : c.offsets) p.push_back({static_cast<int64_t>(kDay + o), 7, 1, 0});
    PrintBlock b = block_of(p);
    b.first_time = kDay + 10;
    b.last_time = kDay + 19;
    stdfs::create_directories(dir);
    spill(day_file_path(dir, kDay), open_day_bytes(ident_of(), {b}));
    PrintRead r = print_store_read(dir, kDay + 10, kDay + 20);
    std::vector<int64_t> times;
    for (const Print& q : r.prints) times.push_back(q.time - static_cast<int64_t>(kDay));
    EXPECT_EQ(times, c.kept);
    EXPECT_EQ(r.dropped_blocks, 0u);
  }
}
TEST_F(PrintStore, LargeDayIsCutIntoBlocksOf4096) {
  ASSERT_TRUE(write(prints_at(kDay, 10000, 3)));
  DayProbe p = probe_day(day_file_path(dir, kDay));
  ASSERT_EQ(p.block_count, 3u);
  EXPECT_EQ(p.blocks[0].rows, 4096u);
  EXPECT_EQ(p.blocks[1].rows, 4096u);
  EXPECT_EQ(p.blocks[2].rows, 1808u);
}

TEST_F(PrintStore, SealedDayIsRewrittenWithOldThenNewPrints) {
  ASSERT_TRUE(write(prints_at(kDay + 100, 3)));
  seal_days_before(dir, kDay + kDaySeconds);
  ASSERT_EQ(probe_day(day_file_path(dir, kDay)).state, DayState::Sealed);
  std::vector<Print> batch = prints_at(kDay + 50, 2);
  ASSERT_TRUE(write(batch));
  ASSERT_TRUE(write(batch));  // twice: stored twice, no deduplication
  DayProbe p = probe_day(day_file_path(dir, kDay));
  EXPECT_EQ(p.state, DayState::Sealed);
  PrintRead r = print_store_read(dir, kDay, kDay + kDaySeconds);
  ASSERT_EQ(r.prints.size(), 7u);
  EXPECT_EQ(r.prints[0].time, static_cast<int64_t>(kDay + 50));
  EXPECT_EQ(r.prints[1].time, static_cast<int64_t>(kDay + 50));
  EXPECT_EQ(r.prints[6].time, static_cast<int64_t>(kDay + 102));
}

// A cover is a promise that the prints are on disk: it is written only after them.
TEST_F(PrintStore, FailedPrintsLeaveNoCover) {
  ASSERT_TRUE(write(prints_at(kDay, 2)));
  auto r = write(prints_at(kDay + 10, 2), {{kDay, kDay + 3600}}, 7);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the day file belongs to another instrument");
  EXPECT_TRUE(read_cover_ranges(dir).empty());
  EXPECT_EQ(print_store_gaps(dir, kDay, kDay + 3600), (std::vector<CoverRange>{{kDay, kDay + 3600}}));
  EXPECT_EQ(write(std::vector<Print>{{-1, 5, 1, 0}}).error().message, "a print carries a negative time or price");
}

TEST_F(PrintStore, EveryFailingStepOfAWriteLeavesNoCoverOverMissingPrints) {
  auto prepare = [&] {
    stdfs::remove_all(root);
    ASSERT_TRUE(write(prints_at(kDay + 5, 3)));
    seal_days_before(dir, kDay + kDaySeconds);
  };
  prepare();
  FaultFileOps counting;
  ASSERT_TRUE(print_store_write(dir, "binance:futures", "BTCUSDT", 1, prints_at(kDay + 7000, 4),
                                std::vector<CoverRange>{{kDay + 7000, kDay + 7004}}, counting));
  for (int fail_at = 0; fail_at < counting.calls; ++fail_at) {
    prepare();
    FaultFileOps ops;
    ops.fail_at = fail_at;
    auto r = print_store_write(dir, "binance:futures", "BTCUSDT", 1, prints_at(kDay + 7000, 4),
                               std::vector<CoverRange>{{kDay + 7000, kDay + 7004}}, ops);
    answer_rewrite_leftovers(dir);
    PrintRead read = print_store_read(dir, kDay + 7000, kDay + 7004);
    // The old prints are never lost; a cover exists only over prints that are there.
    EXPECT_EQ(print_store_read(dir, kDay, kDay + 10).prints.size(), 3u) << fail_at;
    if (read.covered_until == kDay + 7004) {
      EXPECT_EQ(read.prints.size(), 4u) << fail_at;
    }
    if (r) {
      EXPECT_EQ(read.prints.size(), 4u) << fail_at;
    }
  }
}

// A day written batch by batch is synced once, at the end; a writer dropped before its end
// reports nothing stored, and a later writer of the day cuts what it left half written.
TEST_F(PrintStore, DayWriterSyncsOnceAndAnUnfinishedDayIsNoWholeDay) {
  FaultFileOps ops;
  {
    PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, kDay + 5, ops);
    for (int batch = 0; batch < 3; ++batch) ASSERT_TRUE(w.add(prints_at(kDay + batch * 10000, 5000)));
    ASSERT_EQ(*w.finish(), 15000u);
  }
  // The new header and its directory entry, then the three batches at once.
  EXPECT_EQ(std::count(ops.log.begin(), ops.log.end(), "fsync"), 3) << ::testing::PrintToString(ops.log);
  EXPECT_EQ(print_store_read(dir, kDay, kDay + kDaySeconds).prints.size(), 15000u);

  const uint64_t next = kDay + kDaySeconds;
  {
    PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, next);
    ASSERT_TRUE(w.add(prints_at(next, 100)));
    // Dropped unfinished, as a cancel or a failing file leaves it.
  }
  EXPECT_EQ(print_store_gaps(dir, next, next + 100), (std::vector<CoverRange>{{next, next + 100}}));
  // A torn tail of such a day is cut by the next writer, which then adds to what is whole.
  auto bytes = slurp(day_file_path(dir, next));
  spill(day_file_path(dir, next), bytes.substr(0, bytes.size() - 7));
  {
    PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, next);
    ASSERT_TRUE(w.add(prints_at(next + 200, 10)));
    ASSERT_EQ(*w.finish(), 10u);
  }
  EXPECT_EQ(print_store_read(dir, next, next + kDaySeconds).prints.size(), 10u);

  // Prints of another day are refused; a failing sync reports nothing stored.
  PrintDayWriter other(dir, "binance:futures", "BTCUSDT", 1, kDay);
  EXPECT_FALSE(other.add(prints_at(next, 1)));
  FaultFileOps failing;
  PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, next, failing);
  ASSERT_TRUE(w.add(prints_at(next + 300, 10)));
  failing.fail_at = failing.calls;
  EXPECT_FALSE(w.finish());
}

// The day file a writer leaves equals its batches sorted one by one and cut into blocks, for
// batches in order, out of order only in their last block, and out of order throughout.
TEST_F(PrintStore, DayWriterLaysOutEachBatchSortedInBlocks) {
  auto late_last = [](std::vector<Print> p) {
    p.back().time = p.front().time + 3;
    return p;
  };
  auto reversed = [](std::vector<Print> p) {
    std::reverse(p.begin(), p.end());
    return p;
  };
  const size_t n = 2 * kPrintsPerBlock + 808;
  const std::vector<std::vector<std::vector<Print>>> cases = {
      {prints_at(kDay + 10, n)},
      {late_last(prints_at(kDay + 10, n))},
      {prints_at(kDay + 10, 5), reversed(prints_at(kDay + 20000, n, 2)), prints_at(kDay + 40000, 1)},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    stdfs::remove_all(dir);
    PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, kDay);
    std::string want = encode_day_header(ident_of());
    uint64_t rows = 0;
    for (const std::vector<Print>& batch : cases[c]) {
      ASSERT_TRUE(w.add(batch)) << c;
      std::vector<Print> sorted = batch;
      std::stable_sort(sorted.begin(), sorted.end(), [](const Print& a, const Print& b) { return a.time < b.time; });
      for (const PrintBlock& b : blocks_of_prints(sorted)) want += build_block_bytes(b);
      rows += batch.size();
    }
    ASSERT_EQ(*w.finish(), rows) << c;
    EXPECT_TRUE(slurp(day_file_path(dir, kDay)) == want) << c;
  }
}

// A batch with a print that is not of the day writes nothing and names the first fault.
TEST_F(PrintStore, DayWriterRefusesABatchByItsFirstFault) {
  struct Case {
    size_t at;
    Print bad;
    std::string_view says;
    Print later;  // a fault further on, of the other kind, is not the one named
  };
  const Print outside{static_cast<int64_t>(kDay + kDaySeconds + 5), 5, 1, 0};
  const Print negative{-7, -7, 1, 0};
  const Case cases[] = {
      {kPrintsPerBlock + 7, {static_cast<int64_t>(kDay + 5), -1, 1, 0}, "negative", outside},
      {2 * kPrintsPerBlock + 1, {-1, 5, 1, 0}, "negative", outside},
      {5, {static_cast<int64_t>(kDay + kDaySeconds), 5, 1, 0}, "outside", negative},
      {kPrintsPerBlock, {static_cast<int64_t>(kDay - 1), 5, 1, 0}, "outside", negative},
  };
  for (const Case& c : cases) {
    stdfs::remove_all(dir);
    std::vector<Print> batch = prints_at(kDay + 10, 3 * kPrintsPerBlock);
    batch[c.at] = c.bad;
    batch[c.at + 100] = c.later;
    PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, kDay);
    Status st = w.add(batch);
    ASSERT_FALSE(st) << c.at;
    EXPECT_NE(st.error().message.find(c.says), std::string::npos) << st.error().message;
    EXPECT_FALSE(stdfs::exists(day_file_path(dir, kDay))) << c.at;
  }
}

TEST_F(PrintStore, DayWriterMergesIntoASealedDay) {
  ASSERT_TRUE(write(prints_at(kDay + 5, 3)));
  seal_days_before(dir, kDay + kDaySeconds);
  PrintDayWriter w(dir, "binance:futures", "BTCUSDT", 1, kDay);
  ASSERT_TRUE(w.add(prints_at(kDay + 100, 4)));
  ASSERT_TRUE(w.add(prints_at(kDay + 1, 2)));
  ASSERT_EQ(*w.finish(), 6u);
  EXPECT_EQ(probe_day(day_file_path(dir, kDay)).state, DayState::Sealed);
  PrintRead r = print_store_read(dir, kDay, kDay + kDaySeconds);
  ASSERT_EQ(r.prints.size(), 9u);
  EXPECT_TRUE(std::is_sorted(r.prints.begin(), r.prints.end(),
                             [](const Print& a, const Print& b) { return a.time < b.time; }));
}

TEST_F(PrintStore, CoversGiveCoveredUntilAndGaps) {
  ASSERT_TRUE(write({}, {{100, 200}, {150, 300}, {200, 100}}));
  PrintRead a = print_store_read(dir, 120, 400);
  EXPECT_TRUE(a.prints.empty());
  EXPECT_EQ(a.covered_until, 300u);
  EXPECT_EQ(print_store_gaps(dir, 120, 400), (std::vector<CoverRange>{{300, 400}}));
  EXPECT_EQ(print_store_read(dir, 50, 400).covered_until, 50u);
  EXPECT_EQ(print_store_gaps(dir, 50, 400), (std::vector<CoverRange>{{50, 100}, {300, 400}}));
  EXPECT_EQ(print_store_read(dir, 150, 160).covered_until, 160u);
  EXPECT_TRUE(print_store_gaps(dir, 150, 160).empty());
  EXPECT_EQ(print_store_read(dir, 10, 10).covered_until, 10u);
  EXPECT_EQ(read_cover_ranges(dir).size(), 2u);  // (200, 100) is never stored
}

TEST_F(PrintStore, CoverFilesToleratePartialRecords) {
  std::string rec(20, '\0');
  put_u64(reinterpret_cast<unsigned char*>(rec.data()), 10);
  put_u64(reinterpret_cast<unsigned char*>(rec.data()) + 8, 20);
  write_cover_file("1970-01-01.cover", rec);
  EXPECT_EQ(read_cover_ranges(dir), (std::vector<CoverRange>{{10, 20}}));
}

TEST_F(PrintStore, PruneKeepsRecentDaysAndTheCutoffDateCover) {
  const uint64_t now = kDay + 12 * 3600;
  const uint64_t old_day = kDay - 90 * kDaySeconds;
  ASSERT_TRUE(write(prints_at(old_day + 5, 2), {{old_day, old_day + 10}}));
  ASSERT_TRUE(write(prints_at(old_day - kDaySeconds, 2), {{old_day - kDaySeconds, old_day - kDaySeconds + 9}}));
  ASSERT_TRUE(write(prints_at(kDay, 2)));
  stdfs::path stale = root / "binance_spot.stale" / "ETHUSDT";
  stdfs::create_directories(stale);
  spill(day_file_path(stale, old_day), "x");

  EXPECT_EQ(print_store_prune(root, now, 0).days_deleted, 0u);
  PruneCounts c = print_store_prune(root, now, 90);
  EXPECT_EQ(c.days_deleted, 2u);
  EXPECT_FALSE(stdfs::exists(day_file_path(dir, old_day)));
  EXPECT_TRUE(stdfs::exists(dir / (format_ymd(static_cast<int64_t>(old_day / kDaySeconds)) + ".cover")));
  EXPECT_FALSE(stdfs::exists(dir / (format_ymd(static_cast<int64_t>(old_day / kDaySeconds) - 1) + ".cover")));
  EXPECT_TRUE(stdfs::exists(day_file_path(dir, kDay)));
  EXPECT_TRUE(stdfs::exists(day_file_path(stale, old_day)));
}

// A rewrite stopped between its renames leaves no day file; the next write must not start
// a fresh day beside the sealed ".prints.old" and so lose it later.
TEST_F(PrintStore, WriteSettlesAnInterruptedRewriteFirst) {
  ASSERT_TRUE(write(prints_at(kDay + 1, 3)));
  seal_days_before(dir, kDay + kDaySeconds);
  stdfs::path day = day_file_path(dir, kDay);
  stdfs::rename(day, day_side_path(day, ".prints.old"));
  spill(day_side_path(day, ".prints.new"), "complete or not, never acknowledged");
  ASSERT_TRUE(write(prints_at(kDay + 500, 2)));
  EXPECT_FALSE(stdfs::exists(day_side_path(day, ".prints.new")));
  EXPECT_EQ(print_store_read(dir, kDay, kDay + kDaySeconds).prints.size(), 5u);
  answer_rewrite_leftovers(dir);
  EXPECT_EQ(print_store_read(dir, kDay, kDay + kDaySeconds).prints.size(), 5u);
}

// A day cut short loses the prints of its torn block; a day that cannot be opened or read
// gives none. Either way the covers stop claiming what is not readable, so the range shows as
// a gap and is fetched again.
TEST_F(PrintStore, ADayCutShortOrUnreadableNoLongerCoversWhatItLost) {
  const uint64_t end = kDay + 20000;
  struct Row {
    const char* name;
    std::function<void(const stdfs::path& day)> damage;
    uint64_t readable_until;  // the covers end here (kDay: nothing stays covered)
    uint64_t unreadable_days;
  } rows[] = {
      {"cut in the middle of the last block",
       [](const stdfs::path& day) { stdfs::resize_file(day, stdfs::file_size(day) - 100); }, 0, 0},
      {"a directory in the day file's place",
       [](const stdfs::path& day) {
         stdfs::remove(day);
         stdfs::create_directories(day / "x");
       },
       kDay, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    stdfs::remove_all(root);
    const std::vector<Print> prints = prints_at(kDay, 3 * kPrintsPerBlock);
    ASSERT_TRUE(write(prints, {{kDay, end}}));
    ASSERT_EQ(print_store_read(dir, kDay, end).covered_until, end);
    const stdfs::path day = day_file_path(dir, kDay);
    r.damage(day);
    PrintRead read = print_store_read(dir, kDay, end);
    EXPECT_EQ(read.unreadable_days, r.unreadable_days);
    EXPECT_LT(read.prints.size(), prints.size());
    // The covers end where the readable prints do.
    const uint64_t until = r.readable_until ? r.readable_until : static_cast<uint64_t>(read.prints.back().time) + 1;
    EXPECT_EQ(print_store_read(dir, kDay, end).covered_until, until);
    EXPECT_FALSE(print_store_gaps(dir, kDay, end).empty());
  }
}

// A day whose file cannot be opened counts as unreadable (no longer as an empty day).
TEST_F(PrintStore, ADayThatCannotBeOpenedIsUnreadable) {
  ASSERT_TRUE(write(prints_at(kDay, 10)));
  struct FailDayOpen : fs::FileOps {
    Result<int> open(const stdfs::path& p, int flags, mode_t mode) override {
      if (p.extension() == ".prints") return Error(ErrorKind::Io, "injected open failure");
      return fs::FileOps::open(p, flags, mode);
    }
  } ops;
  DayBlockViews v = read_day_block_views(dir, kDay, kDay + kDaySeconds, kPrintReadBudget, ops);
  EXPECT_TRUE(v.blocks.empty());
  EXPECT_EQ(v.unreadable_days, std::vector<uint64_t>{kDay});
}

}  // namespace
}  // namespace korvid::core
