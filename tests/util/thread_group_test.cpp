// The thread group: every thread sees the stop flag and is joined before its owner goes, ended
// threads are joined as new ones start, and one that outlasts the wait is let go and counted.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "korvid/util/thread_group.h"

namespace {

using namespace std::chrono_literals;

TEST(ThreadGroup, OwnerGoingStopsAndJoinsEveryThread) {
  std::atomic<int> ended{0};
  {
    korvid::ThreadGroup threads;
    for (int i = 0; i < 4; ++i) {
      threads.start("test-worker", [&](const std::atomic<bool>& stop) {
        while (!stop.load()) std::this_thread::sleep_for(1ms);
        ended.fetch_add(1);
      });
    }
  }
  EXPECT_EQ(ended.load(), 4);
}

// Threads that end by themselves are joined with their work done and what it held dropped.
TEST(ThreadGroup, EndedThreadsAreJoinedWithWhatTheyHeldGone) {
  korvid::ThreadGroup threads;
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  std::atomic<int> ran{0};
  threads.start("test-worker", [held = std::move(held)](const std::atomic<bool>&) {});
  for (int i = 0; i < 3; ++i) threads.start("test-worker", [&](const std::atomic<bool>&) { ran.fetch_add(1); });
  EXPECT_EQ(threads.stop_and_join(5s), 0u);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(ran.load(), 3);
}

TEST(ThreadGroup, AThreadPastTheWaitIsLetGoAndNewOnesRefused) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  auto threads = std::make_unique<korvid::ThreadGroup>();
  threads->start("test-stuck", [gate](const std::atomic<bool>&) {
    std::unique_lock lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->open; });
  });
  EXPECT_EQ(threads->stop_and_join(20ms), 1u);
  EXPECT_THROW(threads->start("test-late", [](const std::atomic<bool>&) {}), std::system_error);
  // The let-go thread keeps the group's shared state and its own: the group may go first.
  threads.reset();
  {
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
}

}  // namespace
