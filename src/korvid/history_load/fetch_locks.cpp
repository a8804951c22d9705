#include "korvid/history_load/fetch_locks.h"

#include <map>
#include <memory>

namespace korvid::history_load {

std::unique_lock<std::mutex> lock_fetch_name(const std::string& name) {
  // Names are windows and archive files of this run: few enough to keep for its life.
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::mutex* m = nullptr;
  {
    std::lock_guard g(registry_mutex);
    auto& slot = registry[name];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

}  // namespace korvid::history_load
