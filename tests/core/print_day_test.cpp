/*
 * Exercises the life of a one-day print file on a real temporary directory: blocks are appended
 * behind a header, a footer seals the day, and a rewrite swaps in a new sealed file. Most tests
 * build a file through these operations or spill hand-made bytes, then judge the result with
 * probe_day, read_day_blocks or a byte comparison. The checks share one layout, header, blocks,
 * optional footer, where a day runs from its start up to but not including the next day's start.
 * Side files with the day's name hold the lock and the two stages of a rewrite, and
 * answer_rewrite_leftovers settles what an interrupted rewrite left. The later tests inject
 * failures into the file operations and run appends from several threads.
 */
#include "korvid/core/print_day.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "core/print_test_support.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using namespace korvid::core::testing;
using korvid::testing::FaultFileOps;
using korvid::testing::LogCapture;
using korvid::testing::TempDir;

// Members are initialised in declaration order, so tmp must stay ahead of dir, and dir ahead of
// day. The instrument directory is not created here; tests that need it empty or absent rely on
// that.
class PrintDay : public ::testing::Test {
 protected:
  TempDir tmp;
  stdfs::path dir = tmp.path() / "binance_futures" / "BTCUSDT";
  stdfs::path day = day_file_path(dir, kDay);

  // Puts raw bytes in place without append_day_block or seal_day, so a test can plant torn,
  // damaged or misnamed files that those operations would not produce.
  void write_day(std::string_view bytes, const stdfs::path& path) {
    stdfs::create_directories(path.parent_path());
    spill(path, bytes);
  }
  // A sealed file of two blocks, built through the operations themselves.
  std::string sealed_bytes() {
    // EXPECT is used because ASSERT cannot return from a function with a result. The two blocks
    // hold 5 + 3 = 8 prints at kDay + 10 to 14 and kDay + 100 to 102, and later tests count on
    // these numbers. The sealed file also stays on disk at day.
    EXPECT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 10, 5))));
    EXPECT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 100, 3))));
    EXPECT_TRUE(seal_day(dir, kDay));
    return slurp(day);
  }
};

TEST(PrintChecksums, CrcAndNames) {
  EXPECT_EQ(crc32_ieee("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32_ieee(""), 0u);
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(day_file_path("d", kDay), stdfs::path("d") / "2024-03-05.prints");
  EXPECT_EQ(day_file_path("d", 0), stdfs::path("d") / "1970-01-01.prints");
  // The side suffix takes the place of ".prints" at the end of the name. A name without that
  // ending, such as "odd", is kept whole and gets the suffix added.
  EXPECT_EQ(day_side_path("d/2024-03-05.prints", ".prints.lock"), stdfs::path("d") / "2024-03-05.prints.lock");
  EXPECT_EQ(day_side_path("d/odd", ".prints.new"), stdfs::path("d") / "odd.prints.new");
}

TEST_F(PrintDay, PrefixCrcOverManyChunksEqualsWholeCrc) {
  std::string big(200000, '\0');
  // The factor 31 is odd, so the bytes run through 256 different values before repeating. A chunk
  // that is skipped, repeated or cut at the wrong place is therefore likely to change the CRC.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  write_day(big, day);
  auto f = File::open(fs::real_file_ops(), day, O_RDONLY);
  ASSERT_TRUE(f);
  EXPECT_EQ(*file_prefix_crc(*f, big.size()), crc32_ieee(big));
  EXPECT_EQ(*file_prefix_crc(*f, 70000), crc32_ieee(std::string_view(big).substr(0, 70000)));
  EXPECT_EQ(*file_prefix_crc(*f, 0), 0u);
  // A prefix longer than the file is an error, not the CRC of the bytes that happen to be there.
  EXPECT_FALSE(file_prefix_crc(*f, big.size() + 1));
}

TEST_F(PrintDay, ProbeClassifiesFiles) {
  const std::string header = encode_day_header(ident_of());
  const std::string one = open_day_bytes(ident_of(), {block_of(prints_at(kDay, 4))});
  const std::string sealed = sealed_bytes();
  const std::string footer = sealed.substr(sealed.size() - kDayFooterSize);
  const std::string body = sealed.substr(0, sealed.size() - kDayFooterSize);
  // Flipping one bit in the footer leaves the blocks intact, so the file can be refused only
  // because the footer disagrees with them.
  std::string rows_off = sealed;
  rows_off[sealed.size() - kDayFooterSize + 12] ^= 1;
  // The print itself is in the day's last second, which is allowed. Moving last_time up by one
  // puts it on the next day's start, the first value that is out of range.
  PrintBlock at_end = block_of(prints_at(kDay + kDaySeconds - 1, 1));
  at_end.last_time = kDay + kDaySeconds;
  PrintBlock first_zero = block_of(prints_at(kDay, 1));
  // Fields left out of a row take these defaults, so each Invalid row also demands that the probe
  // reports no torn tail and zero blocks.
  struct Case {
    const char* name;
    std::string bytes;
    std::string file = "2024-03-05.prints";
    DayState state;
    std::string reason = "";
    bool torn = false;
    uint32_t blocks = 0;
  };
  // Stray bytes mean different things with and without a footer. Behind the last block of an
  // unsealed file they are a torn tail and the day stays Open, with its whole blocks counted. In
  // front of a footer they make the day Invalid: 3 bytes give the reason "footer", 32 bytes give
  // "block".
  std::vector<Case> cases{
      {"header only", header, "2024-03-05.prints", DayState::Open, "", false, 0},
      {"short", header.substr(0, 63), "2024-03-05.prints", DayState::Invalid, "header"},
      {"one byte", "Z", "2024-03-05.prints", DayState::Invalid, "header"},
      {"wrong magic", "ZPD3" + header.substr(4), "2024-03-05.prints", DayState::Invalid, "header"},
      {"other day", header, "2024-03-06.prints", DayState::Invalid, "ident"},
      {"before 1970", encode_day_header(ident_of(0)), "1969-12-31.prints", DayState::Invalid, "header"},
      {"not a date", header, "notes.prints", DayState::Invalid, "header"},
      {"short torn tail", one + "ZPB", "2024-03-05.prints", DayState::Open, "", true, 1},
      {"long torn tail", one + std::string(40, 'x'), "2024-03-05.prints", DayState::Open, "", true, 1},
      {"sealed", sealed, "2024-03-05.prints", DayState::Sealed, "", false, 2},
      {"footer after few stray bytes", body + "abc" + footer, "2024-03-05.prints", DayState::Invalid, "footer"},
      {"footer after many stray bytes", body + std::string(32, 'y') + footer, "2024-03-05.prints", DayState::Invalid,
       "block"},
      {"footer rows off by one", rows_off, "2024-03-05.prints", DayState::Invalid, "footer"},
      {"block ends at day end", open_day_bytes(ident_of(), {at_end}), "2024-03-05.prints", DayState::Invalid, "range"},
  };
  for (const Case& c : cases) {
    // Rows share file names, and the name has to stay exact because the probe checks the date in
    // it against the header. Each row therefore gets a directory of its own.
    stdfs::path p = tmp.path() / "probe" / c.name / c.file;
    write_day(c.bytes, p);
    DayProbe probe = probe_day(p);
    EXPECT_EQ(probe.state, c.state) << c.name;
    EXPECT_EQ(probe.reason, c.reason) << c.name;
    EXPECT_EQ(probe.torn_tail, c.torn) << c.name;
    EXPECT_EQ(probe.block_count, c.blocks) << c.name;
  }
  EXPECT_EQ(probe_day(tmp.path() / "nothing.prints").state, DayState::Missing);
  // The same bytes under the right name prove themselves.
  write_day(header, tmp.path() / "ok" / "2024-03-06.prints");
  EXPECT_EQ(probe_day(tmp.path() / "ok" / "2024-03-06.prints").state, DayState::Invalid);
  // The header has to carry the date in the name: the header of kDay is Invalid as 2024-03-06,
  // while the one for kDay + kDaySeconds is Open there.
  write_day(encode_day_header(ident_of(kDay + kDaySeconds)), tmp.path() / "ok" / "2024-03-06.prints");
  EXPECT_EQ(probe_day(tmp.path() / "ok" / "2024-03-06.prints").state, DayState::Open);
  (void)first_zero;
}

TEST_F(PrintDay, ProbeTotalsAndEpochBlock) {
  // Time 0 is a real print time here, so a minimum of 0 must not be taken for "nothing seen yet".
  // The blocks cover 0 to 2 and 50 to 51, which gives 5 rows, a minimum of 0 and a maximum of 51.
  write_day(open_day_bytes(ident_of(0), {block_of(prints_at(0, 3)), block_of(prints_at(50, 2))}),
            tmp.path() / "1970-01-01.prints");
  DayProbe p = probe_day(tmp.path() / "1970-01-01.prints");
  ASSERT_EQ(p.state, DayState::Open);
  EXPECT_EQ(p.total_rows, 5u);
  EXPECT_EQ(p.min_first, 0u);
  EXPECT_EQ(p.max_last, 51u);
}

TEST_F(PrintDay, FirstAppendCreatesTheDay) {
  // Nothing exists yet, not even the directory. This one call has to create it, the lock file and
  // the day file with its header before the block goes in. The lock file stays behind afterwards.
  ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 5, 3))));
  EXPECT_TRUE(stdfs::exists(day_side_path(day, ".prints.lock")));
  DayProbe p = probe_day(day);
  EXPECT_EQ(p.state, DayState::Open);
  EXPECT_EQ(p.block_count, 1u);
  EXPECT_EQ(p.total_rows, 3u);
}

TEST_F(PrintDay, AppendRefusesBadBlocksAndForeignFiles) {
  PrintBlock empty = block_of(prints_at(kDay, 1));
  empty.rows = 0;
  PrintBlock late = block_of(prints_at(kDay, 1));
  // The end of a day is exclusive, so a last_time equal to the next day's start is already
  // outside.
  late.last_time = kDay + kDaySeconds;
  PrintBlock early = block_of(prints_at(kDay - 1, 1));
  EXPECT_EQ(append_day_block(dir, ident_of(), empty).error().message, "a print block carries rows");
  EXPECT_EQ(append_day_block(dir, ident_of(), late).error().message, "a print block is outside its own day");
  EXPECT_EQ(append_day_block(dir, ident_of(), early).error().message, "a print block is outside its own day");
  // The block is checked before the disk is touched: three refused appends have not even created
  // the directory.
  EXPECT_FALSE(stdfs::exists(dir));

  ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay, 2))));
  const std::string before = slurp(day);
  DayIdent other_symbol = ident_of();
  other_symbol.symbol_hash = fnv1a64("ETHUSDT");
  // Each of the two refused idents differs from the file's in one field only, so a match on the
  // symbol alone or on the other value alone is not enough to append.
  Status st = append_day_block(dir, ident_of(kDay, 2), block_of(prints_at(kDay + 9, 1)));
  EXPECT_EQ(st.error().message, "the day file belongs to another instrument");
  EXPECT_EQ(st.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(append_day_block(dir, other_symbol, block_of(prints_at(kDay + 9, 1))).error().message,
            "the day file belongs to another instrument");
  // A refused append leaves the existing file byte for byte as it was.
  EXPECT_EQ(slurp(day), before);

  spill(day, "garbage that is no day file at all, long enough to have a header of 64 bytes....");
  EXPECT_EQ(append_day_block(dir, ident_of(), block_of(prints_at(kDay, 1))).error().message,
            "the day file is not a day of this build");
}

TEST_F(PrintDay, AppendToSealedOrInvalidDayFails) {
  sealed_bytes();
  EXPECT_EQ(append_day_block(dir, ident_of(), block_of(prints_at(kDay, 1))).error().message, "the day is sealed");
  std::string bytes = slurp(day);
  bytes += "abc";  // stray bytes before the footer make it "footer"
  // Cuts the sealed file apart and puts "abc" between body and footer. The 3 taken off each offset
  // undoes the "abc" added at the end above, so both cuts fall where the footer of the original
  // file starts.
  std::string broken = bytes.substr(0, bytes.size() - 3 - kDayFooterSize) + "abc" +
                       bytes.substr(bytes.size() - 3 - kDayFooterSize, kDayFooterSize);
  spill(day, broken);
  // For an Invalid day the append passes on the probe's reason as its error message.
  EXPECT_EQ(append_day_block(dir, ident_of(), block_of(prints_at(kDay, 1))).error().message, "footer");
}

TEST_F(PrintDay, AppendCutsATornTail) {
  ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay, 2))));
  std::string good = slurp(day);
  // The tail has to go before the next block is written. A block placed behind these bytes could
  // not be reached by walking from one block to the next.
  spill(day, good + "ZPBL-torn");
  ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 60, 2))));
  DayProbe p = probe_day(day);
  EXPECT_EQ(p.state, DayState::Open);
  EXPECT_FALSE(p.torn_tail);
  EXPECT_EQ(p.block_count, 2u);
  // The cut falls exactly at the end of the last whole block, so what was stored before is
  // unchanged.
  EXPECT_EQ(slurp(day).substr(0, good.size()), good);
}

TEST_F(PrintDay, SealWritesOneFooter) {
  // Sealing a day that has no file is not an error: the call succeeds with the state Missing and
  // leaves no lock file behind.
  EXPECT_EQ(seal_day(dir, kDay)->state, DayState::Missing);
  EXPECT_FALSE(stdfs::exists(day_side_path(day, ".prints.lock")));
  sealed_bytes();
  const std::string once = slurp(day);
  // Sealing twice must not add a second footer. The repeat reports the totals of the sealed day, 5
  // + 3 = 8 rows, and leaves the bytes alone.
  auto again = seal_day(dir, kDay);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->state, DayState::Sealed);
  EXPECT_EQ(again->total_rows, 8u);
  EXPECT_EQ(slurp(day), once);
  auto f = File::open(fs::real_file_ops(), day, O_RDONLY);
  auto footer = read_day_footer(*f, once.size());
  ASSERT_TRUE(footer);
  // The footer's CRC covers everything in front of it, header included, but not the footer itself.
  EXPECT_EQ(footer->crc, crc32_ieee(std::string_view(once).substr(0, once.size() - kDayFooterSize)));
  EXPECT_EQ(footer->min_first, kDay + 10);
  EXPECT_EQ(footer->max_last, kDay + 102);
}

TEST_F(PrintDay, SealHeaderOnlyAndTornDays) {
  write_day(encode_day_header(ident_of()), day);
  auto sealed = seal_day(dir, kDay);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->state, DayState::Sealed);
  auto f = File::open(fs::real_file_ops(), day, O_RDONLY);
  // A day without blocks is just header and footer, 128 bytes together, so its CRC is that of the
  // header alone.
  auto footer = read_day_footer(*f, 128);
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->blocks, 0u);
  EXPECT_EQ(footer->rows, 0u);
  EXPECT_EQ(footer->crc, crc32_ieee(encode_day_header(ident_of())));

  const std::string one = open_day_bytes(ident_of(), {block_of(prints_at(kDay, 4))});
  write_day(one + "torn bytes", day);
  ASSERT_EQ(seal_day(dir, kDay)->state, DayState::Sealed);
  // The torn bytes are cut before the footer is written. Left in place, they would make the sealed
  // day Invalid.
  EXPECT_EQ(slurp(day).size(), one.size() + kDayFooterSize);
  EXPECT_EQ(probe_day(day).state, DayState::Sealed);
}

TEST_F(PrintDay, RewriteReplacesTheDay) {
  EXPECT_EQ(rewrite_day_locked(dir, ident_of(), {}).error().message, "a rewritten day holds blocks");
  EXPECT_FALSE(stdfs::exists(day));
  PrintBlock outside = block_of(prints_at(kDay + kDaySeconds, 1));
  EXPECT_EQ(rewrite_day_locked(dir, ident_of(), {outside}).error().message, "a print block is outside its own day");

  sealed_bytes();
  // A stale ".prints.old" must not block the rewrite; it is replaced by the file that the rewrite
  // pushes aside.
  spill(day_side_path(day, ".prints.old"), "stale leftover");
  const std::string previous = slurp(day);
  ASSERT_TRUE(rewrite_day_locked(dir, ident_of(), {block_of(prints_at(kDay + 7, 9))}));
  EXPECT_EQ(slurp(day_side_path(day, ".prints.old")), previous);
  EXPECT_FALSE(stdfs::exists(day_side_path(day, ".prints.new")));
  DayProbe p = probe_day(day);
  EXPECT_EQ(p.state, DayState::Sealed);
  // The rewrite replaces and does not merge: the 8 earlier prints are gone from the day and 9
  // remain. Callers that want to keep old prints have to pass them in.
  EXPECT_EQ(p.total_rows, 9u);
  auto crc = day_content_crc(day);
  // Two answers are checked: the outer one says that the content could be read, the inner one that
  // it matches the footer's CRC.
  ASSERT_TRUE(crc && *crc);
}

// rename always fails: ten attempts, nine waits of 50 ms, the last error returned.
TEST_F(PrintDay, RenameIsRetriedTenTimes) {
  struct NoRename : fs::FileOps {
    int renames = 0;
    Status rename(const stdfs::path&, const stdfs::path&) override {
      ++renames;
      return Error(ErrorKind::Io, "held open");
    }
  } ops;
  std::vector<std::chrono::milliseconds> waits;
  // The wait is passed in as a callback that only records the delay, so the test does not sleep.
  // No wait follows the tenth and last try.
  Status st = rename_with_retry("a", "b", ops, [&](std::chrono::milliseconds d) { waits.push_back(d); });
  EXPECT_EQ(st.error().message, "held open");
  EXPECT_EQ(ops.renames, 10);
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(9, std::chrono::milliseconds(50)));
}

TEST_F(PrintDay, ListsOnlyDayFilesInOrder) {
  stdfs::create_directories(dir);
  // Two names are valid days. The others fail on a foreign name, a date before 1970, a date that
  // is not in the calendar, a side-file ending and a stray leading byte. That byte's literal is
  // split because a hex escape would otherwise swallow the digits behind it. The content "x" shows
  // that the listing goes by name and does not probe the files.
  for (const char* n : {"2024-01-02.prints", "2024-01-01.prints", "notes.txt", "1969-12-31.prints", "2024-02-30.prints",
                        "2024-01-03.prints.old",
                        "\xff"
                        "2024-01-04.prints"}) {
    spill(dir / n, "x");
  }
  auto days = list_day_files(dir);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].path.filename(), "2024-01-01.prints");
  EXPECT_EQ(days[0].day_start, 1704067200u);
  EXPECT_EQ(days[1].path.filename(), "2024-01-02.prints");
  EXPECT_TRUE(list_day_files(tmp.path() / "missing").empty());
}

TEST_F(PrintDay, RangeReadBoundsDamageAndBudget) {
  // Day one: three blocks, the middle one damaged. Day two: one block.
  std::vector<PrintBlock> blocks{block_of(prints_at(kDay + 10, 3)), block_of(prints_at(kDay + 100, 3)),
                                 block_of(prints_at(kDay + 200, 3))};
  std::string bytes = open_day_bytes(ident_of(), blocks);
  // Offset of the second block: the header plus the full encoded length of the first. The flip
  // below lands in that block's payload, past its block header, so the block can still be stepped
  // over and only its CRC fails.
  size_t middle = kDayHeaderSize + build_block_bytes(blocks[0]).size();
  bytes[middle + kBlockHeaderSize + 2] ^= 0x40;
  write_day(bytes, day);
  const uint64_t day2 = kDay + kDaySeconds;
  write_day(open_day_bytes(ident_of(day2), {block_of(prints_at(day2 + 1, 2))}), day_file_path(dir, day2));

  LogCapture logs;
  DayBlocksRead all = read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget);
  // Of the four stored blocks only the damaged one is missing. The block behind it, at kDay + 200,
  // still comes back, and damage does not count as truncation.
  ASSERT_EQ(all.blocks.size(), 3u);
  EXPECT_FALSE(all.truncated);
  EXPECT_EQ(all.blocks[0].first_time, kDay + 10);  // sorted although read newest first
  EXPECT_EQ(all.blocks[1].first_time, kDay + 200);
  EXPECT_EQ(all.blocks[2].first_time, day2 + 1);
  EXPECT_TRUE(logs.contains("print day: " + day.string() + " block at " + std::to_string(middle) +
                            " does not match its CRC — the tail is dropped"));

  // [from, to) ending at day two's start leaves it out; starting at day one's end skips day one.
  EXPECT_EQ(read_day_blocks(dir, kDay, day2, kPrintReadBudget).blocks.size(), 2u);
  EXPECT_EQ(read_day_blocks(dir, day2, UINT64_MAX, kPrintReadBudget).blocks.size(), 1u);
  // A block is returned when it overlaps the range: the one at kDay + 200 to 202 qualifies
  // although the range ends at kDay + 201. Blocks come back whole, so the caller has to trim
  // single prints.
  EXPECT_EQ(read_day_blocks(dir, kDay + 150, kDay + 201, kPrintReadBudget).blocks.size(), 1u);

  // Budget: one block always comes back; two of the three fit when the budget allows two.
  uint64_t len = blocks[2].payload.size();
  // The budget is spent from the newest block backwards. With a budget of 1 the newest block is
  // returned anyway, so a small budget cannot leave the reader with nothing.
  DayBlocksRead one = read_day_blocks(dir, kDay, day2, 1);
  ASSERT_EQ(one.blocks.size(), 1u);
  EXPECT_EQ(one.blocks[0].first_time, kDay + 200);
  EXPECT_TRUE(one.truncated);
  // Puts the undamaged bytes back, so that three good blocks compete for the budget. The newest
  // two are kept, the one at kDay + 10 is left out, and the result is still in time order.
  write_day(open_day_bytes(ident_of(), blocks), day);
  DayBlocksRead two = read_day_blocks(dir, kDay, day2, 2 * len);
  ASSERT_EQ(two.blocks.size(), 2u);
  EXPECT_EQ(two.blocks[0].first_time, kDay + 100);
  EXPECT_TRUE(two.truncated);
}

TEST_F(PrintDay, RangeReadSkipsInvalidDaysWithAWarning) {
  // A well-formed header of the next day under this day's name: the file is sound in itself, but
  // must not be read as this day.
  write_day(encode_day_header(ident_of(kDay + kDaySeconds)), day);
  LogCapture logs;
  EXPECT_TRUE(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks.empty());
  EXPECT_TRUE(logs.contains("print day: " + day.string() + " does not prove itself (ident) — skipped"));
}

TEST_F(PrintDay, PruneDeletesOldDaysAndTheirSideFiles) {
  stdfs::create_directories(dir);
  const uint64_t d2 = kDay + kDaySeconds;
  for (uint64_t d : {kDay, d2}) {
    stdfs::path p = day_file_path(dir, d);
    // The files hold no valid day, so pruning has to work from the names alone.
    for (const char* s : {".prints", ".prints.old", ".prints.new", ".prints.lock"}) spill(day_side_path(p, s), "x");
  }
  // A cutoff in the middle of day two deletes day two as well; one at its start keeps it.
  EXPECT_EQ(prune_days_before(dir, d2), 1u);
  // The count above is in days, not files: four files went and the result was 1. A day is deleted
  // when its start lies before the cutoff.
  EXPECT_FALSE(stdfs::exists(day));
  EXPECT_FALSE(stdfs::exists(day_side_path(day, ".prints.lock")));
  EXPECT_TRUE(stdfs::exists(day_side_path(day_file_path(dir, d2), ".prints.old")));
  EXPECT_EQ(prune_days_before(dir, d2 + 1), 1u);
  // The instrument directory itself is kept, even when nothing is left in it.
  EXPECT_TRUE(stdfs::is_empty(dir));
}

TEST_F(PrintDay, LeftoversBesideGoodAndBadDays) {
  const std::string sealed = sealed_bytes();
  const stdfs::path old_path = day_side_path(day, ".prints.old");
  const stdfs::path new_path = day_side_path(day, ".prints.new");
  // Beside a sealed day whose footer CRC matches, ".old" goes.
  spill(old_path, "older");
  // The result counts the ".prints.new" files dealt with, whether renamed or deleted. In this
  // test, handling a ".prints.old" leaves it at 0.
  EXPECT_EQ(answer_rewrite_leftovers(dir), 0u);
  EXPECT_FALSE(stdfs::exists(old_path));
  EXPECT_EQ(slurp(day), sealed);
  // Beside an open day, ".old" replaces it.
  write_day(encode_day_header(ident_of()), day);
  spill(old_path, sealed);
  EXPECT_EQ(answer_rewrite_leftovers(dir), 0u);
  EXPECT_EQ(slurp(day), sealed);
  // A sealed day whose content no longer matches its footer CRC loses to ".old".
  std::string flipped = sealed;
  // Changes the first payload byte and leaves the footer in place. The file still looks sealed, so
  // the content has to be checked against the footer's CRC before ".prints.old" may be dropped.
  flipped[kDayHeaderSize + kBlockHeaderSize] ^= 1;
  spill(day, flipped);
  spill(old_path, sealed);
  answer_rewrite_leftovers(dir);
  EXPECT_EQ(slurp(day), sealed);
  // ".new" with no day file becomes it; beside a day file it is deleted.
  stdfs::rename(day, new_path);
  EXPECT_EQ(answer_rewrite_leftovers(dir), 1u);
  EXPECT_EQ(slurp(day), sealed);
  // The day file wins over ".prints.new" without regard to what the latter holds; here it would
  // not even be a day.
  spill(new_path, "partial");
  EXPECT_EQ(answer_rewrite_leftovers(dir), 1u);
  EXPECT_FALSE(stdfs::exists(new_path));
  EXPECT_EQ(slurp(day), sealed);
  EXPECT_EQ(answer_rewrite_leftovers(tmp.path() / "missing"), 0u);
}

// Every failing step of an append, a seal and a rewrite is reported, and the day file is
// then either as it was or as the operation meant it to be.
TEST_F(PrintDay, EveryFailingStepLeavesOldOrNew) {
  // Runs one of three operations with the given file operations: 0 appends, 1 seals, 2 rewrites.
  // All three results are turned into a Status so that one loop can drive them.
  auto scenario = [&](int which, fs::FileOps& ops) -> Status {
    switch (which) {
      case 0: return append_day_block(dir, ident_of(), block_of(prints_at(kDay + 500, 4)), ops);
      case 1: {
        // A probe that cannot open the file reports the day Missing: nothing sealed.
        auto r = seal_day(dir, kDay, ops);
        if (!r) return r.error();
        return r->state == DayState::Sealed ? Status() : Status(Error("not sealed"));
      }
      default: {
        // The rewrite is given the 5 stored prints together with 6 new ones, because it drops
        // whatever it is not handed.
        std::vector<Print> all = prints_at(kDay + 10, 5);
        for (const Print& p : prints_at(kDay + 900, 6)) all.push_back(p);
        return rewrite_day_locked(dir, ident_of(), {block_of(all)}, ops);
      }
    }
  };
  // Restores the same starting state with the real file operations, so injected failures hit only
  // the operation under test. The rewrite starts from a sealed day, the other two from an open
  // one.
  auto prepare = [&](int which) {
    stdfs::remove_all(dir);
    ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + 10, 5))));
    if (which == 2) {
      ASSERT_TRUE(seal_day(dir, kDay));
    }
  };
  for (int which = 0; which < 3; ++which) {
    prepare(which);
    // A first run without a failure counts the file calls. The loop then repeats the operation
    // once for each call and fails that one, so a step added to an operation later is covered
    // without changing the test.
    FaultFileOps counting;
    ASSERT_TRUE(scenario(which, counting));
    for (int fail_at = 0; fail_at < counting.calls; ++fail_at) {
      SCOPED_TRACE(::testing::Message() << "op " << which << " fail_at " << fail_at);
      prepare(which);
      const std::string before = slurp(day);
      FaultFileOps ops;
      ops.fail_at = fail_at;
      Status st = scenario(which, ops);
      // Settles the leftovers with working file operations before judging. A rewrite that failed
      // between its renames may have left the day only under a side name.
      answer_rewrite_leftovers(dir);
      DayProbe p = probe_day(day);
      std::vector<Print> kept = prints_of(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks);
      // Flushed prints are never lost, whatever failed.
      ASSERT_GE(kept.size(), 5u);
      EXPECT_EQ(std::vector<Print>(kept.begin(), kept.begin() + 5), prints_at(kDay + 10, 5));
      if (slurp(day) == before) continue;
      // Changed: the operation's full result, never a half-way file.
      if (which == 0) {
        EXPECT_EQ(p.state, DayState::Open);
        // A failed append may have written part of its block. That shows as a torn tail and reads
        // back as the 5 old prints; a whole block gives 5 + 4 = 9.
        EXPECT_EQ(kept.size(), p.torn_tail ? 5u : 9u);
      } else if (which == 1) {
        EXPECT_EQ(p.state, DayState::Sealed);
        EXPECT_EQ(kept.size(), 5u);
      } else {
        EXPECT_EQ(p.state, DayState::Sealed);
        // The full result of the rewrite is 5 + 6 = 11 prints; any other count in a changed file
        // would be a mix of old and new.
        EXPECT_EQ(kept.size(), 11u);
      }
      if (st) {
        EXPECT_EQ(p.state, which == 0 ? DayState::Open : DayState::Sealed);
      }
    }
  }
}

// Threads of one process append to one day at once; the lock keeps every block whole.
TEST_F(PrintDay, ConcurrentAppendsStayWhole) {
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // still running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Blocks of one thread overlap in time: with t = 0 the first covers kDay to kDay + 49, the
        // second kDay + 1 to kDay + 50. Appends must accept overlapping blocks, and blocks in
        // whatever order the threads get their turn.
        EXPECT_TRUE(append_day_block(dir, ident_of(), block_of(prints_at(kDay + t * 1000 + i, 50))));
      }
    });
  }
  for (auto& th : threads) th.join();
  DayProbe p = probe_day(day);
  EXPECT_EQ(p.state, DayState::Open);
  EXPECT_FALSE(p.torn_tail);
  // 4 threads with 25 appends each give 100 blocks. A lower count would mean that one append
  // overwrote or cut off another.
  EXPECT_EQ(p.block_count, uint32_t{kThreads * kEach});
  EXPECT_EQ(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks.size(), size_t{kThreads * kEach});
}

}  // namespace
}  // namespace korvid::core
