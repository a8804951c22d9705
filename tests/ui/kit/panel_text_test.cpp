/*
 * Draws clipped rectangles, shortened texts and an entry field, then reads back what was queued.
 * Rectangles land in list.rects in paint order and texts in text->queues.main, so a test clears
 * the queue between draws and compares counts and entries. The entry field also raises a flag that
 * caret_blink_take reads, which is how the blinking caret is checked without a window.
 */
#include <gtest/gtest.h>

#include "ui/kit/kit_fixture.h"

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"

namespace korvid::ui::kit {
namespace {

struct PanelText : testing::DrawFixture {};

TEST_F(PanelText, RectsAreClippedOrDropped) {
  struct Case {
    Rect r;
    bool pushed;
    Rect expect;
  };
  // ClipRect holds edges, not a size. With the clip ending at 100, the rectangle at 90,95 of 20 x
  // 20 keeps 100 - 90 = 10 px of width and 100 - 95 = 5 px of height.
  list.clip = ClipRect{0, 0, 100, 100};
  const Case cases[] = {
      {{10, 10, 0, 5}, false, {}},         {{10, 10, 5, -1}, false, {}},
      {{120, 10, 5, 5}, false, {}},        {{90, 95, 20, 20}, true, {90, 95, 10, 5}},
      {{10, 10, 5, 5}, true, {10, 10, 5, 5}},
  };
  for (const auto& c : cases) {
    list.rects.clear();
    draw_list_push_rect(list, c.r, render::packed_rgba(0, 0, 0, 255));
    ASSERT_EQ(list.rects.size(), c.pushed ? 1u : 0u) << c.r.x << "," << c.r.w;
    if (!c.pushed) continue;
    const auto& i = list.rects[0];
    EXPECT_EQ((Rect{i.pos[0], i.pos[1], i.size[0], i.size[1]}), c.expect);
    EXPECT_EQ(i.color[0], 0);
    EXPECT_EQ(i.color[3], 1);
    EXPECT_EQ(i.shape[0], 0);
  }
  list.rects.clear();
  draw_list_push_rect(list, {1, 1, 2, 2}, render::packed_rgba(255, 0, 0, 128));
  EXPECT_FLOAT_EQ(list.rects[0].color[0], 1);
  EXPECT_FLOAT_EQ(list.rects[0].color[3], 128.0f / 255);
}

TEST_F(PanelText, ClippedAndShortenedTexts) {
  push_text_clipped(*text, "", 0, 0, 50, 13, m.text_primary);
  push_text_clipped(*text, "abc", 0, 0, 1, 13, m.text_primary);
  EXPECT_TRUE(text->queues.main.empty());
  push_text_clipped(*text, "abc", 5, 10, 40, 13, m.text_primary);
  ASSERT_EQ(text->queues.main.size(), 1u);
  // The clip runs from x 5 to 5 + 40 = 45; vertically it starts 1 px above the text's y and is 16
  // px tall for a size of 13.
  EXPECT_EQ(text->queues.main[0].clip, (ClipRect{5, 9, 45, 25}));

  const std::string s = "Открытые заявки";
  const float w = width(s);
  // A text is left whole only with 6 px to spare. At 3 px no letter fits and the ellipsis stands
  // alone.
  EXPECT_EQ(text_cut_with_ellipsis(*text, s, w + 6, 13), s);
  EXPECT_EQ(text_cut_with_ellipsis(*text, s, 3, 13), "…");
  const std::string cut = text_cut_with_ellipsis(*text, s, w, 13);  // within 6 px of fitting: cut
  EXPECT_NE(cut, s);
  // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are compared.
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");

  // draw_text_fit shows a text exactly as wide as the box whole, where the ellipsized push cuts it.
  text->queues.main.clear();
  draw_text_fit(*text, s, 0, 0, 20, w, 13, m.text_primary);
  push_text_ellipsized(*text, s, 0, 0, w, 13, m.text_primary);
  // A width of 0 queues nothing, so three calls leave two texts.
  draw_text_fit(*text, s, 0, 0, 20, 0, 13, m.text_primary);
  ASSERT_EQ(text->queues.main.size(), 2u);
  EXPECT_EQ(text->queues.main[0].text, s);
  EXPECT_EQ(text->queues.main[1].text, cut);
}

TEST_F(PanelText, EntryFieldCaretBlinks) {
  struct Case {
    int64_t ms;
    bool shown;
  };
  // The caret changes phase every 530 ms: shown up to 529, hidden from 530, shown again at 1060. A
  // time before zero counts as shown.
  for (const Case& c : {Case{0, true}, Case{529, true}, Case{530, false}, Case{1060, true}, Case{-5, true}})
    EXPECT_EQ(caret_shown_at(c.ms), c.shown) << c.ms;
  (void)caret_blink_take();
  draw_entry_field({0, 0, 100, 24}, "12", false, 13, m, 0, list, *text);
  EXPECT_FALSE(caret_blink_take());
  EXPECT_EQ(list.rects.size(), 5u);  // fill and frame
  // The box is filled with the accent colour at alpha 140, whatever the controls' fill is.
  const render::LinearColor fill = render::rgba_to_linear(with_alpha(m.accent, 140));
  const auto& box = list.rects[0];
  EXPECT_EQ((render::LinearColor{box.color[0], box.color[1], box.color[2], box.color[3]}), fill);
  list.rects.clear();
  // The flag is raised in the hidden phase too, otherwise nothing would tell the caller that the
  // caret has to come back.
  draw_entry_field({0, 0, 100, 24}, "12", true, 13, m, 530, list, *text);  // the caret's off phase
  EXPECT_TRUE(caret_blink_take());
  EXPECT_EQ(list.rects.size(), 5u);
  list.rects.clear();
  draw_entry_field({0, 0, 100, 24}, "12", true, 13, m, 0, list, *text);
  ASSERT_EQ(list.rects.size(), 6u);
  // The caret is pushed after the five rectangles of the box, so it is the sixth.
  EXPECT_GT(list.rects[5].pos[0], 5);
  EXPECT_EQ(list.rects[5].size[1], 16);
}

}  // namespace
}  // namespace korvid::ui::kit
