// A start of the market feed to a synced full book, on the real clock and the runtime wired as
// main wires it (supervisor, adapter task, Binance session, core loop), against the loopback
// fake futures exchange: a book moving every 100 ms, its diffs on the depth socket once asked
// for, and REST depth snapshots standing the argument's milliseconds behind the stream, as an
// exchange's replica does. The symbol is subscribed as the UI does at a start.
//   BM_start_to_synced/LAG: start_ms (runtime start to the full book in sync; goal <= 500 at
//   LAG 250), first_diff_ms (the first diff sent to the book in sync) and snapshots (asked for
//   per start), medians over the starts.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "feed_book.h"
#include "korvid/adapters/control.h"
#include "korvid/app/adapter_task.h"
#include "korvid/app/runtime.h"
#include "korvid/core/market.h"
#include "support/detached_loop.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/lagged_snapshots.h"

namespace {

using namespace korvid;
using Clock = std::chrono::steady_clock;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

uint64_t unix_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The exchange: REST and the split streams, the book moving on its own thread.
struct FakeFeed {
  explicit FakeFeed(std::chrono::milliseconds snapshot_lag) : lag(snapshot_lag) {
    rest.route("GET", "/fapi/v1/exchangeInfo", test::FakeResponse::json(test::fake_binance::futures_exchange_info()));
    rest.route("GET", "/fapi/v1/ticker/24hr", test::FakeResponse::json("[]"));
    rest.fallback([this](const test::FakeRequest& req) {
      if (req.path != "/fapi/v1/depth") return test::FakeResponse::json("[]");  // history pages: nothing
      ++snapshots_asked;
      std::lock_guard lock(mutex);
      return test::FakeResponse::json(snapshots.at(steady_ms(), lag).value_or(book.snapshot_json()));
    });
    const int64_t now = steady_ms();
    for (int64_t t = now - 1000; t < now; t += 100) move(t, false);  // the exchange's second before ours
    mover = std::thread([this] {
      auto at = Clock::now();
      while (!done.load()) {
        at += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(at);
        move(steady_ms(), true);
      }
    });
  }
  ~FakeFeed() {
    done = true;
    mover.join();
  }

  void move(int64_t at, bool send) {
    std::lock_guard lock(mutex);
    std::string diff = book.next_diff(unix_ms(), 6);
    snapshots.record(at, book.snapshot_json());
    if (!send || ws.open_connections("/public/") == 0 || !diffs_asked()) return;
    ws.send_text(std::move(diff), "/public/");
    if (first_diff_at == 0) first_diff_at = at;
  }
  // In the URL of a connection or in a SUBSCRIBE.
  bool diffs_asked() const {
    const auto has = [](const std::vector<std::string>& texts) {
      return std::any_of(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("btcusdt@depth@") != std::string::npos; });
    };
    return has(ws.targets()) || has(ws.received());
  }

  const std::chrono::milliseconds lag;
  test::FakeHttpServer rest{std::chrono::seconds(60)};
  test::FakeWsServer ws{std::chrono::seconds(60)};
  std::mutex mutex;
  feed::FeedBook book;              // guarded by mutex
  test::LaggedSnapshots snapshots;  // by steady ms, guarded by mutex
  int64_t first_diff_at = 0;        // guarded by mutex
  std::atomic<int> snapshots_asked{0};
  std::atomic<bool> done{false};
  std::thread mover;
};

bool in_sync(const core::SharedMarketStore& market) {
  auto r = market->read();
  const core::MarketState* m = core::market_store_find(*r, core::MarketSource::BinanceFutures, "BTCUSDT");
  return m != nullptr && core::market_full_book_usable(*m) && m->last_diff_id.has_value();
}

void BM_start_to_synced(benchmark::State& state) {
  std::vector<double> start_ms, first_diff_ms, snapshots;
  for (auto _ : state) {
    FakeFeed feed{std::chrono::milliseconds(state.range(0))};
    setenv("KORVID_BINANCE_FUTURES_REST", feed.rest.base().c_str(), 1);
    setenv("KORVID_BINANCE_FUTURES_WS", feed.ws.base().c_str(), 1);

    settings::ConnectionSettings c = settings::connection_settings_default();
    c.id = 1;
    c.kind = settings::ConnectionKind::Binance;
    c.name = "Binance";
    c.market = settings::ConnectionMarket::Futures;
    c.autoconnect = true;
    auto loop = ui::detached_event_loop();
    auto market = core::market_store_new();
    auto events = rt::channel<core::AdapterEvent>(app::kAdapterEventCapacity);
    auto commands = rt::channel<adapters::AdapterCommandMessage>(adapters::kCommandChannelCapacity);
    auto control = rt::channel<adapters::ControlCommand>(adapters::kControlChannelCapacity);
    app::CoreLoopHandles core_in{loop->proxy(),
                                 std::move(events.second),
                                 market,
                                 core::instrument_rows_new(),
                                 make_shared_value<core::BridgeInfoMap>(),
                                 core::account_store_new(),
                                 core::instrument_expiries_new(),
                                 std::make_shared<core::SharedOrderFeedback>()};
    core_in.trade_accounts = make_shared_value<core::TradeAccountTable>();
    app::RuntimeInputs in{std::move(core_in),
                          adapters::autostart_specs({c}),
                          std::move(control.second),
                          std::make_shared<adapters::ConnectionStatusTable>(),
                          std::move(events.first),
                          std::move(commands.second),
                          {}};
    in.hooks.task = [market](adapters::AdapterTaskArgs args) { return app::adapter_task(std::move(args), market); };
    in.hooks.spawn_watchdog = app::spawn_quik_watchdog;
    // As the UI's first frame finds a DOM of the symbol: its Subscribe waits while the session starts.
    (void)commands.first.try_send({adapters::CommandTarget::any(), adapters::Subscribe{"BTCUSDT"}});

    const auto started = Clock::now();
    auto runtime_done = std::make_shared<std::atomic<bool>>(false);
    std::thread runtime([in = std::move(in), done = runtime_done]() mutable {
      app::runtime_thread_main(std::move(in));
      done->store(true);
    });
    const auto give_up = started + std::chrono::seconds(10);
    while (!in_sync(market) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto synced = Clock::now();
    const int64_t synced_ms = steady_ms();
    const bool ok = in_sync(market);
    if (ok) {
      start_ms.push_back(std::chrono::duration<double, std::milli>(synced - started).count());
      std::lock_guard lock(feed.mutex);
      first_diff_ms.push_back(static_cast<double>(synced_ms - feed.first_diff_at));
      snapshots.push_back(feed.snapshots_asked.load());
    }
    {  // the senders dropped: the runtime winds down; one not ended within 5 s is left behind
      auto drop_control = std::move(control.first);
      auto drop_commands = std::move(commands.first);
    }
    const auto join_by = Clock::now() + std::chrono::seconds(5);
    while (!runtime_done->load() && Clock::now() < join_by) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (runtime_done->load()) runtime.join();
    else runtime.detach();
    if (!ok) {
      state.SkipWithError("the full book never came in sync");
      return;
    }
  }
  state.counters["start_ms"] = median(start_ms);
  state.counters["first_diff_ms"] = median(first_diff_ms);
  state.counters["snapshots"] = median(snapshots);
}
BENCHMARK(BM_start_to_synced)->Arg(0)->Arg(250)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
