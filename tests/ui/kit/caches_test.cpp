#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/kit/status_bar_draw.h"
#include "korvid/ui/kit/widgets.h"
#include "ui/kit/kit_fixture.h"

namespace korvid::ui::kit {
namespace {

// A DOM key as the DOM panel builds it, compared bit for bit.
struct DomKey {
  std::string symbol;
  uint64_t panel = 0;
  float view = 0;
  friend bool operator==(const DomKey& a, const DomKey& b) {
    return a.symbol == b.symbol && a.panel == b.panel && std::memcmp(&a.view, &b.view, sizeof(float)) == 0;
  }
};
struct DomKeyHash {
  size_t operator()(const DomKey& k) const { return std::hash<std::string>()(k.symbol) ^ k.panel; }
};
using Cache = LruCache<DomKey, int, DomKeyHash>;

TEST(RowsCache, EvictsTheLeastRecentlyGot) {
  Cache c(3);
  for (uint64_t i = 0; i < 3; ++i) c.put({"SBER", i, 0}, static_cast<int>(i));
  ASSERT_NE(c.get({"SBER", 0, 0}), nullptr);  // the oldest insertion is now the newest use
  EXPECT_EQ(c.get({"GAZP", 0, 0}), nullptr);  // a miss changes no order
  c.put({"SBER", 3, 0}, 3);
  EXPECT_TRUE(c.contains({"SBER", 0, 0}));
  EXPECT_FALSE(c.contains({"SBER", 1, 0}));
  EXPECT_EQ(c.hits(), 1u);
  EXPECT_EQ(c.misses(), 1u);

  c.put({"SBER", 2, 0}, 20);  // a put of a present key replaces and protects it
  c.put({"SBER", 4, 0}, 4);
  EXPECT_EQ(*c.get({"SBER", 2, 0}), 20);
  EXPECT_FALSE(c.contains({"SBER", 0, 0}));
  EXPECT_EQ(c.size(), 3u);

  // 0 and -0 are different keys; one NaN pattern matches itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  c.put({"X", 9, nan}, 1);
  EXPECT_NE(c.get({"X", 9, nan}), nullptr);
  c.put({"Y", 9, 0.0f}, 1);
  EXPECT_EQ(c.get({"Y", 9, -0.0f}), nullptr);
}

TEST(KitCaches, WindowSums) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const uint32_t max32 = std::numeric_limits<uint32_t>::max();
  // Cells: price, buy, sell, buy count, sell count; buckets ascend by their second.
  std::deque<core::SecondBucket> ring = {{{{1, 5, 5, 1, 1}}, 10},
                                         {{{1, max, 1, 1, 0}, {2, 1, 2, 3, 4}}, 20},
                                         {{{2, 0, 0, max32, 1}}, 25},
                                         {{{1, 1, 1, 1, 1}}, 30}};
  auto s = price_window_sums(ring, 15, 30);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].total, max);
  EXPECT_EQ(s[1].buy, max);
  EXPECT_EQ(s[2], (core::LevelVolume{2, 3, 2, 1, 5, max32}));
  EXPECT_TRUE(price_window_sums(ring, 0, 10).empty());
  EXPECT_EQ(price_window_sums(ring, 0, 11).at(1).total, 10u);
}

struct Chip {
  std::string label;
  uint64_t index = 0;
  uint8_t state = 0;
};
struct Slot {
  float x = 0, w = 0;
  uint64_t index = 0;
};

struct KitStatusBar : testing::DrawFixture {};

TEST_F(KitStatusBar, ChipsFromTheLayoutAndThePlaceholder) {
  const Rect bar{0, 576, 800, 24};
  draw_status_bar(std::vector<Chip>{}, std::vector<Slot>{}, bar, {"ok", false, true}, 13, m, 0, 0, *text, list);
  EXPECT_EQ(list.rects.size(), 2u);
  ASSERT_EQ(text->queues.main.size(), 2u);
  EXPECT_EQ(text->queues.main[0].color, m.connected);
  EXPECT_EQ(text->queues.main[1].text, "Подключения…");

  list.rects.clear();
  text->queues.main.clear();
  const std::vector<Chip> chips = {{"QUIK", 0, 0}, {"Демо", 1, 3}};
  const std::vector<Slot> slots = {{8, 60, 0}, {72, 60, 1}};
  draw_status_bar(chips, slots, bar, {"", true, false}, 13, m, 10, 590, *text, list);
  // fill, top line, then per chip: pill (+ hover tint on the first), dot
  ASSERT_EQ(list.rects.size(), 2u + 3u + 2u);
  EXPECT_EQ(list.rects[2].pos[1], 578);
  EXPECT_EQ(list.rects[2].size[1], 20);
  EXPECT_EQ(list.rects[2].shape[1], 10);  // half the smaller side
  EXPECT_FLOAT_EQ(list.rects[4].pos[0], 15);
  ASSERT_EQ(text->queues.main.size(), 3u);
  EXPECT_EQ(text->queues.main[1].color, m.text_primary);  // hovered
  EXPECT_EQ(text->queues.main[2].color, m.text_muted);    // state 3
  EXPECT_EQ(text->queues.main[2].x, 72 + 18);
  EXPECT_EQ(status_chip_dot_color(4, m), m.mid_color);

  list.rects.clear();
  text->queues.main.clear();
  draw_status_bar(chips, std::vector<Slot>{}, {0, 0, 20, 24}, {"x", false, false}, 13, m, 0, 0, *text, list);
  EXPECT_EQ(text->queues.main.size(), 1u);  // too narrow: no chip and no placeholder
}

TEST(KitDefaults, Toolbar) {
  EXPECT_EQ(toolbar_state_default(std::nullopt, false, false).status_label, "OFFLINE");
  EXPECT_EQ(toolbar_state_default(std::nullopt, true, true).status_label, "ДЕМО");
  const auto live = toolbar_state_default("Binance", true, false);
  EXPECT_EQ(live.status_label, "LIVE");
  ASSERT_EQ(live.items.size(), 3u);
  EXPECT_EQ(live.items[2], (ToolbarItem{"Settings", 2, true}));
}

}  // namespace
}  // namespace korvid::ui::kit
