// Watch cell: one sender publishes a value, any number of receivers see the latest one.
// A receiver wakes when the value changes and when the sender is dropped; changed() fails
// with "closed" once the sender is gone and the receiver has seen the last value.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "korvid/runtime/channel.h"
#include "korvid/runtime/select.h"
#include "korvid/util/result.h"

namespace korvid::rt {

namespace detail {
template <class T>
struct WatchCore {
  explicit WatchCore(T v) : value(std::move(v)) {}
  mutable std::mutex mutex;
  T value;                   // guarded by mutex
  uint64_t version = 0;      // guarded by mutex
  bool sender_alive = true;  // guarded by mutex
  size_t receivers = 0;      // guarded by mutex
  WaiterList waiters;
};
}  // namespace detail

template <class T>
class WatchReceiver;

template <class T>
class WatchSender {
 public:
  WatchSender(WatchSender&& o) noexcept : core_(std::move(o.core_)) {}
  WatchSender& operator=(WatchSender&& o) noexcept {
    if (this != &o) {
      drop();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  WatchSender(const WatchSender&) = delete;
  ~WatchSender() { drop(); }

  // Publishes a value; fails with "closed" (and stores nothing) when no receiver is left.
  Status send(T v) {
    {
      std::lock_guard lock(core_->mutex);
      if (core_->receivers == 0) return channel_closed();
      core_->value = std::move(v);
      ++core_->version;
    }
    core_->waiters.notify_all();
    return {};
  }

  // Publishes a value whether or not anyone is listening.
  void send_replace(T v) {
    {
      std::lock_guard lock(core_->mutex);
      core_->value = std::move(v);
      ++core_->version;
    }
    core_->waiters.notify_all();
  }

  T borrow() const {
    std::lock_guard lock(core_->mutex);
    return core_->value;
  }

  WatchReceiver<T> subscribe() const;

 private:
  template <class U>
  friend std::pair<WatchSender<U>, WatchReceiver<U>> watch(U);
  explicit WatchSender(std::shared_ptr<detail::WatchCore<T>> c) : core_(std::move(c)) {}
  void drop() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mutex);
      core_->sender_alive = false;
    }
    core_->waiters.notify_all();
    core_.reset();
  }
  std::shared_ptr<detail::WatchCore<T>> core_;
};

template <class T>
class WatchReceiver : public Selectable {
 public:
  WatchReceiver(const WatchReceiver& o) : core_(o.core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    seen_ = o.seen_;
  }
  WatchReceiver(WatchReceiver&& o) noexcept : core_(std::move(o.core_)), seen_(o.seen_) {}
  WatchReceiver& operator=(WatchReceiver o) noexcept {
    std::swap(core_, o.core_);
    std::swap(seen_, o.seen_);
    return *this;
  }
  ~WatchReceiver() override {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    --core_->receivers;
  }

  T borrow() const {
    std::lock_guard lock(core_->mutex);
    return core_->value;
  }
  // The value, marking it seen.
  T borrow_and_update() {
    std::lock_guard lock(core_->mutex);
    seen_ = core_->version;
    return core_->value;
  }
  bool has_changed() const {
    std::lock_guard lock(core_->mutex);
    return core_->version != seen_;
  }
  bool sender_alive() const {
    std::lock_guard lock(core_->mutex);
    return core_->sender_alive;
  }

  // Waits for a value not seen yet and marks it seen; "closed" once the sender is gone.
  awaitable<Status> changed() {
    ScopedWaiter waiting(core_->waiters);
    for (;;) {
      std::shared_ptr<Waker> waker;
      {
        std::lock_guard lock(core_->mutex);
        if (core_->version != seen_) {
          seen_ = core_->version;
          co_return Status{};
        }
        if (!core_->sender_alive) co_return Status(channel_closed());
        waker = waiting.waker();
      }
      co_await waker->wait();
    }
  }

  bool ready() override {
    std::lock_guard lock(core_->mutex);
    return core_->version != seen_ || !core_->sender_alive;
  }
  void add_waiter(const std::shared_ptr<Waker>& w) override { core_->waiters.add(w); }
  void remove_waiter(const std::shared_ptr<Waker>& w) override { core_->waiters.remove(w); }

 private:
  friend class WatchSender<T>;
  template <class U>
  friend std::pair<WatchSender<U>, WatchReceiver<U>> watch(U);
  explicit WatchReceiver(std::shared_ptr<detail::WatchCore<T>> c) : core_(std::move(c)) {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    seen_ = core_->version;
  }
  std::shared_ptr<detail::WatchCore<T>> core_;
  uint64_t seen_ = 0;
};

template <class T>
WatchReceiver<T> WatchSender<T>::subscribe() const {
  return WatchReceiver<T>(core_);
}

// A watch cell holding `initial`; receivers start having seen it.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial) {
  auto core = std::make_shared<detail::WatchCore<T>>(std::move(initial));
  WatchReceiver<T> rx(core);
  return {WatchSender<T>(core), std::move(rx)};
}

}  // namespace korvid::rt
