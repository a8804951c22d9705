// Time on the runtime: a clock that can also wake waiters, sleeps, and an interval timer
// with the two missed-tick policies. Tests use a clock of their own and move time by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "korvid/runtime/asio.h"
#include "korvid/runtime/select.h"
#include "korvid/util/clock.h"

namespace korvid::rt {

class AsyncClock : public Clock {
 public:
  // Runs `fn` (on `ex`) once now() >= deadline. Returns a token for cancel_wake.
  virtual uint64_t wake_at(executor ex, Instant deadline, std::function<void()> fn) = 0;
  // The callback will not run after this returns (if it has not run yet).
  virtual void cancel_wake(uint64_t token) = 0;
};

// steady_clock and system_clock, waking through Asio timers.
AsyncClock& real_async_clock();

// Cancellable sleeps on the given clock.
awaitable<void> sleep_until(AsyncClock& clock, Instant deadline);
awaitable<void> sleep_for(AsyncClock& clock, Nanos d);

enum class MissedTick {
  Burst,  // ticks missed while busy are delivered at once, one after another
  Skip,   // missed ticks are dropped; the next tick is the next period boundary after now
};

// Ticks every `period`; the first tick is due at `first` (default: at once).
class Interval : public Selectable {
 public:
  Interval(executor ex, AsyncClock& clock, Nanos period, MissedTick policy,
           std::optional<Instant> first = std::nullopt);
  ~Interval() override;

  // Waits for the next tick and returns its scheduled time.
  awaitable<Instant> tick();
  // Takes a due tick without waiting.
  std::optional<Instant> poll_tick();

  bool ready() override;
  void add_waiter(const std::shared_ptr<Waker>& w) override;
  void remove_waiter(const std::shared_ptr<Waker>& w) override;

 private:
  void consume(Instant now);
  executor ex_;
  AsyncClock& clock_;
  Nanos period_;
  MissedTick policy_;
  Instant next_;
  std::map<Waker*, uint64_t> wake_tokens_;
};

}  // namespace korvid::rt
