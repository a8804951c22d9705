// History jobs: the channel, the job thread, candle pages and checks, the repair whose
// candles read back, the housekeeping jobs and the footprint window job's summary.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "korvid/history_load/jobs.h"
#include "korvid/core/history_paths.h"
#include "korvid/core/history_store_io.h"
#include "korvid/core/print_store.h"
#include "korvid/util/fileio.h"
#include "support/korvid_child.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "window_fixture.h"

namespace h = korvid::history_load;
namespace core = korvid::core;
using korvid::testing::kDay0;
using korvid::test::FakeRequest;
using korvid::test::FakeResponse;

namespace {

constexpr uint64_t kMar = 1709251200;  // 2024-03-01 00:00 UTC

// Each candle opens 60 s after the one before, and its prices, volume and trade count all grow
// with the index, so no two are equal and a shifted or swapped candle fails a comparison. With the
// default base, candle 99 opens at start + 5940 at a price of 199.
std::vector<core::Candle> candles_at(uint64_t start, size_t n, double base = 100) {
  std::vector<core::Candle> out;
  for (size_t i = 0; i < n; ++i) {
    double o = base + static_cast<double>(i);
    out.push_back({start + i * 60, o, o + 2, o - 1, o + 1, 1000 + i, static_cast<uint32_t>(10 + i)});
  }
  return out;
}

// Klines as the exchange answers them: at most `limit` candles opening at or before endTime.
void serve_klines(korvid::test::FakeHttpServer& server, std::vector<core::Candle> candles) {
  // The handler runs after this function has returned, so it captures its own copy of the candles.
  // Calling serve_klines again puts the new list in place of the old one, which the repair test
  // uses to switch to an empty venue.
  server.fallback([candles](const FakeRequest& r) {
    if (r.path.find("/klines") == std::string::npos) return FakeResponse{404, "{}"};
    // Without endTime the bound is the largest uint64 value, so every candle qualifies.
    const uint64_t end = std::stoull(r.param("endTime").value_or("18446744073709551615"));
    const size_t limit = std::stoull(r.param("limit").value_or("500"));
    std::vector<core::Candle> hit;
    for (const auto& c : candles) {
      if (c.time * 1000 <= end) hit.push_back(c);
    }
    // The newest candles are kept and the oldest go: 300 hits with a limit of 100 leave the last
    // 100, still in ascending order.
    if (hit.size() > limit) hit.erase(hit.begin(), hit.end() - static_cast<std::ptrdiff_t>(limit));
    std::string body = "[";
    for (size_t i = 0; i < hit.size(); ++i) {
      const auto& c = hit[i];
      // The first placeholder is the comma between rows. Volume is a whole number of thousandths,
      // matching qty_decimals = 3, so 1000 is served as 1. The close time is the last millisecond
      // of the minute, open + 59999.
      body += fmt::format(R"({}[{},"{}","{}","{}","{}","{}",{},"0",{},"0","0","0"])", i ? "," : "", c.time * 1000, c.open,
                          c.high, c.low, c.close, static_cast<double>(c.volume) / 1000, c.time * 1000 + 59999, c.trades);
    }
    return FakeResponse::json(body + "]");
  });
}

// The member order matters: sleeper and gate are built on clock, and root on dir, so those come
// first. The env holds plain pointers to members, so a copied fixture would still point into the
// one it was copied from.
struct JobsFixture {
  korvid::testing::TempDir dir;
  korvid::test::FakeHttpServer rest;
  korvid::ManualClock clock;
  h::ManualSleeper sleeper{clock};
  korvid::adapters::binance::RateLimitGate gate{clock};
  h::RestBudget budget{1200};
  h::JobEnv env;
  std::pair<h::HistorySender, h::HistoryReceiver> ch = h::history_channel();
  std::filesystem::path root = dir.path() / "history";
  h::InstrumentRef instrument;

  JobsFixture() {
    env.endpoints.futures_rest = rest.base();
    env.clock = &clock;
    env.sleeper = &sleeper;
    env.gate = &gate;
    env.budget = &budget;
    instrument.venue_symbol = "BTCUSDT";
    instrument.tick_size = 0.1;
    instrument.qty_decimals = 3;
  }
  // The job runs on the calling thread, so by the time the queue is drained everything it sent is
  // there, in sending order. An empty vector means that the job sent nothing. The env is read at
  // each call, so a test can change an endpoint or set a stop flag between two runs.
  std::vector<h::HistoryResult> run(h::HistoryJob job) {
    h::run_history_job(std::move(job), ch.first, env);
    std::vector<h::HistoryResult> out;
    while (auto r = ch.second.try_recv()) out.push_back(std::move(*r));
    return out;
  }
  h::SeriesKey key() const { return h::series_key_new("binance:futures", "BTCUSDT", 60); }
};

}  // namespace

TEST(HistoryJobs, ChannelAndThread) {
  auto [tx, rx] = h::history_channel();
  EXPECT_FALSE(rx.try_recv().has_value());
  EXPECT_TRUE(tx.send(h::RepairPlan{}));
  EXPECT_TRUE(rx.try_recv().has_value());

  // A job on its own thread: the result arrives, from a thread that is not this one.
  korvid::testing::TempDir dir;
  // Declared after dir, the group is destroyed before it, so the job's thread is joined while its
  // directory still exists.
  korvid::ThreadGroup threads;
  // Nothing was ever written under this root, so hydrating must give an empty series and not a
  // failure.
  h::spawn_history_job(h::JobHydrate{h::series_key_new("binance:spot", "X", 60), 60, dir.path() / "history"}, tx, threads);
  std::optional<h::HistoryResult> got;
  // The deadline turns a lost result into a failed assertion instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!got && std::chrono::steady_clock::now() < deadline) {
    got = rx.try_recv();
    if (!got) std::this_thread::yield();
  }
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(std::holds_alternative<h::Hydrated>(*got));
  EXPECT_TRUE(std::get<h::Hydrated>(*got).series.candles.empty());

  // With the receiver gone a finishing job neither fails nor logs.
  auto [tx2, rx2] = h::history_channel();
  { auto gone = std::move(rx2); }
  // Moving rx2 into a local of a block that closes at once destroys the receiver. The sender
  // learns of it by the false return.
  EXPECT_FALSE(tx2.send(h::RepairPlan{}));
}

// The venue has 300 candles and the store the first 250 of them, so the jobs can be told apart by
// what they return: 250 from disk, a page from the venue, and a verdict from comparing both.
TEST(HistoryJobs, CandlePagesAndChecks) {
  JobsFixture f;
  auto fresh = candles_at(kMar, 300);
  serve_klines(f.rest, fresh);
  ASSERT_TRUE(core::history_segment_write(f.root, "binance:futures", "BTCUSDT",
                                          [&] {
                                            auto s = core::candle_series_new("BTCUSDT", 60, 20000);
                                            core::merge_closed_candles(s, {fresh.begin(), fresh.begin() + 250});
                                            return s;
                                          }()));
  // The last candle opens at minute 299 and closes at minute 300. Half a minute later all 300 are
  // closed, so none can be set aside as still forming.
  f.clock.set_system(korvid::SystemTime(std::chrono::seconds(kMar + 300 * 60 + 30)));

  auto hydr = f.run(h::JobHydrate{f.key(), 60, f.root});
  ASSERT_EQ(hydr.size(), 1u);
  EXPECT_EQ(std::get<h::Hydrated>(hydr[0]).series.candles.size(), 250u);

  // The end second is exclusive. Candle 100 opens exactly at kMar + 6000, so the request must end
  // one millisecond earlier, at 1709257199999, and candle 99 is the last one served.
  auto page = f.run(h::JobChartPage{kMar + 100 * 60, f.key(), 60, f.instrument, 0});
  ASSERT_EQ(page.size(), 1u);
  const auto& p = std::get<h::ChartPageResult>(page[0]);
  EXPECT_FALSE(p.error);
  ASSERT_EQ(p.candles.size(), 100u);  // those opening before the end second
  EXPECT_EQ(p.candles.back(), fresh[99]);
  EXPECT_EQ(f.rest.requests().back().param("endTime"), std::to_string((kMar + 6000) * 1000 - 1));

  // The store ends 50 candles behind the venue, and the verdict is still Matched: being behind
  // does not count as a difference.
  auto check = f.run(h::JobCheckKey{f.key(), 60, f.instrument, f.root, 0});
  const auto& v = std::get<h::CheckVerdict>(check.at(0));
  ASSERT_TRUE(v.comparison);
  EXPECT_EQ(v.comparison->kind, core::CandleComparison::Matched);

  // The fake venue ignores the symbol and would serve candles here too, so the verdict comes from
  // the store having nothing under this key.
  auto nothing = f.run(h::JobCheckKey{h::series_key_new("binance:futures", "ETHUSDT", 60), 60, f.instrument, f.root, 0});
  EXPECT_EQ(std::get<h::CheckVerdict>(nothing.at(0)).comparison->kind, core::CandleComparison::NothingStored);

  // A failing page still sends the stored series, with the error.
  f.env.endpoints.futures_rest = "http://127.0.0.1:1";
  auto startup = f.run(h::JobStartupCheck{{f.key(), 60, f.instrument, f.root, 0}});
  const auto& s = std::get<h::StartupCheckResult>(startup.at(0));
  EXPECT_EQ(s.series.candles.size(), 250u);
  EXPECT_TRUE(s.page.empty());
  EXPECT_TRUE(s.error.has_value());
  EXPECT_EQ(s.key, f.key());
}

TEST(HistoryJobs, RepairedCandlesReadBack) {
  JobsFixture f;
  korvid::testing::LogCapture log;
  auto all = candles_at(kMar, 9);
  // Three separate writes give three blocks of three candles in one month file, so damage to one
  // block can cost candles 0 to 2 and leave the other six readable.
  for (size_t i = 0; i < 3; ++i) {
    auto s = core::candle_series_new("BTCUSDT", 60, 20000);
    core::merge_closed_candles(s, {all.begin() + 3 * i, all.begin() + 3 * i + 3});
    ASSERT_TRUE(core::history_segment_write(f.root, "binance:futures", "BTCUSDT", s));
  }
  const auto dir = core::history_instrument_dir(f.root, "binance:futures", "BTCUSDT");
  std::string bytes = korvid::fs::read_file(dir / "2024-03.candles.zelk").value();
  // Flipping one bit keeps the file's length, so the damage shows in the content and not in the
  // size.
  bytes[40 + 40 + 10] ^= 1;  // the first block
  ASSERT_TRUE(korvid::fs::write_file_atomic(dir / "2024-03.candles.zelk", bytes).ok());
  // The reader skips the damaged block and goes on with the rest: 9 - 3 = 6.
  EXPECT_EQ(core::history_read_candles(f.root, "binance:futures", "BTCUSDT", 60, 20000).candles.size(), 6u);

  // The scan needs no venue, as none is being served yet. It yields a plan, and the fields of its
  // range are what the repair job is started with.
  auto scan = f.run(h::JobScanSegments{f.root});
  const auto& plan = std::get<h::RepairPlan>(scan.at(0));
  ASSERT_EQ(plan.ranges.size(), 1u);
  EXPECT_TRUE(log.contains("check data: repair plan — 1 candle range(s) refetchable, 0 depth range(s) permanent"));
  const auto& r = plan.ranges[0];
  // The start of the lost range is still known although the block itself cannot be read; the
  // refetch depends on that.
  EXPECT_EQ(r.first, kMar);

  serve_klines(f.rest, all);
  auto repaired = f.run(h::JobRepairCandles{f.root, r.source, r.symbol, f.instrument, r.interval, r.first, r.last, 0});
  // A repair answers with a RepairPlan too, and its ranges are also empty when nothing could be
  // fetched, as the last case below shows. The proof of the repair is therefore in the candles
  // read back, the damage list and the log.
  EXPECT_TRUE(std::get<h::RepairPlan>(repaired.at(0)).ranges.empty());
  EXPECT_EQ(f.rest.requests().size(), 1u);  // the first page reached back to the range
  // Comparing the whole series also catches duplicates and wrong order, which could come from
  // putting the refetched candles beside the six that survived.
  EXPECT_EQ(core::history_read_candles(f.root, "binance:futures", "BTCUSDT", 60, 20000).candles, all);
  EXPECT_TRUE(core::history_damaged_ranges(f.root).empty());
  EXPECT_TRUE(log.contains(fmt::format(
      "check data: repaired {} BTCUSDT 60s — 3 candle(s) for {}..={} in 1 page(s), 1 damaged block(s) dropped", r.source,
      r.first, r.last)));

  // An empty first page repairs nothing and says why.
  serve_klines(f.rest, {});
  // The job asks for the range it is given even though the store has no damage left by now.
  auto none = f.run(h::JobRepairCandles{f.root, r.source, r.symbol, f.instrument, 60, kMar, kMar + 60, 0});
  EXPECT_TRUE(std::get<h::RepairPlan>(none.at(0)).ranges.empty());
  EXPECT_TRUE(log.contains("— the venue served nothing (empty page)"));
}

// The name decides the rule: a lower-case .zip goes at any age, while a .part or an upper-case
// .ZIP goes once it is older than the 24 hours given. So the .ZIP of 2 hours stays and the one of
// 30 hours goes.
TEST(HistoryJobs, SweepArchiveCache) {
  korvid::testing::TempDir tmp;
  const auto dir = tmp.path() / "cache" / "archive";
  const auto now = std::filesystem::file_time_type::clock::now();
  struct Case {
    const char* name;
    int age_h;
    bool stays;
  };
  const Case cases[] = {
      {"binance_futures/BTCUSDT/trades-2024-01.zip", 0, false},
      {"binance_futures/BTCUSDT/trades-2024-02.zip.part", 2, true},
      {"binance_futures/BTCUSDT/trades-2024-03.zip.part", 25, false},
      {"binance_spot/X/aggTrades-2024-01.ZIP", 2, true},
      {"binance_spot/X/aggTrades-2024-02.ZIP", 30, false},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories((dir / c.name).parent_path());
    ASSERT_TRUE(korvid::fs::write_file_atomic(dir / c.name, "12345").ok());
    // The age is set after the write, since writing the file would set its time to the present
    // again.
    std::filesystem::last_write_time(dir / c.name, now - std::chrono::hours(c.age_h));
  }
  korvid::testing::LogCapture log;
  // The temporary channel lives until the end of this statement, so the receiver is still there
  // while the job runs.
  h::run_history_job(h::JobSweepArchiveCache{dir, 24}, h::history_channel().first, h::JobEnv{});
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), c.stays) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "binance_spot" / "X"));
  // Three of the five files go, each 5 bytes long, which makes the 15 B.
  EXPECT_TRUE(log.contains("archive cache: swept 3 file(s), 15 B (parts older than 24 h, every .zip)"));

  // Two files are still there, but neither is due, and a sweep that deletes nothing must log
  // nothing.
  korvid::testing::LogCapture quiet;
  h::run_history_job(h::JobSweepArchiveCache{dir, 24}, h::history_channel().first, h::JobEnv{});
  EXPECT_TRUE(quiet.lines().empty());

  // A directory that is not the archive cache is never swept.
  ASSERT_TRUE(korvid::fs::write_file_atomic(tmp.path() / "keep.zip", "x").ok());
  // By its name keep.zip would be swept at any age, so what protects it is the check on the
  // directory.
  h::run_history_job(h::JobSweepArchiveCache{tmp.path(), 24}, h::history_channel().first, h::JobEnv{});
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "keep.zip"));
}

TEST(HistoryJobs, PrunePrintStore) {
  korvid::testing::TempDir tmp;
  const auto root = tmp.path() / "history";
  const auto dir = core::history_instrument_dir(root, "binance:futures", "BTCUSDT");
  // Two prints 100 days apart land in two day files. The price is in units of 0.00001, so
  // 4200000000 stands for 42000.
  std::vector<core::Print> prints{{static_cast<int64_t>(kDay0), 4200000000, 1, 1},
                                  {static_cast<int64_t>(kDay0 + 100 * 86400), 4200000000, 1, 1}};
  ASSERT_TRUE(core::print_store_write(dir, "binance:futures", "BTCUSDT", 10000, prints, {}).ok());
  korvid::testing::LogCapture log;
  // A directory that is not a history root is left alone.
  h::run_history_job(h::JobPrunePrintStore{tmp.path(), kDay0 + 120 * 86400, 90}, h::history_channel().first, h::JobEnv{});
  EXPECT_EQ(core::list_day_files(dir).size(), 2u);
  // With now at day 120 and 90 days kept, the limit falls on day 30: the file of day 0 goes and
  // that of day 100 stays. The call before used the same numbers, so the wrong root alone held it
  // back.
  h::run_history_job(h::JobPrunePrintStore{root, kDay0 + 120 * 86400, 90}, h::history_channel().first, h::JobEnv{});
  EXPECT_EQ(core::list_day_files(dir).size(), 1u);
  EXPECT_TRUE(log.contains("print store: pruned 1 day file(s) older than 90 day(s)"));
}

// Once the job's group is stopping, a job asks the venue nothing more and writes nothing: the
// repair stores no half of its pages, the housekeeping deletes nothing.
TEST(HistoryJobs, StoppedJobsAskAndWriteNothing) {
  // Each job gets something it would act on if it ran: candles to fetch, a day file past its 90
  // days, and a .zip, which is swept at any age. Otherwise the checks below would pass without
  // proving anything.
  JobsFixture f;
  serve_klines(f.rest, candles_at(kMar, 300));
  const auto dir = core::history_instrument_dir(f.root, "binance:futures", "BTCUSDT");
  std::vector<core::Print> prints{{static_cast<int64_t>(kDay0), 4200000000, 1, 1}};
  ASSERT_TRUE(core::print_store_write(dir, "binance:futures", "BTCUSDT", 10000, prints, {}).ok());
  const auto scratch = f.dir.path() / "cache" / "archive";
  std::filesystem::create_directories(scratch);
  ASSERT_TRUE(korvid::fs::write_file_atomic(scratch / "BTCUSDT-trades-2024-01.zip", "zip").ok());
  std::atomic<bool> stop{true};
  f.env.stop = &stop;

  // A stopped chart page still answers, with an error, whereas the stopped repair below sends
  // nothing at all.
  auto page = f.run(h::JobChartPage{std::nullopt, f.key(), 60, f.instrument, h::kMarketFutures});
  ASSERT_EQ(page.size(), 1u);
  EXPECT_TRUE(std::get<h::ChartPageResult>(page[0]).error.has_value());
  EXPECT_TRUE(f.run(h::JobRepairCandles{f.root, "binance:futures", "BTCUSDT", f.instrument, 60, kMar, kMar + 600, 0})
                  .empty());
  // An empty result does not show that nothing was deleted, so the files themselves are checked
  // further down.
  EXPECT_TRUE(f.run(h::JobPrunePrintStore{f.root, kDay0 + 120 * 86400, 90}).empty());
  EXPECT_TRUE(f.run(h::JobSweepArchiveCache{scratch, 24}).empty());
  EXPECT_TRUE(f.rest.requests().empty());
  EXPECT_EQ(core::list_day_files(dir).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(scratch / "BTCUSDT-trades-2024-01.zip"));
  // The repair would have created this month file, so its absence shows that no candles were
  // written.
  EXPECT_FALSE(std::filesystem::exists(dir / "2024-03.candles.zelk"));
}

// A request waiting for room in the minute's budget gives up once its group stops: the wait is
// taken in short steps, and nothing is booked.
TEST(HistoryJobs, BudgetWaitEndsWhenTheJobStops) {
  korvid::ManualClock clock;
  std::atomic<bool> stop{false};
  // Sleeping moves the manual clock on and takes no real time. The third sleep raises the stop
  // flag, as if the group were stopped in the middle of the wait.
  struct StoppingSleeper : h::Sleeper {
    korvid::ManualClock& clock;
    std::atomic<bool>& stop;
    std::vector<korvid::Nanos> slept;
    StoppingSleeper(korvid::ManualClock& c, std::atomic<bool>& s) : clock(c), stop(s) {}
    void sleep_for(korvid::Nanos d) override {
      slept.push_back(d);
      clock.advance(d);
      if (slept.size() == 3) stop = true;
    }
  } sleeper(clock, stop);
  h::RestBudget budget(10);
  // This takes the whole budget of 10, so the next request has to wait for the minute to pass.
  ASSERT_TRUE(budget.take(10, clock, sleeper, &stop));
  // Three sleeps of at most 100 ms move the clock by no more than 0.3 s. No room can have come
  // free by then, so the false return is due to the stop flag.
  EXPECT_FALSE(budget.take(5, clock, sleeper, &stop));
  // Exactly three sleeps means the flag is looked at after each one, before another is begun.
  ASSERT_EQ(sleeper.slept.size(), 3u);
  for (auto d : sleeper.slept) EXPECT_LE(d, std::chrono::milliseconds(100));
  // Nothing was booked by the stopped wait: a minute on, the whole budget is there again.
  clock.advance(std::chrono::seconds(60));
  stop = false;
  // The sleeper counts by the length of this list, so it is emptied for the new round; the check
  // at the end also needs it to start empty.
  sleeper.slept.clear();
  EXPECT_TRUE(budget.take(10, clock, sleeper, &stop));
  EXPECT_TRUE(sleeper.slept.empty());
}

// A program that starts one job of every kind and returns at once ends cleanly, every time:
// the jobs are stopped and joined before the statics they log through are torn down.
TEST(HistoryJobs, ExitRightAfterStartingEveryJobKindIsClean) {
  // Whether a job is still running when main returns depends on timing, so a single clean exit
  // would prove little.
  for (int run = 0; run < 100; ++run) {
    korvid::testing::TempDir base;
    const std::string err = (base.path() / "err.log").string();
    korvid::testing::KorvidChild child;
    // posix_spawn takes argv as pointers to non-const char, so both strings are held in variables
    // that outlive the call. The list must end with a null pointer.
    std::string bin = HISTORY_JOBS_EXIT_PROBE, arg = base.path().string();
    std::vector<char*> argv = {bin.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 goes to a file, so that what the child wrote to stderr can be printed when a
    // run fails.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns the error number itself, so success is 0.
    ASSERT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(korvid::testing::wait_exit(child.pid, std::chrono::seconds(60)), 0)
        << "run " << run << ": " << korvid::testing::slurp(err);
  }
}

TEST(HistoryJobs, FootprintWindowJobSummaryAndMessages) {
  korvid::testing::WindowFixture w;
  w.put("2024-01-02", korvid::testing::day_rows(kDay0, 100));
  w.put("2024-01-03", korvid::testing::day_rows(kDay0 + 86400, 100), korvid::test::Checksum::Wrong);
  JobsFixture f;
  // The whole endpoint set is replaced, so this job talks to the servers of w and not to f.rest.
  f.env.endpoints = w.in.endpoints;
  h::JobFootprintWindow job;
  job.key = h::series_key_new("binance:futures", "BTCUSDT", 60);
  job.interval_sec = 60;
  job.instrument = f.instrument;
  job.scratch_dir = f.dir.path() / "cache" / "archive";
  job.print_root = f.root;
  job.from_sec = kDay0;
  job.to_sec = kDay0 + 2 * 86400;
  job.now_sec = kDay0 + 5 * 86400;
  korvid::testing::LogCapture log;
  // run takes the job by value, so a copy is what runs. The progress counter is shared through a
  // pointer, which is why the original job reads 100 afterwards.
  auto out = f.run(job);
  // The good day sends one partial and the end one result; the day with the wrong checksum sends
  // no partial. It is counted as a failed part and does not fail the job.
  ASSERT_EQ(out.size(), 2u);
  const auto& partial = std::get<h::FootprintPartial>(out[0]);
  EXPECT_EQ(partial.from_sec, kDay0);
  const auto& fin = std::get<h::FootprintWindowResult>(out[1]);
  EXPECT_EQ(fin.outcome.failed_parts, 1u);
  EXPECT_TRUE(log.contains(fmt::format("footprint window: binance:futures BTCUSDT 60s — 100 print(s), 0 rest page(s), 1 archive "
                                       "file(s) -> {} bar(s) of [{}..{}), 1 part(s) failed (",
                                       fin.outcome.bars.size(), kDay0, kDay0 + 2 * 86400)));
  // The duration differs from run to run, so the text is matched on both sides of the number.
  EXPECT_TRUE(log.contains(" ms) source=архив"));
  EXPECT_EQ(job.progress->load(), 100);

  // The summary is built from the job and an outcome alone, so the two flags can be tested without
  // running a window. An open end is printed as the plain largest uint64 value.
  h::FootprintOutcome o;
  o.live_day_cut = true;
  o.stopped = true;
  job.to_sec = h::kOpenEnd;
  EXPECT_EQ(h::footprint_window_summary(job, o),
            fmt::format("footprint window: binance:futures BTCUSDT 60s — 0 print(s), 0 rest page(s), 0 archive file(s) -> 0 "
                        "bar(s) of [{}..18446744073709551615), the live day was cut by the page budget, stopped by the "
                        "reader (0 ms) source=биржа",
                        kDay0));
}
