// The history pump's REST weight against the futures market's minute budget: ten footprint
// charts (1-minute bars over the last two days and today) run for 30 simulated minutes on a
// test clock, their jobs run in place against a fake exchange that sums request weights per
// UTC minute (aggTrades 20; klines 1, 2, 5, 10 by limit). `peak_share` is the busiest minute
// over 2400, `steady_share` the busiest from minute 15 on.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <mutex>

#include "korvid/core/history_file.h"
#include "korvid/history_load/jobs.h"
#include "korvid/history_load/rest_budget.h"
#include "korvid/ui/history/pump.h"
#include "support/fake_archive.h"
#include "support/fake_binance.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"
#include "ui/app/fixture.h"

namespace h = korvid::history_load;
namespace app = korvid::ui::app;
namespace history = korvid::ui::history;
using korvid::test::FakeHttpServer;
using korvid::test::FakeRequest;
using korvid::test::FakeResponse;

namespace {

// A day boundary in UTC, which the archive days and the first bars are counted back from.
constexpr uint64_t kToday = 1704585600;       // 2024-01-07 00:00 UTC
constexpr uint64_t kStart = kToday + 43200;   // noon
constexpr int kCharts = 10;
constexpr uint64_t kMinuteWeight = 2400;

// The REST handler adds to the map and the benchmark reads it at the end, both under the mutex.
struct WeightLedger {
  std::mutex mutex;
  std::map<uint64_t, uint64_t> by_minute;  // UTC minute -> weight
};

// A trade every two seconds, ids counting from the start of the day before yesterday.
FakeResponse agg_page(const FakeRequest& r, uint64_t now_ms) {
  // Without an endTime the default is the largest uint64, so the minimum leaves the current
  // simulated time. A later endTime is cut to it as well, so no trade from the future is served.
  uint64_t end = std::min<uint64_t>(now_ms, std::stoull(r.param("endTime").value_or("18446744073709551615")));
  const uint64_t first = (kToday - 2 * 86400) * 1000;
  std::string body = "[";
  // An end before the first trade gives an empty array; it also keeps the unsigned subtraction
  // below from wrapping.
  if (end >= first) {
    uint64_t last_i = (end - first) / 2000;
    // At most the newest 1000 trades up to the end. At noon last_i is 108000, so the page runs
    // from index 107001, with ids 107002 to 108001.
    uint64_t from_i = last_i >= 999 ? last_i - 999 : 0;
    for (uint64_t i = from_i; i <= last_i; ++i) {
      if (i != from_i) body += ",";
      body += fmt::format(R"({{"a":{},"p":"42000.{}","q":"0.00{}","f":1,"l":1,"T":{},"m":{}}})", i + 1, i % 10,
                          1 + i % 9, first + i * 2000, (i & 1) ? "true" : "false");
    }
  }
  return FakeResponse::json(body + "]");
}

// Builds one-minute rows, oldest first, ending with the bar that holds the end time. With an end
// of 12:00:30 and a limit of 3, the rows open at 11:58, 11:59 and 12:00.
FakeResponse klines_page(const FakeRequest& r, uint64_t now_ms) {
  const uint64_t limit = std::stoull(r.param("limit").value_or("500"));
  uint64_t end = std::min<uint64_t>(now_ms, std::stoull(r.param("endTime").value_or("18446744073709551615")));
  const uint64_t last = end / 60000 * 60;  // the newest open time at or before the end
  // The count is also held to the minutes since the epoch, so the unsigned open times below cannot
  // wrap.
  const uint64_t n = std::min(limit, last / 60 + 1);
  std::string body = "[";
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t t = last - (n - 1 - k) * 60;
    if (k) body += ",";
    body += fmt::format(R"([{},"42000","42010","41990","42005","12.5",{},"0",7,"0","0","0"])", t * 1000, t * 1000 + 59999);
  }
  return FakeResponse::json(body + "]");
}

// The whole world of one run: the App on a test clock, the fake servers, and the environment the
// jobs run in. Lambdas and the environment keep pointers into the object, so it must not move, and
// only one may be in use at a time because current() holds a single pointer.
struct Setup {
  korvid::testing::TempDir dir;
  korvid::test::FakeArchive archive;
  WeightLedger ledger;
  std::unique_ptr<app::testing::Fixture> f;
  FakeHttpServer rest{std::chrono::seconds(900)};  // stops before the App it reads the clock of
  korvid::adapters::binance::RateLimitGate* gate = nullptr;
  h::ManualSleeper* sleeper = nullptr;
  // The jobs' own budget is half the minute weight, 1200, while the shares are measured against
  // the full 2400.
  h::RestBudget budget{kMinuteWeight / 2};
  h::JobEnv env;
  uint64_t live_minute = 0;

  Setup() {
    std::vector<korvid::ui::model::PanelState> panels;
    // Panel ids start at 1; update_views finds each chart's view by the same i + 1.
    for (int i = 0; i < kCharts; ++i) panels.push_back(app::testing::panel(i + 1, korvid::ui::model::PanelKind::Chart, symbol(i)));
    korvid::settings::Settings s = korvid::settings::settings_default();
    s.chart.chart_type = korvid::settings::ChartType::Footprint;
    s.chart.interval_sec = 60;
    s.chart.indicators.clear();
    f = std::make_unique<app::testing::Fixture>(app::testing::workspace_of({app::testing::window_of(panels)}), s);
    f->clock.set_system(korvid::SystemTime(std::chrono::seconds(kStart)));
    auto& hp = f->app->history_pump;
    hp.history_root = dir.path() / "history";
    hp.archive_scratch_dir = dir.path() / "cache" / "archive";
    hp.startup_check_done = true;
    // The work runs at once on the caller's thread, so the simulated clock does not run on while
    // it waits for a worker.
    hp.run_off_ui = [](history::HistoryPumpState&, std::function<void()> work) { work(); };
    for (int i = 0; i < kCharts; ++i) {
      {
        // The block ends the write guard before the archive files are built.
        auto m = f->app->handles.market_store->write();
        korvid::core::MarketState& st = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures,
                                                                       symbol(i), "");
        korvid::core::market_apply_partial_book(st, {{42000.0, 1}}, {{42000.5, 1}}, 1);
        st.spec_received = true;
        st.tick_size = 0.1;
        st.qty_decimals = 3;
      }
      // Only the two full days before today, 2024-01-05 and 2024-01-06, get an archive file, with
      // one trade a minute. Today has none.
      for (int d = 2; d >= 1; --d) {
        const uint64_t day = kToday - d * 86400;
        std::vector<korvid::test::CsvTrade> rows;
        for (uint64_t t = 0; t < 86400; t += 60) rows.push_back({(day + t) * 1000, 42000.0, 0.001, (t & 60) != 0});
        const std::string period = korvid::core::format_ymd(static_cast<int64_t>(day / 86400));
        archive.put(korvid::test::archive_path(0, symbol(i), period),
                    korvid::test::make_zip({{symbol(i) + "-trades-" + period + ".csv", korvid::test::futures_trades_csv(rows)}}));
      }
    }
    // Answers every REST request: a path ending in /aggTrades gets trades, any other gets klines.
    // The weight is booked before the reply, under the minute of the simulated clock, so the
    // ledger follows simulated and not real time.
    rest.fallback([this](const FakeRequest& r) {
      const uint64_t now_ms = korvid::unix_millis(f->clock.system_now());
      const bool trades = r.path.ends_with("/aggTrades");
      const uint64_t weight = trades ? h::kAggTradesWeight : h::klines_weight(std::stoull(r.param("limit").value_or("500")));
      {
        std::lock_guard g(ledger.mutex);
        ledger.by_minute[now_ms / 60000] += weight;
      }
      return trades ? agg_page(r, now_ms) : klines_page(r, now_ms);
    });
    env.endpoints.archive = archive.base();
    env.endpoints.archive_mirror = archive.base();
    env.endpoints.futures_rest = rest.base();
    env.clock = &f->clock;
    sleeper = new h::ManualSleeper(f->clock);
    gate = new korvid::adapters::binance::RateLimitGate(f->clock);
    env.sleeper = sleeper;
    env.gate = gate;
    env.budget = &budget;
    current() = this;
    // The job has finished when this call returns. The lambda captures nothing and reaches the
    // environment through current(), which is why that is set first.
    hp.spawn = [](korvid::ui::kit::UiContext&, korvid::ui::history::HistoryPumpState&, h::HistoryJob job,
                  h::HistorySender tx) {
      h::run_history_job(std::move(job), tx, current()->env);
    };
  }
  ~Setup() {
    delete sleeper;
    delete gate;
  }
  static Setup*& current() {
    static Setup* s = nullptr;
    return s;
  }
  static std::string symbol(int i) { return fmt::format("SYM{}USDT", i); }

  // The charts show two days and today up to now, following the live bar that the market's
  // stream keeps forming.
  void update_views() {
    const uint64_t now = korvid::unix_seconds(f->clock.system_now());
    // The loop calls this every 250 simulated ms, but the store is written only when the minute
    // changes. live_minute starts at 0, so the first call always writes the forming bar.
    if (now / 60 != live_minute) {
      live_minute = now / 60;
      auto m = f->app->handles.market_store->write();
      for (int i = 0; i < kCharts; ++i) {
        korvid::core::MarketState* st =
            korvid::core::market_store_find(*m, korvid::core::MarketSource::BinanceFutures, symbol(i));
        if (st) korvid::core::bar_series_apply_current(st->bars, korvid::core::Bar{live_minute * 60, 42000, 42001, 41999, 42000, 5, 3});
      }
    }
    // An empty view is filled from the start of the day before yesterday, 3601 bars at noon; after
    // that one bar is added for each minute begun. The fill has to come first, as the step after
    // it reads the last bar.
    for (int i = 0; i < kCharts; ++i) {
      auto& v = f->app->chart_views[i + 1].model.bars;
      if (v.empty()) {
        for (uint64_t t = kToday - 2 * 86400; t <= now; t += 60) v.push_back({t, 1, 1, 1, 1, 1, 1});
      }
      while (v.back().time + 60 <= now) v.push_back({v.back().time + 60, 1, 1, 1, 1, 1, 1});
    }
  }
};

void BM_history_rest_budget(benchmark::State& state) {
  double peak = 0, steady = 0;
  for (auto _ : state) {
    // A fresh setup per iteration starts with an empty ledger and the clock at noon.
    Setup s;
    const uint64_t end = kStart + 30 * 60;
    for (;;) {
      const uint64_t now = korvid::unix_seconds(s.f->clock.system_now());
      if (now >= end) break;
      // The views come before the pump, so that it sees bars up to the current minute.
      s.update_views();
      (void)history::history_pump(*s.f->app, s.f->app->history_pump, now);
      // At 250 ms a step, the 30 minutes take at most 7200 rounds.
      s.f->clock.advance(std::chrono::milliseconds(250));
    }
    uint64_t busiest = 0, busiest_late = 0;
    // Declared after the setup, so the lock is released before the mutex is destroyed.
    std::lock_guard g(s.ledger.mutex);
    for (const auto& [minute, w] : s.ledger.by_minute) {
      busiest = std::max(busiest, w);
      // Minutes from 12:15 on count as steady, which leaves the first loading out of that figure.
      // A busiest minute of 1200 would give a share of 0.5.
      if (minute >= kStart / 60 + 15) busiest_late = std::max(busiest_late, w);
    }
    peak = static_cast<double>(busiest) / kMinuteWeight;
    steady = static_cast<double>(busiest_late) / kMinuteWeight;
    uint64_t total = 0;
    for (const auto& [minute, w] : s.ledger.by_minute) total += w;
    state.counters["total_weight"] = static_cast<double>(total);
  }
  state.counters["peak_share"] = peak;
  state.counters["steady_share"] = steady;
}
BENCHMARK(BM_history_rest_budget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
