// Async counting semaphore with first-come, first-served waiters: a released permit goes to
// the longest waiter, so a task that asks later cannot take it first.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "korvid/runtime/asio.h"
#include "korvid/runtime/waker.h"

namespace korvid::rt {

class Semaphore {
  struct State;

 public:
  // One permit, given back when it is destroyed.
  class Permit {
   public:
    Permit(Permit&& o) noexcept : state_(std::move(o.state_)) {}
    Permit& operator=(Permit&&) = delete;
    Permit(const Permit&) = delete;
    ~Permit();
    // Hands the permit back now.
    void release();

   private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
  };

  explicit Semaphore(size_t permits);

  awaitable<Permit> acquire();

 private:
  struct Waiter {
    std::shared_ptr<Waker> waker = Waker::make();
    bool granted = false;  // guarded by State::mutex
  };
  struct State {
    std::mutex mutex;
    size_t permits;
    std::deque<std::shared_ptr<Waiter>> waiters;
    void release_one();
  };
  std::shared_ptr<State> state_;
};

}  // namespace korvid::rt
