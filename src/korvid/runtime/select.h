// select: wait on several sources at once and serve one that is ready. Readiness is checked
// without consuming, from a random start, so a busy source cannot starve the others and a
// losing branch never loses a message. The caller takes from the returned source right away
// (try_recv, poll_tick, ...) without awaiting in between.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "korvid/runtime/asio.h"
#include "korvid/runtime/waiter_list.h"
#include "korvid/runtime/waker.h"

namespace korvid::rt {

class Selectable {
 public:
  virtual ~Selectable() = default;
  // Would taking from the source now succeed or report its end?
  virtual bool ready() = 0;
  // The waker is notified when the source may have become ready.
  virtual void add_waiter(const std::shared_ptr<Waker>& w) = 0;
  virtual void remove_waiter(const std::shared_ptr<Waker>& w) = 0;
};

// Returns the index of a ready source; the first one tried is drawn uniformly at random.
awaitable<size_t> select(std::span<Selectable* const> sources);
// Same, trying sources from `start` (for tests).
awaitable<size_t> select_from(std::span<Selectable* const> sources, size_t start);

// A coroutine's registration in a WaiterList: registered on first use, removed when the
// coroutine leaves the scope (by returning, by an exception or by cancellation).
class ScopedWaiter {
 public:
  explicit ScopedWaiter(WaiterList& list) : list_(list) {}
  ~ScopedWaiter() {
    if (waker_) list_.remove(waker_);
  }
  ScopedWaiter(const ScopedWaiter&) = delete;
  ScopedWaiter& operator=(const ScopedWaiter&) = delete;

  const std::shared_ptr<Waker>& waker() {
    if (!waker_) {
      waker_ = Waker::make();
      list_.add(waker_);
    }
    return waker_;
  }

 private:
  WaiterList& list_;
  std::shared_ptr<Waker> waker_;
};

}  // namespace korvid::rt
