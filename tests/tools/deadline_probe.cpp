// The program Tools.TestDeadline runs: two tests that each take most of the deadline it is
// given, then one whose coroutine busy-waits for a flag nothing sets, so its pump never returns.
// The test main must let the first two pass and end the third by name.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "korvid/runtime/task.h"

namespace {

korvid::rt::awaitable<void> never_yields(const volatile bool* done) {
  while (!*done) {
  }
  co_return;
}

TEST(Deadline, ATestTakingMostOfTheBoundPasses) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }

TEST(Deadline, SoDoesTheNextTheBoundIsEachTests) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }

TEST(Deadline, AReaderThatNeverYields) {
  boost::asio::io_context io;
  volatile bool done = false;
  korvid::rt::spawn(io.get_executor(), never_yields(&done));
  io.poll();
}

}  // namespace
