// One fault per case over every byte of a small sealed day file and segment pair: a flipped
// bit or a cut never yields a print or a payload that was not written, and never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/print_test_support.h"
#include "korvid/core/history_segment.h"
#include "korvid/core/print_store.h"
#include "korvid/util/log.h"
#include "support/fault_file_ops.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using namespace korvid::core::testing;
using korvid::testing::TempDir;

class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"korvid::core::print_day", "korvid::core::history_segment"}) {
      log::get(t).set_level(spdlog::level::off);
    }
  }
  void TearDown() override {
    for (const char* t : {"korvid::core::print_day", "korvid::core::history_segment"}) {
      log::get(t).set_level(spdlog::level::info);
    }
  }
  TempDir tmp;
};

TEST_F(Damage, DayFileBitFlipsAndCuts) {
  const stdfs::path dir = tmp.path() / "d";
  const std::vector<std::vector<Print>> written{prints_at(kDay + 10, 6), prints_at(kDay + 500, 5, 7),
                                                prints_at(kDay + 9000, 4, 3)};
  for (const auto& p : written) ASSERT_TRUE(append_day_block(dir, ident_of(), block_of(p)));
  ASSERT_EQ(seal_day(dir, kDay)->state, DayState::Sealed);
  const stdfs::path day = day_file_path(dir, kDay);
  const std::string good = slurp(day);
  auto check = [&](const std::string& bytes, const std::string& what) {
    spill(day, bytes);
    DayProbe p = probe_day(day);
    DayBlocksRead r = read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget);
    bool unreadable = p.state == DayState::Invalid || p.state == DayState::Missing;
    EXPECT_TRUE(!unreadable || r.blocks.empty()) << what;
    for (const PrintBlock& b : r.blocks) {
      auto prints = decode_print_block(b.payload);
      ASSERT_TRUE(prints) << what;
      EXPECT_NE(std::find(written.begin(), written.end(), *prints), written.end()) << what;
    }
  };
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit : {0, 7}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      check(bad, "flip " + std::to_string(i) + "." + std::to_string(bit));
    }
    check(good.substr(0, i), "cut " + std::to_string(i));
  }
  // A payload flip is caught by its CRC: the other blocks stay readable.
  std::string bad = good;
  bad[kDayHeaderSize + kBlockHeaderSize + 3] ^= 1;
  spill(day, bad);
  EXPECT_EQ(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks.size(), 2u);
  // A cut through the footer leaves an open day with every block.
  spill(day, good.substr(0, good.size() - 10));
  EXPECT_EQ(probe_day(day).state, DayState::Open);
  EXPECT_EQ(read_day_blocks(dir, 0, UINT64_MAX, kPrintReadBudget).blocks.size(), 3u);
}

TEST_F(Damage, SegmentBitFlipsAndCuts) {
  const stdfs::path dir = tmp.path() / "s";
  const std::vector<std::string> written{"first payload", "second, a little longer payload", "third"};
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, 60, 1709251200 + i, 1709251200 + i, written[i]));
  }
  const stdfs::path data = dir / "2024-03.candles.zelk";
  const stdfs::path index = dir / "2024-03.candles.idx";
  const std::string good_data = slurp(data), good_index = slurp(index);
  const std::set<std::string> allowed(written.begin(), written.end());
  auto check = [&](const std::string& d, const std::string& x, const std::string& what) {
    spill(data, d);
    spill(index, x);
    for (const SegmentBlock& b : segment_read_blocks(dir, SegmentKind::Candles)) {
      EXPECT_TRUE(allowed.count(b.payload)) << what;
    }
    (void)segment_file_stats(dir, SegmentKind::Candles);
  };
  for (size_t i = 0; i < good_data.size(); ++i) {
    std::string bad = good_data;
    bad[i] ^= 0x21;
    check(bad, good_index, "data flip " + std::to_string(i));
    check(good_data.substr(0, i), good_index, "data cut " + std::to_string(i));
  }
  for (size_t i = 0; i < good_index.size(); ++i) {
    std::string bad = good_index;
    bad[i] ^= 0x21;
    check(good_data, bad, "index flip " + std::to_string(i));
    check(good_data, good_index.substr(0, i), "index cut " + std::to_string(i));
  }
  // A cut index comes back whole from the data.
  check(good_data, good_index.substr(0, 50), "rebuild");
  EXPECT_EQ(segment_read_blocks(dir, SegmentKind::Candles).size(), 3u);
}

// Covers must never outlive the prints they claim: each kind of damage, once a read or a
// write meets it, shows as a gap (only over what was lost), the day takes new prints, and
// filling the gap gives back every print once.
TEST_F(Damage, LostPrintsShowAsGapsAndTheDayFillsAgain) {
  const stdfs::path dir = tmp.path() / "i";
  const std::vector<std::vector<Print>> batches{prints_at(kDay + 10, 6), prints_at(kDay + 500, 5, 7),
                                                prints_at(kDay + 9000, 4, 3)};
  const CoverRange around{kDay - kDaySeconds, kDay + 2 * kDaySeconds};  // one record over three days
  const std::vector<Print> late{{static_cast<int64_t>(kDay + 80000), 7, 1, 0}};
  const CoverRange late_cover{kDay + 80000, kDay + 80001};
  const CoverRange whole_but_late_a{kDay, kDay + 80000}, whole_but_late_b{kDay + 80001, kDay + kDaySeconds};
  auto write = [&](const std::vector<Print>& p, std::vector<CoverRange> c) {
    return print_store_write(dir, "binance:futures", "BTCUSDT", 1, p, c);
  };
  auto block_offset = [&](size_t i) { return probe_day(day_file_path(dir, kDay)).blocks.at(i).offset; };
  auto patch = [&](uint64_t at, char x) {
    std::string bytes = slurp(day_file_path(dir, kDay));
    bytes.at(at) ^= x;
    spill(day_file_path(dir, kDay), bytes);
  };
  // Header times are not under the CRC: a failed block may claim a time of another day.
  enum : uint64_t { kFirstTime = 12, kLastTime = 20 };
  auto set_time = [&](size_t i, uint64_t field, uint64_t t) {
    const uint64_t at = block_offset(i) + field;
    std::string bytes = slurp(day_file_path(dir, kDay));
    for (int k = 0; k < 8; ++k) bytes.at(at + k) = static_cast<char>(t >> (8 * k));
    spill(day_file_path(dir, kDay), bytes);
  };
  // An append stopped mid-block.
  auto append_torn_block = [&] {
    const std::string partial = build_block_bytes(block_of(prints_at(kDay + 20000, 5)));
    spill(day_file_path(dir, kDay), slurp(day_file_path(dir, kDay)) + partial.substr(0, partial.size() - 3));
  };
  enum class Finder { Read, Write };
  struct Case {
    const char* name;
    bool seal;
    std::function<void()> damage;
    Finder finder;
    std::vector<CoverRange> gaps;  // over `around`, once the damage was met
    uint64_t dropped_blocks, unreadable_days;
    bool set_aside;
  };
  const std::vector<Case> cases{
      // A bad block header mid-file makes the blocks behind it a torn tail, which the next
      // append cuts: their times are unknown, so the whole day goes aside.
      {"torn tail cut by an append",
       false,
       [&] { patch(block_offset(1), 1); },
       Finder::Write,
       {whole_but_late_a, whole_but_late_b},
       0,
       0,
       true},
      {"torn tail met by a read",
       false,
       [&] { patch(block_offset(1), 1); },
       Finder::Read,
       {{kDay, kDay + kDaySeconds}},
       0,
       1,
       true},
      {"open block fails its CRC",
       false,
       [&] { patch(block_offset(1) + kBlockHeaderSize + 2, 4); },
       Finder::Read,
       {{kDay + 500, kDay + 529}},
       1,
       0,
       false},
      {"sealed block fails its CRC, met by a write",
       true,
       [&] { patch(block_offset(1) + kBlockHeaderSize + 2, 4); },
       Finder::Write,
       {{kDay + 500, kDay + 529}},
       0,
       0,
       false},
      // A torn tail keeps the probe from testing the blocks' times: a block claiming another
      // day (its header is not under the CRC) makes the day's times unknown, so it goes aside
      // whole and no other day's covers are cut.
      {"block fails its CRC and claims the day before, before a torn tail, met by a read",
       false,
       [&] {
         patch(block_offset(1) + kBlockHeaderSize + 2, 4);
         set_time(1, kFirstTime, kDay - 100);
         append_torn_block();
       },
       Finder::Read,
       {{kDay, kDay + kDaySeconds}},
       1,
       1,
       true},
      {"block claims the day after, before a torn tail, met by a write",
       false,
       [&] {
         set_time(1, kLastTime, kDay + kDaySeconds + 5);
         append_torn_block();
       },
       Finder::Write,
       {whole_but_late_a, whole_but_late_b},
       0,
       0,
       true},
      {"day restarted",
       false,
       [&] { stdfs::resize_file(day_file_path(dir, kDay), 20); },
       Finder::Write,
       {whole_but_late_a, whole_but_late_b},
       0,
       0,
       true},
      {"sealed day with a flipped magic bit",
       true,
       [&] { patch(0, 1); },
       Finder::Write,
       {whole_but_late_a, whole_but_late_b},
       0,
       0,
       true},
      {"sealed day with a flipped footer magic bit, met by a read",
       true,
       [&] { patch(stdfs::file_size(day_file_path(dir, kDay)) - kDayFooterSize, 1); },
       Finder::Read,
       {{kDay, kDay + kDaySeconds}},
       0,
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(dir);
    std::vector<Print> all;
    for (const auto& b : batches) {
      ASSERT_TRUE(write(b, {}));
      all.insert(all.end(), b.begin(), b.end());
    }
    ASSERT_TRUE(write({}, {around}));
    if (c.seal) seal_days_before(dir, kDay + kDaySeconds);
    c.damage();

    if (c.finder == Finder::Read) {
      PrintRead r = print_store_read(dir, around.start, around.end);
      EXPECT_EQ(r.dropped_blocks, c.dropped_blocks);
      EXPECT_EQ(r.unreadable_days, c.unreadable_days);
      EXPECT_EQ(r.covered_until, c.gaps.front().start);
    } else {
      ASSERT_TRUE(write(late, {late_cover}));
      all.push_back(late.front());
    }
    EXPECT_EQ(print_store_gaps(dir, around.start, around.end), c.gaps);
    EXPECT_EQ(path_exists(day_side_path(day_file_path(dir, kDay), ".prints.broken")), c.set_aside);
    // The damage is dealt with once: a second read finds none and cuts nothing more.
    PrintRead again = print_store_read(dir, around.start, around.end);
    EXPECT_EQ(again.dropped_blocks + again.unreadable_days, 0u);
    EXPECT_EQ(print_store_gaps(dir, around.start, around.end), c.gaps);

    // The loader fetches what the gaps name and writes it with their covers.
    std::vector<Print> fetched;
    for (const Print& p : all) {
      const uint64_t t = static_cast<uint64_t>(p.time);
      for (const CoverRange& g : c.gaps) {
        if (g.start <= t && t < g.end) fetched.push_back(p);
      }
    }
    ASSERT_TRUE(write(fetched, c.gaps));
    EXPECT_TRUE(print_store_gaps(dir, around.start, around.end).empty());
    PrintRead filled = print_store_read(dir, around.start, around.end);
    EXPECT_EQ(filled.dropped_blocks + filled.unreadable_days, 0u);
    EXPECT_EQ(filled.covered_until, around.end);
    std::vector<int64_t> want, got;
    for (const Print& p : all) want.push_back(p.time);
    for (const Print& p : filled.prints) got.push_back(p.time);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// A tail that is one block cut short reads like an append that stopped before its covers were
// written, but a day cut short reads the same: its prints may be covered. Nothing past the
// last whole block stays covered (a fetch again costs less than prints never fetched); the
// covers up to it stay.
TEST_F(Damage, InterruptedAppendCutsTheCoversPastTheLastWholeBlock) {
  const stdfs::path dir = tmp.path() / "i";
  ASSERT_TRUE(print_store_write(dir, "binance:futures", "BTCUSDT", 1, prints_at(kDay + 10, 6),
                                std::vector<CoverRange>{{kDay, kDay + 100}}));
  const std::string partial = build_block_bytes(block_of(prints_at(kDay + 500, 5)));
  std::string bytes = slurp(day_file_path(dir, kDay));
  spill(day_file_path(dir, kDay), bytes + partial.substr(0, partial.size() - 3));
  PrintRead r = print_store_read(dir, kDay, kDay + 100);
  EXPECT_EQ(r.prints.size(), 6u);
  EXPECT_EQ(r.covered_until, kDay + 16);
  ASSERT_TRUE(print_store_write(dir, "binance:futures", "BTCUSDT", 1, prints_at(kDay + 600, 2), {}));
  EXPECT_EQ(print_store_gaps(dir, kDay, kDay + 100), (std::vector<CoverRange>{{kDay + 16, kDay + 100}}));
  EXPECT_EQ(probe_day(day_file_path(dir, kDay)).blocks.size(), 2u);
  EXPECT_FALSE(path_exists(day_side_path(day_file_path(dir, kDay), ".prints.broken")));
}

// A failure at any step of setting a damaged day aside never leaves covers over the day
// once its file is gone: the covers are cut before the file moves.
TEST_F(Damage, EveryFailingStepOfASetAsideKeepsCoversHonest) {
  const stdfs::path dir = tmp.path() / "i";
  const stdfs::path day = day_file_path(dir, kDay);
  const CoverRange around{kDay - kDaySeconds, kDay + 2 * kDaySeconds};
  const std::vector<Print> late{{static_cast<int64_t>(kDay + 80000), 7, 1, 0}};
  const std::vector<CoverRange> late_cover{{kDay + 80000, kDay + 80001}};
  auto prepare = [&] {
    stdfs::remove_all(dir);
    ASSERT_TRUE(print_store_write(dir, "binance:futures", "BTCUSDT", 1, prints_at(kDay + 10, 6),
                                  std::vector<CoverRange>{around}));
    seal_days_before(dir, kDay + kDaySeconds);
    std::string bytes = slurp(day);
    bytes[0] ^= 1;
    spill(day, bytes);
  };
  prepare();
  korvid::testing::FaultFileOps counting;
  ASSERT_TRUE(print_store_write(dir, "binance:futures", "BTCUSDT", 1, late, late_cover, counting));
  for (int fail_at = 0; fail_at < counting.calls; ++fail_at) {
    prepare();
    korvid::testing::FaultFileOps ops;
    ops.fail_at = fail_at;
    auto r = print_store_write(dir, "binance:futures", "BTCUSDT", 1, late, late_cover, ops);
    if (probe_day(day).state == DayState::Invalid) continue;  // untouched: found again later
    for (const CoverRange& c : read_cover_ranges(dir)) {
      const bool over_day = c.start < kDay + kDaySeconds && c.end > kDay;
      EXPECT_TRUE(!over_day || c == late_cover.front()) << fail_at;
    }
    if (r) {
      EXPECT_EQ(print_store_read(dir, kDay, kDay + kDaySeconds).prints.size(), 1u) << fail_at;
    }
  }
}

}  // namespace
}  // namespace korvid::core
