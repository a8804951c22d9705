#include "korvid/runtime/waker.h"

#include <condition_variable>
#include <map>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvid::rt {

// Counts the notifiers that are posting a completion to one io_context. Queuing the completion
// lets the waiter finish, and its thread may then destroy the context while the notifier is
// still inside the post (waking the scheduler), so the context's shutdown waits here first.
// Shared, so a notifier leaving the gate never touches the service it belongs to.
class PostGate {
 public:
  void enter() {
    std::lock_guard lock(mutex_);
    ++posting_;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    if (--posting_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return posting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t posting_ = 0;  // guarded by mutex_
};

// A suspended coroutine and the Waker it waits on own each other (frame -> shared_ptr<Waker>
// -> handler -> frame). When an io_context goes away with such a wait pending, this service
// drops the handlers so the frames are freed instead of leaking. It is created after the
// context's scheduler, so it shuts down first, while posting still works.
class WakerService : public asio::execution_context::service {
 public:
  using key_type = WakerService;
  static inline asio::execution_context::id id;
  explicit WakerService(asio::execution_context& ctx) : service(ctx) {}

  const std::shared_ptr<PostGate>& gate() const { return gate_; }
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
    // A notifier either loses its waker's handler to abandon() or has entered the gate
    // (both under the waker's lock), so after this loop every post still running is counted.
    for (auto& [raw, weak] : pending) {
      if (auto w = weak.lock()) w->abandon();
    }
    gate_->wait_idle();
  }
  const std::shared_ptr<PostGate> gate_ = std::make_shared<PostGate>();
  std::mutex mutex_;
  std::map<Waker*, std::weak_ptr<Waker>> pending_;
};

namespace {

WakerService& waker_service(const executor& ex) {
  return asio::use_service<WakerService>(asio::query(ex, asio::execution::context));
}

// Completes on the waiter's executor, never inside the notifier's call stack.
// `ex` is the waiter's executor, counted busy until the completion has run. Only the queued
// completion holds that count, so nothing the notifier keeps afterwards refers to the context
// (an untracked executor posts).
void complete(Waker::Handler handler, error_code ec, executor ex) {
  const executor poster = asio::prefer(ex, asio::execution::outstanding_work.untracked);
  asio::post(poster, [h = std::move(handler), ec, work = std::move(ex)]() mutable {
    asio::get_associated_cancellation_slot(h).clear();
    std::move(h)(ec);
  });
}

}  // namespace

void Waker::complete_pending(error_code ec, bool remember) {
  std::optional<Handler> h;
  std::optional<executor> work;
  std::shared_ptr<PostGate> gate;
  {
    std::lock_guard lock(mutex_);
    if (!handler_) {
      if (remember) notified_ = true;
      return;
    }
    h.emplace(std::move(*handler_));
    handler_.reset();
    work = std::move(work_);
    work_.reset();
    gate = std::move(gate_);
    gate->enter();  // under the lock, or the context's shutdown could miss this post
  }
  waker_service(*work).remove(this);
  complete(std::move(*h), ec, std::move(*work));
  gate->leave();
}

void Waker::notify() { complete_pending({}, true); }

void Waker::cancel() { complete_pending(asio::error::operation_aborted, false); }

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
  WakerService& service = waker_service(ex);
  service.add(shared_from_this());
  gate_ = service.gate();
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
    gate_.reset();
  }
  // Destroyed here, outside the lock: the frame's destructors may notify other wakers.
}

awaitable<void> Waker::wait() { co_await async_wait(asio::use_awaitable); }

}  // namespace korvid::rt
