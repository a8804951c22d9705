/*
 * Exercises the ticker thread in real time, and the wake throttle, the heartbeat and the core
 * event loop on times set by hand. A detached event loop counts what its proxy is sent, so an
 * expected redraw is checked as a number. In the core loop tests an event enters the channel,
 * polling the io_context runs the loop on the test's own thread, and the outcome is read from the
 * shared stores, the wake count and the captured log. The clock has to move before the poll,
 * because the throttle and its timer go by the test clock.
 */
#include "korvid/app/runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/io_context.hpp>

#include "korvid/runtime/task.h"
#include "korvid/util/thread_group.h"
#include "support/detached_loop.h"
#include "support/log_capture.h"
#include "support/test_clock.h"

namespace korvid::app {
namespace {

using namespace std::chrono_literals;
using core::MarketSource;
namespace ev = core::events;

// The write guard ends with the return, so the caller changes the entry with no lock held. That
// needs a test in which no other thread uses the store at that moment.
core::MarketState& add_market(core::SharedMarketStore& s, MarketSource src, const std::string& sym) {
  auto w = s->write();
  return core::market_store_entry(*w, src, sym, "");
}

// The ticker sends its Ticks while the loop lives and ends as soon as the exit stops its group:
// the exit joins it without waiting for the loop to go.
TEST(Ticker, TicksUntilTheExitStopsIt) {
  auto loop = ui::app::detached_event_loop();
  ThreadGroup threads;
  // The lambda keeps a proxy of its own instead of a reference to `loop`, so the thread does not
  // reach into the test's local variable.
  threads.start("", [proxy = loop->proxy()](const std::atomic<bool>& stop) { ticker_thread_main(proxy, stop); });
  // Gives the thread about ten seconds in 1 ms naps to send its first tick. A ticker that never
  // starts then fails the check below instead of hanging the test.
  for (int i = 0; i < 10000 && loop->sent_tick() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(loop->sent_tick(), 1u);
  // The result has to be zero threads still running once the 5 s limit is over.
  EXPECT_EQ(threads.stop_and_join(5s), 0u);
}

TEST(WakeThrottle, AtMostOneWakePer17ms) {
  auto loop = ui::app::detached_event_loop();
  auto market = core::market_store_new();
  ManualClock clock;
  // Exactly one interval back, so the first call also tests the boundary: 17 ms after the last
  // wake is already late enough. That call moves `last` up to now, which is why the next one, 10
  // ms later, is dropped.
  Instant last = clock.now() - 17ms;
  wake_throttle(market, loop->proxy(), last, clock);
  EXPECT_EQ(loop->sent_market_changed(), 1u);
  clock.advance(10ms);
  wake_throttle(market, loop->proxy(), last, clock);
  EXPECT_EQ(loop->sent_market_changed(), 1u);  // dropped: the plain throttle arms nothing
  clock.advance(7ms);
  wake_throttle(market, loop->proxy(), last, clock);
  EXPECT_EQ(loop->sent_market_changed(), 2u);
}

// The throttle with its trailing wake on a test clock. Each step moves time, optionally wakes,
// then lets due timers run; `sent` is the count of wakes the UI has got by then.
TEST(WakeThrottle, OneTrailingWakeAfterDroppedOnes) {
  // One moment of a scenario. `sent` is a running total since the start of the case, not the
  // number of wakes in this step.
  struct Step {
    int at_ms;  // absolute time of the step
    bool wake;
    uint64_t sent;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the last case the wake at 0 goes out, the one at 3 is dropped and its trailing wake fires
  // at 17. That trailing wake opens a new interval, so the wake at 20 is dropped too and its own
  // trailing wake comes at 17 + 17 = 34.
  const Case cases[] = {
      {"burst ends with one trailing wake at the end of the interval",
       {{0, true, 1}, {5, true, 1}, {10, true, 1}, {16, false, 1}, {17, false, 2}, {60, false, 2}}},
      {"a wake on time needs no trailing one", {{0, true, 1}, {20, true, 2}, {60, false, 2}}},
      {"a wake sent after the drop takes the trailing one's place",
       {{0, true, 1}, {5, true, 1}, {17, true, 2}, {40, false, 2}}},
      {"each burst gets its own trailing wake",
       {{0, true, 1}, {3, true, 1}, {17, false, 2}, {20, true, 2}, {34, false, 3}, {80, false, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loop = ui::app::detached_event_loop();
    rt::TestClock clock;
    boost::asio::io_context ctx;
    WakeThrottle throttle(core::market_store_new(), loop->proxy(), clock, ctx.get_executor());
    int now = 0;
    for (const Step& s : c.steps) {
      // Steps hold absolute times while the clock takes a difference, so a step at 17 after one at
      // 5 advances it by 12 ms.
      clock.advance(std::chrono::milliseconds(s.at_ms - now));
      now = s.at_ms;
      // The wake comes before the poll on purpose. At 17 ms in the third case the trailing timer
      // is due but its handler has not run, and the direct wake must replace it, not add a second
      // one.
      if (s.wake) throttle.wake();
      // An io_context that has run out of work stays stopped, and poll() would then return without
      // running a handler until restart() is called.
      ctx.restart();
      ctx.poll();
      EXPECT_EQ(loop->sent_market_changed(), s.sent) << "at " << s.at_ms << " ms";
    }
    // After the last step of a case no timer may be left, or a later wake would reach the UI
    // without a cause.
    EXPECT_FALSE(throttle.trailing_armed());
  }
}

TEST(WakeThrottle, TrailingWakeDiesWithTheThrottle) {
  auto loop = ui::app::detached_event_loop();
  rt::TestClock clock;
  boost::asio::io_context ctx;
  {
    WakeThrottle throttle(core::market_store_new(), loop->proxy(), clock, ctx.get_executor());
    throttle.wake();
    // The first wake goes out at once; this second one, at the same instant, is dropped and arms
    // the timer that the end of the block has to cancel.
    throttle.wake();
    EXPECT_TRUE(throttle.trailing_armed());
  }
  clock.advance(50ms);
  ctx.poll();
  EXPECT_EQ(loop->sent_market_changed(), 1u);
  // The cancelled wait must also be gone from the clock, not merely have lost its effect.
  EXPECT_EQ(clock.pending_wakes(), 0u);
}

TEST(WakeThrottle, RebuildsMaximaOnlyForBulkLoadedMarkets) {
  auto loop = ui::app::detached_event_loop();
  auto market = core::market_store_new();
  {
    // The guard lives in a block of its own so that the store is unlocked before wake_throttle,
    // which changes these same markets.
    auto w = market->write();
    auto& bulk = core::market_store_entry(*w, MarketSource::BinanceFutures, "A", "");
    // The maxima are taken field by field and may come from different levels: total 10 and sell 7
    // from this level, buy 4 from the next one, where this level has just 3.
    bulk.traded_volumes[1] = core::LevelVolume{1, 10, 7, 3, 1, 1};
    bulk.traded_volumes[2] = core::LevelVolume{2, 4, 0, 4, 0, 1};
    bulk.volumes_loaded = true;
    auto& empty = core::market_store_entry(*w, MarketSource::BinanceFutures, "B", "");
    // A bulk load that brought no levels has to bring the old maximum of 99 down to 0, not leave
    // it standing.
    empty.max_level_total = 99;
    empty.volumes_loaded = true;
    auto& live = core::market_store_entry(*w, MarketSource::BinanceFutures, "C", "");
    live.traded_volumes[1] = core::LevelVolume{1, 50, 50, 0, 1, 0};
    live.max_level_total = 5;  // kept: only bulk loads are rescanned
  }
  ManualClock clock;
  // A whole second back, so the throttle does not drop this call.
  Instant last = clock.now() - 1s;
  wake_throttle(market, loop->proxy(), last, clock);
  auto r = market->read();
  const auto* a = core::market_store_find(*r, MarketSource::BinanceFutures, "A");
  EXPECT_EQ(a->max_level_total, 10u);
  EXPECT_EQ(a->max_level_sell, 7u);
  EXPECT_EQ(a->max_level_buy, 4u);
  EXPECT_FALSE(a->volumes_loaded);
  const auto* b = core::market_store_find(*r, MarketSource::BinanceFutures, "B");
  EXPECT_EQ(b->max_level_total, 0u);
  EXPECT_FALSE(b->volumes_loaded);
  EXPECT_EQ(core::market_store_find(*r, MarketSource::BinanceFutures, "C")->max_level_total, 5u);
}

TEST(Heartbeat, MarksSilentLiveMarketsOnce) {
  testing::LogCapture logs;
  auto market = core::market_store_new();
  const uint64_t t0 = 1'000'000;
  // An age of 15 s still counts as live and 16 s does not. FUTURE lies 100 s ahead of the check,
  // where a plain unsigned subtraction would wrap round to a huge age and take the market down.
  for (auto [sym, last] : {std::pair{"FIFTEEN", t0 - 15}, {"SIXTEEN", t0 - 16}, {"FUTURE", t0 + 100}}) {
    auto& m = add_market(market, MarketSource::BinanceSpot, sym);
    m.live = true;
    m.last_event_time = last;
  }
  heartbeat_check(market, t0);
  // The second check at the same time must change nothing: the revision stays at 1 and the log
  // line is not repeated.
  heartbeat_check(market, t0);
  auto r = market->read();
  EXPECT_TRUE(core::market_store_find(*r, MarketSource::BinanceSpot, "FIFTEEN")->live);
  EXPECT_TRUE(core::market_store_find(*r, MarketSource::BinanceSpot, "FUTURE")->live);
  const auto* gone = core::market_store_find(*r, MarketSource::BinanceSpot, "SIXTEEN");
  EXPECT_FALSE(gone->live);
  EXPECT_EQ(gone->revision, 1u);
  EXPECT_EQ(logs.count("Instrument SIXTEEN (binance:spot) disconnected (heartbeat timeout)"), 1u);
}

// The core loop on a test clock; the test sends events and looks at the stores.
class CoreLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ch = rt::channel<core::AdapterEvent>(kAdapterEventCapacity);
    tx_.emplace(std::move(ch.first));
    CoreLoopHandles h{loop_->proxy(), std::move(ch.second), market_, rows_, bridge_, accounts_, expiries_, feedback_};
    h.trade_accounts = trade_accounts_;
    task_ = rt::spawn(ctx_.get_executor(), core_event_loop(std::move(h), clock_));
    // Runs the new task up to its first wait, so the start-up line is logged before a test body
    // begins.
    step();
  }
  // Runs what is ready and returns without waiting, so after it the loop has handled the queued
  // events that need no further time. The restart lets a context that ran dry run again.
  void step() {
    ctx_.restart();
    ctx_.poll();
  }
  void send(core::AdapterEvent e) {
    clock_.advance(20ms);  // past the throttle, so every waking event wakes
    // A failed assertion here leaves this helper but not the calling test, which goes on without
    // the event.
    ASSERT_TRUE(tx_->try_send(std::move(e)).ok());
    step();
  }
  // The pointer is returned after the read guard has ended. It can be used because the loop runs
  // on this same thread and just inside step(), so look the market up again after sending more
  // events.
  const core::MarketState* find(MarketSource s, const std::string& sym) {
    auto r = market_->read();
    return core::market_store_find(*r, s, sym);
  }

  testing::LogCapture logs_;
  std::unique_ptr<ui::app::EventLoop> loop_ = ui::app::detached_event_loop();
  rt::TestClock clock_;
  core::SharedMarketStore market_ = core::market_store_new();
  core::SharedInstrumentRows rows_ = core::instrument_rows_new();
  core::SharedBridgeInfo bridge_ = make_shared_value<core::BridgeInfoMap>();
  core::SharedAccountStore accounts_ = core::account_store_new();
  core::SharedInstrumentExpiries expiries_ = core::instrument_expiries_new();
  core::OrderFeedbackPtr feedback_ = std::make_shared<core::SharedOrderFeedback>();
  core::SharedTradeAccounts trade_accounts_ = make_shared_value<core::TradeAccountTable>();
  // Optional so that a test can drop the sender and thereby close the channel.
  std::optional<rt::Sender<core::AdapterEvent>> tx_;
  // Members are destroyed in reverse order, so `task_` and this context go before the clock and
  // the stores that the loop was given. Keep these two last.
  boost::asio::io_context ctx_;
  rt::Task<void> task_;
};

TEST_F(CoreLoopTest, StartsAndFinishesWhenSendersAreGone) {
  EXPECT_TRUE(logs_.contains("CoreEventLoop started"));
  tx_.reset();
  step();
  EXPECT_TRUE(task_.is_finished());
  EXPECT_TRUE(logs_.contains("CoreEventLoop finished"));
}

TEST_F(CoreLoopTest, VariantsMarkLiveRaiseRevisionAndWake) {
  const auto F = MarketSource::BinanceFutures;
  // One event with its expected effect. `market_live` is compared just for rows whose event is
  // tied to a market, `wakes` for every row.
  struct Row {
    const char* name;
    core::AdapterEvent event;
    bool market_live;  // the event's market ends live
    bool wakes;
  };
  core::Bar bar{1'700'000'000, 1, 2, 0.5, 1.5, 10, 3};
  std::vector<Row> rows;
  rows.push_back({"PartialBook", ev::PartialBook{"P", {{100.0, 5}}, {{101.0, 6}}, 1000, F}, true, true});
  rows.push_back({"Trade", ev::Trade{"T", 1000, 100.5, 2, 7, 1, F}, true, true});
  rows.push_back({"Kline", ev::Kline{"K", 60, bar, F}, true, true});
  // A snapshot comes over REST: it changes the book but is no sign that the stream lives.
  rows.push_back({"DepthSnapshot", ev::DepthSnapshot{"D", {{100.0, 1}}, {{101.0, 1}}, 1000, 50, F}, false, true});
  // Covers updates 51 to 52 on top of the snapshot at 50 in the row above, so the two must stay in
  // this order. The pair also yields the "u=52" log line checked at the end.
  rows.push_back({"DepthDiff", ev::DepthDiff{"D", {{100.0, 2}}, {}, 1001, 0, 51, 52, 50, F}, true, true});
  rows.push_back({"LevelVolumeUpdate", ev::LevelVolumeUpdate{"L", 100.0, 10, 4, 6, 1, 2, F}, false, true});
  rows.push_back({"InstrumentRowUpdate", ev::InstrumentRowUpdate{1.0, 2.0, 3.0, {}, "UM", "R", {}, F}, false, false});
  rows.push_back({"InstrumentExpiry", ev::InstrumentExpiry{"SiH5", 1'800'000'000, MarketSource::Quik}, false, false});
  rows.push_back({"AccountSnapshot", ev::AccountSnapshot{{}, 4, 0}, false, false});
  rows.push_back({"Instruments", ev::Instruments{"UM", {"BTCUSDT"}, F}, false, true});
  rows.push_back({"BridgeInfo", ev::BridgeInfo{{"5.4", "c1", "1", {}, {}}, 3}, false, true});
  rows.push_back({"OrderNotice", ev::OrderNotice{"x", 1, 2, 3, 4.0, 5}, false, true});
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    uint64_t wakes = loop_->sent_market_changed();
    std::string symbol = std::visit(
        [](const auto& e) -> std::string {
          // Decided at compile time for each event type: one without a `symbol` member gives an
          // empty string, which turns off the market checks below.
          if constexpr (requires { e.symbol; }) {
            return e.symbol;
          } else {
            return {};
          }
        },
        row.event);
    // The numbers are positions in the AdapterEvent variant, so reordering its types changes which
    // rows skip the market checks. This must be read before the event is moved away.
    const bool keyed = row.event.index() != 4 && row.event.index() != 5 && !symbol.empty();
    // Stays 0 for a market the event is about to create, so a new market also has to show a raised
    // revision.
    uint64_t before = 0;
    if (const auto* m = find(F, symbol)) before = m->revision;
    send(std::move(row.event));
    if (keyed) {
      const auto* m = find(F, symbol);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->live, row.market_live);
      if (row.market_live) {
        EXPECT_GT(m->revision, before);
      }
    }
    // Compared for rows without a market too: send() has moved past the throttle, so a waking
    // event adds exactly one.
    EXPECT_EQ(loop_->sent_market_changed(), wakes + (row.wakes ? 1 : 0));
  }
  EXPECT_EQ(bridge_->read()->count(3), 1u);
  EXPECT_EQ(accounts_->read()->accounts.count(4), 1u);
  EXPECT_TRUE(logs_.contains("Instruments from BinanceFutures (class=UM): 1 symbols"));
  EXPECT_TRUE(logs_.contains("D: полная книга: диффы идут (u=52)"));
}

TEST_F(CoreLoopTest, SourceAliveAndSourceDownWalkTheirSources) {
  add_market(market_, MarketSource::BinanceFutures, "LIVE").live = true;
  add_market(market_, MarketSource::BinanceFutures, "IDLE");
  add_market(market_, MarketSource::Quik, "SBER").live = true;
  add_market(market_, MarketSource::Quik, "GAZP");
  send(ev::SourceAlive{5000, MarketSource::BinanceFutures});
  // For a market that is already live, SourceAlive refreshes the event time but does not raise the
  // revision. IDLE changes state and goes to revision 1.
  EXPECT_EQ(find(MarketSource::BinanceFutures, "LIVE")->revision, 0u);  // already live
  EXPECT_EQ(find(MarketSource::BinanceFutures, "LIVE")->last_event_time, 5000u);
  EXPECT_EQ(find(MarketSource::BinanceFutures, "IDLE")->revision, 1u);
  EXPECT_TRUE(find(MarketSource::BinanceFutures, "IDLE")->live);
  EXPECT_EQ(find(MarketSource::Quik, "SBER")->last_event_time, 0u);
  // Sent with no source filled in: the Quik markets go down while the Binance one stays live.
  send(ev::SourceDown{});
  EXPECT_FALSE(find(MarketSource::Quik, "SBER")->live);
  EXPECT_EQ(find(MarketSource::Quik, "GAZP")->revision, 1u);  // raised even when not live
  EXPECT_TRUE(find(MarketSource::BinanceFutures, "LIVE")->live);
  EXPECT_TRUE(logs_.contains("Source disconnected: no live connections"));
}

// A lost diff connection puts a synced book in gap until the next snapshot loads; it creates
// no market and leaves a book that was not in sync alone.
TEST_F(CoreLoopTest, BookGapWaitsForTheNextSnapshot) {
  const auto F = MarketSource::BinanceFutures;
  send(ev::DepthSnapshot{"D", {{100.0, 1}}, {{101.0, 1}}, 1000, 50, F});
  ASSERT_TRUE(core::market_full_book_usable(*find(F, "D")));
  const uint64_t before = find(F, "D")->revision;
  send(ev::BookGap{"D", F});
  EXPECT_FALSE(core::market_full_book_usable(*find(F, "D")));
  EXPECT_GT(find(F, "D")->revision, before);
  EXPECT_TRUE(logs_.contains("D: полная книга: поток диффов прерван, жду новый снапшот"));
  send(ev::BookGap{"D", F});  // already in gap: nothing more
  EXPECT_EQ(logs_.count("D: полная книга: поток диффов прерван, жду новый снапшот"), 1u);
  // A fresh snapshot alone makes the book usable again, without waiting for a diff.
  send(ev::DepthSnapshot{"D", {{100.0, 2}}, {{101.0, 2}}, 1001, 60, F});
  EXPECT_TRUE(core::market_full_book_usable(*find(F, "D")));
  send(ev::BookGap{"NONE", F});
  EXPECT_EQ(find(F, "NONE"), nullptr);
}

TEST_F(CoreLoopTest, AccountSummaryLoggedOnlyWhenCountsChange) {
  ev::AccountSnapshot snap{};
  snap.connection_id = 9;
  snap.money.resize(2);
  // Copied before the move below, since a moved-from snapshot could no longer be relied on to hold
  // the same two money rows.
  auto copy = snap;
  send(std::move(snap));
  send(std::move(copy));  // same counts, newer version: no second line
  EXPECT_EQ(logs_.count("account state (connection 9): 2 money, 0 depo"), 1u);
  EXPECT_TRUE(logs_.contains("0 margin(s), version 1"));
}

TEST_F(CoreLoopTest, OrderFeedbackIsCappedAndCounted) {
  // The events are queued without a step in between, so the channel must have room for the full
  // capacity plus 3.
  for (size_t i = 0; i < core::kOrderFeedbackCapacity + 3; ++i) {
    ASSERT_TRUE(tx_->try_send(ev::OrderState{true, 1.0, "ok", false, 0, i, 1, 0, MarketSource::Quik}).ok());
  }
  step();
  std::lock_guard lock(feedback_->mutex);
  EXPECT_EQ(feedback_->list.entries.size(), core::kOrderFeedbackCapacity);
  EXPECT_EQ(feedback_->list.dropped, 3u);
  // Order 0 is still at the front, so a full list turns away the newest entries and keeps the
  // oldest; the three that found no room are just counted.
  const auto& first = std::get<core::FeedbackState>(feedback_->list.entries.front());
  EXPECT_EQ(first.order_num, 0u);
  EXPECT_EQ(first.received, unix_seconds(clock_.system_now()));
}

// Liveness follows the arrival of data, not the times the data carries: a kline of a candle
// opened a minute ago, or a trade stamped by a clock a minute behind, keeps its market live.
TEST_F(CoreLoopTest, DataMarksLiveWithItsArrival) {
  const auto F = MarketSource::BinanceFutures;
  const uint64_t now = unix_seconds(clock_.system_now());
  // Holds the symbol apart from the event, because the event has been moved away by the time the
  // markets are looked up.
  struct Row {
    const char* symbol;
    core::AdapterEvent event;
  };
  Row rows[] = {
      {"K", ev::Kline{"K", 60, core::Bar{now - 60, 1, 2, 0.5, 1.5, 10, 3}, F}},
      {"T", ev::Trade{"T", now - 60, 100.5, 2, 7, 1, F}},
      {"P", ev::PartialBook{"P", {{100.0, 5}}, {{101.0, 6}}, now - 60, F}},
  };
  for (auto& row : rows) send(std::move(row.event));
  // Sits exactly on the heartbeat limit counted from arrival. Judged by the data's own stamps,
  // which are 60 s older, the markets would be far past it and the checks below would fail.
  const uint64_t later = unix_seconds(clock_.system_now()) + kHeartbeatTimeoutSecs;
  heartbeat_check(market_, later);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.symbol);
    const auto* m = find(F, row.symbol);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->live);
  }
  EXPECT_EQ(find(F, "K")->bars.current->time, now - 60);  // the candle keeps its own time
  heartbeat_check(market_, later + 1);
  EXPECT_FALSE(find(F, "K")->live);
}

// A burst larger than one batch, with events of other stores in between, is applied whole
// and in order, and the UI is woken after it rather than per event.
TEST_F(CoreLoopTest, BurstIsAppliedInOrderAcrossBatches) {
  const auto S = MarketSource::BinanceSpot;
  // Two full batches and a partial third, so the order is tested across two batch boundaries and
  // the leftover is not forgotten.
  const size_t n = 2 * kCoreBatchEvents + 7;
  for (size_t i = 0; i < n; ++i) {
    // Adds events at i = 25, 75, 125 and so on. Their number equals the n / 50 used below as long
    // as n % 50 is at most 25: n = 119 gives 2 both ways, but n = 130 would give 3 events against
    // 2. Mind this when changing the batch size.
    if (i % 50 == 25) {
      ASSERT_TRUE(tx_->try_send(ev::Instruments{"SPOT", {"X" + std::to_string(i)}, S}).ok());
      // Uses `i` as the connection id, so every snapshot makes an account entry of its own and the
      // entries can be counted.
      ASSERT_TRUE(tx_->try_send(ev::AccountSnapshot{{}, i, 0}).ok());
    }
    ASSERT_TRUE(tx_->try_send(ev::Trade{"B", 1000, 1.0 + static_cast<double>(i), 1, 0, 1, S}).ok());
  }
  const uint64_t wakes = loop_->sent_market_changed();
  // Time moves once for the whole burst, so the batches after the first wake share its instant and
  // add no wake.
  clock_.advance(20ms);
  step();
  const auto* m = find(S, "B");
  ASSERT_NE(m, nullptr);
  const std::vector<core::RingPrint> prints = core::print_ring_collect(m->prints, n);
  ASSERT_EQ(prints.size(), n);
  // Prices rise by 1 with each trade, so a lost, repeated or swapped print shows up at its index.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(prints[i].price, 1.0 + static_cast<double>(i));
  EXPECT_EQ(loop_->sent_market_changed(), wakes + 1);  // the rest fall inside the 17 ms
  EXPECT_EQ(logs_.count("Instruments from BinanceSpot (class=SPOT): 1 symbols"), n / 50);
  EXPECT_EQ(accounts_->read()->accounts.size(), n / 50);
}

TEST_F(CoreLoopTest, SnapshotReplaysTheDiffsBufferedBeforeIt) {
  const auto F = MarketSource::BinanceFutures;
  send(ev::DepthDiff{"B", {{100.0, 2}}, {}, 1000, 0, 11, 20, 10, F});
  send(ev::DepthDiff{"B", {{100.0, 3}}, {}, 1000, 0, 21, 30, 20, F});
  EXPECT_FALSE(core::market_full_book_usable(*find(F, "B")));
  // The snapshot stands at 25. The diff 11 to 20 is older and adds nothing, while 21 to 30 spans
  // it and is applied, which moves the book to 30.
  send(ev::DepthSnapshot{"B", {{100.0, 1}}, {{101.0, 1}}, 1000, 25, F});
  const auto* m = find(F, "B");
  EXPECT_TRUE(core::market_full_book_usable(*m));
  EXPECT_EQ(m->last_diff_id, 30u);
  // The diff's quantity replaces the snapshot's 1 and is not added to it, which would give 4.
  EXPECT_EQ(m->full_book.bids.at(core::price_key(100.0)), 3u);
  EXPECT_TRUE(logs_.contains("B: полная книга: диффы идут (u=30)"));

  send(ev::DepthDiff{"OLD", {{100.0, 2}}, {}, 1000, 0, 51, 60, 40, F});
  // The snapshot ends at 45 and the buffer starts at 51, so updates 46 to 50 are unknown and the
  // book must stay unusable.
  send(ev::DepthSnapshot{"OLD", {{100.0, 1}}, {}, 1000, 45, F});
  EXPECT_FALSE(core::market_full_book_usable(*find(F, "OLD")));
  EXPECT_TRUE(logs_.contains("OLD: полная книга: снапшот 45 старше буфера диффов (U=51), жду следующий"));
}

// Announced accounts by adapter, one per code in arrival order; replies keep their adapter.
TEST_F(CoreLoopTest, TradeAccountsAndFeedbackCarryTheAdapter) {
  // Every account gets the same connection id, so the grouping checked below can come from
  // `adapter_id` alone.
  auto info = [](std::string code, std::string label, uint64_t adapter) {
    ev::AccountInfo a;
    a.firm = "F";
    a.code = std::move(code);
    a.label = std::move(label);
    a.classes = {"TQBR"};
    a.connection_id = 5;
    a.adapter_id = adapter;
    return a;
  };
  send(info("A", "first", 3));
  send(info("B", "second", 3));
  // Same code and adapter as the first: the entry is replaced where it stands, so A keeps place 0
  // and B place 1. The next one, for adapter 4, opens a separate list.
  send(info("A", "renamed", 3));
  send(info("A", "other adapter", 4));
  ev::TransactionReply r;
  r.trans_ref = "7";
  r.adapter_id = 3;
  send(std::move(r));
  {
    auto t = trade_accounts_->read();
    ASSERT_EQ(t->at(3).size(), 2u);
    EXPECT_EQ(t->at(3)[0].label, "renamed");
    EXPECT_EQ(t->at(3)[1].code, "B");
    EXPECT_EQ(t->at(4).size(), 1u);
  }
  std::lock_guard lock(feedback_->mutex);
  ASSERT_EQ(feedback_->list.entries.size(), 1u);
  EXPECT_EQ(std::get<core::FeedbackReply>(feedback_->list.entries[0]).adapter_id, 3u);
}

}  // namespace
}  // namespace korvid::app

namespace korvid::app {
namespace {

// A stream that ticks many times a second and then sends nothing is shown stale after 3 s,
// long before the 15 s heartbeat; the socket's other streams keeping it alive do not hide
// that, new data does. A quiet market waits for the heartbeat.
TEST_F(CoreLoopTest, ABusyStreamThatStallsIsShownStaleAfterThreeSeconds) {
  const auto F = MarketSource::BinanceFutures;
  // Twelve trades 20 ms apart fall within a quarter of a second, which is enough to count as busy;
  // the single QUIET trade is not.
  for (int i = 0; i < 12; ++i) send(ev::Trade{"BUSY", 1000, 100.0 + i, 1, 0, 1, F});
  send(ev::Trade{"QUIET", 1000, 50.0, 1, 0, 1, F});
  const uint64_t t = find(F, "BUSY")->data_second;
  ASSERT_NE(t, 0u);
  // The check is given its time directly and `clock_` stays put: 2 s without data is still
  // accepted, 3 s is a stall.
  heartbeat_check(market_, t + 2);
  EXPECT_TRUE(find(F, "BUSY")->live);
  heartbeat_check(market_, t + 3);
  EXPECT_FALSE(find(F, "BUSY")->live);
  EXPECT_TRUE(core::market_shown_stale(*find(F, "BUSY")));
  EXPECT_TRUE(find(F, "QUIET")->live) << "a market that ticks rarely is not stalled";
  EXPECT_TRUE(logs_.contains("stalled: no data for 3 s")) << "the stall is logged";

  // The socket is alive (other streams): the stalled market stays stale.
  clock_.advance(std::chrono::seconds(4));
  // SourceAlive does bring a merely idle market to life, as the test of the source events shows,
  // but not one that went down through a stall.
  send(ev::SourceAlive{t + 1, F});
  EXPECT_FALSE(find(F, "BUSY")->live);
  EXPECT_TRUE(find(F, "QUIET")->live);
  // Data of its own brings it back.
  send(ev::Trade{"BUSY", 1000, 101.0, 1, 0, 1, F});
  EXPECT_TRUE(find(F, "BUSY")->live);
}

}  // namespace
}  // namespace korvid::app
