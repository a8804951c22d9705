// A room's per-panel state table, kept by panel id: an entry is made on first use and goes
// with its panel (the application prunes every room's table where it drops panel state).
// Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

namespace korvid::ui::kit {

template <class T>
struct PanelStates {
  std::unordered_map<uint64_t, T> panels;

  T& operator[](uint64_t id) { return panels[id]; }
  T* find(uint64_t id) {
    auto it = panels.find(id);
    return it == panels.end() ? nullptr : &it->second;
  }
  const T* find(uint64_t id) const {
    auto it = panels.find(id);
    return it == panels.end() ? nullptr : &it->second;
  }
  // Drops every entry whose panel is not in `live`; how many went.
  size_t prune(std::span<const uint64_t> live) {
    return std::erase_if(panels, [&](const auto& e) { return std::find(live.begin(), live.end(), e.first) == live.end(); });
  }
  void forget(uint64_t id) { panels.erase(id); }
};

}  // namespace korvid::ui::kit
