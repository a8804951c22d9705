#include "korvid/runtime/waker.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <map>

#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvid::rt {

// A suspended coroutine and the Waker it waits on own each other (frame -> shared_ptr<Waker>
// -> handler -> frame). When an io_context goes away with such a wait pending, this service
// drops the handlers so the frames are freed instead of leaking.
class WakerService : public asio::execution_context::service {
 public:
  using key_type = WakerService;
  static inline asio::execution_context::id id;
  explicit WakerService(asio::execution_context& ctx) : service(ctx) {}

  void add(const std::shared_ptr<Waker>& w) {
    std::lock_guard lock(mutex_);
    pending_.insert({w.get(), w});
  }
  void remove(Waker* w) {
    std::lock_guard lock(mutex_);
    pending_.erase(w);
  }

 private:
  void shutdown() override {
    std::map<Waker*, std::weak_ptr<Waker>> pending;
    {
      std::lock_guard lock(mutex_);
      pending.swap(pending_);
    }
    for (auto& [raw, weak] : pending) {
      if (auto w = weak.lock()) w->abandon();
    }
  }
  std::mutex mutex_;
  std::map<Waker*, std::weak_ptr<Waker>> pending_;
};

namespace {

WakerService& waker_service(const executor& ex) {
  return asio::use_service<WakerService>(asio::query(ex, asio::execution::context));
}

// Completes on the waiter's executor, never inside the notifier's call stack.
// `ex` is the waiter's executor, counted busy until the completion has run. Only the queued
// completion holds that count: the notifier may be another thread, and once the completion
// is queued the waiter can finish and its io_context go away while the notifier is still
// returning, so nothing the notifier keeps may touch the context (an untracked executor
// posts).
void complete(Waker::Handler handler, error_code ec, executor ex) {
  const executor poster = asio::prefer(ex, asio::execution::outstanding_work.untracked);
  asio::post(poster, [h = std::move(handler), ec, work = std::move(ex)]() mutable {
    asio::get_associated_cancellation_slot(h).clear();
    std::move(h)(ec);
  });
}

}  // namespace

void Waker::notify() {
  std::optional<Handler> h;
  std::optional<executor> work;
  {
    std::lock_guard lock(mutex_);
    if (!handler_) {
      notified_ = true;
      return;
    }
    h.emplace(std::move(*handler_));
    handler_.reset();
    work = std::move(work_);
    work_.reset();
  }
  waker_service(*work).remove(this);
  complete(std::move(*h), {}, std::move(*work));
}

bool Waker::take_notified() {
  std::lock_guard lock(mutex_);
  bool was = notified_;
  notified_ = false;
  return was;
}

void Waker::start(Handler handler, executor ex) {
  std::unique_lock lock(mutex_);
  if (notified_) {
    notified_ = false;
    lock.unlock();
    complete(std::move(handler), {}, std::move(ex));
    return;
  }
  auto slot = asio::get_associated_cancellation_slot(handler);
  if (slot.is_connected()) {
    std::weak_ptr<Waker> weak = shared_from_this();
    slot.assign([weak](asio::cancellation_type) {
      if (auto self = weak.lock()) self->cancel();
    });
  }
  waker_service(ex).add(shared_from_this());
  work_.emplace(asio::prefer(std::move(ex), asio::execution::outstanding_work.tracked));
  handler_.emplace(std::move(handler));
}

void Waker::abandon() {
  std::optional<Handler> h;
  std::optional<executor> work;
  {
    std::lock_guard lock(mutex_);
    h.swap(handler_);
    work.swap(work_);
  }
  // Destroyed here, outside the lock: the frame's destructors may notify other wakers.
}

void Waker::cancel() {
  std::optional<Handler> h;
  std::optional<executor> work;
  {
    std::lock_guard lock(mutex_);
    if (!handler_) return;
    h.emplace(std::move(*handler_));
    handler_.reset();
    work = std::move(work_);
    work_.reset();
  }
  waker_service(*work).remove(this);
  complete(std::move(*h), asio::error::operation_aborted, std::move(*work));
}

awaitable<void> Waker::wait() { co_await async_wait(asio::use_awaitable); }

}  // namespace korvid::rt
