/*
 * Grants permits in arrival order. A release passes the permit straight to the first waiter by
 * setting its granted flag, without raising the free count, and acquire() takes a free permit only
 * when nobody is queued. Permits and waiting coroutines share ownership of the state, so it can
 * outlive the Semaphore.
 */
#include "korvid/runtime/semaphore.h"

#include <algorithm>

namespace korvid::rt {

void Semaphore::State::release_one() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex);
    if (waiters.empty()) {
      ++permits;
      return;
    }
    next = std::move(waiters.front());
    waiters.pop_front();
    next->granted = true;
  }
  next->waker->notify();
}

Semaphore::Permit::~Permit() { release(); }

void Semaphore::Permit::release() {
  // Clearing state_ makes a second release, or the destructor after a release, do nothing.
  if (state_) {
    state_->release_one();
    state_.reset();
  }
}

Semaphore::Semaphore(size_t permits) : state_(std::make_shared<State>()) { state_->permits = permits; }

awaitable<Semaphore::Permit> Semaphore::acquire() {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.empty() && state_->permits > 0) {
      --state_->permits;
      co_return Permit(state_);
    }
    state_->waiters.push_back(waiter);
  }
  // A waiter that is cancelled gives back a permit it was granted meanwhile, or leaves the queue.
  struct Leave {
    std::shared_ptr<State> state;
    std::shared_ptr<Waiter> waiter;
    bool done = false;
    ~Leave() {
      if (done) return;
      bool granted;
      {
        std::lock_guard lock(state->mutex);
        granted = waiter->granted;
        if (!granted) {
          auto& q = state->waiters;
          q.erase(std::remove(q.begin(), q.end(), waiter), q.end());
        }
      }
      // Called after the block above drops the mutex, because release_one() locks it again.
      if (granted) state->release_one();
    }
  } leave{state_, waiter};
  for (;;) {
    co_await waiter->waker->wait();
    std::lock_guard lock(state_->mutex);
    if (waiter->granted) break;
  }
  // From here the returned Permit owns the grant; without this flag it would be given back twice.
  leave.done = true;
  co_return Permit(state_);
}

}  // namespace korvid::rt
