#include <cmath>
#include <deque>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "korvid/ui/render/text_run.h"

namespace korvid::ui::render {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(WidthKeys, WorkedExample) {
  EXPECT_EQ(fnv1a64("abc"), 0xe71fa2190541574bull);
  EXPECT_EQ(float_bits(13.0f), 0x41500000u);
  EXPECT_EQ(width_key_sans("abc", 13), 0xcc17bbeea9775471ull);
  EXPECT_EQ(width_key_mono("abc", 13), 0xcc17baeea97752beull);
  EXPECT_EQ(fnv1a64(""), kFnvOffset);
}

TEST(LayoutKey, FieldsThatCount) {
  TextRun a;
  a.text = "1 234.5";
  a.size = 13;
  TextRun b = a;
  b.x = 40;
  b.color = 0xffffffff;
  b.max_width = 10;
  b.clip = ClipRect{0, 0, 1, 1};
  EXPECT_EQ(text_layout_key(a), text_layout_key(b));
  EXPECT_EQ(TextLayoutKeyHash{}(text_layout_key(a)), TextLayoutKeyHash{}(text_layout_key(b)));
  TextRun c = a;
  c.bold = true;
  EXPECT_NE(text_layout_key(a), text_layout_key(c));
  TextRun d = a;
  d.family = "";
  EXPECT_NE(text_layout_key(a), text_layout_key(d));  // empty family is not no family
  TextRun e = a;
  e.size = -0.0f;
  TextRun f = a;
  f.size = 0.0f;
  EXPECT_NE(text_layout_key(e), text_layout_key(f));  // sizes compare bit for bit
}

TEST(RunQueue, PushAndDropInRect) {
  TextQueues q;
  push_text_run_at(q, "a", 10, 10, 13, 1, ClipRect{0, 0, 5, 5});
  text_queue_push_clipped(q, "edge", 110, 60, 13, 2);  // exactly on the right/bottom edge
  text_queue_push_clipped(q, "outside", 110.01f, 20, 13, 3);
  text_queue_push_clipped(q, "nan", kNaN, 20, 13, 4);
  text_queue_push_clipped(q, "", 50, 50, 13, 5);
  TextRun over;
  over.x = 20;
  over.y = 20;
  text_queue_push_overlay(q, over);
  EXPECT_TRUE(std::isinf(q.main[1].max_width));
  EXPECT_FALSE(q.main[1].clip.has_value());
  EXPECT_TRUE(q.main[0].clip.has_value());

  text_queue_drop_in_rect(q, 10, 10, 100, 50);
  ASSERT_EQ(q.main.size(), 2u);
  EXPECT_EQ(q.main[0].text, "outside");
  EXPECT_EQ(q.main[1].text, "nan");
  EXPECT_EQ(q.overlay.size(), 1u);
}

TextLayoutKey key(int i) {
  TextLayoutKey k;
  k.text = std::to_string(i);
  k.size_bits = float_bits(13);
  return k;
}

TEST(LayoutCache, EvictsOldestInsertion) {
  LayoutCache<int> c;
  for (int i = 0; i < 4096; ++i) c.put(key(i), i);
  EXPECT_EQ(c.size(), 4096u);
  ASSERT_NE(c.find(key(0)), nullptr);  // a lookup does not refresh the key
  c.put(key(4096), 4096);
  EXPECT_EQ(c.size(), 4096u);
  EXPECT_FALSE(c.contains(key(0)));
  EXPECT_TRUE(c.contains(key(1)));
  EXPECT_EQ(c.inserted(), 4097u);

  // Replacing a present key moves it to the back without counting an insertion.
  c.put(key(1), -1);
  EXPECT_EQ(*c.find(key(1)), -1);
  EXPECT_EQ(c.inserted(), 4097u);
  EXPECT_EQ(c.recent().back(), key(1));
  c.put(key(5000), 5000);
  EXPECT_FALSE(c.contains(key(2)));
  EXPECT_TRUE(c.contains(key(1)));
}

// A layout the frame queues is kept while an older one is not queued: it goes to the back.
// When the frame queues all the cache holds, its own oldest goes, as without frames.
TEST(LayoutCache, KeepsWhatTheFrameQueues) {
  LayoutCache<int> c(4);
  for (int i = 0; i < 4; ++i) c.put(key(i), i);
  c.begin_frame();
  ASSERT_NE(c.mark_queued(key(0)), nullptr);
  EXPECT_EQ(*c.mark_queued(key(2)), 2);
  EXPECT_EQ(c.mark_queued(key(9)), nullptr);
  EXPECT_EQ(*c.put(key(4), 4), 4);
  EXPECT_TRUE(c.contains(key(0)));
  EXPECT_FALSE(c.contains(key(1)));
  c.put(key(5), 5);  // 2 is queued, 3 is not
  EXPECT_TRUE(c.contains(key(2)));
  EXPECT_FALSE(c.contains(key(3)));
  EXPECT_FALSE(c.evicted_queued());
  EXPECT_EQ(c.recent(), (std::deque<TextLayoutKey>{key(0), key(4), key(2), key(5)}));

  c.put(key(6), 6);  // all four queued this frame: the oldest goes
  EXPECT_FALSE(c.contains(key(0)));
  EXPECT_TRUE(c.evicted_queued());

  c.begin_frame();  // a new frame queues nothing yet: insertion order again
  EXPECT_FALSE(c.evicted_queued());
  c.put(key(7), 7);
  EXPECT_FALSE(c.contains(key(4)));
  EXPECT_EQ(c.size(), 4u);
  EXPECT_EQ(c.inserted(), 8u);
}

TEST(TextAreas, BoundsAndViewport) {
  EXPECT_EQ(text_area_bounds(ClipRect{10.7f, 5.2f, 100.9f, 40.5f}, 800, 600), (TextBounds{10, 5, 100, 40}));
  EXPECT_EQ(text_area_bounds(std::nullopt, 800.5f, 600), (TextBounds{0, 0, 800, 600}));
  EXPECT_EQ(text_area_bounds(ClipRect{kNaN, -3.9f, kInf, 3.9f}, 0, 0),
            (TextBounds{0, -3, std::numeric_limits<std::int32_t>::max(), 3}));
  EXPECT_EQ(viewport_extent(-5), 0u);
  EXPECT_EQ(viewport_extent(kNaN), 0u);
  EXPECT_EQ(viewport_extent(1e20f), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(viewport_extent(799.9f), 799u);

  TextRun r;
  EXPECT_EQ(run_wrap_width(r, 640), 640.0f);
  r.max_width = -4;
  EXPECT_EQ(run_wrap_width(r, 640), 0.0f);
  r.max_width = 55;
  EXPECT_EQ(run_wrap_width(r, 640), 55.0f);
}

}  // namespace
}  // namespace korvid::ui::render
