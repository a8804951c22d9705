/*
 * Runs jobs on an Asio thread pool and counts those in progress, so that shutdown can wait for
 * them. One mutex guards the count and the stopping flag: a job either counts itself before
 * shutdown begins or sees the flag and returns without running.
 */
#include "korvid/runtime/pool.h"

#include <condition_variable>
#include <mutex>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace korvid::rt {

struct BlockingPool::Impl {
  explicit Impl(size_t n) : pool(n ? n : 1) {}
  asio::thread_pool pool;
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;     // guarded by mutex
  bool stopping = false;  // guarded by mutex
  bool joined = false;    // only the owner's thread
};

BlockingPool::BlockingPool(size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

BlockingPool::~BlockingPool() {
  if (!impl_->joined) impl_->pool.join();
}

void BlockingPool::post(std::function<void()> job) {
  asio::post(impl_->pool, [impl = impl_.get(), job = std::move(job)] {
    {
      std::lock_guard lock(impl->mutex);
      if (impl->stopping) return;
      ++impl->running;
    }
    job();
    {
      std::lock_guard lock(impl->mutex);
      --impl->running;
    }
    impl->idle.notify_all();
  });
}

size_t BlockingPool::stop_and_join(std::chrono::nanoseconds limit) {
  {
    std::unique_lock lock(impl_->mutex);
    impl_->stopping = true;
    impl_->pool.stop();
    // The wait releases the mutex, which finishing jobs need to lower the count. At the limit it
    // returns before join(), which has no time limit.
    if (!impl_->idle.wait_for(lock, limit, [&] { return impl_->running == 0; })) return impl_->running;
  }
  impl_->pool.join();
  impl_->joined = true;
  return 0;
}

}  // namespace korvid::rt
