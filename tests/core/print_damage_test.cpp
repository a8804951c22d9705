// One fault per case over every byte of a small sealed day file and segment pair: a flipped
// bit or a cut never yields a print or a payload that was not written, and never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/print_test_support.h"
#include "korvid/core/history_segment.h"
#include "korvid/core/print_store.h"
#include "korvid/util/log.h"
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

}  // namespace
}  // namespace korvid::core
