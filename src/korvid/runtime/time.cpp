/*
 * Provides the real clock, the sleeps and the interval timer. wake_at() returns a token that
 * cancel_wake() takes to stop the wake, and both sleeps and intervals build on that pair. An
 * interval stores only its next due time: ready() and poll_tick() compare it with the clock, while
 * wakes merely prompt the waiting side to look again.
 */
#include "korvid/runtime/time.h"

#include <unordered_map>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace korvid::rt {
namespace {

class RealAsyncClock final : public AsyncClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }
  uint64_t system_seconds() const override { return coarse_unix_seconds(); }

  uint64_t wake_at(executor ex, Instant deadline, std::function<void()> fn) override {
    // Owned by the handler as well as the map, so the timer lives until its handler has run, even
    // after cancel_wake() drops the map entry.
    auto timer = std::make_shared<asio::steady_timer>(ex, deadline);
    uint64_t token;
    {
      std::lock_guard lock(mutex_);
      token = next_token_++;
      timers_[token] = timer;
    }
    timer->async_wait([this, token, timer, fn = std::move(fn)](const error_code& ec) {
      {
        std::lock_guard lock(mutex_);
        // Finds nothing if cancel_wake() has already removed the entry, which is harmless.
        timers_.erase(token);
      }
      if (!ec) fn();
    });
    return token;
  }

  void cancel_wake(uint64_t token) override {
    std::shared_ptr<asio::steady_timer> timer;
    {
      std::lock_guard lock(mutex_);
      auto it = timers_.find(token);
      if (it == timers_.end()) return;
      timer = it->second;
      timers_.erase(it);
    }
    timer->cancel();
  }

 private:
  std::mutex mutex_;
  uint64_t next_token_ = 1;
  std::unordered_map<uint64_t, std::shared_ptr<asio::steady_timer>> timers_;
};

}  // namespace

AsyncClock& real_async_clock() {
  static RealAsyncClock clock;
  return clock;
}

awaitable<void> sleep_until(AsyncClock& clock, Instant deadline) {
  if (clock.now() >= deadline) co_return;
  auto waker = Waker::make();
  auto ex = co_await asio::this_coro::executor;
  uint64_t token = clock.wake_at(ex, deadline, [waker] { waker->notify(); });
  struct Cancel {
    AsyncClock& clock;
    uint64_t token;
    // Also runs when the coroutine is destroyed while suspended. After a normal wake the real
    // clock no longer knows the token and ignores it.
    ~Cancel() { clock.cancel_wake(token); }
  } cancel{clock, token};
  co_await waker->wait();
}

awaitable<void> sleep_for(AsyncClock& clock, Nanos d) { co_await sleep_until(clock, clock.now() + d); }

// A period of zero or less becomes one nanosecond, so consume() never divides by zero.
Interval::Interval(executor ex, AsyncClock& clock, Nanos period, MissedTick policy, std::optional<Instant> first)
    : ex_(std::move(ex)),
      clock_(clock),
      period_(period.count() > 0 ? period : Nanos(1)),
      policy_(policy),
      next_(first ? *first : clock.now()) {}

Interval::~Interval() {
  for (auto& [w, token] : wake_tokens_) clock_.cancel_wake(token);
}

bool Interval::ready() { return clock_.now() >= next_; }

void Interval::consume(Instant now) {
  Instant due = next_;
  next_ = due + period_;
  if (policy_ == MissedTick::Skip && next_ <= now) {
    // With due = 10, period = 5 and now = 23, behind is 2 and the next tick is 25. Burst would
    // leave it at 15, so the following polls return 15 and then 20.
    auto behind = (now - due) / period_;  // whole periods missed
    next_ = due + period_ * (behind + 1);
  }
}

std::optional<Instant> Interval::poll_tick() {
  Instant now = clock_.now();
  if (now < next_) return std::nullopt;
  // Saved before consume() moves next_, since callers get the scheduled time and not the time of
  // the call.
  Instant due = next_;
  consume(now);
  return due;
}

awaitable<Instant> Interval::tick() {
  for (;;) {
    if (auto t = poll_tick()) co_return *t;
    co_await sleep_until(clock_, next_);
  }
}

void Interval::add_waiter(const std::shared_ptr<Waker>& w) {
  // A weak reference, so a pending wake does not keep alive the waker of a wait that has ended.
  std::weak_ptr<Waker> weak = w;
  uint64_t token = clock_.wake_at(ex_, next_, [weak] {
    if (auto s = weak.lock()) s->notify();
  });
  // Keyed by address, so the entry must be removed before the waker dies and its address can be
  // reused. The wake is fixed to the next_ of this moment; a later tick needs a new registration.
  wake_tokens_[w.get()] = token;
}

void Interval::remove_waiter(const std::shared_ptr<Waker>& w) {
  auto it = wake_tokens_.find(w.get());
  if (it == wake_tokens_.end()) return;
  clock_.cancel_wake(it->second);
  wake_tokens_.erase(it);
}

}  // namespace korvid::rt
