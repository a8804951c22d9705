// The history pump on the UI thread: footprint needs and asks, footprint lines, candle
// channels, chart series paging and cache, candle results, check verdicts, repair plans,
// go-to and the start-up data check. Jobs are recorded, never run; the clock is a test clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fixture.h"
#include "support/log_capture.h"
#include "korvid/core/history_container.h"
#include "korvid/ui/history/pump.h"

namespace korvid::ui::app {
namespace {

using testing::Fixture;
using testing::panel;
using testing::window_of;
using testing::workspace_of;
using HKey = history_load::SeriesKey;
using namespace history;

// One list for the whole process. The PumpFixture constructor empties it, so a second fixture in
// the same test also wipes what the first one recorded.
std::vector<history_load::HistoryJob>& jobs() {
  static std::vector<history_load::HistoryJob> j;
  return j;
}
// Stands in for the job starter. The sender is dropped, so no result comes back by itself; tests
// pass results to the take_ functions or send them on history_tx.
void record(kit::UiContext&, HistoryPumpState&, history_load::HistoryJob job, history_load::HistorySender) {
  jobs().push_back(std::move(job));
}
// Runs the work on the caller's thread, so it is finished when the call returns and tests need no
// waiting.
void in_place(HistoryPumpState&, std::function<void()> f) { f(); }

// Copies the recorded jobs of one type in the order they were started. A copied job still points
// at the same cancel flag as the recorded one, so a stop raised later shows in it.
template <class T>
std::vector<T> jobs_of() {
  std::vector<T> out;
  for (const auto& j : jobs())
    if (auto* p = std::get_if<T>(&j)) out.push_back(*p);
  return out;
}

// The default indicators are cleared because a visible volume profile asks for prints by itself
// and would blur what the chart type alone needs.
settings::Settings with_chart(settings::ChartType type, uint64_t interval = 60) {
  settings::Settings s = settings::settings_default();
  s.chart.chart_type = type;
  s.chart.interval_sec = interval;
  s.chart.indicators.clear();
  return s;
}

// A market with a book (so panels find their source) and, unless told, its instrument data (tick, decimals).
void add_market(Fixture& f, core::MarketSource src, const std::string& sym, bool spec = true) {
  auto m = f.app->handles.market_store->write();
  core::MarketState& st = core::market_store_entry(*m, src, sym, "");
  core::market_apply_partial_book(st, {{100.0, 1}}, {{100.5, 1}}, 1);
  st.spec_received = spec;
  st.tick_size = 0.1;
}

struct PumpFixture : Fixture {
  explicit PumpFixture(model::Workspace ws = {}, settings::Settings s = settings::settings_default())
      : Fixture(std::move(ws), std::move(s)) {
    // Each fixture starts with no recorded jobs, which lets table tests build one per case and
    // count from zero.
    jobs().clear();
    app->history_pump.spawn = record;
    app->history_pump.run_off_ui = in_place;
    // Marks the start-up check as finished so it adds no jobs to other tests; the tests of the
    // check put it back to false.
    app->history_pump.startup_check_done = true;
    // Stores go to a directory of this test, never beside the working directory.
    std::filesystem::remove_all(base);
    app->history_pump.history_root = base / "history";
    app->history_pump.archive_scratch_dir = base / "cache" / "archive";
    // The same moment as the now that most tests here pass in by hand, so the clock and the
    // argument do not disagree.
    clock.set_system(SystemTime(std::chrono::seconds(1'700'000'000)));
  }
  ~PumpFixture() { std::filesystem::remove_all(base); }
  // The process id keeps test programs running side by side apart. Two fixtures within one process
  // share this directory, and building or destroying either one clears it. As a member initializer
  // it is ready before the constructor's body uses it.
  std::filesystem::path base = std::filesystem::temp_directory_path() / ("korvid_pump_" + std::to_string(::getpid()));
  HistoryPumpState& h() { return app->history_pump; }
  void advance_ms(int64_t ms) { clock.advance(std::chrono::milliseconds(ms)); }
};

model::Workspace one_chart(const std::string& sym = "BTCUSDT") {
  return workspace_of({window_of({panel(1, model::PanelKind::Chart, sym)})});
}

// Takes a count, not an end: from 540, step 60, n 2 gives 540 and 600. The candles differ in their
// time alone.
std::vector<core::Candle> candles(uint64_t from, uint64_t step, size_t n) {
  std::vector<core::Candle> out;
  for (size_t i = 0; i < n; ++i) out.push_back({from + i * step, 1, 2, 0.5, 1.5, 10, 1});
  return out;
}

// Built from candles(), so a bar and a candle of the same time carry the same values.
std::vector<core::Bar> bars_of(uint64_t from, uint64_t step, size_t n) {
  std::vector<core::Bar> out;
  for (const core::Candle& c : candles(from, step, n)) out.push_back({c.time, c.open, c.high, c.low, c.close, c.volume, c.trades});
  return out;
}

// The chart panel's view that history reads and moves.
panels::chart::ChartViewState& view_of(App& app, uint64_t panel) { return app.chart_views[panel]; }

core::FootprintBar bar_at(uint64_t t) {
  core::FootprintBar b;
  b.time = t;
  b.total = 1;
  return b;
}
// Both ends are included: 60 to 300 by 60 gives five bars, unlike candles() and bars_of(), which
// take a count.
std::vector<core::FootprintBar> bars(uint64_t from, uint64_t to, uint64_t step) {
  std::vector<core::FootprintBar> out;
  for (uint64_t t = from; t <= to; t += step) out.push_back(bar_at(t));
  return out;
}
std::vector<uint64_t> times(const std::vector<core::FootprintBar>& b) {
  std::vector<uint64_t> out;
  for (const auto& x : b) out.push_back(x.time);
  return out;
}

// ---- the pump ----

// The start-up scan's thread is joined with the pump state: it never runs on into the exit.
TEST(HistoryPump, OffUiWorkEndsBeforeItsOwnerGoes) {
  std::atomic<bool> done{false};
  {
    HistoryPumpState h;
    history_pump_init(h, std::nullopt);
    // The sleep outlasts the end of the block, so done can be true below only if destroying h
    // waits for the work. It is declared outside the block because the work still writes to it
    // then.
    h.run_off_ui(h, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      done = true;
    });
  }
  EXPECT_TRUE(done);
}

TEST(HistoryPump, EmptyTickPrunesFootprintStateAndKeepsSeries) {
  PumpFixture f;
  HKey k{"binance:futures", "BTCUSDT", 60};
  f.h().chart_series[k] = core::candle_series_new("BTCUSDT", 60, 20000);
  f.h().loaded_keys.insert(k);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Footprint state is keyed by source, symbol and interval joined with bars, while the candle
  // series use the structured key. The workspace here is empty, so no panel wants this footprint
  // key.
  f.h().footprint_lines["binance:futures|BTCUSDT|60"] = {};
  f.h().footprint_cancel["binance:futures|BTCUSDT|60"] = cancel;
  f.h().footprint_jobs.insert("binance:futures|BTCUSDT|60");
  // False although state was dropped: pruning alone is not reported as a change.
  EXPECT_FALSE(history_pump(*f.app, f.h(), 1'700'000'000));
  EXPECT_TRUE(f.h().footprint_lines.empty());
  EXPECT_TRUE(f.h().footprint_jobs.empty());
  EXPECT_TRUE(f.h().footprint_cancel.empty());
  EXPECT_TRUE(cancel->load()) << "a pruned key's running job is told to stop";
  EXPECT_EQ(f.h().chart_series.size(), 1u);
  EXPECT_EQ(f.h().loaded_keys.size(), 1u);
}

TEST(HistoryPump, ResultHandledMakesTickTrue) {
  PumpFixture f;
  // Even a plan with no ranges counts as a handled result. The next tick finds the queue empty and
  // gives false.
  f.h().history_tx->send(history_load::RepairPlan{});
  EXPECT_TRUE(history_pump(*f.app, f.h(), 1'700'000'000));
  EXPECT_FALSE(history_pump(*f.app, f.h(), 1'700'000'000));
}

// ---- footprint needs ----

TEST(HistoryPump, ProfileAnchors) {
  // Period 255 keeps the first bar's own time; 0 goes back to midnight, and 3 is treated the same.
  // Period 1 goes back to Monday: 7 * 86400 + 5 lies on day 7, a Thursday like day 0, so the
  // anchor is day 4, 345'600. Period 2 goes to the first of the month. At 100 the week began
  // before time zero, so the result is held at 0.
  struct Case {
    uint64_t first;
    uint8_t period;
    uint64_t anchor;
  } cases[] = {
      {1'700'000'100, 255, 1'700'000'100},
      {1'700'000'100, 0, 1'699'920'000},
      {1'700'000'100, 3, 1'699'920'000},
      {7 * 86400 + 5, 1, 345'600},
      {1'700'000'100, 2, 1'698'796'800},
      {100, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(profile_anchor(c.first, c.period), c.anchor) << c.first << " " << +c.period;
}

TEST(HistoryPump, FootprintNeedsSpanPanelsOfOneKey) {
  auto ws = workspace_of({window_of({panel(1, model::PanelKind::Chart, "BTCUSDT"),
                                     panel(2, model::PanelKind::Chart, "BTCUSDT"),
                                     panel(3, model::PanelKind::Chart, "ETHUSDT")})});
  PumpFixture f(ws, with_chart(settings::ChartType::Footprint, 300));
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  // Panels of one key are merged into one need that runs from the earliest first bar, 1000 here,
  // to the latest last bar, 3000 in panel 2.
  view_of(*f.app, 1).model.bars = bars_of(1000, 300, 4);  // 1000..1900
  view_of(*f.app, 2).model.bars = bars_of(1500, 300, 6);  // 1500..3000
  auto needs = footprint_needs(*f.app);
  ASSERT_EQ(needs.size(), 1u) << "a panel whose venue cannot be told gives nothing";
  EXPECT_EQ(needs[0], (FootprintNeed{"binance:futures", "BTCUSDT", 300, 1000, 3000}));
}

TEST(HistoryPump, FootprintNeedsWantPrints) {
  // Candles need prints only for a visible volume profile. In Range mode the need starts at the
  // first bar; in Period mode with a day it goes back to that day's midnight, from 1'700'000'100
  // to 1'699'920'000. A footprint chart needs prints without a profile.
  struct Case {
    settings::ChartType type;
    bool profile, visible;
    settings::ProfileMode mode;
    size_t count;
    uint64_t from;
  } cases[] = {
      {settings::ChartType::Candles, false, true, settings::ProfileMode::Range, 0, 0},
      {settings::ChartType::Candles, true, false, settings::ProfileMode::Period, 0, 0},
      {settings::ChartType::Candles, true, true, settings::ProfileMode::Range, 1, 1'700'000'100},
      {settings::ChartType::Candles, true, true, settings::ProfileMode::Period, 1, 1'699'920'000},
      {settings::ChartType::Footprint, false, true, settings::ProfileMode::Range, 1, 1'700'000'100},
  };
  for (const auto& c : cases) {
    settings::Settings s = with_chart(c.type, 300);
    if (c.profile) {
      settings::IndicatorConfig ind;
      ind.kind = settings::IndicatorKind::VolumeProfile;
      ind.visible = c.visible;
      ind.params.profile_mode = c.mode;
      ind.params.profile_period = settings::ProfilePeriod::Day;
      s.chart.indicators.push_back(ind);
    }
    PumpFixture f(one_chart(), s);
    add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
    view_of(*f.app, 1).model.bars = bars_of(1'700'000'100, 300, 10);
    auto needs = footprint_needs(*f.app);
    ASSERT_EQ(needs.size(), c.count);
    if (c.count) {
      EXPECT_EQ(needs[0].view_from_sec, c.from);
    }
  }
}

// ---- footprint window requests ----

struct FootprintAskFixture : PumpFixture {
  FootprintAskFixture() : PumpFixture(one_chart(), with_chart(settings::ChartType::Footprint, 60)) {
    add_market(*this, core::MarketSource::BinanceFutures, "BTCUSDT");
  }
  // Moves the start of the visible range, which is what the asks follow; the three bars are just
  // enough to have one.
  void view_from(uint64_t t) { view_of(*app, 1).model.bars = bars_of(t, 60, 3); }
  const std::string key = "binance:futures|BTCUSDT|60";
};

TEST(HistoryPump, FootprintAskSettlesThenAsksAligned) {
  FootprintAskFixture f;
  // Off the minute on purpose: the ask is rounded down to a whole bar, 7230 to 7200, so the first
  // bar is loaded whole.
  f.view_from(7230);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty());
  ASSERT_TRUE(f.h().footprint_asks.count(f.key));
  EXPECT_EQ(f.h().footprint_asks[f.key].need_from_sec, 7200u);
  // Together with the 1 ms step below this pins the delay: nothing at 349 ms, the job at exactly
  // 350.
  f.advance_ms(349);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty());
  f.advance_ms(1);
  footprint_window_requests(*f.app, f.h());
  auto asked = jobs_of<history_load::JobFootprintWindow>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].from_sec, 7200u);
  // No line is loaded yet, so the window is open to the present; with a line it would end where
  // the line starts.
  EXPECT_EQ(asked[0].to_sec, UINT64_MAX);
  EXPECT_EQ(asked[0].market, history_load::kMarketFutures);
  EXPECT_TRUE(f.h().footprint_jobs.count(f.key));
  // Once the job starts, the waiting record goes and the key in footprint_jobs takes over as the
  // guard against a second job.
  EXPECT_FALSE(f.h().footprint_asks.count(f.key));
  // In flight: nothing more.
  f.advance_ms(1000);
  footprint_window_requests(*f.app, f.h());
  EXPECT_EQ(jobs().size(), 1u);
  // The load box's stop raises the job's flag.
  history_window_fetch_stop(f.h(), f.key);
  EXPECT_TRUE(asked[0].cancel->load());
}

TEST(HistoryPump, FootprintAskAgainstLine) {
  struct Case {
    uint64_t start;
    uint64_t to;  // 0: nothing asked
  } cases[] = {{5400, 9000}, {9600, 0}, {9000, 0}};
  for (const auto& c : cases) {
    FootprintAskFixture f;
    // The line covers everything from 9000 on. A view from 5400 lacks 5400 to 9000 and asks for
    // just that; views from 9600 and from 9000 itself are covered, so they leave no waiting
    // record.
    f.h().footprint_lines[f.key].start_sec = 9000;
    f.view_from(c.start);
    footprint_window_requests(*f.app, f.h());
    f.advance_ms(400);
    footprint_window_requests(*f.app, f.h());
    auto asked = jobs_of<history_load::JobFootprintWindow>();
    if (c.to == 0) {
      EXPECT_TRUE(asked.empty()) << c.start;
      EXPECT_FALSE(f.h().footprint_asks.count(f.key));
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].from_sec, c.start);
      EXPECT_EQ(asked[0].to_sec, c.to);
    }
  }
}

TEST(HistoryPump, FootprintStartMovingBackKeepsRecordMovingForwardRemakesIt) {
  FootprintAskFixture f;
  // A line that starts far to the right of each view used here, so there is always something
  // missing to ask for.
  f.h().footprint_lines[f.key].start_sec = 99999;
  f.view_from(9000);
  footprint_window_requests(*f.app, f.h());
  f.advance_ms(150);
  f.view_from(8400);
  footprint_window_requests(*f.app, f.h());
  f.advance_ms(150);
  f.view_from(7800);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty());
  // 350 ms since the first ask, though the view moved at 150 and 300. Moving back keeps the
  // running delay and only lowers the start, so the job asks from the last one, 7800.
  f.advance_ms(50);
  footprint_window_requests(*f.app, f.h());
  auto asked = jobs_of<history_load::JobFootprintWindow>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].from_sec, 7800u);

  FootprintAskFixture g;
  g.h().footprint_lines[g.key].start_sec = 99999;
  g.view_from(9000);
  footprint_window_requests(*g.app, g.h());
  g.advance_ms(300);
  g.view_from(9600);
  footprint_window_requests(*g.app, g.h());
  // 600 ms since the first ask but 300 since the start moved forward to 9600, which began the
  // delay anew, so no job is due.
  g.advance_ms(300);
  footprint_window_requests(*g.app, g.h());
  EXPECT_TRUE(jobs().empty()) << "a later start restarts the delay";
}

TEST(HistoryPump, FootprintNothingAskedWithoutSpecOrForQuik) {
  PumpFixture f(one_chart(), with_chart(settings::ChartType::Footprint, 60));
  // Without the instrument data neither a job nor a waiting record is made, however long the view
  // stays.
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT", false);
  view_of(*f.app, 1).model.bars = bars_of(7200, 60, 3);
  footprint_window_requests(*f.app, f.h());
  f.advance_ms(1000);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty());
  EXPECT_TRUE(f.h().footprint_asks.empty());

  PumpFixture q(one_chart("SiZ5"), with_chart(settings::ChartType::Footprint, 60));
  add_market(q, core::MarketSource::Quik, "SiZ5");
  view_of(*q.app, 1).model.bars = bars_of(7200, 60, 3);
  // A mark that pruning would remove if the key counted as unwanted. It has to survive even though
  // no window is ever asked for on this source.
  q.h().footprint_stops["quik|SiZ5|60"] = 1;
  footprint_window_requests(*q.app, q.h());
  EXPECT_TRUE(q.h().footprint_stops.count("quik|SiZ5|60")) << "a quik key stays wanted";
  EXPECT_TRUE(jobs().empty());
}

TEST(HistoryPump, FootprintFailedPartsAskedAgainWithBackOff) {
  FootprintAskFixture f;
  f.view_from(7200);
  // Plays the answer of a finished job, since recorded jobs do not run. The bars at 7200, 7260 and
  // 7320 cover the whole view, so a new ask can come from the failed parts alone.
  auto answer = [&](uint64_t failed) {
    history_load::FootprintWindowResult r;
    r.key = {"binance:futures", "BTCUSDT", 60};
    r.interval_sec = 60;
    r.from_sec = 7200;
    r.to_sec = UINT64_MAX;
    r.outcome.failed_parts = failed;
    r.outcome.bars = bars(7200, 7320, 60);
    take_footprint_window(*f.app, f.h(), r, 1'700'000'000);
  };
  f.h().footprint_jobs.insert(f.key);
  answer(1);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty()) << "covered: only the back-off asks again";
  // One millisecond short of the first back-off of 60 s; the step below reaches it exactly.
  f.advance_ms(59'999);
  footprint_window_requests(*f.app, f.h());
  EXPECT_TRUE(jobs().empty());
  f.advance_ms(1);
  footprint_window_requests(*f.app, f.h());
  ASSERT_EQ(jobs_of<history_load::JobFootprintWindow>().size(), 1u);
  answer(1);
  // A second failure in a row doubles the wait from 60 s to 120 s.
  EXPECT_EQ(f.h().footprint_retry[f.key].delay_ms, 120'000u);
  // If doubling went on, the fourth of these calls would give 1920 s, past the cap of 30 minutes;
  // the rest check that the delay stays at the cap.
  for (int i = 0; i < 10; ++i) answer(1);
  EXPECT_EQ(f.h().footprint_retry[f.key].delay_ms, 30u * 60'000u);
  // An answer without failed parts drops the record, so a later failure starts from the first
  // delay again.
  answer(0);
  EXPECT_FALSE(f.h().footprint_retry.count(f.key));
}

// ---- footprint lines ----

TEST(HistoryPump, FootprintWindowSplices) {
  // First case: the window 0 to 600 ends where the line starts, so bars 0 and 300 go in front of
  // 600 and 900. Second case: a window open to the present replaces the line, adding 300 before it
  // and 480 after it. The start follows the window's from in both.
  struct Case {
    uint64_t line_from, line_to;
    uint64_t from, to, ans_from, ans_to;
    std::vector<uint64_t> want;
    uint64_t start;
  } cases[] = {
      {600, 900, 0, 600, 0, 540, {0, 300, 600, 900}, 0},
      {360, 420, 300, UINT64_MAX, 300, 480, {300, 360, 420, 480}, 300},
  };
  for (const auto& c : cases) {
    PumpFixture f;
    std::string k = "binance:futures|BTCUSDT|60";
    // The first case uses bars 300 s apart, the second 60 s; the line's start tells which one is
    // running.
    f.h().footprint_lines[k].bars = bars(c.line_from, c.line_to, c.line_from == 600 ? 300 : 60);
    f.h().footprint_lines[k].start_sec = c.line_from;
    history_load::FootprintWindowResult r;
    r.key = {"binance:futures", "BTCUSDT", 60};
    r.interval_sec = 60;
    r.from_sec = c.from;
    r.to_sec = c.to;
    r.outcome.bars = bars(c.ans_from, c.ans_to, c.line_from == 600 ? 300 : 60);
    r.outcome.source = history_load::SourceKind::Venue;
    take_footprint_window(*f.app, f.h(), r, 1000);
    const FootprintLine& l = f.h().footprint_lines[k];
    EXPECT_EQ(times(l.bars), c.want);
    EXPECT_EQ(l.start_sec, c.start);
    // A fresh line has revision 1, and one splice raises it by one.
    EXPECT_EQ(l.revision, 2u);
    EXPECT_EQ(l.source, 3) << "archive line and a venue answer";
  }
}

TEST(HistoryPump, FootprintPartialSplicedByItsWindow) {
  // The end of a window is excluded: with 120 to 240 the line's own bar at 240 stays, as does 300,
  // and the start stays at 60 because the window lies inside the line.
  struct Case {
    uint64_t from, to, bars_from, bars_to;
    std::vector<uint64_t> want;
    uint64_t start, revision;
  } cases[] = {
      // Inside the line: a snapshot of the window [120..240) keeps the newer bars.
      {120, 240, 120, 180, {60, 120, 180, 240, 300}, 60, 2},
      // A backward extension's partial: its bars go in front of the line's.
      {0, 60, 0, 0, {0, 60, 120, 180, 240, 300}, 0, 2},
      // A window open to the present replaces the bars.
      {0, UINT64_MAX, 0, 180, {0, 60, 120, 180}, 0, 2},
  };
  for (const auto& c : cases) {
    PumpFixture f;
    std::string k = "binance:futures|BTCUSDT|60";
    f.h().footprint_lines[k].bars = bars(60, 300, 60);
    f.h().footprint_lines[k].start_sec = 60;
    history_load::FootprintPartial p;
    p.key = {"binance:futures", "BTCUSDT", 60};
    p.interval_sec = 60;
    p.from_sec = c.from;
    p.to_sec = c.to;
    p.bars = bars(c.bars_from, c.bars_to, 60);
    take_footprint_partial(*f.app, f.h(), p);
    const FootprintLine& l = f.h().footprint_lines[k];
    EXPECT_EQ(times(l.bars), c.want) << c.from << ".." << c.to;
    EXPECT_EQ(l.start_sec, c.start);
    EXPECT_EQ(l.revision, c.revision);
  }
}

TEST(HistoryPump, FootprintStopToggles) {
  PumpFixture f;
  std::string k = "binance:futures|BTCUSDT|60";
  f.h().footprint_lines[k].bars = bars(60, 120, 60);
  history_load::FootprintWindowResult r;
  r.key = {"binance:futures", "BTCUSDT", 60};
  r.interval_sec = 60;
  r.outcome.stopped = true;
  r.from_sec = 600;
  // Marks a job as running, so that the check at the end shows a stopped answer also frees the
  // key.
  f.h().footprint_jobs.insert(k);
  take_footprint_window(*f.app, f.h(), r, 1000);
  take_footprint_window(*f.app, f.h(), r, 1000);
  // The same stop handled twice leaves the mark at 600. The next one, from 900, takes the mark
  // away.
  EXPECT_EQ(f.h().footprint_stops[k], 600u);
  r.from_sec = 900;
  take_footprint_window(*f.app, f.h(), r, 1000);
  EXPECT_FALSE(f.h().footprint_stops.count(k));
  // Still the first revision: a stopped answer leaves the line's bars as they were.
  EXPECT_EQ(f.h().footprint_lines[k].revision, 1u);
  EXPECT_FALSE(f.h().footprint_jobs.count(k));
}

// ---- candle channels ----

TEST(HistoryPump, CandleChannelsForQuikCharts) {
  // Two charts share one quik symbol and must lead to one subscription; the futures chart must
  // lead to none.
  auto ws = workspace_of({window_of({panel(1, model::PanelKind::Chart, "SiZ5"), panel(2, model::PanelKind::Chart, "SiZ5"),
                                     panel(3, model::PanelKind::Chart, "BTCUSDT")})});
  PumpFixture f(ws, with_chart(settings::ChartType::Candles, 120));
  add_market(f, core::MarketSource::Quik, "SiZ5");
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  candle_channel_subscriptions(*f.app, f.h());
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  auto* c = std::get_if<adapters::BridgeCandles>(&sent[0].command);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->symbol, "SiZ5");
  // The charts show 120 s bars, yet the channel is asked for at 60 s.
  EXPECT_EQ(c->interval_sec, 60u);
  // The channel is remembered after the first send, so a repeated call sends nothing.
  candle_channel_subscriptions(*f.app, f.h());
  EXPECT_TRUE(f.sent().empty());
  // A full queue: not remembered, asked again.
  f.h().candle_channels.clear();
  // Fills the fixture's queue to its size of 16. It was emptied by sent() above, so the next send
  // has to fail.
  for (int i = 0; i < 16; ++i) (void)f.app->handles.adapter_commands->try_send({});
  candle_channel_subscriptions(*f.app, f.h());
  EXPECT_TRUE(f.h().candle_channels.empty());
}

// ---- chart series requests, pages and cache ----

struct SeriesFixture : PumpFixture {
  explicit SeriesFixture(uint32_t visible) : PumpFixture(one_chart(), with_chart(settings::ChartType::Candles, 60)) {
    add_market(*this, core::MarketSource::BinanceFutures, "BTCUSDT");
    // A second write access; the one taken inside add_market ended when that function returned.
    // The pointer below is used only while this one is held.
    auto m = app->handles.market_store->write();
    core::MarketState* st = core::market_store_find(*m, core::MarketSource::BinanceFutures, "BTCUSDT");
    st->bars.period = 60;
    // 500 closed bars and one current make 501, from 600'000 to 630'000; the edge cases further
    // down count on that number.
    for (uint64_t i = 0; i < 500; ++i) st->bars.closed.push_back({600'000 + i * 60, 1, 1, 1, 1, 1, 1});
    st->bars.current = core::Bar{600'000 + 500 * 60, 1, 1, 1, 1, 1, 1};
    // No window is drawn in these tests, so the number of bars that fit is given by hand.
    view_of(*app, 1).visible_override = visible;
  }
  HKey key{"binance:futures", "BTCUSDT", 60};
};

TEST(HistoryPump, ChartSeriesHydrateThenPage) {
  SeriesFixture f(600);
  // Stored data comes first: the first call starts the read from disk and no page, even though 600
  // visible bars are more than the 501 present.
  EXPECT_FALSE(chart_series_requests(*f.app, f.h()));
  auto hyd = jobs_of<history_load::JobHydrate>();
  ASSERT_EQ(hyd.size(), 1u);
  EXPECT_EQ(hyd[0].key, f.key);
  // The store had nothing, so the key now counts as read and the next call may go to the venue.
  take_hydrated(*f.app, f.h(), {5, f.key, 60, core::candle_series_new("BTCUSDT", 60, 20000)});
  EXPECT_TRUE(chart_series_requests(*f.app, f.h()));
  auto pages = jobs_of<history_load::JobChartPage>();
  ASSERT_EQ(pages.size(), 1u);
  // The stored series is empty, so the page ends at the first live bar.
  EXPECT_EQ(pages[0].end_sec, 600'000u);
  EXPECT_EQ(f.h().page_states[f.key], PageState::InFlight);
  // The InFlight state holds back a second page for the same key.
  EXPECT_FALSE(chart_series_requests(*f.app, f.h()));
  EXPECT_EQ(jobs_of<history_load::JobChartPage>().size(), 1u);
}

TEST(HistoryPump, NeedMoreAtTheEdge) {
  struct Case {
    // A page is asked for once visible plus offset reaches the 501 bars present: 300 + 200 = 500
    // asks nothing, 300 + 201 = 501 does, and so does 600 at offset 0.
    uint32_t visible, offset;
    bool asked;
  } cases[] = {{300, 150, false}, {300, 200, false}, {300, 201, true}, {600, 0, true}};
  for (const auto& c : cases) {
    SeriesFixture f(c.visible);
    view_of(*f.app, 1).offset = c.offset;
    view_of(*f.app, 1).follow = c.offset == 0;
    // Counts the key as already read from disk; otherwise the call would start that read instead
    // of a page.
    f.h().loaded_keys.insert(f.key);
    chart_series_requests(*f.app, f.h());
    EXPECT_EQ(jobs_of<history_load::JobChartPage>().size(), c.asked ? 1u : 0u) << c.visible << "/" << c.offset;
  }
}

TEST(HistoryPump, ChartPageResults) {
  // A full page of 1000 means there may be more; 999 or none means the history has ended. A failed
  // request brings no candles either but must be told apart, or the chart would stop paging for
  // good.
  struct Case {
    size_t n;
    std::optional<std::string> error;
    PageState state;
  } cases[] = {{1000, {}, PageState::More}, {999, {}, PageState::Exhausted}, {0, {}, PageState::Exhausted},
               {0, std::string("HTTP 500"), PageState::Failed}};
  for (const auto& c : cases) {
    PumpFixture f;
    HKey k{"binance:futures", "BTCUSDT", 60};
    // Stands for the running job: it must be cleared on each outcome, the failed one included, or
    // the key would stay blocked.
    f.h().candle_jobs.insert(k);
    take_chart_page(*f.app, f.h(), {3, k, 60, candles(60, 60, c.n), c.error}, 1'700'000'000);
    EXPECT_EQ(f.h().page_states[k], c.state) << c.n;
    EXPECT_FALSE(f.h().candle_jobs.count(k));
    if (!c.error) {
      EXPECT_EQ(f.h().chart_series[k].candles.size(), c.n);
    }
  }
}

TEST(HistoryPump, StartupCheckTakesClosedNewCandles) {
  PumpFixture f;
  HKey k{"binance:futures", "BTCUSDT", 60};
  core::CandleSeries stored = core::candle_series_new("BTCUSDT", 60, 20000);
  stored.candles = candles(540, 60, 2);  // 540, 600
  // The fetched candles are 600, 660, 720 and 780. The first is already stored, and 780 would
  // close at 840, after the now of 830, so 660 and 720 are the two new ones and the series ends at
  // 720.
  history_load::StartupCheckResult r{1, k, 60, stored, candles(600, 60, 4), std::nullopt};
  korvid::testing::LogCapture logs;
  take_startup_check(*f.app, f.h(), r, 830);
  EXPECT_TRUE(logs.contains("startup data check: BTCUSDT ")) << logs.texts().size();
  EXPECT_TRUE(logs.contains(" — +2 new candle(s) ("));
  auto& s = f.h().chart_series[k].candles;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s.back().time, 720u);
  EXPECT_TRUE(f.h().loaded_keys.count(k));
}

TEST(HistoryPump, SeriesCacheEvictsOldestWithoutJob) {
  PumpFixture f;
  auto key = [](int i) { return HKey{"binance:futures", "S" + std::to_string(i), 60}; };
  auto full = [] {
    core::CandleSeries s = core::candle_series_new("S", 60, 20000);
    // Default candles are enough, since the cache counts size and not content.
    s.candles.resize(20000);
    return s;
  };
  for (int i = 0; i < 29; ++i) chart_series_store(*f.app, f.h(), key(i), full());
  // Each series counts 1'120'064 bytes, so 29 still fit; a thirtieth would bring the sum to
  // 33'601'920, which is over the limit.
  EXPECT_EQ(f.h().chart_series_bytes, 32'481'856u);
  // Eviction looks at the oldest key and stops if it has a job instead of taking the next one, so
  // the cache may stay over its limit for a while.
  f.h().candle_jobs.insert(key(0));
  chart_series_store(*f.app, f.h(), key(29), full());
  EXPECT_EQ(f.h().chart_series.size(), 30u) << "the oldest has a job: eviction stops";
  // The order list keeps the newest at the front and the oldest at the back.
  EXPECT_EQ(f.h().chart_series_order.back(), key(0));
  f.h().candle_jobs.clear();
  // Storing a key again replaces its series, so this does not make 31. With no job in the way one
  // series is evicted and the sum is back under the limit.
  chart_series_store(*f.app, f.h(), key(29), full());
  EXPECT_EQ(f.h().chart_series.size(), 29u);
  EXPECT_FALSE(f.h().loaded_keys.count(key(1)));
  EXPECT_EQ(f.h().chart_series_bytes, 32'481'856u);
}

TEST(HistoryPump, LoadEarlierPagesFromTheEarlierStart) {
  PumpFixture f(one_chart(), with_chart(settings::ChartType::Candles, 60));
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  HKey k{"binance:futures", "BTCUSDT", 60};
  // The panel's own bars, set below, reach 10'000 s further back than this series; the page has to
  // end at the earlier of the two starts or it would fetch bars already shown.
  f.h().chart_series[k].candles = candles(1'700'000'000, 60, 2);
  view_of(*f.app, 1).model.all_bars = bars_of(1'699'990'000, 60, 2);
  chart_load_earlier(*f.app, f.h(), 1);
  // The second call finds the first page still under way and adds none.
  chart_load_earlier(*f.app, f.h(), 1);
  auto pages = jobs_of<history_load::JobChartPage>();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].end_sec, 1'699'990'000u);
}

// ---- go-to ----

TEST(HistoryPump, ScrollToTime) {
  // The first bar at or after t goes to the left edge, and the offset is 20 bars - 8 visible - its
  // index. For 1130 that bar is 1180, index 3, which gives 9; for 1000 it is index 0, which gives
  // 12. A time past the last bar, 2140, returns to the live edge, and one before the first bar
  // fails and moves nothing.
  struct Case {
    uint64_t t;
    bool ok;
    uint32_t offset;
    bool live;
  } cases[] = {{1130, true, 9, false}, {1500, true, 3, false}, {2200, true, 0, true}, {990, false, 0, true},
               {1000, true, 12, false}};
  for (const auto& c : cases) {
    PumpFixture f;
    view_of(*f.app, 1).model.all_bars = bars_of(1000, 60, 20);
    view_of(*f.app, 1).visible_override = 8;
    EXPECT_EQ(chart_scroll_to_time(*f.app, 1, c.t), c.ok);
    EXPECT_EQ(view_of(*f.app, 1).offset, c.offset) << c.t;
    EXPECT_EQ(view_of(*f.app, 1).follow, c.live);
  }
}

TEST(HistoryPump, GoToGivesUp) {
  // The search ends when the venue has no earlier pages or after 20 attempts. With 3 attempts
  // behind it, it asks for one more page; with a page in flight it waits.
  struct Case {
    PageState state;
    uint32_t attempts;
    size_t pages;
    bool gone;
  } cases[] = {{PageState::Exhausted, 0, 0, true}, {PageState::More, 20, 0, true}, {PageState::More, 3, 1, false},
               {PageState::InFlight, 0, 0, false}};
  for (const auto& c : cases) {
    PumpFixture f(one_chart(), with_chart(settings::ChartType::Candles, 60));
    add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
    view_of(*f.app, 1).model.all_bars = bars_of(1000, 60, 10);
    f.h().go_to_input.emplace();
    // Looks for time 500, earlier than the first loaded bar at 1000, so the bars at hand cannot
    // answer it.
    f.h().go_to = GoToRequest{"binance:futures", "BTCUSDT", 60, 1, 500, c.attempts};
    f.h().page_states[{"binance:futures", "BTCUSDT", 60}] = c.state;
    continue_go_to(*f.app, f.h());
    EXPECT_EQ(jobs_of<history_load::JobChartPage>().size(), c.pages);
    EXPECT_EQ(!f.h().go_to.has_value(), c.gone);
    // The not-found mark is set just where the search was given up, not while it waits or goes on.
    EXPECT_EQ(f.h().go_to_not_found, c.gone);
  }
}

// ---- check data, repair plan and clear data ----

TEST(HistoryPump, CheckVerdictsCountAndForget) {
  korvid::testing::LogCapture logs;
  PumpFixture f;
  // Set by hand to the number of verdicts fed below; the closing summary line is due when it
  // reaches zero.
  f.h().check_pending = 3;
  HKey k{"binance:futures", "BTCUSDT", 60};
  f.h().loaded_keys.insert(k);
  f.h().chart_series[k] = {};
  // Has to go along with the series: a series loaded afresh under an old Exhausted state could not
  // page back.
  f.h().page_states[k] = PageState::Exhausted;
  using C = core::CandleComparison;
  take_check_verdict(f.h(), {1, {"binance:futures", "ETHUSDT", 60}, 60, C{C::Matched, 5, 0}, std::nullopt});
  // Neither a comparison nor an error: counted as a problem and logged as a fetch without a page.
  take_check_verdict(f.h(), {1, {"binance:futures", "XRPUSDT", 60}, 60, std::nullopt, std::nullopt});
  EXPECT_TRUE(f.h().loaded_keys.count(k));
  // A mismatch makes the test forget nothing but this key, in all three places, so that its data
  // is loaded anew.
  take_check_verdict(f.h(), {1, k, 60, C{C::Mismatch, 5, 120}, std::nullopt});
  EXPECT_EQ(f.h().check_pending, 0u);
  EXPECT_EQ(f.h().check_ok, 1u);
  EXPECT_EQ(f.h().check_problems, 2u);
  EXPECT_FALSE(f.h().loaded_keys.count(k));
  EXPECT_FALSE(f.h().chart_series.count(k));
  EXPECT_FALSE(f.h().page_states.count(k));
  // Each verdict's line, its dash a dash.
  EXPECT_TRUE(logs.contains("check data: ETHUSDT ")) << logs.texts().size();
  for (const char* part :
       {" — совпадает (", " — fetch failed: no page", " — УСТАРЕЛО (", "check data: done — 1 ok, 2 problem(s)"})
    EXPECT_TRUE(logs.contains(part)) << part;
  for (const auto& t : logs.texts()) EXPECT_EQ(t.find("вЂ"), std::string::npos) << t;
}

TEST(HistoryPump, RepairPlanStartsJobsForBinanceCandleRanges) {
  PumpFixture f;
  add_market(f, core::MarketSource::BinanceSpot, "ETHUSDT");
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  // Of the five ranges two lead to jobs. The depth range holds no candles, the quik one is from
  // another source, and NOPE is not in the market store.
  std::vector<core::StoredRange> ranges = {
      {"binance:futures", "BTCUSDT", false, 0, "depth", 1, 2},
      {"binance:futures", "BTCUSDT", true, 60, "", 600, 1200},
      {"binance_spot", "ETHUSDT", true, 300, "", 600, 1200},
      {"quik", "SiZ5", true, 60, "", 600, 1200},
      {"binance:futures", "NOPE", true, 60, "", 600, 1200},
  };
  take_repair_plan(*f.app, f.h(), {ranges});
  auto rep = jobs_of<history_load::JobRepairCandles>();
  ASSERT_EQ(rep.size(), 2u);
  EXPECT_EQ(rep[0].market, history_load::kMarketFutures);
  EXPECT_EQ(rep[0].interval_sec, 60u);
  // The stored range spells the source with an underscore; the job carries the form with a colon.
  EXPECT_EQ(rep[1].source, "binance:spot");
  EXPECT_EQ(rep[1].market, history_load::kMarketSpot);
}

TEST(HistoryPump, CheckDataOneJobPerKey) {
  auto ws = workspace_of({window_of({panel(1, model::PanelKind::Chart, "BTCUSDT"),
                                     panel(2, model::PanelKind::Chart, "BTCUSDT")})});
  PumpFixture f(ws, with_chart(settings::ChartType::Candles, 60));
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  history_check_data(*f.app, f.h());
  EXPECT_EQ(jobs_of<history_load::JobScanSegments>().size(), 1u);
  EXPECT_EQ(jobs_of<history_load::JobCheckKey>().size(), 1u);
  // One check for the two panels of the same key. The segment scan started beside it is not
  // counted as pending.
  EXPECT_EQ(f.h().check_pending, 1u);
}

TEST(HistoryPump, ClearDataRemovesOnlyTheResolvedRoot) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("korvid_clear_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "history" / "binance_futures");
  fs::create_directories(base / "other" / "history");
  PumpFixture f;
  // Holds a directory called history but is not one itself, so nothing on disk may be removed
  // through it.
  f.h().history_root = base / "other";  // not a history root: refused
  f.h().chart_series[{"binance:futures", "X", 60}] = {};
  f.h().history_maintenance_done = true;
  history_clear_data(f.h());
  EXPECT_TRUE(fs::exists(base / "other" / "history"));
  // Refusing the disk part does not hold back the rest: the series in memory are dropped and the
  // maintenance mark is reset all the same.
  EXPECT_TRUE(f.h().chart_series.empty());
  EXPECT_FALSE(f.h().history_maintenance_done);
  f.h().history_root = base / "history";
  history_clear_data(f.h());
  EXPECT_FALSE(fs::exists(base / "history" / "binance_futures"));
  // Clearing the real root must leave the directory beside it alone.
  EXPECT_TRUE(fs::exists(base / "other" / "history"));
  fs::remove_all(base);
}

// ---- start-up data check ----

TEST(HistoryPump, StartupCheckNoStoredDataEndsAtOnce) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("korvid_startup_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "history");
  PumpFixture f(one_chart());
  // The fixture had marked the check as done; without this line both calls below would have
  // nothing to do.
  f.h().startup_check_done = false;
  f.h().history_root = base / "history";
  history_startup_check(*f.app, f.h());  // the scan, run in place
  // The first call's scan has already finished in place, so this one takes its answer. With
  // nothing stored the check ends here without starting a job.
  history_startup_check(*f.app, f.h());
  EXPECT_TRUE(f.h().startup_check_done);
  EXPECT_TRUE(jobs().empty());
  fs::remove_all(base);
}

TEST(HistoryPump, StartupCheckJobsPerStoredTimeframe) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("korvid_startup2_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "history");
  // Two timeframes of one symbol are written to disk before the fixture exists, as the scan has to
  // find them.
  for (uint64_t iv : {60u, 3600u}) {
    core::CandleSeries s = core::candle_series_new("BTCUSDT", iv, 20000);
    s.candles = candles(iv * 100, iv, 3);
    ASSERT_TRUE(core::history_segment_write(base / "history", "binance:futures", "BTCUSDT", s));
  }
  // An order book panel and no chart: the timeframes to check come from what is stored for the
  // symbol, not from a chart's interval.
  PumpFixture f(workspace_of({window_of({panel(1, model::PanelKind::Dom, "BTCUSDT")})}));
  add_market(f, core::MarketSource::BinanceFutures, "BTCUSDT");
  f.h().startup_check_done = false;
  f.h().history_root = base / "history";
  history_startup_check(*f.app, f.h());
  // Turns the finished scan into jobs, one for each stored timeframe with the shorter first, and
  // marks the check as done without waiting for their results.
  history_startup_check(*f.app, f.h());
  auto started = jobs_of<history_load::JobStartupCheck>();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].interval_sec, 60u);
  EXPECT_EQ(started[1].interval_sec, 3600u);
  EXPECT_TRUE(f.h().startup_check_done);
  fs::remove_all(base);
}

}  // namespace
}  // namespace korvid::ui::app
