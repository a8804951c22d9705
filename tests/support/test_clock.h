// The runtime's clock for tests: time moves only on advance(), and due wakes are posted to
// their executors in deadline order, so a test advances and then polls its io_context.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include <boost/asio/post.hpp>

#include "korvid/runtime/time.h"
#include "support/manual_clock.h"

namespace korvid::rt {

class TestClock : public AsyncClock {
 public:
  Instant now() const override { return clock_.now(); }
  SystemTime system_now() const override { return clock_.system_now(); }
  uint64_t system_seconds() const override { return clock_.system_seconds(); }
  // A deadline already reached is posted at once, without waiting for an advance(). Even then `fn`
  // is not run inside this call, only when its executor gets to it.
  uint64_t wake_at(executor ex, Instant deadline, std::function<void()> fn) override {
    uint64_t token;
    {
      std::lock_guard lock(mutex_);
      token = next_token_++;
      wakes_.emplace(deadline, Wake{token, std::move(ex), std::move(fn)});
    }
    // Called after the lock is released, because fire_due() takes the same non-recursive mutex.
    fire_due();
    return token;
  }
  // Wakes are sorted by deadline, so the token is found by a scan. A wake already posted has left
  // the map: cancelling it does nothing and its function still runs.
  void cancel_wake(uint64_t token) override {
    std::lock_guard lock(mutex_);
    for (auto it = wakes_.begin(); it != wakes_.end(); ++it) {
      if (it->second.token == token) {
        wakes_.erase(it);
        return;
      }
    }
  }

  void advance(Nanos d) {
    clock_.advance(d);
    fire_due();
  }
  void set_system(SystemTime t) { clock_.set_system(t); }
  size_t pending_wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_.size();
  }

 private:
  struct Wake {
    uint64_t token;
    executor ex;
    std::function<void()> fn;
  };
  // Takes out due wakes under the lock and posts them after it. A deadline equal to now is due,
  // and equal deadlines keep the order they were added: wakes at 5, 3 and 5 go out as 3, first 5,
  // second 5.
  void fire_due() {
    std::vector<Wake> due;
    {
      std::lock_guard lock(mutex_);
      const Instant t = clock_.now();
      while (!wakes_.empty() && wakes_.begin()->first <= t) {
        due.push_back(std::move(wakes_.begin()->second));
        wakes_.erase(wakes_.begin());
      }
    }
    for (auto& w : due) asio::post(w.ex, std::move(w.fn));
  }
  ManualClock clock_;
  mutable std::mutex mutex_;
  uint64_t next_token_ = 1;
  std::multimap<Instant, Wake> wakes_;  // guarded by mutex_
};

}  // namespace korvid::rt
