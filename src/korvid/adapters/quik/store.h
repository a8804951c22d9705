// The shared state of the QUIK bridge server: live bridge connections and buffered
// subscriptions. Shared by every QUIK adapter and the watchdog. The bridge server fills it.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace korvid::adapters::quik {

struct QuikStoreState {
  std::mutex mutex;
  std::set<std::string> subscriptions;  // guarded by mutex
  size_t live_connections = 0;          // guarded by mutex
};

using QuikStore = std::shared_ptr<QuikStoreState>;

inline QuikStore quik_store_new() { return std::make_shared<QuikStoreState>(); }

}  // namespace korvid::adapters::quik
