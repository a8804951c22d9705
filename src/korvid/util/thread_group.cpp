#include "korvid/util/thread_group.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace korvid {

struct ThreadGroup::State {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ended_cv;  // a thread's `ended` set, under mutex
};

ThreadGroup::ThreadGroup() : state_(std::make_shared<State>()) {}

ThreadGroup::~ThreadGroup() { (void)stop_and_join(kThreadStopWait); }

void ThreadGroup::start(const std::string& name, Work work) {
  reap();
  if (state_->stop.load()) throw std::system_error(std::make_error_code(std::errc::operation_canceled), "stopping");
  auto ended = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread(), ended});  // room first: nothing is started when this throws
  try {
    auto body = [state = state_, ended, name = name.substr(0, 15), work = std::move(work)]() mutable {
      if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
      work(state->stop);
      work = nullptr;  // what the work holds goes before it counts as ended
      {
        std::lock_guard lock(state->mutex);
        ended->store(true);
      }
      state->ended_cv.notify_all();
    };
    threads_.back().thread = std::thread(std::move(body));
  } catch (...) {
    threads_.pop_back();
    throw;
  }
}

void ThreadGroup::reap() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (!it->ended->load()) {
      ++it;
      continue;
    }
    it->thread.join();  // past its last step: returns at once
    it = threads_.erase(it);
  }
}

size_t ThreadGroup::stop_and_join(Nanos limit) {
  state_->stop.store(true);
  {
    std::unique_lock lock(state_->mutex);
    // Only the threads held here: one let go by an earlier call is not waited for again.
    state_->ended_cv.wait_for(lock, limit, [&] {
      return std::all_of(threads_.begin(), threads_.end(), [](const Entry& e) { return e.ended->load(); });
    });
  }
  reap();
  const size_t left = threads_.size();
  for (Entry& e : threads_) e.thread.detach();
  threads_.clear();
  return left;
}

}  // namespace korvid
