// Waker: a wake-up flag with at most one waiting coroutine. Any thread may notify; the waiter
// resumes on its own executor. A notify with nobody waiting is remembered for the next wait.
// The wait honours cancellation (it then fails with operation_aborted), which is what lets the
// runtime's primitives stop cleanly when a task is aborted. An io_context going away drops the
// waits pending on it and first waits for any notifier still posting a completion to it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>

#include "korvid/runtime/asio.h"

namespace korvid::rt {

class PostGate;

class Waker : public std::enable_shared_from_this<Waker> {
 public:
  using Handler = asio::any_completion_handler<void(error_code)>;

  static std::shared_ptr<Waker> make() { return std::shared_ptr<Waker>(new Waker()); }

  void notify();

  template <class Token>
  auto async_wait(Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(
        [self = shared_from_this()](auto handler) {
          executor ex = asio::get_associated_executor(handler, asio::system_executor());
          self->start(Handler(std::move(handler)), std::move(ex));
        },
        token);
  }
  // Throws boost::system::system_error when cancelled.
  awaitable<void> wait();

 private:
  Waker() = default;
  void start(Handler handler, executor ex);
  void cancel();
  // Completes the pending wait with `ec`; with none pending, remembers a notify if `remember`.
  void complete_pending(error_code ec, bool remember);
  friend class WakerService;
  // Drops a pending handler without running it (its execution context is shutting down).
  void abandon();

  std::mutex mutex_;
  bool notified_ = false;  // guarded by mutex_
  // Kept in an optional: Asio 1.81's any_completion_handler move-assignment recurses forever,
  // so handlers are only ever move-constructed.
  std::optional<Handler> handler_;  // guarded by mutex_
  // While a wait is pending its executor counts it as outstanding work, so io_context::run()
  // does not return under a task that waits for another thread.
  std::optional<executor> work_;  // guarded by mutex_; also where the waiter resumes
  // The waiter's io_context does not finish shutting down while a notifier is posting to it.
  std::shared_ptr<PostGate> gate_;  // guarded by mutex_
};

}  // namespace korvid::rt
