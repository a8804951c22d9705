// Bounded multi-producer, single-consumer channel.
//  - send(): waits for room; try_send(): fails at once with "full" or "closed";
//    blocking_send(): for threads outside the runtime (pool threads), waits on a condition.
//  - The channel closes for the receiver when the last Sender (or TrySender, try_sender.h)
//    goes; recv() then drains what is buffered and returns nullopt. Closing or dropping the
//    Receiver makes every send fail.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "korvid/runtime/select.h"
#include "korvid/runtime/try_sender.h"
#include "korvid/util/result.h"

namespace korvid::rt {

template <class T>
class Receiver;

// A TrySender that may also wait for room.
template <class T>
class Sender : public TrySender<T> {
  using TrySender<T>::core_;

 public:
  awaitable<Status> send(T value) {
    ScopedWaiter room(core_->room);
    for (;;) {
      std::shared_ptr<Waker> waker;
      {
        std::lock_guard lock(core_->mutex);
        if (core_->receiver_closed) co_return Status(channel_closed());
        if (core_->buffer.size() < core_->capacity) {
          core_->buffer.push_back(std::move(value));
          break;
        }
        waker = room.waker();  // registered under the lock, so no freed slot is missed
      }
      co_await waker->wait();
    }
    core_->readable.notify_all();
    co_return Status{};
  }

  // Never call this on the runtime thread: it blocks the thread until there is room.
  Status blocking_send(T value) {
    {
      std::unique_lock lock(core_->mutex);
      core_->room_cv.wait(lock, [&] { return core_->receiver_closed || core_->buffer.size() < core_->capacity; });
      if (core_->receiver_closed) return channel_closed();
      core_->buffer.push_back(std::move(value));
    }
    core_->readable.notify_all();
    return {};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(size_t);
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : TrySender<T>(std::move(core)) {}
};

template <class T>
class Receiver : public Selectable {
 public:
  Receiver(Receiver&& o) noexcept : core_(std::move(o.core_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() override { close(); }

  // A buffered value, or nullopt when there is none right now (see is_finished()).
  std::optional<T> try_recv() {
    std::optional<T> out;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->buffer.empty()) return std::nullopt;
      out.emplace(std::move(core_->buffer.front()));
      core_->buffer.pop_front();
    }
    core_->room_cv.notify_one();
    core_->room.notify_all();
    return out;
  }

  // The next value; nullopt once every sender is gone and the buffer is drained.
  awaitable<std::optional<T>> recv() {
    for (;;) {
      if (auto v = try_recv()) co_return v;
      if (is_finished()) co_return std::nullopt;
      ScopedWaiter readable(core_->readable);
      auto waker = readable.waker();
      if (ready()) continue;  // arrived between the check and the registration
      co_await waker->wait();
    }
  }

  // No sender is left and nothing is buffered.
  bool is_finished() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return core_->senders == 0 && core_->buffer.empty();
  }

  size_t len() const {
    std::lock_guard lock(core_->mutex);
    return core_->buffer.size();
  }

  // Refuses further sends; what is buffered can still be received.
  void close() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->receiver_closed) return;
      core_->receiver_closed = true;
    }
    core_->room_cv.notify_all();
    core_->room.notify_all();
  }

  bool ready() override {
    std::lock_guard lock(core_->mutex);
    return !core_->buffer.empty() || core_->senders == 0;
  }
  void add_waiter(const std::shared_ptr<Waker>& w) override { core_->readable.add(w); }
  void remove_waiter(const std::shared_ptr<Waker>& w) override { core_->readable.remove(w); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A channel holding at most `capacity` values (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace korvid::rt
