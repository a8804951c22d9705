// Unbounded multi-producer queue between the trading core's thread and the Binance threads.
// A send never blocks; it fails once the receiver is gone. The receiver sees the end once
// every sender is gone and the queue is drained.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace korvid::adapters::binance {

template <class T>
class VenueQueue {
  struct Core {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<T> items;   // guarded by mutex
    size_t senders = 0;    // guarded by mutex
    bool receiver = true;  // guarded by mutex
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Core> c) : core_(std::move(c)) {
      std::lock_guard lock(core_->mutex);
      ++core_->senders;
    }
    Sender(const Sender& o) : Sender(o.core_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      std::lock_guard lock(core_->mutex);
      --core_->senders;
      core_->cv.notify_all();
    }
    // A hold that does not count as a sender; from_weak makes a sender of it while the queue lives.
    std::weak_ptr<Core> weak() const { return core_; }
    static std::optional<Sender> from_weak(const std::weak_ptr<Core>& w) {
      if (auto c = w.lock()) return Sender(std::move(c));
      return std::nullopt;
    }
    // False when the receiver is gone.
    bool send(T v) {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver) return false;
      core_->items.push_back(std::move(v));
      core_->cv.notify_all();
      return true;
    }

   private:
    std::shared_ptr<Core> core_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Core> c) : core_(std::move(c)) {}
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    ~Receiver() {
      if (!core_) return;
      std::lock_guard lock(core_->mutex);
      core_->receiver = false;
      core_->items.clear();
    }
    std::optional<T> try_recv() {
      std::lock_guard lock(core_->mutex);
      if (core_->items.empty()) return std::nullopt;
      T v = std::move(core_->items.front());
      core_->items.pop_front();
      return v;
    }
    // Waits up to `d` for every sender to go and, when `for_item`, for an item; true when every
    // sender is gone.
    template <class Duration>
    bool wait_for(Duration d, bool for_item) {
      std::unique_lock lock(core_->mutex);
      core_->cv.wait_for(lock, d, [&] { return (for_item && !core_->items.empty()) || core_->senders == 0; });
      return core_->senders == 0;
    }
    // Waits for an item; none once every sender is gone and nothing is left.
    std::optional<T> recv() {
      std::unique_lock lock(core_->mutex);
      core_->cv.wait(lock, [&] { return !core_->items.empty() || core_->senders == 0; });
      if (core_->items.empty()) return std::nullopt;
      T v = std::move(core_->items.front());
      core_->items.pop_front();
      return v;
    }

   private:
    std::shared_ptr<Core> core_;
  };

  static std::pair<Sender, Receiver> make() {
    auto c = std::make_shared<Core>();
    return {Sender(c), Receiver(c)};
  }
};

}  // namespace korvid::adapters::binance
