/*
 * Waits on several sources by registering one waker with all of them and suspending until it is
 * notified. A wake is only a hint: the loop checks readiness again and registers a fresh waker if
 * nothing is ready. WaiterList keeps a waker through notifications until its owner removes it.
 */
#include "korvid/runtime/select.h"

#include <algorithm>
#include <random>

namespace korvid::rt {
namespace {

size_t random_below(size_t n) {
  // One generator per thread, so drawing needs no lock.
  thread_local std::minstd_rand rng{std::random_device{}()};
  return std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

struct Registration {
  std::span<Selectable* const> sources;
  std::shared_ptr<Waker> waker;
  // Runs on return, exception or cancellation, so no source keeps the waker of a select that has
  // ended.
  ~Registration() {
    for (auto* s : sources) s->remove_waiter(waker);
  }
};

}  // namespace

awaitable<size_t> select(std::span<Selectable* const> sources) {
  // The empty case is kept away from random_below(), where n - 1 would wrap around.
  co_return co_await select_from(sources, sources.empty() ? 0 : random_below(sources.size()));
}

awaitable<size_t> select_from(std::span<Selectable* const> sources, size_t start) {
  const size_t n = sources.size();
  auto find_ready = [&]() -> size_t {
    // With n = 3 and start = 2 the order tried is 2, 0, 1.
    for (size_t i = 0; i < n; ++i) {
      size_t idx = (start + i) % n;
      if (sources[idx]->ready()) return idx;
    }
    return n;
  };
  for (;;) {
    size_t idx = find_ready();
    if (idx < n) co_return idx;
    Registration reg{sources, Waker::make()};
    for (auto* s : sources) s->add_waiter(reg.waker);
    // A source may have turned ready between the check and the registration.
    idx = find_ready();
    if (idx < n) co_return idx;
    co_await reg.waker->wait();
  }
}

void WaiterList::add(const std::shared_ptr<Waker>& w) {
  std::lock_guard lock(mutex_);
  waiters_.push_back(w);
}

void WaiterList::remove(const std::shared_ptr<Waker>& w) {
  std::lock_guard lock(mutex_);
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
}

void WaiterList::notify_all() {
  // Waker::notify only posts, it never calls back into a list, so holding the lock is safe.
  std::lock_guard lock(mutex_);
  for (auto& w : waiters_) w->notify();
}

}  // namespace korvid::rt
