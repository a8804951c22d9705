// The sending side of a bounded channel (channel.h) that only offers without waiting:
// try_send() fails at once with "full" or "closed". It parses no Asio, so code that never
// awaits (the UI) holds this instead of a Sender. Every copy counts as a sender: the channel
// closes for the receiver when the last TrySender or Sender goes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "korvid/runtime/waiter_list.h"
#include "korvid/util/result.h"

namespace korvid::rt {

inline Error channel_full() { return Error(ErrorKind::Busy, "full"); }
inline Error channel_closed() { return Error(ErrorKind::Closed, "closed"); }

namespace detail {
template <class T>
struct ChannelCore {
  explicit ChannelCore(size_t capacity) : capacity(capacity ? capacity : 1) {}
  std::mutex mutex;
  std::deque<T> buffer;  // guarded by mutex
  const size_t capacity;
  size_t senders = 1;            // guarded by mutex
  bool receiver_closed = false;  // guarded by mutex
  WaiterList readable;           // receiver side: data arrived or last sender left
  WaiterList room;               // sender side: room freed or receiver closed
  std::condition_variable room_cv;
};
}  // namespace detail

template <class T>
class TrySender {
 public:
  TrySender(const TrySender& o) : core_(o.core_) {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      ++core_->senders;
    }
  }
  TrySender(TrySender&& o) noexcept : core_(std::move(o.core_)) {}
  TrySender& operator=(TrySender o) noexcept {
    std::swap(core_, o.core_);
    return *this;
  }
  ~TrySender() { release(); }

  Status try_send(T value) {
    {
      std::lock_guard lock(core_->mutex);
      if (core_->receiver_closed) return channel_closed();
      if (core_->buffer.size() >= core_->capacity) return channel_full();
      core_->buffer.push_back(std::move(value));
    }
    core_->readable.notify_all();
    return {};
  }

  size_t capacity() const { return core_->capacity; }

  // Two senders of the same channel.
  bool same_channel(const TrySender& o) const { return core_ == o.core_; }

 protected:
  explicit TrySender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  std::shared_ptr<detail::ChannelCore<T>> core_;

 private:
  void release() {
    if (!core_) return;
    bool last;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->readable.notify_all();
    core_.reset();
  }
};

}  // namespace korvid::rt
