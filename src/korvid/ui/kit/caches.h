// Panel data caches: the bounded least-recently-used caches of the DOM and tape row models and
// per-price sums over a window of time buckets.
// Row models and keys belong to the panels that build them; the caches only need equal keys
// for equal inputs (compare floats by their bits).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvid/core/types.h"
#include "korvid/settings/enums.h"

namespace korvid::ui::kit {

// ---- Least-recently-used cache ----

// Keys kept in use order (oldest first); a get or put makes its key the newest, and a put
// into a full cache first drops the oldest.
template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

  // Counts a hit (and makes the key the newest) or a miss (order unchanged).
  const Value* get(const Key& k) {
    auto it = map_.find(k);
    if (it == map_.end()) {
      ++misses_;
      return nullptr;
    }
    ++hits_;
    touch(k);
    return &it->second;
  }
  // As get, for a value its user completes in place (texts made when first drawn).
  Value* get_mut(const Key& k) { return const_cast<Value*>(get(k)); }
  void touch(const Key& k) {
    auto it = std::find(order_.begin(), order_.end(), k);
    if (it == order_.end()) return;
    order_.erase(it);  // the deque shifts its shorter side
    order_.push_back(k);
  }
  void put(const Key& k, Value v) {
    if (auto it = map_.find(k); it != map_.end()) {
      touch(k);
      it->second = std::move(v);
      return;
    }
    if (map_.size() >= capacity_ && !order_.empty()) {
      map_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(k);
    map_.emplace(k, std::move(v));
  }
  bool contains(const Key& k) const { return map_.count(k) != 0; }
  std::size_t size() const { return map_.size(); }
  std::size_t capacity() const { return capacity_; }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  const std::deque<Key>& order() const { return order_; }

 private:
  std::size_t capacity_;
  std::deque<Key> order_;
  std::unordered_map<Key, Value, Hash> map_;
  std::uint64_t hits_ = 0, misses_ = 0;
};

// Entries of the DOM and tape rooms' row caches (each room owns its own, in its views).
inline constexpr std::size_t kRowCacheCapacity = 64;

// ---- Per-price sums over time buckets ----

// Buckets with from <= start < to of a ring ascending by start (the market's one-second
// buckets), summed per price, saturating.
using PriceWindowSums = std::map<std::uint64_t, core::LevelVolume>;
PriceWindowSums price_window_sums(const std::deque<core::SecondBucket>& ring, std::uint64_t from, std::uint64_t to);

}  // namespace korvid::ui::kit
