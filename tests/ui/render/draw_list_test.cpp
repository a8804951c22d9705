/*
 * Checks the instances that the drawing helpers append to a DrawList, without drawing anything.
 * Each test pushes shapes and reads back position, size, colour and the shape slots, where
 * shape[0] holds the mode and shape[1] the radius or half width. Lists are reused within a test,
 * so rects and clip must be cleared between steps or the counts include earlier shapes. Colour
 * conversion and the metrics derived from a theme are covered first, as the shapes carry linear
 * colours.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "korvid/ui/render/color.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Color, LinearConversion) {
  EXPECT_EQ(rgba_to_linear(packed_rgba(0, 0, 0, 255)), (LinearColor{0, 0, 0, 1}));
  EXPECT_EQ(rgba_to_linear(packed_rgba(255, 255, 255, 128)), (LinearColor{1, 1, 1, 128.0f / 255}));
  // 10/255 lies under the 0.04045 knee, 11/255 above it.
  EXPECT_FLOAT_EQ(srgb_channel_to_linear(10), 10.0f / 255 / 12.92f);
  // The two branches meet near the knee, so a wrong threshold would show only in values this close
  // to it.
  EXPECT_FLOAT_EQ(srgb_channel_to_linear(11), std::pow((11.0f / 255 + 0.055f) / 1.055f, 2.4f));
  // Alpha is scaled but not converted, and the colour is not multiplied by it: red stays 0.2158605
  // at alpha 0.
  LinearColor mid = rgba_to_linear(packed_rgba(128, 0, 64, 0));
  EXPECT_NEAR(mid.r, 0.2158605f, 1e-6);
  EXPECT_NEAR(mid.b, 0.0512695f, 1e-6);
  EXPECT_EQ(mid.a, 0.0f);
}

TEST(UiMetrics, DerivedFromTheme) {
  ThemeValues t;
  t.panel_background = packed_rgba(26, 30, 38, 255);
  UiMetrics m = derive_header_style(t);
  EXPECT_EQ(m.header_fill, packed_rgba(39, 42, 50, 255));
  EXPECT_EQ(m.control_fill, packed_rgba(40, 44, 51, 255));
  EXPECT_EQ(m.accent, packed_rgba(91, 140, 255, 255));
  struct Case {
    float in, out;
  };
  // Finite radii are held between 0 and 12. NaN and infinity fall back to 6, since a plain clamp
  // would let NaN through.
  for (Case c : {Case{20, 12}, Case{-1, 0}, Case{kNaN, 6}, Case{kInf, 6}, Case{4.5f, 4.5f}}) {
    t.corner_radius = c.in;
    EXPECT_EQ(derive_header_style(t).corner_radius, c.out) << c.in;
  }
}

// Returns a reference into the list, so it is valid only until the next push or clear.
const RectInstance& only(const DrawList& l) {
  EXPECT_EQ(l.rects.size(), 1u);
  return l.rects.front();
}

TEST(Primitives, FillRectMinimumSizeAndClip) {
  DrawList l;
  fill_rect_push(l, {5, 6, 0, 0}, packed_rgba(255, 0, 0, 255));
  EXPECT_EQ(only(l).size[0], 1.0f);
  EXPECT_EQ(only(l).size[1], 1.0f);
  EXPECT_EQ(only(l).color[0], 1.0f);
  l.rects.clear();
  // A negative width is raised to one pixel like a zero one; it does not extend the rectangle to
  // the left.
  fill_rect_push(l, {5, 6, -4, 3}, 0);
  EXPECT_EQ(only(l).size[0], 1.0f);

  l.rects.clear();
  l.clip = ClipRect{10, 10, 50, 50};
  fill_rect_push(l, {0, 20, 10, 5}, 0);  // right edge touches the clip's left: dropped
  EXPECT_TRUE(l.rects.empty());
  // The clip holds edges, not a size: x 0..20 cut to 10..50 leaves 10..20, and y 0..100 leaves
  // 10..50, hence 10 x 40.
  fill_rect_push(l, {0, 0, 20, 100}, 0);
  const RectInstance& r = only(l);
  EXPECT_EQ((std::array{r.pos[0], r.pos[1], r.size[0], r.size[1]}), (std::array{10.f, 10.f, 10.f, 40.f}));
  // A NaN in the clip keeps the rectangle's own edge.
  l.rects.clear();
  l.clip = ClipRect{kNaN, 10, 50, 50};
  fill_rect_push(l, {2, 20, 10, 5}, 0);
  EXPECT_EQ(only(l).pos[0], 2.0f);
}

TEST(Primitives, RoundedRadiusClampedAfterClip) {
  DrawList l;
  // Half the shorter side is the limit: a radius of 12 on a height of 10 becomes 5.
  rounded_rect_push(l, {0, 0, 40, 10}, 12, 0);
  EXPECT_EQ(only(l).shape[0], 3.0f);
  EXPECT_EQ(only(l).shape[1], 5.0f);
  l.rects.clear();
  l.clip = ClipRect{0, 0, 100, 4};
  // The clip first cuts the height to 4, and the radius is then limited to half of that, 2.
  // Limiting it before the cut would leave 5, too large for the visible box.
  rounded_rect_push(l, {0, 0, 40, 10}, 12, 0);
  EXPECT_EQ(only(l).shape[1], 2.0f);
  l.rects.clear();
  l.clip.reset();
  rounded_rect_push(l, {0, 0, 40, 10}, -3, 0);
  EXPECT_EQ(only(l).shape[1], 0.0f);
}

TEST(Primitives, InnerAndOuterBorders) {
  DrawList l;
  // An infinite radius counts as 0 here. The inner box is inset by one pixel on each side, which
  // leaves 0 x 0 of a 2 x 2 box, so it is raised to 1 x 1.
  rounded_rect_push_inner_border(l, {3, 4, 2, 2}, kInf, packed_rgba(1, 2, 3, 255), 0);
  ASSERT_EQ(l.rects.size(), 2u);
  const RectInstance& inner = l.rects[1];
  EXPECT_EQ((std::array{inner.pos[0], inner.pos[1], inner.size[0], inner.size[1]}), (std::array{4.f, 5.f, 1.f, 1.f}));
  EXPECT_EQ(l.rects[0].shape[1], 0.0f);
  EXPECT_EQ(inner.shape[1], 0.0f);

  // The inner box is still pushed when the clip dropped the outer one.
  l.rects.clear();
  l.clip = ClipRect{0, 0, 100, 100};
  rounded_rect_push_inner_border(l, {5, 5, 0, 10}, 2, 0, 0);
  EXPECT_EQ(l.rects.size(), 1u);

  l.rects.clear();
  l.clip.reset();
  // The given box is the inner one. The border box grows by a pixel on each side, from 10 to 9 and
  // from 20 to 22, and its radius grows by the same pixel so that the corners stay parallel.
  rounded_rect_push_outer_border(l, 10, 10, 20, 20, 4, packed_rgba(9, 9, 9, 255), 0);
  ASSERT_EQ(l.rects.size(), 2u);
  EXPECT_EQ(l.rects[0].pos[0], 9.0f);
  EXPECT_EQ(l.rects[0].size[0], 22.0f);
  EXPECT_EQ(l.rects[0].shape[1], 5.0f);
  EXPECT_EQ(l.rects[1].shape[1], 4.0f);
}

TEST(Primitives, Outlines) {
  DrawList l;
  rect_outline_push(l, 0, 0, 0, 10, {});
  ASSERT_EQ(l.rects.size(), 2u);  // width 0: left and right edges only
  EXPECT_EQ(l.rects[0].size[1], 10.0f);
  l.rects.clear();
  l.clip = ClipRect{0, 0, 50, 5};
  rect_outline_push_clipped(l, 0, 0, 20, 10, {});
  EXPECT_EQ(l.rects.size(), 3u);  // the bottom edge at y = 9 lies outside
  l.rects.clear();
  rect_outline_push(l, 0, 0, 20, 10, {});
  EXPECT_EQ(l.rects.size(), 4u);  // the plain form ignores the clip

  l.rects.clear();
  // A window one pixel wide gets no border at all.
  window_border_push(l, 1, 100, {});
  EXPECT_TRUE(l.rects.empty());
  window_border_push(l, 100, 50, {});
  ASSERT_EQ(l.rects.size(), 4u);
  // Index 1 is the bottom edge and index 3 the right one, each on the last row or column inside
  // the window, 50 - 1 and 100 - 1.
  EXPECT_EQ(l.rects[1].pos[1], 49.0f);
  EXPECT_EQ(l.rects[3].pos[0], 99.0f);
}

TEST(Primitives, LineSegments) {
  DrawList l;
  // Widths below 0.5 are raised to it; shape[1] stores half, 0.25.
  line_segment_push(l, 0, 0, 10, 0, 0.2f, {});
  EXPECT_EQ(only(l).shape[0], 2.0f);
  EXPECT_EQ(only(l).shape[1], 0.25f);
  EXPECT_EQ(only(l).size[0], 10.0f);  // the size slot holds the second end point
  l.rects.clear();
  // A coordinate that is not a number and a zero width each drop the segment, so the list is still
  // empty after both calls.
  line_segment_push(l, 0, kNaN, 10, 0, 2, {});
  line_segment_push(l, 0, 0, 10, 0, 0, {});
  EXPECT_TRUE(l.rects.empty());
  l.clip = ClipRect{20, 0, 100, 100};
  line_segment_push(l, 0, 5, 19, 5, 4, {});  // grown box reaches x = 21
  EXPECT_EQ(l.rects.size(), 1u);
  // The list was not cleared, so a count still at 1 means this segment was dropped.
  line_segment_push(l, 0, 5, 17, 5, 4, {});  // grown box ends at 19
  EXPECT_EQ(l.rects.size(), 1u);
}

TEST(Primitives, RoundBottom) {
  DrawList l;
  // A radius this small gives a single plain rectangle in place of the split into body and rounded
  // strip.
  rect_push_round_bottom(l, {0, 0, 20, 10}, 0.3f, 0);
  EXPECT_EQ(only(l).shape[0], 0.0f);
  l.rects.clear();
  // The radius sets the height of the bottom strip: the body keeps 10 - 4 = 6 rows and the strip
  // takes the last 4.
  rect_push_round_bottom(l, {0, 0, 20, 10}, 4, 0);
  ASSERT_EQ(l.rects.size(), 2u);
  EXPECT_EQ(l.rects[0].size[1], 6.0f);
  EXPECT_EQ(l.rects[1].pos[1], 6.0f);
  EXPECT_EQ(l.rects[1].size[1], 4.0f);
  EXPECT_EQ(l.rects[1].shape[1], 2.0f);  // at most half its own height
}

TEST(Primitives, PanelFrame) {
  const PackedRgba head = packed_rgba(1, 0, 0, 255), body = packed_rgba(0, 1, 0, 255),
                   border = packed_rgba(0, 0, 255, 255);
  DrawList a, b;
  // Without a header the frame must be byte for byte the bordered box alone.
  draw_panel_frame(a, {0, 0, 100, 50}, 0, 6, head, body, border);
  rounded_rect_push_inner_border(b, {0, 0, 100, 50}, 6, body, border);
  ASSERT_EQ(a.rects.size(), b.rects.size());
  for (size_t i = 0; i < a.rects.size(); ++i)
    EXPECT_EQ(std::memcmp(&a.rects[i], &b.rects[i], sizeof(RectInstance)), 0) << i;

  DrawList f;
  draw_panel_frame(f, {10, 20, 100, 50}, 22, 0, head, body, border);
  // outline, header strip, square body, rounded bottom, separator (no corner squaring at r 0)
  ASSERT_EQ(f.rects.size(), 5u);
  // The one-pixel outline takes the first of the 22 header rows, so the strip covers 21..42. The
  // body runs from 42 to 69, one pixel short of the frame's bottom at 70, and the separator sits
  // on the header's last row, 41.
  EXPECT_EQ(f.rects[1].size[1], 21.0f);
  EXPECT_EQ(f.rects[2].pos[1], 42.0f);
  EXPECT_EQ(f.rects[2].size[1], 27.0f);
  EXPECT_EQ(f.rects[4].pos[1], 41.0f);
  EXPECT_EQ(f.rects[4].color[2], 1.0f);

  DrawList tall;
  draw_panel_frame(tall, {0, 0, 100, 10}, 40, 0, head, body, border);
  EXPECT_EQ(tall.rects.back().pos[1], 8.0f);  // header limited to height - 1 = 9
}

TEST(Primitives, HoverTintHalfOpen) {
  DrawList l;
  // x = 10 is the box's right edge and already outside, while 9.9 and the top edge y = 0 are
  // inside.
  draw_hover_tint(l, {0, 0, 10, 10}, 2, 10, 5);
  EXPECT_TRUE(l.rects.empty());
  draw_hover_tint(l, {0, 0, 10, 10}, 2, 9.9f, 0);
  EXPECT_EQ(only(l).color[3], 10.0f / 255);
}

TEST(DrawList, ImagesRememberRectCount) {
  DrawList l;
  l.reset(800, 600);
  for (int i = 0; i < 5; ++i) fill_rect_push(l, {0, 0, 1, 1}, 0);
  l.push_image(ImageDraw{});
  // Five rectangles precede the image, so it is drawn after index 4 and before whatever is pushed
  // next.
  EXPECT_EQ(l.images[0].rect_index, 5u);
  l.reset(10, 10);
  EXPECT_TRUE(l.rects.empty() && l.images.empty() && !l.clip);
  EXPECT_EQ(l.target_size[0], 10.0f);
}

}  // namespace
}  // namespace korvid::ui::render
