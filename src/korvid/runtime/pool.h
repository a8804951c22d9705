// Blocking pool: runs blocking work (HTTP, disk) on its own threads; the awaiting task resumes
// on its executor when the work is done. If the task is cancelled meanwhile, the work still
// runs to its end and its result is dropped.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "korvid/runtime/asio.h"
#include "korvid/runtime/waker.h"

namespace korvid::rt {

class BlockingPool {
 public:
  explicit BlockingPool(size_t threads);
  ~BlockingPool();  // waits for the work already started
  BlockingPool(const BlockingPool&) = delete;

  // At the exit: work not yet started never starts (its awaiting task never resumes), the work
  // running is waited for at most `limit`, then the threads are joined. Returns how many jobs
  // still ran past the limit; the threads are then left to the process's end.
  size_t stop_and_join(std::chrono::nanoseconds limit);

  template <class F>
  awaitable<std::invoke_result_t<F>> spawn(F f) {
    using R = std::invoke_result_t<F>;
    struct Slot {
      std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
      std::exception_ptr error;
    };
    auto slot = std::make_shared<Slot>();
    auto waker = Waker::make();
    auto job = std::make_shared<F>(std::move(f));
    post([slot, waker, job]() mutable {
      F& f = *job;
      try {
        if constexpr (std::is_void_v<R>) {
          f();
        } else {
          slot->value.emplace(f());
        }
      } catch (...) {
        slot->error = std::current_exception();
      }
      waker->notify();
    });
    co_await waker->wait();
    if (slot->error) std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*slot->value);
  }

 private:
  void post(std::function<void()> job);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvid::rt
