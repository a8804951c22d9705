// The footprint window task: its three routes, the refetch of store gaps, bars across gap
// edges, and two jobs over one window storing its prints once.
#include <gtest/gtest.h>

#include <thread>

#include "korvid/history_load/footprint_window.h"
#include "korvid/core/footprint_accumulator.h"
#include "support/log_capture.h"
#include "window_fixture.h"

namespace h = korvid::history_load;
using korvid::testing::agg_rows;
using korvid::testing::day_rows;
using korvid::testing::kDay0;
using korvid::testing::WindowFixture;
using korvid::test::Checksum;
using korvid::test::CsvTrade;

namespace {

uint64_t trades_of(const std::vector<korvid::core::FootprintBar>& bars) {
  uint64_t n = 0;
  for (const auto& b : bars) n += b.trades;
  return n;
}

// Three past days in the archive and the first two hours of today on REST.
struct ThreeDays : WindowFixture {
  std::vector<CsvTrade> all;
  ThreeDays() {
    in.from = kDay0;
    in.to = h::kOpenEnd;
    in.now = kDay0 + 3 * 86400 + 7200;
    const char* days[] = {"2024-01-02", "2024-01-03", "2024-01-04"};
    for (int d = 0; d < 3; ++d) {
      auto rows = day_rows(kDay0 + d * 86400, 800, 86400, 11 + d);
      put(days[d], rows);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    auto today = day_rows(kDay0 + 3 * 86400, 300, 7200, 99);
    korvid::test::serve_agg_trades(rest, agg_rows(today));
    all.insert(all.end(), today.begin(), today.end());
  }
  // All prints in one pass, as the bars must come out.
  std::vector<korvid::core::FootprintBar> one_pass() const {
    std::vector<korvid::core::Print> prints;
    for (const auto& r : all) {
      prints.push_back({static_cast<int64_t>(r.time_ms / 1000), static_cast<int64_t>(std::llround(r.price * 1e5)),
                        static_cast<uint32_t>(std::llround(r.qty * 1000)), static_cast<uint8_t>(r.buyer_maker ? 0 : 1)});
    }
    std::sort(prints.begin(), prints.end(), [](auto& a, auto& b) { return a.time < b.time; });
    auto acc = korvid::core::footprint_accumulator_new(in.from, in.bucket, in.instrument.tick_size);
    korvid::core::footprint_add_store_prints(acc, prints);
    return korvid::core::footprint_finish(std::move(acc), h::kValueAreaPercent);
  }
};

}  // namespace

TEST(FootprintWindowTask, FetchThenAnswerFromTheStore) {
  ThreeDays f;
  korvid::testing::LogCapture log;
  auto first = h::footprint_window_task(f.in);
  EXPECT_EQ(first.source, h::SourceKind::VenueAndArchive);
  EXPECT_EQ(first.archive_files, 3u);
  EXPECT_EQ(first.rest_pages, 1u);
  EXPECT_EQ(first.failed_parts, 0u);
  EXPECT_EQ(first.prints, f.all.size());
  EXPECT_EQ(first.earliest, kDay0);
  EXPECT_EQ(f.progress.load(), 100);
  EXPECT_EQ(f.partials.size(), 4u);  // one per file and page
  EXPECT_EQ(first.bars.size(), f.one_pass().size());
  EXPECT_EQ(trades_of(first.bars), f.all.size());

  const size_t requests = f.archive.server().requests().size() + f.rest.requests().size();
  f.progress = 33;
  auto again = h::footprint_window_task(f.in);
  EXPECT_EQ(again.source, h::SourceKind::Archive);
  EXPECT_EQ(again.archive_files + again.rest_pages + again.failed_parts, 0u);
  EXPECT_EQ(f.archive.server().requests().size() + f.rest.requests().size(), requests);
  EXPECT_EQ(f.progress.load(), 33);  // route 1 leaves the percent alone
  EXPECT_EQ(again.bars.size(), first.bars.size());
  for (size_t i = 0; i < again.bars.size(); ++i) EXPECT_EQ(again.bars[i].cells, first.bars[i].cells) << i;
  EXPECT_TRUE(log.contains(fmt::format("print store: binance:futures BTCUSDT 60s — {} row(s) on disk, the venue is not asked",
                                       f.all.size())));
}

TEST(FootprintWindowTask, GapRefetchedAndEdgesEqualOnePass) {
  ThreeDays f;
  f.in.bucket = 7;  // bars straddle the day edges, so a gap edge cuts through a bar
  f.in.to = kDay0 + 3 * 86400;
  f.in.now = kDay0 + 5 * 86400;
  f.all.resize(2400);
  // The middle day fails its checksum the first time: a gap between two stored days.
  f.put("2024-01-03", {f.all.begin() + 800, f.all.begin() + 1600}, Checksum::Wrong);
  auto first = h::footprint_window_task(f.in);
  EXPECT_EQ(first.failed_parts, 1u);
  EXPECT_EQ(first.source, h::SourceKind::Archive);
  EXPECT_EQ(f.gaps(f.in.from, f.in.to), (std::vector<korvid::core::CoverRange>{{kDay0 + 86400, kDay0 + 2 * 86400}}));

  f.put("2024-01-03", {f.all.begin() + 800, f.all.begin() + 1600});
  korvid::testing::LogCapture log;
  auto second = h::footprint_window_task(f.in);
  EXPECT_EQ(second.source, h::SourceKind::VenueAndArchive);
  EXPECT_EQ(second.archive_files, 1u);
  EXPECT_EQ(second.failed_parts, 0u);
  EXPECT_TRUE(log.contains(fmt::format("filled the gap [{}..{})", kDay0 + 86400, kDay0 + 2 * 86400)));
  auto want = f.one_pass();
  ASSERT_EQ(second.bars.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(second.bars[i].time, want[i].time);
    EXPECT_EQ(second.bars[i].cells, want[i].cells) << "bar " << want[i].time;
  }
  EXPECT_EQ(f.stored(f.in.from, f.in.to).size(), 2400u);
  EXPECT_TRUE(f.gaps(f.in.from, f.in.to).empty());
}

TEST(FootprintWindowTask, TwoJobsStoreOnce) {
  ThreeDays f;
  f.in.to = kDay0 + 3 * 86400;
  f.in.now = kDay0 + 5 * 86400;
  f.all.resize(2400);
  h::FootprintOutcome a, b;
  std::thread other([&] { b = h::footprint_window_task(f.in); });
  a = h::footprint_window_task(f.in);
  other.join();
  EXPECT_EQ(trades_of(a.bars), 2400u);
  EXPECT_EQ(trades_of(b.bars), 2400u);
  EXPECT_EQ(a.archive_files + b.archive_files, 3u);  // the second found the store filled
  EXPECT_EQ(f.stored(f.in.from, f.in.to).size(), 2400u);
}

TEST(FootprintWindowTask, CancelAndEmptyWindow) {
  ThreeDays f;
  f.cancel = true;
  auto stopped = h::footprint_window_task(f.in);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.bars.empty());
  EXPECT_TRUE(f.archive.server().requests().empty());

  ThreeDays g;
  g.in.from = g.in.now;
  g.in.store_dir.reset();
  auto empty = h::footprint_window_task(g.in);
  EXPECT_TRUE(empty.bars.empty());
  EXPECT_EQ(g.progress.load(), 100);

  // Without a print store nothing is read or written there.
  ThreeDays n;
  n.in.store_dir.reset();
  auto loose = h::footprint_window_task(n.in);
  EXPECT_EQ(loose.source, h::SourceKind::VenueAndArchive);
  EXPECT_FALSE(std::filesystem::exists(n.dir.path() / "history"));
}

// A monthly file whose CRC fails at the end of its entry, after rows of three days with
// wrong prices were read: none of its days stays covered or stored, the cached file goes,
// and the next window fetches the month again and stores it as it is.
TEST(FootprintWindowTask, FileFailingItsCrcLeavesNothingStoredAndIsFetchedAgain) {
  WindowFixture f;
  korvid::testing::LogCapture log;
  const uint64_t month = kDay0 - 86400;  // 2024-01-01
  f.in.cache_dir = f.dir.path() / "cache";
  f.in.from = month;
  f.in.to = month + 31 * 86400;
  f.in.now = month + 40 * 86400;
  const auto rows = day_rows(month, 900, 3 * 86400);
  const std::string name = "BTCUSDT-trades-2024-01.csv";
  const std::string body = korvid::test::futures_trades_csv(rows);
  std::string served = body;  // prices 420xx.x become 920xx.x: rows that parse, prints that are wrong
  for (size_t at = served.find(",42"); at != std::string::npos; at = served.find(",42", at + 1)) served[at + 1] = '9';
  ASSERT_NE(served, body);
  const std::string path = korvid::test::archive_path(0, "BTCUSDT", "2024-01");
  f.archive.put(path, korvid::test::make_zip_with_wrong_crc(name, body, served));

  auto first = h::footprint_window_task(f.in);
  EXPECT_EQ(first.failed_parts, 1u);
  EXPECT_EQ(first.archive_files, 0u);
  EXPECT_TRUE(log.contains("window: binance:futures BTCUSDT 2024-01: archive: ")) << "no archive failure logged";
  EXPECT_TRUE(f.covers().empty());
  EXPECT_TRUE(f.stored(month, f.in.to).empty());
  EXPECT_EQ(f.gaps(month, f.in.to), (std::vector<korvid::core::CoverRange>{{month, f.in.to}}));
  EXPECT_FALSE(std::filesystem::exists(h::archive_cache_path(*f.in.cache_dir, f.in.source, f.in.symbol, 0, "2024-01")));

  f.archive.put(path, korvid::test::make_zip({{name, body}}));
  auto second = h::footprint_window_task(f.in);
  EXPECT_EQ(f.archive.gets(path), 2u);
  EXPECT_EQ(second.failed_parts, 0u);
  EXPECT_EQ(second.archive_files, 1u);
  const auto stored = f.stored(month, f.in.to);
  EXPECT_EQ(stored.size(), rows.size());
  for (const auto& p : stored) EXPECT_LT(p.price, int64_t{43000} * 100000) << p.time;
  EXPECT_TRUE(f.gaps(month, month + 3 * 86400).empty());
}

// A stored day that does not read whole within the budget would give bars without its older
// prints: the window is asked of the venue again, and the store is left as it was.
TEST(FootprintWindowTask, DayTooLargeToReadWholeIsFetchedAgain) {
  ThreeDays f;
  // The first day takes two blocks, so a small budget stops its read after the newer one.
  auto busy = day_rows(kDay0, 5000, 86400, 5);
  f.put("2024-01-02", busy);
  f.all.erase(f.all.begin(), f.all.begin() + 800);
  f.all.insert(f.all.begin(), busy.begin(), busy.end());
  auto first = h::footprint_window_task(f.in);
  ASSERT_EQ(first.failed_parts, 0u);
  const size_t stored = f.stored(kDay0, h::kOpenEnd).size();
  const size_t requests = f.archive.server().requests().size();
  korvid::testing::LogCapture log;
  f.in.store_read_budget = 64;  // a block's payload is larger
  auto again = h::footprint_window_task(f.in);
  EXPECT_TRUE(log.contains("print store: binance:futures BTCUSDT — a day of the window is too large to read whole, the venue is asked"));
  EXPECT_FALSE(log.contains("the venue is not asked"));
  EXPECT_GT(f.archive.server().requests().size(), requests);
  EXPECT_EQ(again.failed_parts, 0u);
  EXPECT_EQ(again.prints, f.all.size());
  ASSERT_EQ(again.bars.size(), first.bars.size());
  for (size_t i = 0; i < again.bars.size(); ++i) EXPECT_EQ(again.bars[i].cells, first.bars[i].cells) << i;
  EXPECT_EQ(f.stored(kDay0, h::kOpenEnd).size(), stored);
}
