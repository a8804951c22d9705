// Task: a coroutine spawned on an executor with a handle to await it (optionally with a
// deadline) or abort it. Dropping the handle does not stop the task.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include "korvid/runtime/select.h"
#include "korvid/runtime/time.h"
#include "korvid/util/result.h"

namespace korvid::rt {

namespace detail {
template <class T>
struct TaskState {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::mutex mutex;
  bool done = false;           // guarded by mutex
  std::optional<Value> value;  // guarded by mutex
  std::optional<Error> error;  // guarded by mutex
  WaiterList waiters;
  asio::cancellation_signal cancel;  // used on the task's executor only
  executor ex;
};

std::string describe_exception(std::exception_ptr e);
}  // namespace detail

template <class T>
class Task : public Selectable {
 public:
  Task() = default;

  bool valid() const { return state_ != nullptr; }
  bool is_finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

  // Stops the task at its next wait; its outcome becomes "task cancelled".
  void abort() {
    auto s = state_;
    asio::post(s->ex, [s] { s->cancel.emit(asio::cancellation_type::terminal); });
  }

  // The task's value, or its failure ("task failed: ..." / "task cancelled").
  awaitable<Result<T>> join() {
    Selectable* self[] = {this};
    while (!is_finished()) co_await select_from(self, 0);
    co_return outcome();
  }

  // As join(), but gives up with a Timeout error at `deadline`; the task keeps running.
  awaitable<Result<T>> join_until(AsyncClock& clock, Instant deadline) {
    auto ex = co_await asio::this_coro::executor;
    Interval timer(ex, clock, std::chrono::hours(24), MissedTick::Skip, deadline);
    Selectable* sources[] = {this, &timer};
    while (!is_finished()) {
      size_t which = co_await select_from(sources, 0);
      if (which == 1 && !is_finished()) co_return Result<T>(Error(ErrorKind::Timeout, "task timed out"));
    }
    co_return outcome();
  }

  bool ready() override { return is_finished(); }
  void add_waiter(const std::shared_ptr<Waker>& w) override { state_->waiters.add(w); }
  void remove_waiter(const std::shared_ptr<Waker>& w) override { state_->waiters.remove(w); }

 private:
  template <class U>
  friend Task<U> spawn(executor ex, awaitable<U> body);

  Result<T> outcome() {
    std::lock_guard lock(state_->mutex);
    if (state_->error) return Result<T>(*state_->error);
    if constexpr (std::is_void_v<T>) {
      return Result<T>();
    } else {
      return Result<T>(std::move(*state_->value));
    }
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> spawn(executor ex, awaitable<T> body) {
  auto state = std::make_shared<detail::TaskState<T>>();
  state->ex = ex;
  auto finish = [state](std::exception_ptr e, auto... v) {
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      if (e) {
        state->error = Error(ErrorKind::Other, detail::describe_exception(e));
      } else if constexpr (sizeof...(v) == 1) {
        state->value.emplace(std::move(v)...);
      } else {
        state->value.emplace(true);
      }
    }
    state->waiters.notify_all();
  };
  asio::co_spawn(ex, std::move(body), asio::bind_cancellation_slot(state->cancel.slot(), std::move(finish)));
  Task<T> t;
  t.state_ = std::move(state);
  return t;
}

}  // namespace korvid::rt
