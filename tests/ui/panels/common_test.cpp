#include <string>

#include <gtest/gtest.h>

#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels {
namespace {

TEST(LruCache, EvictsTheLeastRecentlyUsed) {
  LruCache<int, std::string> c(2);
  c.insert(1, "a");
  c.insert(2, "b");
  ASSERT_NE(c.get(1), nullptr);  // 1 is now the most recent
  c.insert(3, "c");              // evicts 2
  EXPECT_EQ(c.get(2), nullptr);
  EXPECT_EQ(*c.get(1), "a");
  c.insert(1, "A");  // a present key: replaced and made the most recent
  c.insert(4, "d");  // evicts 3
  EXPECT_EQ(c.get(3), nullptr);
  EXPECT_EQ(*c.get(1), "A");
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ((LruCache<int, int>().capacity()), 64u);
}

TEST(FixedAdvance, CountsCodePoints) {
  EXPECT_EQ(utf8_chars("100.25"), 6u);
  EXPECT_EQ(utf8_chars("●×3"), 3u);
  EXPECT_FLOAT_EQ(fixed_text_width("ab", 13), 2 * 0.60205078125f * 13);
}

}  // namespace
}  // namespace korvid::ui::panels
