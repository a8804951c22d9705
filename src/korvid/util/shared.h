// Shared<T>: a value behind a reader-writer lock that remembers a writer which left by an
// exception. Such a value is "poisoned": it may be half-updated, and each user decides what
// to do (most skip their work for that turn). Readers never poison.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace korvid {

template <class T>
class Shared {
 public:
  class ReadGuard {
   public:
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }
    const T& get() const { return owner_->value_; }
    // True when a writer failed while holding the lock before this guard was taken.
    bool poisoned() const { return poisoned_; }

   private:
    friend class Shared;
    ReadGuard(const Shared* owner, std::shared_lock<std::shared_mutex> lock)
        : owner_(owner), lock_(std::move(lock)), poisoned_(owner->poisoned_.load()) {}
    const Shared* owner_;
    std::shared_lock<std::shared_mutex> lock_;
    bool poisoned_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)),
          lock_(std::move(o.lock_)),
          poisoned_(o.poisoned_),
          exceptions_(o.exceptions_) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      // Leaving by an exception thrown after the guard was taken poisons the value.
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    T& get() const { return owner_->value_; }
    bool poisoned() const { return poisoned_; }
    // The holder has repaired the value; later lockers see it sound again.
    void clear_poison() {
      owner_->poisoned_.store(false);
      poisoned_ = false;
    }

   private:
    friend class Shared;
    WriteGuard(Shared* owner, std::unique_lock<std::shared_mutex> lock)
        : owner_(owner),
          lock_(std::move(lock)),
          poisoned_(owner->poisoned_.load()),
          exceptions_(std::uncaught_exceptions()) {
      owner_->writes_.fetch_add(1, std::memory_order_release);
    }
    Shared* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    bool poisoned_;
    int exceptions_;
  };

  template <class... Args>
  explicit Shared(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  ReadGuard read() const { return ReadGuard(this, std::shared_lock(mutex_)); }
  WriteGuard write() { return WriteGuard(this, std::unique_lock(mutex_)); }

  // Non-blocking forms: nullopt when another thread holds the lock.
  std::optional<ReadGuard> try_read() const {
    std::shared_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return ReadGuard(this, std::move(lock));
  }
  std::optional<WriteGuard> try_write() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return WriteGuard(this, std::move(lock));
  }

  bool is_poisoned() const { return poisoned_.load(); }
  // Write guards taken so far, each counted as it is taken: a copy made after reading a count is
  // at least as new as that count.
  std::uint64_t writes() const { return writes_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::atomic<std::uint64_t> writes_{0};
  T value_;
};

// Most stores are handed around as shared pointers to a Shared value.
template <class T>
using SharedPtr = std::shared_ptr<Shared<T>>;

template <class T, class... Args>
SharedPtr<T> make_shared_value(Args&&... args) {
  return std::make_shared<Shared<T>>(std::forward<Args>(args)...);
}

}  // namespace korvid
