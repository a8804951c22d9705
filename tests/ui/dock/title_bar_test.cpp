#include "korvid/ui/dock/title_bar.h"

#include <gtest/gtest.h>

namespace korvid::ui::dock {
namespace {

render::UiMetrics metrics() {
  render::UiMetrics m{};
  m.header_fill = 0xff202020;
  m.border = 0xff404040;
  m.text_secondary = 0xff909090;
  return m;
}

struct Box {
  float x, y, w, h;
  bool operator==(const Box&) const = default;
};
Box box(const render::RectInstance& r) { return {r.pos[0], r.pos[1], r.size[0], r.size[1]}; }

TEST(TitleBar, FillLineAndGlyphs) {
  render::DrawList list;
  list.reset(800, 600);
  draw_title_bar(list, 800, metrics(), false);
  ASSERT_EQ(list.rects.size(), 2u + 7u);
  EXPECT_EQ(box(list.rects[0]), (Box{0, 0, 800, 28}));
  EXPECT_EQ(box(list.rects[1]), (Box{0, 27, 800, 1}));
  EXPECT_EQ(box(list.rects[2]), (Box{685, 13, 10, 2}));  // minimise x 685 to 695
  const auto& s1 = list.rects[7];
  EXPECT_EQ(s1.shape[0], float(render::ShapeMode::Capsule));
  EXPECT_EQ(box(s1), (Box{773, 9, 783, 19}));  // close strokes span x 773 to 783
  EXPECT_EQ(box(list.rects[8]), (Box{783, 9, 773, 19}));
  EXPECT_EQ(list.rects[0].color[0], render::rgba_to_linear(0xff202020).r);

  list.reset(800, 600);
  draw_title_bar(list, 800, metrics(), true);
  ASSERT_EQ(list.rects.size(), 2u + 8u);
  EXPECT_EQ(box(list.rects[7]), (Box{732, 6, 7, 2}));  // the restore bar

  list.reset(800, 600);
  draw_title_bar(list, 0, metrics(), false);
  EXPECT_EQ(list.rects.size(), 7u);  // no fill or line, glyphs at negative x
  EXPECT_EQ(list.rects[0].pos[0], -115);
}

TEST(TitleBar, ClipCutsRectsAndDropsStrokes) {
  render::DrawList list;
  list.reset(800, 600);
  list.clip = render::ClipRect{0, 0, 800 - 66, 600};
  draw_title_bar(list, 800, metrics(), false);
  // fill, line, minimise, then the square: top and bottom cut to 5 px, left whole, right gone.
  ASSERT_EQ(list.rects.size(), 6u);
  EXPECT_EQ(box(list.rects[0]).w, 734);
  EXPECT_EQ(box(list.rects[2]), (Box{685, 13, 10, 2}));
  EXPECT_EQ(box(list.rects[3]), (Box{729, 9, 5, 2}));
  EXPECT_EQ(box(list.rects[4]), (Box{729, 17, 5, 2}));
  EXPECT_EQ(box(list.rects[5]), (Box{729, 9, 2, 10}));
}

}  // namespace
}  // namespace korvid::ui::dock
