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
