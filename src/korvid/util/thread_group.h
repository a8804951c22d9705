// Threads one owner starts and sees ended before it goes: each is asked to stop through one
// shared flag and joined, the wait bounded. A thread left running into the process's exit
// would meet the loggers and libraries the exit tears down.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "korvid/util/clock.h"

namespace korvid {

// How long an owner going away waits for its threads by default.
inline constexpr std::chrono::milliseconds kThreadStopWait{5000};

class ThreadGroup {
 public:
  using Work = std::function<void(const std::atomic<bool>& stop)>;

  ThreadGroup();
  ~ThreadGroup();  // stop_and_join(kThreadStopWait)
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts `work` on a thread named `name` (cut to 15 bytes; empty: unnamed); the work reads the flag between
  // its steps. Threads that have ended are joined first. Throws std::system_error when the
  // system refuses a thread; nothing runs then. Refused once stopping has begun.
  void start(const std::string& name, Work work);
  // Asks every thread to stop and joins each that ends within `limit`. Those still running
  // past it are let go (their number is returned): they still hold what they use, and the
  // process ends without tearing its statics down under them.
  size_t stop_and_join(Nanos limit);

  struct State;

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void reap();

  std::shared_ptr<State> state_;
  std::list<Entry> threads_;
};

}  // namespace korvid
