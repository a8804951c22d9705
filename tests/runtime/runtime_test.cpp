#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "korvid/runtime/block_on.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/pool.h"
#include "korvid/runtime/select.h"
#include "korvid/runtime/semaphore.h"
#include "korvid/runtime/task.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/waker.h"
#include "korvid/runtime/watch.h"
#include "support/test_clock.h"

namespace korvid::rt {
namespace {

using namespace std::chrono_literals;

// Runs a coroutine detached on the context; the test drives the context with poll().
// Each test declares its io_context after what its coroutines use, so frames still
// suspended at the end are destroyed first.
template <class F>
void go(asio::io_context& ctx, F&& f) {
  asio::co_spawn(ctx, std::forward<F>(f), asio::detached);
}

void drain(asio::io_context& ctx) {
  ctx.restart();
  ctx.poll();
}

TEST(Channel, TrySendReportsFullAndClosed) {
  auto ends1 = channel<int>(2);
  auto& tx = ends1.first;
  auto& rx = ends1.second;
  EXPECT_TRUE(tx.try_send(1).ok());
  EXPECT_TRUE(tx.try_send(2).ok());
  Status full = tx.try_send(3);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "full");
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.try_send(3).ok());
  rx.close();
  Status closed = tx.try_send(4);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().message, "closed");
  // What was buffered before the close is still there.
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), 3);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, SendersWaitForRoomInOrder) {
  auto ends2 = channel<int>(1);
  auto& tx = ends2.first;
  auto& rx = ends2.second;
  ASSERT_TRUE(tx.try_send(0).ok());
  std::vector<int> sent;
  asio::io_context ctx;
  for (int i = 1; i <= 3; ++i) {
    go(ctx, [&, i, tx = tx]() mutable -> awaitable<void> {
      Status st = co_await tx.send(i);
      if (st) sent.push_back(i);
    });
  }
  drain(ctx);
  EXPECT_TRUE(sent.empty());  // all three wait: the channel is full
  std::vector<int> got;
  for (int k = 0; k < 4; ++k) {
    auto v = rx.try_recv();
    ASSERT_TRUE(v.has_value()) << k;
    got.push_back(*v);
    drain(ctx);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
}

TEST(Channel, WaitingSenderFailsWhenReceiverGoes) {
  auto ends3 = channel<int>(1);
  auto& tx = ends3.first;
  auto& rx = ends3.second;
  ASSERT_TRUE(tx.try_send(0).ok());
  std::optional<Status> result;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> { result = co_await tx.send(1); });
  drain(ctx);
  EXPECT_FALSE(result.has_value());
  { auto gone = std::move(rx); }
  drain(ctx);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error().message, "closed");
}

TEST(Channel, ClosesWhenLastSenderGoesAfterDraining) {
  auto ends4 = channel<std::string>(8);
  auto& tx = ends4.first;
  auto& rx = ends4.second;
  std::vector<std::string> got;
  bool ended = false;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    while (auto v = co_await rx.recv()) got.push_back(*v);
    ended = true;
  });
  auto tx2 = tx;
  ASSERT_TRUE(tx.try_send("a").ok());
  ASSERT_TRUE(tx2.try_send("b").ok());
  { auto gone = std::move(tx); }
  drain(ctx);
  EXPECT_FALSE(ended);  // one sender is still alive
  ASSERT_TRUE(tx2.try_send("c").ok());
  { auto gone = std::move(tx2); }
  drain(ctx);
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
}

// The UI holds TrySenders made from the runtime's Senders: each copy must count as a
// sender, so the receiver ends only when the last of either kind goes.
TEST(Channel, TrySendersCountAsSenders) {
  auto ends = channel<int>(2);
  std::optional<Sender<int>> tx(std::move(ends.first));
  auto& rx = ends.second;
  std::vector<int> got;
  bool ended = false;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    while (auto v = co_await rx.recv()) got.push_back(*v);
    ended = true;
  });
  std::optional<TrySender<int>> copied(*tx);
  std::optional<TrySender<int>> moved(std::move(*tx));
  tx.reset();
  drain(ctx);
  EXPECT_FALSE(ended);  // two handles are still alive
  ASSERT_TRUE(copied->same_channel(*moved));
  ASSERT_TRUE(copied->try_send(1).ok());
  ASSERT_TRUE(moved->try_send(2).ok());
  EXPECT_EQ(moved->try_send(3).error().message, "full");
  copied.reset();
  drain(ctx);
  EXPECT_FALSE(ended);
  ASSERT_TRUE(moved->try_send(3).ok());
  moved.reset();
  drain(ctx);
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(Channel, BlockingSendFromAnotherThread) {
  auto ends5 = channel<int>(4);
  auto& tx = ends5.first;
  auto& rx = ends5.second;
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.blocking_send(i).ok());
  });
  long sum = 0;
  int count = 0;
  asio::io_context ctx;
  block_on(ctx, [&]() -> awaitable<void> {
    while (auto v = co_await rx.recv()) {
      sum += *v;
      ++count;
    }
  }());
  producer.join();
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(sum, 999L * 1000 / 2);
}

TEST(Watch, ReceiverWakesOnChangeAndOnSenderDrop) {
  auto ends6 = watch<int>(0);
  auto& tx = ends6.first;
  auto& rx = ends6.second;
  std::vector<std::string> events;
  asio::io_context ctx;
  go(ctx, [&, rx = rx]() mutable -> awaitable<void> {
    for (;;) {
      Status st = co_await rx.changed();
      if (!st) {
        events.push_back(st.error().message);
        co_return;
      }
      events.push_back(std::to_string(rx.borrow()));
    }
  });
  drain(ctx);
  EXPECT_TRUE(events.empty());  // the initial value counts as seen
  ASSERT_TRUE(tx.send(1).ok());
  tx.send_replace(2);  // two changes before the receiver runs: it sees the latest once
  drain(ctx);
  ASSERT_TRUE(tx.send(3).ok());
  drain(ctx);
  { auto gone = std::move(tx); }
  drain(ctx);
  EXPECT_EQ(events, (std::vector<std::string>{"2", "3", "closed"}));
}

TEST(Watch, SendFailsWithoutReceivers) {
  auto ends7 = watch<bool>(false);
  auto& tx = ends7.first;
  auto& rx = ends7.second;
  auto rx2 = rx;
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.send(true).ok());
  EXPECT_TRUE(rx2.has_changed());
  EXPECT_TRUE(rx2.borrow_and_update());
  EXPECT_FALSE(rx2.has_changed());
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx.send(false).ok());
}

// Collects tick times (as offsets from the start) while the test moves the clock.
struct TickLog {
  TestClock clock;
  Instant start = clock.now();
  std::vector<long> ms;
  void record(Instant t) { ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count()); }
};

TEST(Interval, BurstDeliversMissedTicksAtOnce) {
  TickLog log;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    Interval iv(ctx.get_executor(), log.clock, 5s, MissedTick::Burst);
    for (int i = 0; i < 6; ++i) log.record(co_await iv.tick());
  });
  drain(ctx);
  EXPECT_EQ(log.ms, (std::vector<long>{0}));  // the first tick is due at once
  log.clock.advance(4s);
  drain(ctx);
  EXPECT_EQ(log.ms.size(), 1u);
  log.clock.advance(13s);  // now at 17 s: ticks of 5, 10 and 15 s are due
  drain(ctx);
  EXPECT_EQ(log.ms, (std::vector<long>{0, 5000, 10000, 15000}));
  log.clock.advance(3s);  // 20 s
  drain(ctx);
  EXPECT_EQ(log.ms, (std::vector<long>{0, 5000, 10000, 15000, 20000}));
}

TEST(Interval, SkipDropsMissedTicks) {
  TickLog log;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    Interval iv(ctx.get_executor(), log.clock, 5s, MissedTick::Skip);
    for (int i = 0; i < 4; ++i) log.record(co_await iv.tick());
  });
  drain(ctx);
  log.clock.advance(17s);  // missed 5, 10, 15: one late tick, then back on the 5 s grid
  drain(ctx);
  EXPECT_EQ(log.ms, (std::vector<long>{0, 5000}));
  log.clock.advance(2s);  // 19 s: the next tick is at 20 s, not earlier
  drain(ctx);
  EXPECT_EQ(log.ms.size(), 2u);
  log.clock.advance(1s);
  drain(ctx);
  log.clock.advance(5s);
  drain(ctx);
  EXPECT_EQ(log.ms, (std::vector<long>{0, 5000, 20000, 25000}));
}

TEST(Sleep, WakesAtDeadlineAndCancelsCleanly) {
  TestClock clock;
  bool woke = false;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    co_await sleep_for(clock, 100ms);
    woke = true;
  });
  drain(ctx);
  clock.advance(99ms);
  drain(ctx);
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  drain(ctx);
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.pending_wakes(), 0u);
}

TEST(Semaphore, WaitersAreServedFirstComeFirstServed) {
  Semaphore sem(1);
  std::vector<int> order;
  std::vector<Semaphore::Permit> permits;
  asio::io_context ctx;
  const auto take = [&](int i) {
    go(ctx, [&, i]() -> awaitable<void> {
      auto p = co_await sem.acquire();
      order.push_back(i);
      permits.push_back(std::move(p));
    });
  };
  for (int i = 0; i < 4; ++i) take(i);
  drain(ctx);
  EXPECT_EQ(order, (std::vector<int>{0}));  // one permit, the rest wait
  // A task that gives the permit back and asks again at once queues behind the waiters.
  go(ctx, [&]() -> awaitable<void> {
    permits.clear();
    auto p = co_await sem.acquire();
    order.push_back(4);
    permits.push_back(std::move(p));
  });
  drain(ctx);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  for (int i = 0; i < 3; ++i) {
    permits.clear();
    drain(ctx);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  // The last permit given back is the one permit again: the next ask is served at once.
  permits.clear();
  take(5);
  drain(ctx);
  EXPECT_EQ(order.back(), 5);
}

TEST(Select, ServesAReadySourceWithoutConsumingTheOthers) {
  auto ends8 = channel<int>(4);
  auto& atx = ends8.first;
  auto& arx = ends8.second;
  auto ends9 = channel<int>(4);
  auto& btx = ends9.first;
  auto& brx = ends9.second;
  ASSERT_TRUE(atx.try_send(1).ok());
  ASSERT_TRUE(btx.try_send(2).ok());
  Selectable* sources[] = {&arx, &brx};
  std::vector<size_t> picks;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> {
    picks.push_back(co_await select_from(sources, 1));
    picks.push_back(co_await select_from(sources, 0));
  });
  drain(ctx);
  EXPECT_EQ(picks, (std::vector<size_t>{1, 0}));
  // Nothing was taken by select itself.
  EXPECT_EQ(arx.len(), 1u);
  EXPECT_EQ(brx.len(), 1u);
}

TEST(Select, WaitsUntilOneIsReadyAndRandomStartReachesEverySource) {
  auto ends10 = channel<int>(4);
  auto& atx = ends10.first;
  auto& arx = ends10.second;
  auto ends11 = channel<int>(4);
  auto& btx = ends11.first;
  auto& brx = ends11.second;
  Selectable* sources[] = {&arx, &brx};
  std::optional<size_t> pick;
  asio::io_context ctx;
  go(ctx, [&]() -> awaitable<void> { pick = co_await select(sources); });
  drain(ctx);
  EXPECT_FALSE(pick.has_value());
  ASSERT_TRUE(btx.try_send(7).ok());
  drain(ctx);
  EXPECT_EQ(pick, 1u);

  ASSERT_TRUE(atx.try_send(1).ok());
  bool seen[2] = {false, false};
  for (int i = 0; i < 200 && !(seen[0] && seen[1]); ++i) {
    go(ctx, [&]() -> awaitable<void> { seen[co_await select(sources)] = true; });
    drain(ctx);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(Task, JoinReturnsValueOrFailure) {
  asio::io_context ctx;
  auto ok = spawn(ctx.get_executor(), []() -> awaitable<int> { co_return 42; }());
  auto bad = spawn(ctx.get_executor(), []() -> awaitable<int> {
    throw std::runtime_error("boom");
    co_return 0;
  }());
  auto r1 = block_on(ctx, ok.join());
  auto r2 = block_on(ctx, bad.join());
  ASSERT_TRUE(r1.ok());
  EXPECT_EQ(*r1, 42);
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().message, "task failed: boom");
}

TEST(Task, JoinWithDeadlineTimesOutAndAbortCancels) {
  TestClock clock;
  auto ends12 = channel<int>(1);  // the sender stays alive and silent
  auto& rx = ends12.second;
  asio::io_context ctx;
  auto stuck = spawn(ctx.get_executor(), [](Receiver<int>& r) -> awaitable<void> {
    co_await r.recv();  // nobody sends
  }(rx));
  std::optional<Result<void>> joined;
  go(ctx, [&]() -> awaitable<void> { joined = co_await stuck.join_until(clock, clock.now() + 3s); });
  drain(ctx);
  clock.advance(2999ms);
  drain(ctx);
  EXPECT_FALSE(joined.has_value());
  clock.advance(1ms);
  drain(ctx);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->error().kind, ErrorKind::Timeout);
  EXPECT_FALSE(stuck.is_finished());
  stuck.abort();
  drain(ctx);
  ASSERT_TRUE(stuck.is_finished());
  auto r = block_on(ctx, stuck.join());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "task cancelled");
}

TEST(BlockingPool, RunsWorkOffTheRuntimeThread) {
  BlockingPool pool(2);
  auto runtime_thread = std::this_thread::get_id();
  asio::io_context ctx;
  auto r = block_on(ctx, [&]() -> awaitable<bool> {
    auto id = co_await pool.spawn([] { return std::this_thread::get_id(); });
    int v = co_await pool.spawn([] { return 7; });
    bool threw = false;
    try {
      co_await pool.spawn([]() -> int { throw std::runtime_error("io"); });
    } catch (const std::runtime_error&) {
      threw = true;
    }
    co_return id != runtime_thread&& v == 7 && threw;
  }());
  EXPECT_TRUE(r);
}

// At the exit the pool waits a bounded time for the work running and never starts the work
// still queued; work that ends within the wait lets every thread be joined.
TEST(BlockingPool, StopAndJoinWaitsForRunningWorkAndDropsQueuedWork) {
  std::atomic<bool> entered{false}, release{false}, queued_ran{false};
  {
    BlockingPool pool(1);
    asio::io_context ctx;
    go(ctx, [&]() -> awaitable<void> {
      co_await pool.spawn([&] {
        entered = true;
        while (!release) std::this_thread::sleep_for(1ms);
      });
    });
    go(ctx, [&]() -> awaitable<void> { co_await pool.spawn([&] { queued_ran = true; }); });
    drain(ctx);
    for (int i = 0; i < 5000 && !entered; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(entered);
    EXPECT_EQ(pool.stop_and_join(20ms), 1u);  // the first still runs
    release = true;
  }
  EXPECT_FALSE(queued_ran);

  BlockingPool quick(2);
  asio::io_context ctx;
  EXPECT_EQ(block_on(ctx, quick.spawn([] { return 3; })), 3);
  EXPECT_EQ(quick.stop_and_join(5s), 0u);
}

// A notifier on another thread is still posting (waking the scheduler) when its completion has
// already run and the waiter's thread destroys the io_context: the context's end waits for it.
// ThreadSanitizer reports the race on the scheduler otherwise.
TEST(Waker, ContextEndWaitsForANotifierStillPosting) {
  BlockingPool pool(1);
  for (int i = 0; i < 50; ++i) {
    asio::io_context ctx;
    EXPECT_EQ(block_on(ctx, pool.spawn([i] { return i; })), i);
  }
}

// The context goes away while another thread notifies a pending wait: either the shutdown drops
// the wait first, or the notifier's post finishes before the context is gone.
TEST(Waker, NotifyRacingTheContextsEnd) {
  for (int i = 0; i < 50; ++i) {
    auto waker = Waker::make();
    std::thread notifier;
    {
      asio::io_context ctx;
      go(ctx, [waker]() -> awaitable<void> { co_await waker->wait(); });
      drain(ctx);
      notifier = std::thread([waker] { waker->notify(); });
    }
    notifier.join();
  }
}

}  // namespace
}  // namespace korvid::rt
