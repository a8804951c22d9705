#include "korvid/runtime/pool.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace korvid::rt {

struct BlockingPool::Impl {
  explicit Impl(size_t n) : pool(n ? n : 1) {}
  asio::thread_pool pool;
};

BlockingPool::BlockingPool(size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

BlockingPool::~BlockingPool() { impl_->pool.join(); }

void BlockingPool::post(std::function<void()> job) { asio::post(impl_->pool, std::move(job)); }

}  // namespace korvid::rt
