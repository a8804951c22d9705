// The list of coroutines waiting on a source (channel, watch cell, task end). Apart from
// select.h so that a channel's sending side is declared without Asio.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace korvid::rt {

class Waker;

// Thread-safe.
class WaiterList {
 public:
  void add(const std::shared_ptr<Waker>& w);
  void remove(const std::shared_ptr<Waker>& w);
  void notify_all();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Waker>> waiters_;
};

}  // namespace korvid::rt
