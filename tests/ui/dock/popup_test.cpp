#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvid/ui/dock/popup.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {
namespace {

TEST(PopupPlace, FlipsAndKeepsTheMargin) {
  const Rect box{0, 0, 1000, 800};
  struct Case {
    float x, y, w, h;
    Rect want;
  } cases[] = {
      {950, 50, 200, 100, {750, 50, 200, 100}},    // no room at the right: opens to the left
      {10, 790, 200, 300, {10, 490, 200, 300}},    // no room below: opens above
      {10, 790, 200, 900, {10, 4, 200, 900}},      // taller than the box: at its top + 4
      {500, 10, 1200, 50, {4, 10, 1200, 50}},      // wider than the box: at its left + 4
      {1, 1, 50, 50, {4, 4, 50, 50}},              // never closer than 4 px to the start
      {796, 100, 200, 50, {796, 100, 200, 50}},      // ends exactly on the 996 limit: fits
      {796.5f, 100, 200, 50, {596.5f, 100, 200, 50}},  // just past it: flips
  };
  for (const Case& c : cases) EXPECT_EQ(popup_place_in_rect(c.x, c.y, c.w, c.h, box), c.want) << c.x << "," << c.y;
  // Offset containers count from their own start.
  EXPECT_EQ(popup_place_in_rect(0, 0, 10, 10, Rect{100, 200, 50, 50}), (Rect{104, 204, 10, 10}));
}

TEST(LadderScroll, KeepsThePositionInsideTheRows) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    float offset;
    std::int64_t index;
    float b;
    std::uint64_t total, visible;
    LadderScroll want;
  } cases[] = {
      {1300, 5, 18, 100, 30, {2, 1246}},  // largest offset 1260: three rows back
      {-20, 5, 18, 100, 30, {7, 16}},     // two rows forward
      {1260, 5, 18, 100, 30, {5, 1260}},  // exactly the largest offset stays
      {100, 5, 0, 100, 30, {5, 0}},       // no row extent
      {100, 5, 18, 0, 30, {5, 0}},        // no rows
      {100, 5, -1, 100, 30, {5, 0}},
      {100, 5, std::nanf(""), 100, 30, {5, 0}},
      {std::nanf(""), 5, 18, 100, 30, {5, 0}},  // a broken offset never reaches the ladder
      {inf, 5, 18, 100, 30, {5, 0}},
      {-inf, 5, 18, 100, 30, {5, 0}},
      {5000, 2, 18, 100, 30, {0, 1260}},   // would pass the first row: top at the largest offset
      {5000, -3, 18, 100, 30, {-3, 1260}},  // a negative index is kept
      {40, 9, 18, 10, 30, {7, 4}},         // fewer rows than fit: largest offset 0, then one row on
      // Far outside: counted, not walked, and the index saturates.
      {-3e38f, 0, 1e-30f, 100, 30, {max, 0}},
      {-1e9f, max - 1, 18, 100, 30, {max, 0}},
  };
  for (const Case& c : cases) {
    LadderScroll got = ladder_scroll_normalize(c.offset, c.index, c.b, c.total, c.visible);
    EXPECT_EQ(got.index, c.want.index) << c.offset << " " << c.index;
    if (c.want.index != max) {
      EXPECT_NEAR(got.offset, c.want.offset, 1e-3) << c.offset << " " << c.index;
    }
    EXPECT_TRUE(std::isfinite(got.offset) && got.offset >= 0) << got.offset;
  }
}

TEST(GlyphCell, HighlightEdgesAndClip) {
  auto text = render::text_measure_context_new();
  const render::LinearColor hi{1, 1, 1, 10.0f / 255};
  render::DrawList list;
  list.reset(800, 600);
  draw_glyph_cell(list, *text, 100, 50, "+", 12, 0xff00ff00, 122, 68, hi);  // bottom-right corner
  ASSERT_EQ(list.rects.size(), 1u);
  EXPECT_EQ(list.rects[0].pos[0], 100);
  EXPECT_EQ(list.rects[0].size[0], 22);
  EXPECT_EQ(list.rects[0].size[1], 18);
  EXPECT_EQ(list.rects[0].color[3], hi.a);
  ASSERT_EQ(text->queues.main.size(), 1u);
  const auto& run = text->queues.main[0];
  EXPECT_FLOAT_EQ(run.x, 100 + (22 - render::text_width_cached(*text, "+", 12)) / 2);
  EXPECT_FLOAT_EQ(run.y, 50 + 3);
  EXPECT_FALSE(run.clip);

  draw_glyph_cell(list, *text, 100, 50, "+", 12, 0xff00ff00, 122.5f, 60, hi);  // outside
  EXPECT_EQ(list.rects.size(), 1u);

  list.clip = render::ClipRect{110, 0, 800, 60};  // cuts the left and bottom
  draw_glyph_cell(list, *text, 100, 50, "−", 12, 0xff00ff00, 101, 51, hi);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[1].pos[0], 110);
  EXPECT_EQ(list.rects[1].size[0], 12);
  EXPECT_EQ(list.rects[1].size[1], 10);
  list.clip = render::ClipRect{0, 0, 50, 50};  // none of the cell left: glyph only
  draw_glyph_cell(list, *text, 100, 50, "−", 12, 0xff00ff00, 101, 51, hi);
  EXPECT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(text->queues.main.size(), 4u);
}

}  // namespace
}  // namespace korvid::ui::dock
