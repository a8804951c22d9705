// The market-data path of the program end to end on one runtime: the Binance session against
// the loopback fake exchange, the core event loop and the heartbeat tick writing the market
// store, wired as the program wires them. Time on the runtime side is a test clock; the fake
// exchange keys its book's history to the same clock.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "feed_book.h"
#include "korvid/adapters/binance/session.h"
#include "korvid/app/adapter_task.h"
#include "korvid/app/runtime.h"
#include "korvid/runtime/task.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/detached_loop.h"
#include "support/lagged_snapshots.h"
#include "support/live_feed.h"
#include "support/log_capture.h"
#include "support/test_clock.h"

namespace korvid::app {
namespace {

using namespace std::chrono_literals;
namespace kb = adapters::binance;
using core::MarketSource;
using test::FakeRequest;
using test::FakeResponse;

class FeedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(test::fake_binance::futures_exchange_info()));
    rest.route("GET", "/fapi/v1/ticker/24hr", FakeResponse::json("[]"));
    rest.fallback([this](const FakeRequest& req) {
      if (req.path != "/fapi/v1/depth") return FakeResponse::json("[]");  // history pages: nothing
      ++snapshots_asked;
      return FakeResponse::json(lagged_snapshot());
    });
    clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    for (int64_t t = -1000; t < 0; t += 100) move_book(t);  // the exchange's second before ours

    auto ch = rt::channel<core::AdapterEvent>(kAdapterEventCapacity);
    events = ch.first;
    CoreLoopHandles h{loop->proxy(), std::move(ch.second), market, rows, bridge, accounts, expiries, feedback};
    core_task = rt::spawn(ioc.get_executor(), core_event_loop(std::move(h), clock));
    ticks = rt::spawn(ioc.get_executor(), tick_task(market, clock));
    start_session(replay);
  }

  // A session as the supervisor starts one: `replayed` symbols in its replay set and sent
  // as commands too; otherwise subscribed by a command while the session loads and connects,
  // as the UI does at a start.
  void start_session(bool replayed) {
    stop = rt::watch<bool>(false);
    commands = rt::channel<adapters::BinanceSessionCommand>(16);
    kb::SessionInputs in(stop.second, *events, std::move(commands.second));
    if (replayed) in.initial = {"BTCUSDT"};
    in.clock = &clock;
    in.pool = &pool;
    auto ep = std::make_shared<kb::Endpoints>();
    ep->futures_rest = rest.base();
    ep->futures_ws = ws.base();
    in.endpoints = ep;
    in.book_usable = book_usable_in(market);  // as adapter_task gives it to the session
    session = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
    ASSERT_TRUE(commands.first.try_send({adapters::BinanceSessionCommand::kSubscribe, "BTCUSDT"}).ok());
  }

  // As saving a connection's changed settings does: the running session is stopped (the
  // supervisor waits for its end) and a new one started with the connection's subscriptions,
  // while the market moves on unheard.
  void restart_session() {
    stop.first.send_replace(true);
    for (int i = 0; i < 2500 && !session.is_finished(); ++i) slice();
    ASSERT_TRUE(session.is_finished());
    run_until([] { return false; }, 20);
    {
      std::lock_guard lock(mutex);
      first_diff_ms.reset();
    }
    start_session(true);
  }

  void TearDown() override {
    stop.first.send_replace(true);
    for (int i = 0; i < 2500 && !session.is_finished(); ++i) slice();
    ticks.abort();
    ioc.stop();
  }

  // The REST snapshot is the book as it stood `lag` ago on the test clock.
  std::string lagged_snapshot() {
    std::lock_guard lock(mutex);
    asked_at_ms.push_back(now_ms.load());
    return snapshots.at(now_ms.load(), lag.load()).value_or(book.snapshot_json());
  }

  void slice() {
    ioc.restart();
    ioc.run_for(2ms);
  }
  // One step of 10 ms of test time; every 100 ms the exchange's book moves and its diff goes out
  // on the depth socket while the exchange streams.
  void step() {
    slice();
    // A snapshot asked for in the slice is answered as the book stood then: the clock waits
    // (a bounded real time) for the request to reach the exchange, as a fetch takes no test time.
    if (answer_at_once && !in_sync()) {
      const int asked = snapshots_asked.load();
      const auto until = std::chrono::steady_clock::now() + 20ms;
      while (snapshots_asked.load() == asked && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    }
    clock.advance(10ms);
    const int64_t t = now_ms += 10;
    if (streaming && t % 100 == 0) move_book(t);
  }
  // The market moves whether or not anyone listens; a connected depth socket that asked for
  // the diffs gets them.
  void move_book(int64_t t) {
    std::lock_guard lock(mutex);
    std::string diff = book.next_diff(static_cast<uint64_t>(1700000000000 + t), 6);
    snapshots.record(t, book.snapshot_json());
    if (ws.open_connections("/public/") > 0 && diffs_asked()) {
      ws.send_text(std::move(diff), "/public/");
      if (!first_diff_ms) first_diff_ms = t;
    }
  }
  // In the URL of a connection or in a SUBSCRIBE.
  bool diffs_asked() const {
    const auto has = [](const std::vector<std::string>& texts) {
      return std::any_of(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("btcusdt@depth@") != std::string::npos; });
    };
    return has(ws.targets()) || has(ws.received());
  }
  template <class Pred>
  bool run_until(Pred pred, int steps) {
    for (int i = 0; i < steps; ++i) {  // bounded
      if (pred()) return true;
      step();
    }
    return pred();
  }

  const core::MarketState* btc() const {
    auto r = market->read();
    return core::market_store_find(*r, MarketSource::BinanceFutures, "BTCUSDT");
  }
  bool usable() const {
    const auto* m = btc();
    return m != nullptr && core::market_full_book_usable(*m);
  }
  // Loaded and following the diffs: a diff after the snapshot was accepted.
  bool in_sync() const {
    const auto* m = btc();
    return m != nullptr && core::market_full_book_usable(*m) && m->last_diff_id.has_value();
  }
  bool live() const {
    const auto* m = btc();
    return m != nullptr && m->live;
  }

  testing::LogCapture logs;
  test::FakeHttpServer rest;
  test::FakeWsServer ws;
  feed::FeedBook book;              // guarded by mutex
  test::LaggedSnapshots snapshots;  // by test ms, guarded by mutex
  std::vector<int64_t> asked_at_ms;     // test ms of each snapshot request, guarded by mutex
  std::optional<int64_t> first_diff_ms;  // the first diff sent since it was cleared, guarded by mutex
  std::mutex mutex;
  std::atomic<int64_t> now_ms{0};
  std::atomic<std::chrono::milliseconds> lag{250ms};  // read on the exchange's thread
  std::atomic<int> snapshots_asked{0};
  bool streaming = true;
  bool replay = true;  // the symbol in the session's replay set, or subscribed by a command
  bool answer_at_once = false;

  rt::TestClock clock;
  rt::BlockingPool pool{2};
  std::unique_ptr<ui::app::EventLoop> loop = ui::app::detached_event_loop();
  core::SharedMarketStore market = core::market_store_new();
  core::SharedInstrumentRows rows = core::instrument_rows_new();
  core::SharedBridgeInfo bridge = make_shared_value<core::BridgeInfoMap>();
  core::SharedAccountStore accounts = core::account_store_new();
  core::SharedInstrumentExpiries expiries = core::instrument_expiries_new();
  core::OrderFeedbackPtr feedback = std::make_shared<core::SharedOrderFeedback>();
  std::optional<rt::Sender<core::AdapterEvent>> events;
  std::pair<rt::WatchSender<bool>, rt::WatchReceiver<bool>> stop = rt::watch<bool>(false);
  std::pair<rt::Sender<adapters::BinanceSessionCommand>, rt::Receiver<adapters::BinanceSessionCommand>> commands =
      rt::channel<adapters::BinanceSessionCommand>(16);
  boost::asio::io_context ioc;
  rt::Task<void> core_task, ticks, session;
};

// The first snapshot, 500 ms behind the stream (it is asked for once the first diff came, and
// a slow fetch must not let it catch up), is older than the diffs buffered since the
// connection opened: the next one is asked for at once instead of on the 5 s tick, and the
// ladder's full book is in sync within a second of the connection.
TEST_F(FeedPath, FullBookInSyncWithinASecondOfTheConnection) {
  lag = 500ms;
  ASSERT_TRUE(run_until([&] { return ws.open_connections("/public/") == 1; }, 500));
  const int64_t opened = now_ms.load();
  ASSERT_TRUE(run_until([&] { return in_sync(); }, 1000));
  const int64_t took = now_ms.load() - opened;
  std::printf("connection open to full book in sync: %lld ms (snapshot lag %lld ms, %d snapshots)\n",
              static_cast<long long>(took), static_cast<long long>(lag.load().count()), snapshots_asked.load());
  EXPECT_LE(took, 1000);
  EXPECT_GE(snapshots_asked.load(), 2);  // the first one could not serve
  EXPECT_TRUE(live());
  // In sync, snapshots go back to the 5 s tick.
  const int asked = snapshots_asked.load();
  run_until([] { return false; }, 300);
  EXPECT_LE(snapshots_asked.load(), asked + 1);
  EXPECT_TRUE(in_sync());
}

// The exchange goes silent on an open socket (no frames, no pong): the frozen book stops being
// live by the heartbeat, the socket is pinged after 10 s and given up 5 s later, and the book
// goes to gap until the next connection brings it back in sync.
TEST_F(FeedPath, SilentStreamIsNotLiveAndItsBookGoesToGap) {
  ASSERT_TRUE(run_until([&] { return in_sync() && live(); }, 1000));
  const int64_t quiet_from = now_ms.load();
  streaming = false;
  ws.silence("/public/");
  ws.silence("/market/");
  ASSERT_TRUE(run_until([&] { return ws.pings("/public/") == 1; }, 1200));
  const int64_t pinged = now_ms.load() - quiet_from;
  EXPECT_GE(pinged, 9000);
  EXPECT_LE(pinged, 10500);
  EXPECT_TRUE(usable());  // not given up yet
  ASSERT_TRUE(run_until([&] { return !usable(); }, 700));
  const int64_t gapped = now_ms.load() - quiet_from;
  EXPECT_LE(gapped, 15500);
  // Snapshots kept coming over REST all along; they do not make the market live.
  ASSERT_TRUE(run_until([&] { return !live(); }, 1000));
  const int64_t not_live = now_ms.load() - quiet_from;
  std::printf("silent stream: pinged after %lld ms, book to gap after %lld ms, not live after %lld ms\n",
              static_cast<long long>(pinged), static_cast<long long>(gapped), static_cast<long long>(not_live));
  EXPECT_LE(not_live, 20500);
  EXPECT_TRUE(logs.contains("Instrument BTCUSDT (binance:futures) disconnected (heartbeat timeout)"));

  // The exchange speaks again: the reconnected socket brings the book back in sync and live.
  streaming = true;
  ASSERT_TRUE(run_until([&] { return in_sync() && live(); }, 1500));
}

// A start as the UI makes it: the symbol is subscribed by a command while the session still
// loads and connects, and the market moves between the session's first requests, against
// snapshots that stand behind the stream by the row's lag. The first snapshot is asked for at
// the first diff: snapshots that keep up sync the book on it. One found behind the stream has
// the next asked for once the buffered diffs are old enough for a snapshot that far behind to
// cover them, as soon as the lag allows; a lag past what the session allows for costs one
// snapshot more; never a gap. The restart rows save new settings once the book is in sync: the
// new session's stream comes first again, and its book is loaded anew as at a start. A snapshot
// is answered as the book stood when it was asked for, so a snapshot asked for too early shows.
struct SubscribedRow {
  const char* name;
  std::chrono::milliseconds lag;
  bool restart;
  int snapshots;  // to the book in sync (after the restart, when restarted)
  int64_t min_wait_ms, max_wait_ms;  // from the first diff to the request of the snapshot that served
};
void PrintTo(const SubscribedRow& row, std::ostream* os) { *os << row.name; }

class FeedPathSubscribed : public FeedPath, public ::testing::WithParamInterface<SubscribedRow> {
 protected:
  void SetUp() override {
    replay = false;
    answer_at_once = true;
    lag = GetParam().lag;
    FeedPath::SetUp();
  }
  // The diffs asked for, and the book moved once before the first of them goes out.
  void until_diffs_asked() {
    for (int i = 0; i < 2500 && snapshots_asked.load() == 0 && !diffs_asked(); ++i) slice();
    ASSERT_TRUE(diffs_asked());
    EXPECT_EQ(snapshots_asked.load(), 0);  // never before the stream
    move_book(now_ms.load());
  }
};

TEST_P(FeedPathSubscribed, TheFirstSnapshotSyncsTheBookWithoutAGap) {
  const SubscribedRow row = GetParam();
  until_diffs_asked();
  ASSERT_TRUE(run_until([&] { return in_sync(); }, 1000));
  int before = 0;
  if (row.restart) {
    EXPECT_EQ(snapshots_asked.load(), row.snapshots);
    before = snapshots_asked.load();
    const uint64_t loaded = btc()->snapshot_update_id.value_or(0);
    restart_session();
    ASSERT_TRUE(run_until([&] { return in_sync() && btc()->snapshot_update_id != loaded; }, 1000));
    EXPECT_TRUE(logs.contains("BTCUSDT: полная книга: поток диффов прерван, жду новый снапшот"));
  }
  EXPECT_EQ(snapshots_asked.load() - before, row.snapshots);
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(first_diff_ms.has_value());
    const int64_t waited = asked_at_ms.back() - *first_diff_ms;
    std::printf("start: first diff to the snapshot that served %lld ms, in sync %lld ms (snapshot lag %lld ms)\n",
                static_cast<long long>(waited), static_cast<long long>(now_ms.load() - *first_diff_ms),
                static_cast<long long>(row.lag.count()));
    EXPECT_GE(waited, row.min_wait_ms);
    EXPECT_LE(waited, row.max_wait_ms);
  }
  run_until([] { return false; }, 50);
  EXPECT_TRUE(in_sync());
  EXPECT_FALSE(logs.contains("разрыв диффов"));
  EXPECT_EQ(logs.contains("старше буфера"), row.snapshots > 1);
  EXPECT_TRUE(logs.contains("BTCUSDT: полная книга: диффы идут"));
}

// A loaded machine may let a request reach the exchange a step or two late.
INSTANTIATE_TEST_SUITE_P(, FeedPathSubscribed,
                         ::testing::Values(SubscribedRow{"Fresh", 0ms, false, 1, 0, 40},
                                           SubscribedRow{"Lag250ms", 250ms, false, 2, 150, 190},
                                           SubscribedRow{"Lag500msPastTheAllowance", 500ms, false, 3, 400, 450},
                                           SubscribedRow{"RestartLag250ms", 250ms, true, 2, 150, 190},
                                           SubscribedRow{"RestartFresh", 0ms, true, 1, 0, 40}),
                         [](const ::testing::TestParamInfo<SubscribedRow>& info) { return info.param.name; });

// The depth socket drops and comes back after its back-off while the market moves on: the resync
// snapshot waits for the new connection's diffs instead of being taken while no diff can follow
// it, so the book comes back on one snapshot without a second gap. How long it waits after the
// new connection's first diff follows what the session's snapshots showed: one that held every
// diff come by its request lets the next be asked for at that first diff; behind the stream, the
// wait stays what a lagging snapshot needs.
struct ResyncRow {
  const char* name;
  std::chrono::milliseconds lag;
  int64_t min_wait_ms, max_wait_ms;  // from the new connection's first diff to the snapshot request
};
void PrintTo(const ResyncRow& row, std::ostream* os) { *os << row.name; }

class FeedPathResync : public FeedPath, public ::testing::WithParamInterface<ResyncRow> {
 protected:
  void SetUp() override {
    answer_at_once = true;
    lag = GetParam().lag;
    FeedPath::SetUp();
  }
};

TEST_P(FeedPathResync, AfterADroppedStreamOneSnapshotServesTheNewConnection) {
  const ResyncRow row = GetParam();
  ASSERT_TRUE(run_until([&] { return in_sync(); }, 1000));
  ASSERT_TRUE(logs.contains("BTCUSDT: полная книга: диффы идут"));
  ws.drop("/public/");
  ASSERT_TRUE(run_until([&] { return !usable(); }, 500));
  const int before = snapshots_asked.load();
  {
    std::lock_guard lock(mutex);
    first_diff_ms.reset();
  }
  ASSERT_TRUE(run_until([&] { return ws.open_connections("/public/") == 1; }, 1000));
  ASSERT_TRUE(run_until([&] { return usable(); }, 1000));
  const int64_t loaded = now_ms.load();
  ASSERT_TRUE(run_until([&] { return in_sync(); }, 1000));
  EXPECT_EQ(snapshots_asked.load(), before + 1);
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(first_diff_ms.has_value());
    const int64_t waited = asked_at_ms.back() - *first_diff_ms;
    std::printf("resync: first diff to snapshot request %lld ms, to the book loaded %lld ms, in sync %lld ms "
                "(snapshot lag %lld ms)\n",
                static_cast<long long>(waited), static_cast<long long>(loaded - *first_diff_ms),
                static_cast<long long>(now_ms.load() - *first_diff_ms), static_cast<long long>(row.lag.count()));
    EXPECT_GE(waited, row.min_wait_ms);
    EXPECT_LE(waited, row.max_wait_ms);
  }
  run_until([] { return false; }, 50);
  EXPECT_TRUE(in_sync());
  EXPECT_FALSE(logs.contains("разрыв диффов"));
}

// A loaded machine may let the request reach the exchange a step or two late.
INSTANTIATE_TEST_SUITE_P(, FeedPathResync,
                         ::testing::Values(ResyncRow{"Fresh", 0ms, 0, 20}, ResyncRow{"Lag250ms", 250ms, 150, 170}),
                         [](const ::testing::TestParamInfo<ResyncRow>& info) { return info.param.name; });

// The program's own path on the real clock: the supervisor starts the autostarted connection
// and the UI's Subscribe reaches its session; then saving another book depth restarts the
// feed as the connection settings dialog does. Against snapshots 50 ms behind the stream
// (inside a start's allowance of a diff step with room to spare: on the real clock a loaded
// machine's delays must not make the edge case of the test-clock table), each start syncs the
// book on one snapshot; after the restart the book is loaded from the new session's own
// snapshot (of the new depth), and no diff of it breaks the sequence.
TEST(FeedPathWired, SavedSettingsRestartTheFeedOnOneSnapshotWithoutAGap) {
  testing::LogCapture logs;
  test::LiveFeed feed{50ms};
  test::WiredRuntime runtime("BTCUSDT");
  ASSERT_TRUE(test::wait_real([&] { return runtime.in_sync("BTCUSDT"); }, 10s));
  EXPECT_EQ(feed.snapshots_asked.load(), 1);
  const std::optional<uint64_t> loaded = runtime.snapshot_update_id("BTCUSDT");

  adapters::BinanceSpec saved;
  saved.depth = 1000;
  ASSERT_TRUE(runtime.control(adapters::ControlStart{1, saved}));
  ASSERT_TRUE(test::wait_real(
      [&] { return runtime.in_sync("BTCUSDT") && runtime.snapshot_update_id("BTCUSDT") != loaded; }, 10s));
  EXPECT_EQ(feed.snapshots_asked.load(), 2);
  EXPECT_EQ(feed.rest.requests().back().param("limit"), "1000");
  EXPECT_TRUE(logs.contains("BTCUSDT: полная книга: поток диффов прерван, жду новый снапшот"));
  EXPECT_FALSE(logs.contains("разрыв диффов"));
  EXPECT_FALSE(logs.contains("старше буфера"));
}

}  // namespace
}  // namespace korvid::app
