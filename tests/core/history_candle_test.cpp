/*
 * Checks the candle series in memory, its payload encoding and the file names of the history
 * store. The merge tests pass vectors and an explicit now to history_merge_bars, then read back
 * its counters, the kept candles and the revision. The comparison tests fill the candles of a
 * series directly, so values that a merge would skip can be compared as well. The path tests are
 * string checks except for the last, which needs real files under a temporary directory because it
 * lists and clears a history root.
 */
#include "korvid/core/history_candle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvid/core/history_paths.h"
#include "support/file_util.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

// Open 1, high 2 and low 0.5 are fixed, so a default candle passes the merge's validity checks.
// The close is not held to the high: a close of 9 is merged below.
Candle at(uint64_t t, uint64_t volume = 1, double close = 1.5) { return {t, 1, 2, 0.5, close, volume, 1}; }

TEST(CandleMerge, LiveCandlesAreDropped) {
  CandleSeries s = candle_series_new("S", 60, 100);
  std::vector<Candle> c{at(1000020), at(999960)};
  // 1000020 + 60 = 1000080 lies after now, so that candle is still live; 999960 + 60 = 1000020 has
  // passed, so that one is added.
  MergeStats st = history_merge_bars(s, c, 1000030);
  EXPECT_EQ(st, (MergeStats{1, 0, 1, 0}));
  ASSERT_EQ(s.candles.size(), 1u);
  EXPECT_EQ(s.candles[0].time, 999960u);
  // now 0 counts as 1: with a 60-s interval every valid candle is live.
  CandleSeries z = candle_series_new("S", 60, 100);
  EXPECT_EQ(history_merge_bars(z, c, 0).live_dropped, 2u);
}

TEST(CandleMerge, SameTimeNeedsMoreVolume) {
  CandleSeries s = candle_series_new("S", 60, 100);
  std::vector<Candle> first{at(600, 5)};
  history_merge_bars(s, first, 10000);
  const uint64_t rev = s.revision;
  std::vector<Candle> same{at(600, 5, 9)};
  // Equal volume never replaces, whatever the close, and a merge that changes nothing must leave
  // the revision alone.
  EXPECT_EQ(history_merge_bars(s, same, 10000), MergeStats{});
  EXPECT_EQ(s.revision, rev);
  std::vector<Candle> more{at(600, 6, 9)};
  EXPECT_EQ(history_merge_bars(s, more, 10000).replaced, 1u);
  EXPECT_EQ(s.revision, rev + 1);
  EXPECT_EQ(s.candles[0].close, 9);
  // In one batch the larger volume wins, the first on a tie.
  std::vector<Candle> batch{at(1200, 3, 1), at(1200, 3, 2), at(1200, 4, 3), at(1200, 4, 4)};
  history_merge_bars(s, batch, 10000);
  EXPECT_EQ(s.candles[1].close, 3);
}

TEST(CandleMerge, InvalidCandlesAreSkippedUncounted) {
  CandleSeries s = candle_series_new("S", 60, 100);
  Candle open0 = at(60), low_high = at(120), nan_close = at(180), zero_time = at(0);
  open0.open = 0;
  // A low above the high of 2 makes the candle invalid.
  low_high.low = 3;
  nan_close.close = std::nan("");
  std::vector<Candle> c{open0, low_high, nan_close, zero_time};
  EXPECT_EQ(history_merge_bars(s, c, 10000), MergeStats{});
  EXPECT_TRUE(s.candles.empty());
  EXPECT_EQ(s.revision, 0u);
}

TEST(CandleMerge, TrimKeepsTheNewest) {
  CandleSeries s = candle_series_new("S", 60, 3);
  std::vector<Candle> c{at(100), at(160), at(220)};
  history_merge_bars(s, c, 10000);
  const uint64_t rev = s.revision;
  std::vector<Candle> older{at(40)};
  // The candle at 40 is added first and then cut as the oldest of four, so it counts as both added
  // and trimmed. The revision moves even though the same three candles remain.
  EXPECT_EQ(history_merge_bars(s, older, 10000), (MergeStats{1, 0, 0, 1}));
  ASSERT_EQ(s.candles.size(), 3u);
  EXPECT_EQ(s.candles[0].time, 100u);
  EXPECT_EQ(s.revision, rev + 1);
}

TEST(CandlePayload, RecordsRoundTripAndShortPayloadsAreRefused) {
  std::vector<Candle> c{at(60, 7), {120, 1.25, 3, 0.1, 2, UINT64_MAX, UINT32_MAX}};
  std::string p = encode_candle_payload(c);
  // A 4-byte record count stands before the fixed-size records.
  EXPECT_EQ(p.size(), 4 + 2 * kCandleRecordSize);
  EXPECT_EQ(*decode_candle_payload(p), c);
  // Bytes after the counted records are ignored, while a single missing byte refuses the whole
  // payload. A count of 0 is refused too, so an empty vector does not round-trip.
  EXPECT_EQ(decode_candle_payload(p + "spare")->size(), 2u);
  EXPECT_FALSE(decode_candle_payload(p.substr(0, p.size() - 1)));
  EXPECT_FALSE(decode_candle_payload(encode_candle_payload({})));
  EXPECT_FALSE(decode_candle_payload("abc"));
}

TEST(CandleCompare, Verdicts) {
  auto series = [](int n, uint64_t start = 60) {
    CandleSeries s = candle_series_new("S", 60, 100);
    for (int i = 0; i < n; ++i) s.candles.push_back(at(start + 60u * static_cast<unsigned>(i)));
    return s;
  };
  CandleSeries empty = candle_series_new("S", 60, 100);
  EXPECT_EQ(compare_closed_candles(empty, series(3).candles, 100000).kind, CandleComparison::NothingStored);
  EXPECT_EQ(compare_closed_candles(series(3), {}, 100000).kind, CandleComparison::NothingComparable);

  CandleSeries s25 = series(25);
  // At most 20 candles are compared, here 20 of 25. The last field is the time of a mismatch and
  // stays 0 on a match.
  EXPECT_EQ(compare_closed_candles(s25, s25.candles, 100000), (CandleComparison{CandleComparison::Matched, 20, 0}));
  // Still open fresh candles compare with nothing.
  EXPECT_EQ(compare_closed_candles(s25, s25.candles, 61).kind, CandleComparison::NothingComparable);

  // Closed exactly when time + interval <= now.
  CandleSeries one = candle_series_new("S", 60, 100);
  one.candles = {at(940)};
  EXPECT_EQ(compare_closed_candles(one, one.candles, 1000).kind, CandleComparison::Matched);
  one.candles = {at(941)};
  EXPECT_EQ(compare_closed_candles(one, one.candles, 1000).kind, CandleComparison::NothingComparable);

  CandleSeries four = series(4);
  std::vector<Candle> fresh = four.candles;
  fresh[2].high = 2.5;
  // The third candle differs, yet the count covers all four. The reported time is 60 + 2 * 60 =
  // 180.
  EXPECT_EQ(compare_closed_candles(four, fresh, 100000),
            (CandleComparison{CandleComparison::Mismatch, 4, four.candles[2].time}));
}

TEST(CandleCompare, Tolerance) {
  struct Case {
    double stored, fresh;
    bool agree;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The pair 0 and 5e-10 agrees only with an absolute allowance, since a purely relative one
  // shrinks to almost nothing near zero. Two infinities need an equality test, because their
  // difference is NaN. An infinity against 5 must not pass through a tolerance that has itself
  // grown infinite.
  std::vector<Case> cases{{100.0, 100.00000001, true}, {100.0, 100.001, false},
                          {0.0, 0.0000000005, true},   {inf, inf, true},
                          {inf, 5.0, false},           {std::nan(""), 5.0, false}};
  for (const Case& c : cases) {
    CandleSeries s = candle_series_new("S", 60, 100);
    s.candles = {at(60, 1, c.stored)};
    std::vector<Candle> fresh{at(60, 1, c.fresh)};
    auto r = compare_closed_candles(s, fresh, 1000);
    EXPECT_EQ(r.kind, c.agree ? CandleComparison::Matched : CandleComparison::Mismatch) << c.stored << " " << c.fresh;
  }
}

TEST(HistoryPaths, NamesStayInsideTheRoot) {
  EXPECT_EQ(sanitize_file_name("BTC/USDT"), "BTC_USDT");
  // One underscore replaces each character, not each byte: eight bytes become four underscores.
  EXPECT_EQ(sanitize_file_name("\xD0\xA1\xD0\xB1\xD0\xB5\xD1\x80"), "____");  // four Cyrillic letters
  EXPECT_EQ(sanitize_file_name(""), "_");
  EXPECT_EQ(sanitize_file_name("a.b-c_d"), "a.b-c_d");
  EXPECT_EQ(sanitize_file_name("."), "_");
  // A name that is only "." or ".." would point at a directory itself or its parent, so its dots
  // are replaced. In a longer name such as ".._x" they are harmless and stay.
  EXPECT_EQ(sanitize_file_name(".."), "__");
  EXPECT_EQ(sanitize_file_name("../x"), ".._x");
  EXPECT_EQ(history_instrument_dir("h", "binance:futures", "BTCUSDT"), stdfs::path("h/binance_futures/BTCUSDT"));
  EXPECT_EQ(history_instrument_dir("h", "..", "."), stdfs::path("h/__/_"));
  EXPECT_EQ(history_timeframe_path("h", "BTC/USDT", 900), stdfs::path("h/BTC_USDT/15m.bin"));
  // 90 seconds is not a whole number of minutes, so the name falls back to seconds.
  EXPECT_EQ(timeframe_file_name(90), "90s.bin");
  EXPECT_EQ(timeframe_file_name(86400), "1d.bin");
  EXPECT_EQ(history_root_for("/a/b/config"), stdfs::path("/a/b/history"));
  EXPECT_EQ(*history_archive_dir("/a/b/history"), stdfs::path("/a/b/cache/archive"));
}

TEST(HistoryPaths, LegacyIntervalsAndRootClear) {
  korvid::testing::TempDir tmp;
  stdfs::path root = tmp.path() / "history";
  stdfs::create_directories(root / "BTCUSDT");
  for (const char* n : {"1m.bin", "60s.bin", "5m.bin", "notes.txt", "0s.bin", "+s.bin", "-5s.bin", "+5s.bin"}) {
    korvid::testing::put_file(root / "BTCUSDT" / n, "x");
  }
  // The result is sorted and free of duplicates: 1m and 60s both give 60. "+5s" parses as 5, while
  // zero, a negative number, a sign without digits and another extension are left out.
  EXPECT_EQ(history_legacy_intervals(root, "BTCUSDT"), (std::vector<uint64_t>{5, 60, 300}));
  EXPECT_TRUE(history_legacy_intervals(root, "NONE").empty());

  // The last path component must be exactly "history", in lower case; this is checked even though
  // the path does not exist. A missing root with the right name is a success with 0 removed.
  EXPECT_EQ(history_root_clear(tmp.path() / "History").error().message, "not a history root");
  EXPECT_EQ(*history_root_clear(tmp.path() / "x" / "history"), 0u);
  EXPECT_FALSE(stdfs::exists(tmp.path() / "x"));
  korvid::testing::put_file(tmp.path() / "file", "x");
  korvid::testing::put_file(tmp.path() / "f" / "history", "x");
  EXPECT_EQ(history_root_clear(tmp.path() / "f" / "history").error().message, "history root is not a directory");
  stdfs::create_symlink(tmp.path(), root / "link");  // a link is counted, never followed
  // Eight files and the link make nine; the BTCUSDT directory is removed but not counted.
  EXPECT_EQ(*history_root_clear(root), 9u);
  EXPECT_FALSE(stdfs::exists(root));
  EXPECT_TRUE(stdfs::exists(tmp.path() / "file"));
}

}  // namespace
}  // namespace korvid::core
