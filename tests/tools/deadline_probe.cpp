// The program Tools.TestDeadline runs: two tests that each take most of the deadline it is
// given, then one whose coroutine busy-waits for a flag nothing sets, so its pump never returns.
// The test main must let the first two pass and end the third by name. With
// KORVID_PROBE_HOLD_EXIT set, a static's destructor waits for a thread that never ends: the
// exit's own bound must end the program and name that thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "korvid/runtime/task.h"

namespace {

korvid::rt::awaitable<void> never_yields(const volatile bool* done) {
  while (!*done) {
  }
  co_return;
}

// Joined by its destructor, after main has returned.
struct HeldAtExit {
  HeldAtExit() {
    if (std::getenv("KORVID_PROBE_HOLD_EXIT") == nullptr) return;
    worker = std::thread([] {
      pthread_setname_np(pthread_self(), "held-at-exit");
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    });
  }
  ~HeldAtExit() {
    if (worker.joinable()) worker.join();
  }
  std::thread worker;
};
HeldAtExit held_at_exit;

TEST(Deadline, ATestTakingMostOfTheBoundPasses) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }

TEST(Deadline, SoDoesTheNextTheBoundIsEachTests) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }

TEST(Deadline, AReaderThatNeverYields) {
  boost::asio::io_context io;
  volatile bool done = false;
  korvid::rt::spawn(io.get_executor(), never_yields(&done));
  io.poll();
}

}  // namespace
