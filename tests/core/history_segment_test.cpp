/*
 * Tests the segment files that hold history blocks: a data file for each period and an index file
 * beside it. The data file is the authority, so most tests damage one of the two files and then
 * check that reading or appending brings them back in line, without losing a block that can still
 * be read. Salvage and append are also run with a failure injected at each file operation in turn.
 * The last test breaks the process-wide lock and expects writers to refuse.
 */
#include "korvid/core/history_segment.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "core/print_test_support.h"
#include "korvid/core/history_candle.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using korvid::core::testing::slurp;
using korvid::core::testing::spill;
using korvid::testing::FaultFileOps;
using korvid::testing::LogCapture;
using korvid::testing::TempDir;

constexpr uint64_t kMar = 1709251200;  // 2024-03-01
constexpr uint64_t kApr = 1711929600;  // 2024-04-01

// The candles are always one minute apart, whatever tag the block gets.
std::string payload_of(uint64_t t, int n = 2) {
  std::vector<Candle> c;
  for (int i = 0; i < n; ++i) c.push_back({t + 60u * static_cast<unsigned>(i), 1, 2, 0.5, 1.5, 10, 3});
  return encode_candle_payload(c);
}

// The data and index paths name the March 2024 candle files, so they only match blocks whose time
// lies in that month. The directory does not exist until the first append or until a test creates
// it.
class Segment : public ::testing::Test {
 protected:
  TempDir tmp;
  stdfs::path dir = tmp.path() / "history" / "binance_futures" / "BTCUSDT";
  stdfs::path data = dir / "2024-03.candles.zelk";
  stdfs::path index = dir / "2024-03.candles.idx";

  // The last time is that of the final candle, so n must be at least 1; 0 would wrap the unsigned
  // product. A failed ASSERT here ends only this helper, and the calling test goes on.
  void append(uint64_t t, uint32_t tag = 60, int n = 2) {
    ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, tag, t, t + 60u * (n - 1), payload_of(t, n)));
  }
  // Not a plain query: reading also repairs, so this call may rebuild the index or cut a torn
  // tail. Tests that check file sizes rely on it running first.
  size_t block_count() { return segment_read_blocks(dir, SegmentKind::Candles).size(); }
};

TEST(SegmentFormat, PeriodsHeadersAndEntries) {
  EXPECT_EQ(segment_period_text(SegmentKind::Candles, 0), "1970-01");
  EXPECT_EQ(segment_period_text(SegmentKind::Depth, 0), "1970-01-01");
  EXPECT_EQ(segment_period_text(SegmentKind::Trades, 1710460800), "2024-03-15");
  EXPECT_EQ(segment_period_start("2024-03"), 1709251200);
  // Only a month parses here; a day, a month 13 or a year before 1970 gives 0.
  EXPECT_EQ(segment_period_start("2024-03-15"), 0);
  EXPECT_EQ(segment_period_start("1960-01"), 0);
  EXPECT_EQ(segment_period_start("+2024-03"), 1709251200);
  EXPECT_EQ(segment_period_start("2024-13"), 0);
  std::string h = build_segment_header(SegmentKind::Depth, "2024-03");
  ASSERT_EQ(h.size(), 40u);
  EXPECT_EQ(h.substr(0, 8), std::string("ZELKSEG\n"));
  // After the 8-byte magic come the version at 8, the kind at 12 and the start of the period at
  // 20.
  EXPECT_EQ(get_u32(bytes_of(h) + 8), 3u);
  EXPECT_EQ(get_u32(bytes_of(h) + 12), 2u);
  EXPECT_EQ(get_u64(bytes_of(h) + 20), 1709251200u);
  std::string blk = build_segment_block(SegmentKind::Candles, 60, 5, 6, "abc");
  // A 40-byte header and three payload bytes. The CRC at offset 28 covers the payload only.
  EXPECT_EQ(blk.size(), 43u);
  EXPECT_EQ(get_u32(bytes_of(blk) + 28), crc32_ieee("abc"));
  EXPECT_EQ(blk.substr(40), "abc");
  IndexEntry e{40, 3, 7, 5, 6, 60, SegmentKind::Candles};
  EXPECT_EQ(encode_index_entry(e).size(), 40u);
  // Offset 40, plus the 40-byte block header, plus a payload of 3. An overflowing sum is held at
  // the maximum, so a corrupt entry cannot wrap round to a small offset that looks valid.
  EXPECT_EQ(e.block_end(), 83u);
  EXPECT_EQ((IndexEntry{UINT64_MAX - 10, 100, 0, 0, 0, 0, SegmentKind::Candles}).block_end(), UINT64_MAX);
  // With no entries the end is the size of the file header, which is where the first block goes.
  EXPECT_EQ(index_end({}), 40u);
}

TEST_F(Segment, FirstAppendCreatesTheFiles) {
  std::string p = payload_of(kMar);
  auto r = segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar + 60, p);
  ASSERT_TRUE(r);
  // File header, block header, payload. The index has no header of its own, so one entry makes 40
  // bytes.
  EXPECT_EQ(r->data_bytes, 40 + 40 + p.size());
  EXPECT_EQ(r->index_bytes, 40u);
  EXPECT_EQ(stdfs::file_size(index), 40u);
  auto blocks = segment_read_blocks(dir, SegmentKind::Candles);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].payload, p);
  EXPECT_EQ(blocks[0].tag, 60u);
  // Another month goes to another file; the period order holds whatever the listing says.
  append(kApr);
  // Two days before March 1 is February 28, appended last but listed first.
  append(kMar - 86400 * 2);
  auto files = segment_list_files(dir, SegmentKind::Candles);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].data.filename(), "2024-02.candles.zelk");
  EXPECT_EQ(files[2].index.filename(), "2024-04.candles.idx");
  EXPECT_TRUE(segment_any_exists(dir));
  EXPECT_EQ(segment_candle_intervals(dir), std::vector<uint64_t>{60});
}

TEST_F(Segment, HeaderOnlyFileIsInLine) {
  stdfs::create_directories(dir);
  spill(data, build_segment_header(SegmentKind::Candles, "2024-03"));
  EXPECT_EQ(block_count(), 0u);
  // A file without blocks needs no index, so reading must not create an empty one.
  EXPECT_FALSE(stdfs::exists(index));
}

TEST_F(Segment, MissingIndexIsRebuiltFromTheData) {
  append(kMar);
  append(kMar + 3600);
  stdfs::remove(index);
  LogCapture logs;
  EXPECT_EQ(block_count(), 2u);
  // Two entries of 40 bytes, written back by the read above.
  EXPECT_EQ(stdfs::file_size(index), 80u);
  EXPECT_TRUE(logs.contains("history segment " + index.string() + ": recovered 2 block(s)"));
}

TEST_F(Segment, TornIndexEntryIsCutAndFoundAgain) {
  append(kMar);
  append(kMar + 3600);
  // Leaves one whole entry and half of the second. The half is useless, but its block is intact in
  // the data and gets indexed again.
  stdfs::resize_file(index, 60);
  EXPECT_EQ(block_count(), 2u);
  EXPECT_EQ(stdfs::file_size(index), 80u);
}

TEST_F(Segment, DataEndingInsideABlockIsCut) {
  append(kMar);
  uint64_t one = stdfs::file_size(data);
  append(kMar + 3600);
  // The second block loses 10 bytes while its index entry stays, so both files must be cut back to
  // the first block.
  stdfs::resize_file(data, stdfs::file_size(data) - 10);
  LogCapture logs;
  EXPECT_EQ(block_count(), 1u);
  EXPECT_EQ(stdfs::file_size(data), one);
  EXPECT_EQ(stdfs::file_size(index), 40u);
  EXPECT_TRUE(logs.contains("history segment " + index.string() + ": torn tail truncated at " + std::to_string(one)));
  // The next append lands where the cut was made.
  append(kMar + 7200);
  EXPECT_EQ(block_count(), 2u);
}

TEST_F(Segment, EntryBeyondTheDataIsDropped) {
  append(kMar);
  // The entry starts exactly where the data ends and claims 100 bytes that do not exist.
  std::string extra = encode_index_entry({stdfs::file_size(data), 100, 0, kMar, kMar, 60, SegmentKind::Candles});
  spill(index, slurp(index) + extra);
  EXPECT_EQ(block_count(), 1u);
  EXPECT_EQ(stdfs::file_size(index), 40u);
}

TEST_F(Segment, OverwrittenPayloadFailsItsCrc) {
  append(kMar);
  append(kMar + 3600);
  std::string bytes = slurp(data);
  // Hits the sixth payload byte of the first block. The file keeps its length, so this is damage
  // inside a block and not a torn tail: nothing may be cut, and the block behind it stays
  // readable.
  bytes[40 + 40 + 5] ^= 0x10;
  spill(data, bytes);
  LogCapture logs;
  EXPECT_EQ(block_count(), 1u);
  EXPECT_TRUE(logs.contains("history segment: block at 40 fails its CRC, skipped"));
  EXPECT_EQ(stdfs::file_size(index), 80u);  // the entry stays
  auto bad = segment_unreadable_blocks(dir, SegmentKind::Candles);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], (UnreadableBlock{kMar, kMar + 60, 60}));
  auto stats = segment_file_stats(dir, SegmentKind::Candles);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].entries, 2u);
  EXPECT_EQ(stats[0].unreadable, 1u);
}

TEST_F(Segment, ForeignHeadersAreSkippedWithAWarning) {
  append(kMar);
  std::string bytes = slurp(data);
  bytes[12] = 2;  // the header says depth
  spill(data, bytes);
  LogCapture logs;
  EXPECT_EQ(block_count(), 0u);
  EXPECT_TRUE(logs.contains("history segment " + data.string() + ": kind 2 does not match its name"));
  // The low byte of the version; the wrong kind from before is still in place, but the version is
  // what gets reported.
  bytes[8] = 4;
  spill(data, bytes);
  EXPECT_EQ(block_count(), 0u);
  EXPECT_TRUE(logs.contains("history segment: unsupported version 4"));
  EXPECT_TRUE(logs.contains("history segment " + data.string() + ": foreign or unsupported header"));
  // Appending there would add blocks no reader takes: refused.
  EXPECT_FALSE(segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar, payload_of(kMar)));
}

TEST_F(Segment, AppendReindexesALostEntryFirst) {
  append(kMar);
  append(kMar + 3600);
  // The second block is now in the data but not in the index. The append must index it again
  // before adding its own entry, or the index would have a hole.
  stdfs::resize_file(index, 40);
  LogCapture logs;
  append(kMar + 7200);
  EXPECT_TRUE(logs.contains("history segment " + index.string() + ": recovered 1 block(s)"));
  auto entries = segment_read_index(index, SegmentKind::Candles);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].offset, entries[1].block_end());
  // Each block starts where the one before it ends, and the last ends with the file.
  EXPECT_EQ(index_end(entries), stdfs::file_size(data));
}

TEST_F(Segment, ShortHeaderFileIsStartedAnew) {
  stdfs::create_directories(dir);
  // Seven bytes cannot hold the 40-byte header, so there is no block to lose by starting over.
  spill(data, "ZELKSEG");
  append(kMar);
  EXPECT_EQ(block_count(), 1u);
}

TEST_F(Segment, SalvageRewritesReadableBlocks) {
  append(kMar);
  append(kMar + 3600);
  append(kMar + 7200);
  std::string bytes = slurp(data);
  auto entries = segment_read_index(index, SegmentKind::Candles);
  // 40 bytes of block header and 5 of payload: the middle block of three fails its CRC.
  bytes[entries[1].offset + 45] ^= 1;
  spill(data, bytes);
  LogCapture logs;
  auto r = segment_salvage(dir, SegmentKind::Candles);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->unreadable, 1u);
  EXPECT_EQ(r->dropped, 1u);
  auto after = segment_read_index(index, SegmentKind::Candles);
  ASSERT_EQ(after.size(), 2u);
  // The kept blocks are packed together from the header on, so the third block moves into the
  // place of the second and the index offsets are written anew.
  EXPECT_EQ(after[0].offset, 40u);
  EXPECT_EQ(after[1].first, kMar + 7200);
  EXPECT_EQ(block_count(), 2u);
  EXPECT_TRUE(logs.contains("history segment: " + data.string() + " salvaged — 1 unreadable block(s) dropped"));
  // Neither the new files nor the replaced ones may remain after a success.
  for (const char* leftover : {".new", ".old"}) {
    EXPECT_FALSE(stdfs::exists(data.string() + leftover));
    EXPECT_FALSE(stdfs::exists(index.string() + leftover));
  }
}

TEST_F(Segment, SalvageKeepsAFileWithNoReadableBlock) {
  append(kMar);
  std::string bytes = slurp(data);
  // 40 + 40 + 5, inside the payload of the only block.
  bytes[85] ^= 1;
  spill(data, bytes);
  LogCapture logs;
  auto r = segment_salvage(dir, SegmentKind::Candles);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->unreadable, 1u);
  EXPECT_EQ(r->dropped, 0u);  // found, not dropped: nothing may call it repaired
  EXPECT_EQ(slurp(data), bytes);
  EXPECT_TRUE(logs.contains("history segment: " + data.string() + " has no readable block, kept as is"));
}

// A salvage failing at any step keeps every readable block reachable; the next salvage
// finishes or drops what the failed one left.
TEST_F(Segment, SalvageFailingAtEveryStep) {
  // Starts from an empty directory each time: the first block is damaged and the second readable,
  // so a salvage has one block to drop and one to keep.
  auto prepare = [&] {
    stdfs::remove_all(dir);
    append(kMar);
    append(kMar + 3600);
    std::string bytes = slurp(data);
    bytes[85] ^= 1;
    spill(data, bytes);
  };
  prepare();
  // A run without a failure counts the file operations, which gives the loop its bound. It needs
  // the same starting state as the later runs, or the numbers would point at other steps.
  FaultFileOps counting;
  ASSERT_TRUE(segment_salvage(dir, SegmentKind::Candles, counting));
  for (int fail_at = 0; fail_at < counting.calls; ++fail_at) {
    prepare();
    FaultFileOps ops;
    ops.fail_at = fail_at;
    (void)segment_salvage(dir, SegmentKind::Candles, ops);
    EXPECT_GE(block_count(), 1u) << fail_at;  // the readable block never goes missing
    // Runs with the normal file operations and must finish from whatever state the failed run
    // left.
    auto again = segment_salvage(dir, SegmentKind::Candles);
    ASSERT_TRUE(again) << fail_at;
    EXPECT_EQ(block_count(), 1u) << fail_at;
    EXPECT_TRUE(segment_unreadable_blocks(dir, SegmentKind::Candles).empty()) << fail_at;
    // Only the data file and its index; a leftover from either run would raise the count.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 2) << fail_at;
  }
}

// Also with an unindexed block to find again first: a failed read during that repair must
// not pass for a torn tail and cut the block off.
TEST_F(Segment, AppendFailingAtEveryStepKeepsEarlierBlocks) {
  for (bool lost_entry : {false, true}) {
    auto prepare = [&] {
      stdfs::remove_all(dir);
      append(kMar);
      if (lost_entry) {
        append(kMar + 300);
        stdfs::resize_file(index, 40);
      }
    };
    // The unindexed block counts as well, since the repair has to find it again.
    const size_t before = lost_entry ? 2 : 1;
    auto op = [&](fs::FileOps& ops) {
      return segment_append_block(dir, SegmentKind::Candles, 60, kMar + 600, kMar + 600, payload_of(kMar + 600, 1),
                                  ops);
    };
    prepare();
    FaultFileOps counting;
    ASSERT_TRUE(op(counting));
    for (int fail_at = 0; fail_at < counting.calls; ++fail_at) {
      SCOPED_TRACE(::testing::Message() << "lost " << lost_entry << " fail_at " << fail_at);
      prepare();
      FaultFileOps ops;
      ops.fail_at = fail_at;
      bool done = op(ops).ok();
      size_t n = block_count();
      // A failed append may still have put its block in the data before the failing step, so both
      // counts are allowed. Reported success is stricter: the block must then be there.
      EXPECT_TRUE(n == before || n == before + 1);
      if (done) {
        EXPECT_EQ(n, before + 1);
      }
      // The store must stay writable after a failure, with the next block following what was kept.
      append(kMar + 900);
      EXPECT_EQ(block_count(), n + 1);
    }
  }
}

// A broken lock stays broken for the process, so this runs in a child.
TEST_F(Segment, BrokenLockRefusesWriters) {
  append(kMar);
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      // The guard is destroyed while the exception unwinds, and that is what marks the lock as
      // broken. A normal release would not.
      auto g = history_segment_lock().write();
      throw 1;
    } catch (int) {
    }
    auto a = segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar, payload_of(kMar));
    auto s = segment_salvage(dir, SegmentKind::Candles);
    bool ok = !a && a.error().message == "history segment lock" && !s && s.error().message == "history segment lock";
    // Without its index the file would normally be repaired on reading. With the lock broken the
    // reader must not write, so it returns nothing and leaves the index missing.
    stdfs::remove(index);
    // The result travels as the exit status, because a failed expectation in the child would not
    // reach the parent. Leaving through _exit skips destructors and exit handlers that belong to
    // the parent.
    ok = ok && segment_read_blocks(dir, SegmentKind::Candles).empty() && !stdfs::exists(index);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked first, since the exit status means nothing if a signal ended the child.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvid::core
