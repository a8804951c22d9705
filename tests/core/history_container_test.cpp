/*
 * Runs the candle history store on real files: writing series to monthly segments, reading them
 * back, scanning for damage and migrating the two older formats. container_bytes and legacy_bytes
 * build old files byte by byte, with optional damage, and the tests place them where the store
 * looks for them. Migration starts either directly through history_migrate_legacy or on the way
 * into history_read_candles, and its result is then checked through the segment index, the files
 * left behind and the log. As migration runs once per directory and process, a test needs a fresh
 * directory for each attempt it wants to take effect.
 */
#include "korvid/core/history_container.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "core/print_test_support.h"
#include "korvid/core/history_paths.h"
#include "korvid/core/history_segment.h"
#include "korvid/core/history_legacy_candles.h"
#include "korvid/core/history_store_io.h"
#include "support/temp_dir.h"

namespace korvid::core {
namespace {

using korvid::core::testing::slurp;
using korvid::core::testing::spill;
using korvid::testing::LogCapture;
using korvid::testing::TempDir;

constexpr uint64_t kMar = 1709251200;  // 2024-03-01
constexpr uint64_t kApr = 1711929600;  // 2024-04-01

// The default step is one minute; callers with another interval must pass a matching step, as the
// candles do not carry their interval.
std::vector<Candle> candles_at(uint64_t t, int n, uint64_t step = 60, uint64_t volume = 10) {
  std::vector<Candle> out;
  for (int i = 0; i < n; ++i) out.push_back({t + step * static_cast<unsigned>(i), 1, 2, 0.5, 1.5, volume, 3});
  return out;
}

// Sets the candles directly instead of merging them, so nothing is dropped, sorted or trimmed on
// the way in.
CandleSeries series_of(std::vector<Candle> c, uint64_t interval = 60) {
  CandleSeries s = candle_series_new("BTCUSDT", interval, kSeriesMaxLen);
  s.candles = std::move(c);
  return s;
}

// One block to put into a container. For candles the tag is the interval in seconds, and type 0
// marks candles in version 2. The flags damage one entry without touching the others.
struct ContainerEntry {
  uint64_t tag;
  std::string payload;
  uint32_t type = 0;
  bool bad_crc = false;
  uint64_t offset_shift = 0;  // added to the offset, to point past the end
};

// A "ZELKCONT" file with the entries' payloads after the index.
std::string container_bytes(uint32_t version, const std::vector<ContainerEntry>& entries, bool bad_index_crc = false) {
  // The eight zero bytes hold the version at offset 8 and the index CRC at 12. They are filled in
  // last, because the CRC needs the finished index.
  std::string head = "ZELKCONT" + std::string(8, '\0');
  std::string t1 = "BTCUSDT", t2 = "binance";
  auto u16 = [](uint16_t v) {
    std::string s(2, '\0');
    put_u16(reinterpret_cast<unsigned char*>(s.data()), v);
    return s;
  };
  // Each text has a 16-bit length before it. With these two the head is 16 + 2 + 7 + 2 + 7 + 4 =
  // 38 bytes, the last four being the entry count.
  head += u16(static_cast<uint16_t>(t1.size())) + t1 + u16(static_cast<uint16_t>(t2.size())) + t2;
  head += std::string(4, '\0');
  put_u32(reinterpret_cast<unsigned char*>(head.data()) + head.size() - 4, static_cast<uint32_t>(entries.size()));
  // Payload offsets count from the start of the file, so the head must have its final size here
  // and the whole index is skipped.
  uint64_t off = head.size() + kContainerEntrySize * entries.size();
  std::string index, payloads;
  for (const ContainerEntry& e : entries) {
    std::string ent(kContainerEntrySize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(ent.data());
    put_u64(b, e.tag);
    put_u64(b + 8, off + payloads.size() + e.offset_shift);
    put_u64(b + 16, e.payload.size());
    // Flipping one bit of the stored CRC makes the check fail while the payload stays intact.
    put_u32(b + 40, crc32_ieee(e.payload) ^ (e.bad_crc ? 1u : 0u));
    put_u32(b + 44, e.type);
    index += ent;
    payloads += e.payload;
  }
  // The pointer is taken only now because appending to head may have moved its buffer.
  auto* h = reinterpret_cast<unsigned char*>(head.data());
  put_u32(h + 8, version);
  // The CRC covers the index entries only; each payload has its own CRC in its entry.
  put_u32(h + 12, crc32_ieee(index) ^ (bad_index_crc ? 1u : 0u));
  return head + index + payloads;
}

// A "ZELKHIST" legacy candle file.
std::string legacy_bytes(uint64_t interval, const std::vector<Candle>& c, uint32_t count_override = 0) {
  // The header is 24 bytes: magic, version at 8, interval at 12 and record count at 20. The
  // records follow without a CRC.
  std::string out(kLegacyCandleHeaderSize + kCandleRecordSize * c.size(), '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(b, "ZELKHIST", 8);
  put_u32(b + 8, 1);
  put_u64(b + 12, interval);
  // A count_override of 0 means the true count, so a header that falsely claims zero records
  // cannot be made with it.
  put_u32(b + 20, count_override ? count_override : static_cast<uint32_t>(c.size()));
  for (size_t i = 0; i < c.size(); ++i) write_candle_record(b + 24 + i * kCandleRecordSize, c[i]);
  return out;
}

// Gives each test its own root, which also keeps the once-per-directory migration of one test from
// affecting another. The members are initialized in this order, and each path is built from the
// one before it.
class History : public ::testing::Test {
 protected:
  TempDir tmp;
  stdfs::path root = tmp.path() / "history";
  stdfs::path dir = history_instrument_dir(root, "binance:futures", "BTCUSDT");

  // Reads the index files anew on each call, so a test must call it again after a write to see the
  // new blocks.
  std::vector<IndexEntry> entries() { return segment_candle_entries(dir); }
};

TEST_F(History, SegmentWriteAppendsOnlyWhatIsNotStored) {
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar + 600, 10))));
  ASSERT_EQ(entries().size(), 1u);
  // Overlapping [kMar+600, kMar+1140]: only candles before the first and from the last on
  // (the stored last candle again), one block for their month.
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar, 30))));
  auto e = entries();
  ASSERT_EQ(e.size(), 2u);
  // The block's range spans everything written, although the candles already stored between
  // kMar+600 and kMar+1140 are not in it.
  EXPECT_EQ(e[1].first, kMar);
  EXPECT_EQ(e[1].last, kMar + 1740);
  auto blocks = segment_read_blocks(dir, SegmentKind::Candles);
  // Ten candles lie before kMar+600, and eleven run from kMar+1140 to kMar+1740.
  EXPECT_EQ(get_u32(bytes_of(blocks[1].payload)), 21u);
  // Nothing outside the stored range: success without a write.
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar + 60, 5))));
  EXPECT_EQ(entries().size(), 2u);
  // Another timeframe is not limited by these blocks; March and April make two blocks.
  ASSERT_TRUE(
      history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kApr - 600, 4, 300), 300)));
  e = entries();
  // The four candles start at kApr-600, so two fall in March and two in April: two new blocks
  // beside the two from before.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(segment_candle_intervals(dir), (std::vector<uint64_t>{60, 300}));
  CandleSeries back = history_read_candles(root, "binance:futures", "BTCUSDT", 300, kSeriesMaxLen);
  EXPECT_EQ(back.candles.size(), 4u);
  // The two blocks hold 10 + 21 = 31 records. The candle at kMar+1140 is in both and comes back
  // once.
  EXPECT_EQ(history_read_candles(root, "binance:futures", "BTCUSDT", 60, kSeriesMaxLen).candles.size(), 30u);
}

TEST_F(History, SegmentWriteStopsAtTheFirstFailedAppend) {
  // The April file's name is taken by a directory, so its append fails.
  stdfs::create_directories(dir / "2024-04.candles.zelk");
  std::vector<Candle> c = candles_at(kMar, 1);
  // April has 30 days, so kApr plus 31 days is May 2 and the series touches three months.
  for (uint64_t t : {kApr + 60, kApr + 86400 * 31}) c.push_back(candles_at(t, 1)[0]);
  // The write fails as a whole, yet the March block appended before the failure stays stored.
  // Months after the failed one are not tried.
  EXPECT_FALSE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(c)));
  auto e = entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].first, kMar);
  EXPECT_FALSE(stdfs::exists(dir / "2024-05.candles.zelk"));
}

TEST_F(History, SetAsideFindsAFreeName) {
  auto none = history_store_set_aside(root, "binance:futures", "BTCUSDT");
  ASSERT_TRUE(none);
  // Having nothing to move is a success that holds no path, which callers must tell apart from an
  // error.
  EXPECT_FALSE(*none);
  stdfs::create_directories(dir);
  stdfs::create_directories(dir.string() + ".stale");
  stdfs::create_directories(dir.string() + ".stale.1");
  LogCapture logs;
  auto moved = history_store_set_aside(root, "binance:futures", "BTCUSDT");
  ASSERT_TRUE(moved && *moved);
  // ".stale" and ".stale.1" are taken, so the next number is used and no earlier set-aside store
  // is overwritten.
  EXPECT_EQ(**moved, stdfs::path(dir.string() + ".stale.2"));
  EXPECT_FALSE(stdfs::exists(dir));
  EXPECT_TRUE(logs.contains("history store: set aside " + dir.string() + " -> " + dir.string() + ".stale.2"));
}

TEST_F(History, DamagedRangesAndScanTotals) {
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar, 3))));
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar + 3600, 3))));
  ASSERT_TRUE(history_segment_write(root, "binance:futures", "BTCUSDT", series_of(candles_at(kMar + 7200, 3))));
  // Both blocks fall on the same day and so share one depth file.
  for (uint64_t t : {kMar, kMar + 100}) {
    ASSERT_TRUE(segment_append_block(dir, SegmentKind::Depth, 0, t, t + 5, "depthbytes"));
  }
  auto flip = [](const stdfs::path& p, size_t at) {
    std::string b = slurp(p);
    b[at] ^= 1;
    spill(p, b);
  };
  // Skips the 40-byte file header and the 40-byte block header, so only the payload is damaged:
  // the block can still be located but fails its CRC.
  flip(dir / "2024-03.candles.zelk", 40 + 40 + 10);  // the first 60-s block
  auto depth = segment_read_index(dir / "2024-03-01.depth.idx", SegmentKind::Depth);
  // An index offset points at the block header, hence the 40 before the payload byte.
  for (const IndexEntry& e : depth) flip(dir / "2024-03-01.depth.zelk", e.offset + 40 + 2);
  // Set-aside stores are never walked; a directory called "stale" is.
  stdfs::path stale = history_instrument_dir(root, "binance:futures", "ETHUSDT.stale");
  ASSERT_TRUE(segment_append_block(stale, SegmentKind::Depth, 0, kMar, kMar, "x"));
  // Byte 80 is the first payload byte of the first block. This damage must not show up in the
  // results, as the store is set aside.
  flip(stale / "2024-03-01.depth.zelk", 80);
  // The suffix also excludes a directory one level higher, with all the stores below it.
  ASSERT_TRUE(segment_append_block(root / "x.stale.3" / "S", SegmentKind::Depth, 0, kMar, kMar, "x"));
  ASSERT_TRUE(segment_append_block(root / "b" / "stale", SegmentKind::Candles, 60, kMar, kMar, "x"));
  flip(root / "b" / "stale" / "2024-03.candles.zelk", 80);

  auto ranges = history_damaged_ranges(root);
  // One candle block and two depth blocks of BTCUSDT, plus the candle block under "stale".
  ASSERT_EQ(ranges.size(), 4u);
  std::sort(ranges.begin(), ranges.end(),
            [](const StoredRange& a, const StoredRange& b) { return a.symbol < b.symbol; });
  EXPECT_EQ(ranges[0].symbol, "BTCUSDT");
  EXPECT_TRUE(ranges[0].candles);
  EXPECT_EQ(ranges[0].interval, 60u);
  EXPECT_EQ(ranges[0].first, kMar);
  EXPECT_EQ(ranges[0].last, kMar + 120);
  EXPECT_EQ(ranges[1].name, "depth");
  EXPECT_EQ(ranges[2].name, "depth");
  EXPECT_EQ(ranges[3].symbol, "stale");

  SegmentScanTotals t = history_scan_segments(root);
  EXPECT_EQ(t.stores, 2u);
  // Three candle and two depth blocks in BTCUSDT and one block in "stale". The two damaged depth
  // blocks share a day, so they add one damaged day between them.
  EXPECT_EQ(t.blocks, 6u);
  EXPECT_EQ(t.unreadable, 4u);
  EXPECT_EQ(t.damaged_days, 1u);
  // These stats count the damaged candle block but not the two damaged depth blocks of the same
  // store.
  EXPECT_EQ(history_store_stats(root, "binance:futures", "BTCUSDT").unreadable, 1u);
  EXPECT_EQ(history_scan_segments(tmp.path() / "none"), SegmentScanTotals{});
  EXPECT_TRUE(history_damaged_ranges(tmp.path() / "none").empty());
}

TEST_F(History, GapFilesAreCounted) {
  stdfs::create_directories(dir);
  spill(dir / "a.gaps", "");
  spill(dir / "b.gaps", "");
  spill(dir / "c.txt", "");
  // Files are counted by their extension alone; empty ones count too.
  EXPECT_EQ(history_gap_file_count(root), 2u);
  EXPECT_EQ(history_gap_file_count(tmp.path() / "none"), 0u);
}

TEST(LegacyCandleFile, ParseRules) {
  std::vector<Candle> c = candles_at(kMar, 2);
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t interval;
    std::string error;
    size_t candles;
  };
  // The header claims three records but the bytes hold two. Unlike decode_candle_payload, which
  // refuses a short payload, this parser keeps the records that are there.
  std::string short_count = legacy_bytes(60, c, 3);
  std::vector<Case> cases{
      {"empty", legacy_bytes(60, {}), 60, "", 0},
      {"short header", legacy_bytes(60, {}).substr(0, 23), 60, "store header is short", 0},
      {"foreign magic", "ZELKHISX" + legacy_bytes(60, c).substr(8), 60, "store magic is foreign", 0},
      {"count past the bytes", short_count, 60, "", 2},
      {"interval", legacy_bytes(60, c), 300, "store interval 60 != 300", 0},
  };
  std::string v2 = legacy_bytes(60, c);
  // Offset 8 is the low byte of the version.
  v2[8] = 2;
  cases.push_back({"version", v2, 60, "store version 2 is unknown", 0});
  for (const Case& k : cases) {
    auto r = candle_store_parse(k.bytes, "BTCUSDT", k.interval, kSeriesMaxLen);
    if (k.error.empty()) {
      ASSERT_TRUE(r) << k.name;
      EXPECT_EQ(r->candles.size(), k.candles) << k.name;
    } else {
      ASSERT_FALSE(r) << k.name;
      EXPECT_EQ(r.error().message, k.error) << k.name;
    }
  }
  // The first four candles each break one rule: no time, a NaN close, a zero open, a low above the
  // high. Bad records are left out one by one and do not fail the file.
  std::vector<Candle> bad = candles_at(kMar, 5);
  bad[0].time = 0;
  bad[1].close = std::nan("");
  bad[2].open = 0;
  bad[3].low = 3;
  auto r = candle_store_parse(legacy_bytes(60, bad), "BTCUSDT", 60, kSeriesMaxLen);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->candles.size(), 1u);
  EXPECT_EQ(r->candles[0].time, bad[4].time);
}

TEST_F(History, LegacyLoadWarnsOnBrokenFiles) {
  stdfs::create_directories(root);
  spill(root / "1m.bin", legacy_bytes(60, candles_at(kMar, 2)));
  LogCapture logs;
  // The file itself is sound, but its 60-second candles must not be read as 300-second ones. The
  // caller gets an empty series and only the log tells why.
  EXPECT_TRUE(candle_store_load(root / "1m.bin", "S", 300, kSeriesMaxLen).candles.empty());
  EXPECT_TRUE(logs.contains("history store " + (root / "1m.bin").string() +
                            ": broken (store interval 60 != 300); the store is empty"));
  logs.clear();
  // A missing file is normal and logs nothing, unlike a broken one. An interval of 0 is raised to
  // 1.
  EXPECT_EQ(candle_store_load(root / "missing.bin", "S", 0, kSeriesMaxLen).interval, 1u);
  EXPECT_TRUE(logs.texts().empty());
}

TEST_F(History, ContainerV2Migrates) {
  stdfs::create_directories(dir);
  std::vector<ContainerEntry> e{{60, encode_candle_payload(candles_at(kMar, 3))},
                                {60, encode_candle_payload(candles_at(kApr, 2))},
                                {300, encode_candle_payload(candles_at(kMar, 2, 300))},
                                {60, "footprint bytes", 3}};
  spill(dir / "store.zelk", container_bytes(2, e));
  LogCapture logs;
  // The read itself starts the migration, so the old container is found without a separate call.
  CandleSeries s = history_read_candles(root, "binance:futures", "BTCUSDT", 60, kSeriesMaxLen);
  EXPECT_EQ(s.candles.size(), 5u);
  // Four entries but three migrated: the block of type 3 is not candles and is left out. It
  // remains in the container, which is renamed rather than deleted.
  EXPECT_TRUE(logs.contains("history container: migrated 3 v2 block(s) of binance:futures BTCUSDT to v3 segments"));
  EXPECT_FALSE(stdfs::exists(dir / "store.zelk"));
  EXPECT_TRUE(stdfs::exists(dir / "store.zelk.v2.bak"));
  EXPECT_EQ(history_stored_timeframes(root, "binance:futures", "BTCUSDT"), (std::vector<uint64_t>{60, 300}));
}

TEST_F(History, ContainerV1BlocksAreCandles) {
  stdfs::create_directories(dir);
  // Type 7 would be unknown in version 2; version 1 ignores the field and takes each block as
  // candles.
  spill(dir / "store.zelk", container_bytes(1, {{60, encode_candle_payload(candles_at(kMar, 2)), 7}}));
  history_migrate_legacy(root, "binance:futures", "BTCUSDT");
  EXPECT_EQ(segment_list_files(dir, SegmentKind::Candles).size(), 1u);
}

TEST_F(History, DamagedContainersAreLeftInPlace) {
  stdfs::create_directories(dir);
  std::string payload = encode_candle_payload(candles_at(kMar, 2));
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;
  };
  std::string whole = container_bytes(2, {{60, payload}});
  // The cut keeps 25 bytes: the 16-byte start, one length and "BTCUSDT", so the second text is
  // missing. An empty warning means that no text is checked. The last case overwrites the
  // version's low byte at offset 8.
  std::vector<Case> cases{
      {"index crc", container_bytes(2, {{60, payload}}, true), "history container: index CRC mismatch"},
      {"cut after the first text", whole.substr(0, 16 + 2 + 7), ""},
      {"version 3", "ZELKCONT\x03" + whole.substr(9), "history container: unsupported version 3"}};
  for (const Case& c : cases) {
    // A new directory for each case, because a second migration of the same one would do nothing.
    TempDir t2;
    stdfs::path r2 = t2.path() / "history";
    stdfs::path d2 = history_instrument_dir(r2, "binance:futures", "BTCUSDT");
    stdfs::create_directories(d2);
    spill(d2 / "store.zelk", c.bytes);
    // The legacy candle files are tried instead.
    stdfs::create_directories(r2 / "BTCUSDT");
    // Four candles here against two in the container, so the count read back shows which source
    // was used.
    spill(r2 / "BTCUSDT" / "1m.bin", legacy_bytes(60, candles_at(kMar, 4)));
    LogCapture logs;
    history_migrate_legacy(r2, "binance:futures", "BTCUSDT");
    EXPECT_TRUE(stdfs::exists(d2 / "store.zelk")) << c.name;
    EXPECT_TRUE(c.warning.empty() || logs.contains(c.warning)) << c.name;
    EXPECT_EQ(history_read_candles(r2, "binance:futures", "BTCUSDT", 60, kSeriesMaxLen).candles.size(), 4u) << c.name;
  }
}

TEST_F(History, ContainerEntriesAreCheckedOneByOne) {
  std::string payload = encode_candle_payload(candles_at(kMar, 2));
  // count 5 but the fifth record's time is not there: last = first.
  std::string short_payload = encode_candle_payload(candles_at(kApr, 2));
  // Changed before container_bytes computes the CRC, so the entry passes that check and the wrong
  // count is met only when the payload is read.
  put_u32(reinterpret_cast<unsigned char*>(short_payload.data()), 5);
  std::vector<ContainerEntry> e{
      {60, payload, 0, false, 1000}, {61, payload, 0, true}, {62, payload, 9}, {63, short_payload}, {64, ""}};
  LogCapture logs;
  auto blocks = read_container(container_bytes(2, e));
  ASSERT_TRUE(blocks);
  // Blocks 63 and 64 remain. read_container checks range, CRC and type but not the payload's
  // contents, so the short and the empty payload both get through.
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_TRUE(logs.contains("history container: block 60 out of range"));
  EXPECT_TRUE(logs.contains("history container: block 61 CRC mismatch"));
  EXPECT_TRUE(logs.contains("history container: unknown block type 9"));
  stdfs::create_directories(dir);
  spill(dir / "store.zelk", container_bytes(2, e));
  history_migrate_legacy(root, "binance:futures", "BTCUSDT");
  auto idx = entries();
  // The empty block 64 is dropped during migration. Block 63 is kept with its tag, but its range
  // shrinks to its first candle.
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].first, kApr);
  EXPECT_EQ(idx[0].last, kApr);
  EXPECT_EQ(idx[0].tag, 63u);
}

TEST_F(History, LegacyCandleFilesMigrateOnce) {
  stdfs::path legacy = root / "BTCUSDT";
  stdfs::create_directories(legacy);
  spill(legacy / "1m.bin", legacy_bytes(60, candles_at(kMar, 4)));
  spill(legacy / "1h.bin", legacy_bytes(3600, candles_at(kMar, 2, 3600)));
  LogCapture logs;
  history_migrate_legacy(root, "binance:futures", "BTCUSDT");
  EXPECT_TRUE(logs.contains("history container: migrated 2 legacy file(s) for binance:futures BTCUSDT"));
  // The directory goes away once its files have been migrated.
  EXPECT_FALSE(stdfs::exists(legacy));
  EXPECT_EQ(history_read_candles(root, "binance:futures", "BTCUSDT", 3600, kSeriesMaxLen).candles.size(), 2u);
  // Once per directory and process, even when new legacy files appear.
  stdfs::remove_all(dir);
  // The segments were removed just above, so they cannot be what stops the second migration; only
  // the process's own record of the directory can.
  stdfs::create_directories(legacy);
  spill(legacy / "5m.bin", legacy_bytes(300, candles_at(kMar, 4, 300)));
  history_migrate_legacy(root, "binance:futures", "BTCUSDT");
  EXPECT_TRUE(stdfs::exists(legacy / "5m.bin"));
}

TEST_F(History, StoreWithSegmentsIsLeftAlone) {
  // One block of any kind marks the store as current. Even a trades block keeps both older formats
  // from being migrated, and nothing is logged.
  ASSERT_TRUE(segment_append_block(dir, SegmentKind::Trades, 0, kMar, kMar, "t"));
  spill(dir / "store.zelk", container_bytes(2, {{60, encode_candle_payload(candles_at(kMar, 2))}}));
  stdfs::create_directories(root / "BTCUSDT");
  spill(root / "BTCUSDT" / "1m.bin", legacy_bytes(60, candles_at(kMar, 4)));
  LogCapture logs;
  history_migrate_legacy(root, "binance:futures", "BTCUSDT");
  EXPECT_TRUE(stdfs::exists(dir / "store.zelk"));
  EXPECT_TRUE(stdfs::exists(root / "BTCUSDT" / "1m.bin"));
  EXPECT_TRUE(logs.texts().empty());
}

TEST_F(History, ReadCandlesKeepsTheLargerVolume) {
  ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar,
                                   encode_candle_payload(candles_at(kMar, 1, 60, 5))));
  ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar,
                                   encode_candle_payload(candles_at(kMar, 1, 60, 9))));
  ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar,
                                   encode_candle_payload(candles_at(kMar, 1, 60, 7))));
  // This payload is stored with a matching CRC but is too short for one record, so the read must
  // skip it at decoding and still return the other blocks.
  ASSERT_TRUE(segment_append_block(dir, SegmentKind::Candles, 60, kMar, kMar, "\x01\0\0\0short"));
  CandleSeries s = history_read_candles(root, "binance:futures", "BTCUSDT", 60, kSeriesMaxLen);
  ASSERT_EQ(s.candles.size(), 1u);
  // The volumes were written as 5, 9, 7: the largest wins, not the last written.
  EXPECT_EQ(s.candles[0].volume, 9u);
  EXPECT_TRUE(history_read_candles(root, "binance:futures", "BTCUSDT", 300, kSeriesMaxLen).candles.empty());
}

}  // namespace
}  // namespace korvid::core
