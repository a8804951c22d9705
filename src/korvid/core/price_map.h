// A hash map from price keys to small trivially copyable values, for the per-price volume
// maps that every live print updates twice. Open addressing with linear probing and
// multiplicative hashing: a look-up of a hot key is one multiply and, mostly, one compare.
// Iteration order is unspecified, as with any hash map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace korvid::core {

template <class V>
class PriceKeyMap {
  static_assert(std::is_trivially_copyable_v<V> && std::is_trivially_destructible_v<V>);

 public:
  using key_type = uint64_t;
  using mapped_type = V;
  using value_type = std::pair<const uint64_t, V>;

 private:
  union Slot {
    Slot() {}
    value_type kv;
  };

  template <bool Const>
  class Iter {
    using Map = std::conditional_t<Const, const PriceKeyMap, PriceKeyMap>;
    Map* map_ = nullptr;
    size_t i_ = 0;
    void skip() {
      while (i_ < map_->capacity_ && !map_->used_[i_]) ++i_;
    }

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PriceKeyMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    Iter() = default;
    Iter(Map* map, size_t i, bool skip_free) : map_(map), i_(i) {
      if (skip_free) skip();
    }
    operator Iter<true>() const { return Iter<true>(map_, i_, false); }  // iterator to const_iterator
    reference operator*() const { return map_->slots_[i_].kv; }
    pointer operator->() const { return &map_->slots_[i_].kv; }
    Iter& operator++() {
      ++i_;
      skip();
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
  };

 public:
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  PriceKeyMap() = default;
  PriceKeyMap(const PriceKeyMap& o) { copy_from(o); }
  PriceKeyMap(PriceKeyMap&& o) noexcept { take(o); }
  PriceKeyMap& operator=(const PriceKeyMap& o) {
    if (this != &o) {
      release();
      copy_from(o);
    }
    return *this;
  }
  PriceKeyMap& operator=(PriceKeyMap&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~PriceKeyMap() = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    if (used_) std::fill(used_.get(), used_.get() + capacity_, uint8_t{0});
    size_ = 0;
  }
  // Room for n keys without growing.
  void reserve(size_t n) {
    size_t cap = capacity_ == 0 ? kMinCapacity : capacity_;
    while (n > max_load(cap)) cap *= 2;
    if (cap != capacity_) rehash(cap);
  }

  iterator begin() { return iterator(this, 0, true); }
  iterator end() { return iterator(this, capacity_, false); }
  const_iterator begin() const { return const_iterator(this, 0, true); }
  const_iterator end() const { return const_iterator(this, capacity_, false); }

  iterator find(uint64_t key) {
    const size_t i = find_index(key);
    return i == kNone ? end() : iterator(this, i, false);
  }
  const_iterator find(uint64_t key) const {
    const size_t i = find_index(key);
    return i == kNone ? end() : const_iterator(this, i, false);
  }
  bool contains(uint64_t key) const { return find_index(key) != kNone; }
  V& at(uint64_t key) {
    const size_t i = find_index(key);
    if (i == kNone) throw std::out_of_range("PriceKeyMap::at: no such key");
    return slots_[i].kv.second;
  }
  const V& at(uint64_t key) const { return const_cast<PriceKeyMap*>(this)->at(key); }
  V& operator[](uint64_t key) { return try_emplace(key).first->second; }

  // The entry of key, created as V(args...) when new.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(uint64_t key, Args&&... args) {
    auto [i, found] = slot_for(key);
    if (!found) {
      std::construct_at(&slots_[i].kv, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<Args>(args)...));
      used_[i] = 1;
      ++size_;
    }
    return {iterator(this, i, false), !found};
  }
  std::pair<iterator, bool> insert_or_assign(uint64_t key, const V& v) {
    auto r = try_emplace(key, v);
    if (!r.second) r.first->second = v;
    return r;
  }

 private:
  static constexpr size_t kMinCapacity = 16;
  static constexpr size_t kNone = SIZE_MAX;
  static size_t max_load(size_t cap) { return cap / 4 * 3; }

  // Fibonacci hashing: the top bits of key times 2^64/phi. Price keys that differ only in
  // their low digits, or by multiples of a power of two, still spread over the table.
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  size_t find_index(uint64_t key) const {
    if (capacity_ == 0) return kNone;
    for (size_t i = home(key);; i = (i + 1) & (capacity_ - 1)) {
      if (!used_[i]) return kNone;
      if (slots_[i].kv.first == key) return i;
    }
  }

  // The slot holding key, or the free slot where it goes (growing first when needed).
  std::pair<size_t, bool> slot_for(uint64_t key) {
    if (capacity_ == 0) rehash(kMinCapacity);
    for (;;) {
      size_t i = home(key);
      for (;; i = (i + 1) & (capacity_ - 1)) {
        if (!used_[i]) break;
        if (slots_[i].kv.first == key) return {i, true};
      }
      if (size_ + 1 <= max_load(capacity_)) return {i, false};
      rehash(capacity_ * 2);
    }
  }

  void rehash(size_t cap) {
    std::unique_ptr<Slot[]> old_slots = std::move(slots_);
    std::unique_ptr<uint8_t[]> old_used = std::move(used_);
    const size_t old_cap = capacity_;
    slots_ = std::make_unique<Slot[]>(cap);
    used_ = std::make_unique<uint8_t[]>(cap);  // zeroed: every slot free
    capacity_ = cap;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(cap));
    size_ = 0;
    for (size_t j = 0; j < old_cap; ++j) {
      if (!old_used[j]) continue;
      size_t i = home(old_slots[j].kv.first);
      while (used_[i]) i = (i + 1) & (capacity_ - 1);
      std::construct_at(&slots_[i].kv, old_slots[j].kv);
      used_[i] = 1;
      ++size_;
    }
  }

  void copy_from(const PriceKeyMap& o) {
    if (o.capacity_ == 0) return;
    slots_ = std::make_unique<Slot[]>(o.capacity_);
    used_ = std::make_unique<uint8_t[]>(o.capacity_);
    capacity_ = o.capacity_;
    shift_ = o.shift_;
    size_ = o.size_;
    for (size_t i = 0; i < capacity_; ++i) {
      used_[i] = o.used_[i];
      if (used_[i]) std::construct_at(&slots_[i].kv, o.slots_[i].kv);
    }
  }

  void take(PriceKeyMap& o) {
    slots_ = std::move(o.slots_);
    used_ = std::move(o.used_);
    capacity_ = std::exchange(o.capacity_, 0);
    shift_ = std::exchange(o.shift_, 64);
    size_ = std::exchange(o.size_, 0);
  }

  void release() {
    slots_.reset();
    used_.reset();
    capacity_ = 0;
    shift_ = 64;
    size_ = 0;
  }

  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<uint8_t[]> used_;
  size_t capacity_ = 0;  // a power of two, or 0 before the first insertion
  unsigned shift_ = 64;
  size_t size_ = 0;
};

}  // namespace korvid::core
