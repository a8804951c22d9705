#include <string>

#include <gtest/gtest.h>

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels {
namespace {

// The row caches of the panels: the least recently used entry goes first.
TEST(RowCache, EvictsTheLeastRecentlyUsed) {
  kit::LruCache<int, std::string> c(2);
  c.put(1, "a");
  c.put(2, "b");
  ASSERT_NE(c.get(1), nullptr);  // 1 is now the most recent
  c.put(3, "c");                 // evicts 2
  EXPECT_EQ(c.get(2), nullptr);
  EXPECT_EQ(*c.get(1), "a");
  c.put(1, "A");  // a present key: replaced and made the most recent
  c.put(4, "d");  // evicts 3
  EXPECT_EQ(c.get(3), nullptr);
  EXPECT_EQ(*c.get(1), "A");
  EXPECT_EQ(c.size(), 2u);
}

TEST(FixedAdvance, CountsCodePoints) {
  EXPECT_EQ(utf8_chars("100.25"), 6u);
  EXPECT_EQ(utf8_chars("●×3"), 3u);
  EXPECT_FLOAT_EQ(fixed_text_width("ab", 13), 2 * 0.60205078125f * 13);
}

}  // namespace
}  // namespace korvid::ui::panels
