/*
 * Draws each widget into the fixture's lists and reads back the rectangles and texts it queued.
 * Rectangles are kept in paint order, so the tests find an outline at the front and a hover tint
 * or separator by its place. The pointer position is passed to the draw calls, which makes hover a
 * matter of numbers. Toolbar hits and scrollbar dragging are plain functions and are checked by
 * their results.
 */
#include "korvid/ui/kit/widgets.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/kit/kit_fixture.h"

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit {
namespace {

using testing::test_metrics;
struct KitWidgets : testing::DrawFixture {
  void SetUp() override { testing::DrawFixture::SetUp(); }
};

TEST_F(KitWidgets, ButtonStylesRadiiAndHover) {
  const Rect r{10, 10, 100, 24};
  // The button covers x from 10 to 110, so a px of 50 hovers it and 0 does not; the pointer's y is
  // inside in both cases.
  struct Case {
    float corner;
    ButtonStyle style;
    float px;
    size_t rects;
    float fill_radius;
  } cases[] = {
      {12, ButtonStyle::Primary, 0, 2, 10},   {0, ButtonStyle::Secondary, 0, 2, 0}, {6, ButtonStyle::Flat, 0, 0, 0},
      {6, ButtonStyle::Flat, 50, 1, 5},       {6, ButtonStyle::Danger, 50, 3, 5},
  };
  for (const auto& c : cases) {
    list.rects.clear();
    text->queues.main.clear();
    const UiMetrics m = test_metrics(c.corner);
    draw_themed_button(list, *text, r, "OK", c.style, m, c.px, 20);
    // Primary, Secondary and Danger draw an outline and a fill, and hover adds a tint as a third
    // rectangle. Flat has neither outline nor fill, so it draws nothing at rest and only the tint
    // under the pointer.
    ASSERT_EQ(list.rects.size(), c.rects) << int(c.style);
    ASSERT_EQ(text->queues.main.size(), 1u);
    if (c.rects >= 2) {
      EXPECT_EQ(list.rects[0].shape[1], c.fill_radius + 1);  // the outline 1 px out
      EXPECT_EQ(list.rects[0].pos[0], 9);
      EXPECT_EQ(list.rects[1].shape[1], c.fill_radius);
    }
    if (c.px == 50) {  // hover tint last: white, 10/255 flat, 4/255 otherwise
      EXPECT_FLOAT_EQ(list.rects.back().color[3], (c.style == ButtonStyle::Flat ? 10 : 4) / 255.0f);
      EXPECT_EQ(list.rects.back().shape[1], c.fill_radius);
    }
  }
}

TEST_F(KitWidgets, CheckBoxHoverTakesGapAndLabel) {
    const CheckItem item{"Сетка", true};
  const float lw = render::text_width_cached(*text, item.label, m.font_size_normal);
  // The hover area is the label's width plus 22 px for the box and the gap. At 21.5 past the label
  // width the pointer is inside; at 22 it is outside, because the right edge is excluded.
  draw_labelled_toggle(item, 10, 10, m, 10 + lw + 21.5f, 12, list, *text);
  ASSERT_EQ(list.rects.size(), 4u);  // tint, box, two strokes
  EXPECT_EQ(list.rects[0].pos[0], 8);
  EXPECT_EQ(text->queues.main[0].color, m.text_primary);
  list.rects.clear();
  text->queues.main.clear();
  draw_labelled_toggle({"Сетка", false}, 10, 10, m, 10 + lw + 22, 12, list, *text);
  ASSERT_EQ(list.rects.size(), 2u);  // no tint: box and inner box
  EXPECT_EQ(text->queues.main[0].color, m.text_secondary);
}

// Every check box of the program is one drawing: the trading panel's and the order form's boxes
// (draw_checkbox) are the settings windows' (draw_labelled_toggle), and on is never off.
TEST_F(KitWidgets, OneCheckBoxDrawingWithOnAndOffApart) {
  // Draws one box by either function and returns a copy of its rectangles, so that the next call
  // may clear the list.
  auto box_of = [&](bool checked, bool labelled) {
    list.rects.clear();
    text->queues.main.clear();
    // The toggle takes the position of the box itself, while draw_checkbox takes a row and places
    // the box in it, hence y 13 against 10. The pointer at -100 keeps the hover tint out of the
    // comparison.
    if (labelled) draw_labelled_toggle({"x", checked}, 10, 13, m, -100, -100, list, *text);
    else draw_checkbox({10, 10, 120, 20}, checked, "x", 12, m, list, *text);
    return list.rects;
  };
  // Comparing bytes covers every field of the instance, position and radius as well as colour,
  // including fields added later.
  auto same = [](const std::vector<render::RectInstance>& a, const std::vector<render::RectInstance>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
    return true;
  };
  const auto on = box_of(true, false), off = box_of(false, false);
  EXPECT_TRUE(same(on, box_of(true, true)));
  EXPECT_TRUE(same(off, box_of(false, true)));
  EXPECT_FALSE(same(on, off));
  EXPECT_EQ(on.front().color[0], render::rgba_to_linear(m.accent).r);  // on: the accent fill
}

TEST_F(KitWidgets, ResetCrossSwatchAndSection) {
    draw_reset_cross(false, 0, 0, m, 8, 10, list);
  ASSERT_EQ(list.rects.size(), 2u);  // muted, untinted even under the pointer
  EXPECT_EQ(list.rects[0].color[0], render::rgba_to_linear(m.text_muted).r);
  list.rects.clear();
  draw_reset_cross(true, 0, 0, m, 8, 10, list);
  // The third rectangle is the hover tint, drawn only when the cross is active.
  EXPECT_EQ(list.rects.size(), 3u);

  list.rects.clear();
  const SwatchValue fallback{std::nullopt, render::packed_rgba(0x5b, 0x8c, 0xff, 0x40)};
  draw_color_swatch(fallback, 0, 0, m, -5, -5, true, list, *text);
  EXPECT_EQ(list.rects.size(), 2u);
  // The text shows red, green and blue only; the alpha of 0x40 is left out.
  EXPECT_EQ(text->queues.main.back().text, "#5B8CFF");
  list.rects.clear();
  // With no colour at all the digits are replaced by dashes and the box is crossed by a diagonal
  // made of 18 small rectangles.
  draw_color_swatch({}, 0, 0, m, 5, 5, true, list, *text);
  EXPECT_EQ(list.rects.size(), 1u + 2u + 18u);  // ring, bordered box, diagonal
  EXPECT_EQ(text->queues.main.back().text, "#------");

  list.rects.clear();
  draw_section_header({"Общие", true}, 0, 0, 200, m, 10, 10, list, *text);
  EXPECT_EQ(list.rects.size(), 1u + 2u + 1u);  // tint, chevron, separator
  EXPECT_EQ(list.rects.back().pos[1], 21);
}

TEST_F(KitWidgets, FramedLabelChipsToolbarAndDrag) {
    // An empty label still queues its text, so the frame and the text position can be checked
    // without measuring any letters.
    draw_framed_label("", {0, 10, 60, 20}, 13, m, list, *text);
  EXPECT_EQ(list.rects.size(), 5u);
  ASSERT_EQ(text->queues.main.size(), 1u);
  EXPECT_EQ(text->queues.main[0].y, 10 + 20 / 2.0f);  // no ink: y + h / 2
  ASSERT_TRUE(text->queues.main[0].clip);

  list.rects.clear();
  text->queues.main.clear();
  const PackedRgba own = render::packed_rgba(0, 200, 100, 255);
  draw_chip_button({0, 0, 80, 22}, "Спот", 13, false, true, m, list, *text, own);
  // The border is a full box in the border colour with a second box over it, not four thin lines.
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[0].color[1], render::rgba_to_linear(own).g);  // custom border kept
  EXPECT_EQ(list.rects[1].color[0], render::rgba_to_linear(m.panel_background).r);  // never filled
  EXPECT_EQ(text->queues.main[0].color, m.text_muted);
  EXPECT_GE(text->queues.main[0].x, 0);
  EXPECT_LT(text->queues.main[0].x, 40);  // centred by its ink

  // Hovered with its own colour: an opaque tint over the background, so the label in that
  // colour stays readable over the border box under it.
  list.rects.clear();
  text->queues.main.clear();
  draw_chip_button({0, 0, 80, 22}, "Пауза", 13, true, true, m, list, *text, own);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[1].color[3], 1.0f);
  EXPECT_LT(list.rects[1].color[1], render::rgba_to_linear(own).g / 2);
  EXPECT_EQ(text->queues.main[0].color, own);

  // The two buttons are separated by a gap around x 160 to 162, where a click hits neither.
  const std::vector<ToolbarItem> items = {{"Connect", 0, true}, {"Window", 1, false}};
  EXPECT_EQ(main_toolbar_hit(items, 100, 3), 0u);
  EXPECT_EQ(main_toolbar_hit(items, 160, 10), std::nullopt);
  EXPECT_EQ(main_toolbar_hit(items, 162, 10), std::nullopt);
  EXPECT_EQ(main_toolbar_hit(items, 164, 10), 1u);  // disabled buttons still hit
  EXPECT_EQ(main_toolbar_hit(items, 100, 25), std::nullopt);
  EXPECT_EQ(main_toolbar_hit({}, 100, 10), std::nullopt);

  const Rect track{0, 0, 8, 100};
  EXPECT_EQ(scrollbar_drag_offset(track, 100, 10, 0), 0u);
  // With 10 of 100 rows visible the last offset is 100 - 10 = 90, reached at the end of the track;
  // the middle gives half of that, 45. When all rows fit there is nothing to scroll and the offset
  // stays 0.
  EXPECT_EQ(scrollbar_drag_offset(track, 100, 10, 100), 90u);
  EXPECT_EQ(scrollbar_drag_offset(track, 100, 10, 50), 45u);
  EXPECT_EQ(scrollbar_drag_offset(track, 10, 10, 50), 0u);
}

}  // namespace
}  // namespace korvid::ui::kit
