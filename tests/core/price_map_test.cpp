/*
 * Runs PriceKeyMap and std::map through the same operations and demands equal contents, so the
 * ordered map acts as the model. Every key set drives 20,000 random steps with full comparisons
 * along the way, and the same pair of maps then goes through copy, move, reassignment and clear. A
 * second test checks that reserving room before and after filling leaves the entries as they were.
 */
#include "korvid/core/price_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>

namespace korvid::core {
namespace {

struct Cell {
  uint64_t a = 0;
  uint32_t b = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using Map = PriceKeyMap<Cell>;

// Equal sizes could hide one key visited twice in place of a lost one, so iteration is collected
// through emplace, which refuses a repeat. Lookup is checked separately, since an entry can be
// iterated yet not be found by its key. A failed ASSERT leaves only this helper; the calling test
// goes on.
void expect_same(const Map& m, const std::map<uint64_t, Cell>& ref) {
  ASSERT_EQ(m.size(), ref.size());
  EXPECT_EQ(m.empty(), ref.empty());
  std::map<uint64_t, Cell> seen;
  for (const auto& [k, v] : m) EXPECT_TRUE(seen.emplace(k, v).second) << "key " << k << " visited twice";
  EXPECT_EQ(seen, ref);
  for (const auto& [k, v] : ref) {
    auto it = m.find(k);
    ASSERT_NE(it, m.end()) << k;
    EXPECT_EQ(it->second, v);
  }
}

// Random operations against an ordered map, over key sets that stress the hashing: a few
// hot keys, keys one tick apart, keys a power of two apart, and the extremes of the range.
TEST(PriceKeyMap, MatchesAnOrderedMap) {
  struct KeySet {
    const char* name;
    uint64_t (*key)(std::mt19937_64&);
  };
  const KeySet sets[] = {
      {"few", [](std::mt19937_64& r) { return 10'000'000 + r() % 50 * 1000; }},
      {"ticks", [](std::mt19937_64& r) { return 6'500'000'000 + r() % 5000; }},
      {"pow2", [](std::mt19937_64& r) { return (r() % 3000) << 20; }},
      {"extremes", [](std::mt19937_64& r) { return r() % 2 ? r() % 4 : UINT64_MAX - r() % 4; }},
      {"any", [](std::mt19937_64& r) { return r(); }},
  };
  for (const KeySet& set : sets) {
    SCOPED_TRACE(set.name);
    std::mt19937_64 rng(11);
    Map m;
    std::map<uint64_t, Cell> ref;
    EXPECT_EQ(m.find(5), m.end());
    EXPECT_FALSE(m.contains(5));
    for (int step = 0; step < 20000; ++step) {
      const uint64_t k = set.key(rng);
      const Cell v{rng(), static_cast<uint32_t>(rng())};
      switch (rng() % 6) {
        case 0:
          m[k].b += 1;
          ref[k].b += 1;
          break;
        case 1:
          m.insert_or_assign(k, v);
          ref.insert_or_assign(k, v);
          break;
        case 2: {
          // A key already present must keep its old cell and report false, unlike insert_or_assign
          // above.
          const bool added = m.try_emplace(k, v).second;
          EXPECT_EQ(added, ref.try_emplace(k, v).second);
          break;
        }
        case 3: EXPECT_EQ(m.contains(k), ref.contains(k)); break;
        case 4:
          if (ref.contains(k)) {
            EXPECT_EQ(m.at(k), ref.at(k));
          } else {
            EXPECT_THROW((void)m.at(k), std::out_of_range);
          }
          break;
        default: m.try_emplace(k).first->second.a += 3; ref[k].a += 3;
      }
      if (step % 4000 == 0) expect_same(m, ref);
    }
    expect_same(m, ref);

    const Map copy = m;  // copies are independent
    const std::map<uint64_t, Cell> ref_before = ref;
    // Key 1 may be absent, in which case this inserts Cell{0, 100}; the copy must show neither a
    // new key nor a changed value.
    m[1].b += 100;
    ref[1].b += 100;
    expect_same(m, ref);
    expect_same(copy, ref_before);

    Map moved = std::move(m);
    expect_same(moved, ref);
    m = moved;  // a moved-from map is usable again
    expect_same(m, ref);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
    m[7] = Cell{1, 2};
    expect_same(m, {{7, Cell{1, 2}}});
  }
}

TEST(PriceKeyMap, ReserveKeepsEntries) {
  Map m;
  m.reserve(0);
  EXPECT_TRUE(m.empty());
  for (uint64_t k = 0; k < 100; ++k) m[k * 1000].a = k;
  m.reserve(5000);
  ASSERT_EQ(m.size(), 100u);
  // Key 0 holds a == 0, like a default cell, but at() throws on a missing key, so its loss would
  // still show.
  for (uint64_t k = 0; k < 100; ++k) EXPECT_EQ(m.at(k * 1000).a, k);
}

}  // namespace
}  // namespace korvid::core
