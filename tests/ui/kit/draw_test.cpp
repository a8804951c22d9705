#include <gtest/gtest.h>

#include "ui/kit/kit_fixture.h"

#include <cmath>
#include <limits>

#include "korvid/ui/render/icons.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/hits.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit {
namespace {

using testing::test_metrics;
struct KitDraw : testing::DrawFixture {
  void SetUp() override { testing::DrawFixture::SetUp(); }
};

TEST_F(KitDraw, IconSquareAndCulling) {
  auto q = render::icon_square({10, 20, 40, 16});
  EXPECT_EQ(q.s, 12);
  EXPECT_EQ(q.left, 24);
  EXPECT_EQ(q.top, 22);
  EXPECT_EQ(render::icon_square({0, 0, 0, 10}).s, 1);
  EXPECT_EQ(render::icon_square({0, 0, 5, std::numeric_limits<float>::quiet_NaN()}).s, 5);

  // A 3 px chevron keeps its least spread: wider than its square.
  draw_icon_chevron_down(list, {0, 0, 3, 3}, m.text_primary);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_FLOAT_EQ(list.rects[0].pos[0], 1.5f - 2);
  EXPECT_FLOAT_EQ(list.rects[0].shape[1], 0.7f);

  // Clip over the right half of a chevron: only the stroke reaching into it is pushed.
  list.reset(800, 600);
  list.clip = ClipRect{106.8f, 0, 200, 200};
  draw_icon_chevron_down(list, {100, 0, 12, 12}, m.text_primary);  // cx = 106, dx = 2.88
  ASSERT_EQ(list.rects.size(), 1u);
  EXPECT_FLOAT_EQ(list.rects[0].pos[0], 106);  // the second stroke starts at the tip
  // The menu rows' chevron ignores the clip.
  list.rects.clear();
  draw_icon_chevron_right(true, list, {0, 0, 12, 12}, m.text_primary);
  EXPECT_EQ(list.rects.size(), 2u);
  list.rects.clear();
  draw_icon_chevron_right(false, list, {0, 0, 12, 12}, m.text_primary);
  EXPECT_EQ(list.rects.size(), 0u);

  // A dot half inside the clip is left out whole.
  list.reset(800, 600);
  list.clip = ClipRect{0, 0, 6, 100};
  draw_icon_more(list, {0, 0, 12, 12}, m.text_primary);  // r = 1.32, dots at 1.776, 6, 10.22
  EXPECT_EQ(list.rects.size(), 1u);

  list.reset(800, 600);
  draw_icon_gear(list, {0, 0, 12, 12}, m.text_primary);
  ASSERT_EQ(list.rects.size(), 12u + 8u + 1u);
  const auto& hub = list.rects.back();
  EXPECT_NEAR(hub.size[0], 2 * 1.166f, 1e-4);
  EXPECT_NEAR(list.rects[12].size[0] - 6, 5.3f, 1e-4);  // first tooth ends on R
  EXPECT_NEAR(list.rects[12].pos[0] - 6, 3.498f, 1e-4);
  EXPECT_FLOAT_EQ(list.rects[12].shape[1], 0.84f);
  list.rects.clear();
  draw_icon_star(list, {0, 0, 12, 12}, m.text_primary);
  ASSERT_EQ(list.rects.size(), 10u);
  EXPECT_NEAR(list.rects[0].pos[1], 0, 1e-5);  // P0 at the top
  EXPECT_FLOAT_EQ(list.rects[9].size[0], list.rects[0].pos[0]);  // closed
}

TEST_F(KitDraw, TruncateKeepsWholeCharacters) {
  EXPECT_EQ(truncate_text_to_width(*text, "Заявка", 1000, 13), "Заявка");
  EXPECT_EQ(truncate_text_to_width(*text, "Заявка", 1, 13), "…");
  EXPECT_EQ(truncate_text_to_width(*text, "Заявка", std::numeric_limits<float>::quiet_NaN(), 13), "…");
  const float w = width("Зая…");
  const std::string cut = truncate_text_to_width(*text, "Заявка", w, 13);
  EXPECT_EQ(cut, "Зая…");
  EXPECT_EQ(truncate_text_to_width(*text, "", 0, 13), "");
}

TEST_F(KitDraw, WrapPacksWordsAndNeverCutsOne) {
  EXPECT_TRUE(wrap_text_lines("", 100, 13, *text).empty());
  EXPECT_EQ(wrap_text_lines("a  \n b", 1000, 13, *text), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(wrap_text_lines("a b", 0, 13, *text), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(wrap_text_lines("длинноеслово x", 5, 13, *text), (std::vector<std::string>{"длинноеслово", "x"}));
  const float exact = width("ab") + width(" ") + width("cd");
  EXPECT_EQ(wrap_text_lines("ab cd ef", exact, 13, *text), (std::vector<std::string>{"ab cd", "ef"}));
}

TEST_F(KitDraw, MenuRows) {
  MenuMetrics mm;
  const Rect row{10, 10, 200, 22};
  draw_menu_row_kind(m, 0, 0, 1, "", false, {0, 0, 2, 7}, mm, list, *text);
  EXPECT_TRUE(list.rects.empty());  // a separator narrower than 3 px
  draw_menu_row_kind(m, 0, 0, 1, "", false, {0, 0, 3, 7}, mm, list, *text);
  ASSERT_EQ(list.rects.size(), 1u);
  EXPECT_EQ(list.rects[0].pos[1], 3);

  struct Case {
    float px, py;
    uint8_t kind;
    size_t rects;
  } cases[] = {{210, 20, 2, 0}, {100, 32, 2, 0}, {10, 10, 2, 2}, {50, 20, 0, 0}, {50, 20, 5, 0}, {50, 20, 4, 4}};
  for (const auto& c : cases) {
    list.rects.clear();
    draw_menu_row_kind(m, c.px, c.py, c.kind, "x", false, row, mm, list, *text);
    EXPECT_EQ(list.rects.size(), c.rects) << c.px << "," << c.py << " kind " << int(c.kind);
  }
  text->queues.main.clear();
  list.rects.clear();
  draw_menu_row_kind(m, 50, 20, 3, "Сетка", false, row, mm, list, *text);
  EXPECT_EQ(list.rects.size(), 2u);  // highlight and bar, no check mark
  draw_menu_row_kind(m, -1, -1, 3, "Сетка", true, row, mm, list, *text);
  EXPECT_EQ(list.rects.size(), 4u);
  ASSERT_EQ(text->queues.main.size(), 2u);
  EXPECT_EQ(text->queues.main[0].x, text->queues.main[1].x);  // same indent checked or not
  EXPECT_EQ(text->queues.main[0].x, 10 + 8 + 16);
  text->queues.main.clear();

  using Menu = render::ContextMenuItem<int>;
  std::vector<Menu> items = {Menu{Menu::Action{"a", 1}},
                             Menu{Menu::Submenu{"b", {Menu{Menu::Heading{"очень длинный пункт", 0}}}}}};
  const auto measure = [&](const std::string& s) { return render::text_width_cached(*text, s, 13); };
  EXPECT_FLOAT_EQ(item_tree_max_width_by(items, measure), width("очень длинный пункт"));
  EXPECT_EQ(item_tree_max_width_by(std::vector<Menu>{}, measure), 0);
}

// A menu row's label is centred by its glyphs' ink, not by its size: the ink sits as far
// from the row's top as from its bottom, and ink taller than the row starts at the row's top.
// The kit's menus (the chart's tools flyout, at a shrunk and the plain font): the accent box
// drawn under the pointer is the row the press finds there, separators and submenus between.
TEST_F(KitDraw, ThePopupMenuLightsTheRowItsHitFinds) {
  using Menu = render::ContextMenuItem<int>;
  const std::vector<Menu> items = {Menu{Menu::Heading{"Линии", 0}}, Menu{Menu::Action{"Тренд", 1}},
                                   Menu{Menu::Separator{}},         Menu{Menu::Toggle{"Луч", 2, 1}},
                                   Menu{Menu::Submenu{"Ещё", {Menu{Menu::Action{"x", 3}}}}}, Menu{Menu::Action{"Удалить", 4}}};
  for (float k : {1.0f, 0.75f}) {
    MenuMetrics mm;
    mm.item_height = 22 * k;
    mm.separator_height = 7 * k;
    const auto menu = context_menu_open<int>({40, 30, 1, 1}, items, 180, {0, 0, 600, 400}, mm);
    EXPECT_FLOAT_EQ(menu.menu.h, 5 * mm.item_height + mm.separator_height);
    const std::vector<Rect> rows = menu_item_rects(menu.items, menu.menu, mm);
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE("scale " + std::to_string(k) + ", row " + std::to_string(i));
      const Rect row = rows[i];
      list.rects.clear();
      draw_popup_menu(menu, m, row.x + row.w / 2, row.y + row.h / 2, list, *text);
      EXPECT_EQ(popup_menu_row_at(menu, row.x + row.w / 2, row.y + row.h / 2), i);
      EXPECT_EQ(popup_menu_row_at(menu, row.x, row.y), i);
      const auto accent = render::rgba_to_linear(with_alpha(kMenuAccent, 0x1f));
      const auto lit = std::find_if(list.rects.begin(), list.rects.end(), [&](const render::RectInstance& r) {
        return r.color[0] == accent.r && r.color[1] == accent.g && r.color[2] == accent.b && r.color[3] == accent.a;
      });
      const uint8_t kind = items[i].kind();
      if (kind == 2 || kind == 3 || kind == 4) {
        ASSERT_NE(lit, list.rects.end());
        EXPECT_EQ((Rect{lit->pos[0] - 1, lit->pos[1], lit->size[0] + 2, lit->size[1]}), row);
      } else {
        EXPECT_EQ(lit, list.rects.end());  // a heading or a separator is never lit
      }
    }
    EXPECT_FALSE(popup_menu_row_at(menu, menu.menu.x, menu.menu.y + menu.menu.h));
  }
}

TEST_F(KitDraw, CentredLabelsSitByTheirInk) {
  if (!render::text_ink_bounds_cached(*text, "Ag", 13, 0)) GTEST_SKIP() << "no sans-serif font installed";
  struct Case {
    std::string_view label;
    Rect row;
    float size;
  } cases[] = {{"Настройки…", {10, 10, 200, 22}, 13}, {"−", {0, 40, 22, 22}, 13}, {"Ag", {0, 0, 100, 6}, 20}};
  for (const Case& c : cases) {
    text->queues.main.clear();
    push_text_centered(*text, c.label, c.row.x + 4, c.row.y, c.row.h, c.size, m.text_primary);
    ASSERT_EQ(text->queues.main.size(), 1u) << c.label;
    const render::TextRun& run = text->queues.main[0];
    const auto ink = render::text_ink_bounds_cached(*text, c.label, c.size, 0);
    ASSERT_TRUE(ink) << c.label;
    const float top = run.y + ink->top, bottom = run.y + ink->bottom;
    if (ink->bottom - ink->top <= c.row.h) {
      EXPECT_NEAR(top - c.row.y, c.row.y + c.row.h - bottom, 0.01f) << c.label;
    } else {
      EXPECT_FLOAT_EQ(top, c.row.y) << c.label;
    }
    EXPECT_EQ(run.x, c.row.x + 4);
  }
}

TEST_F(KitDraw, PanelPieces) {
  draw_row_lines(100, 3, 18, 0, 50, m, list);
  ASSERT_EQ(list.rects.size(), 3u);
  EXPECT_EQ(list.rects[0].pos[1], 117);
  EXPECT_EQ(list.rects[2].pos[1], 153);
  EXPECT_FLOAT_EQ(list.rects[0].color[3], 80.0f / 255.0f);
  list.rects.clear();
  const float xs1[] = {0};
  draw_column_separators(xs1, 0, 100, m, list);
  EXPECT_TRUE(list.rects.empty());
  const float xs3[] = {0, 60, 120};
  draw_column_separators(xs3, 0, 100, m, list);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[1].pos[0], 119.5f);

  // 100 rows, 20 visible of 10 px: a scroll of 80 rows or more puts the thumb at the bottom.
  for (float rows_scrolled : {80.0f, 200.0f}) {
    list.rects.clear();
    draw_list_scrollbar(0, 100, 0, 200, 10, 100, rows_scrolled * 10, m, list);
    ASSERT_EQ(list.rects.size(), 1u);
    EXPECT_FLOAT_EQ(list.rects[0].pos[1] + list.rects[0].size[1], 200);
    EXPECT_EQ(list.rects[0].pos[0], 95);
  }
  list.rects.clear();
  draw_vertical_scrollbar(100, 0, 10, 100, 50, 0, 50, m, list);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[1].size[1], 10);  // the 20-px least is capped by the track
  list.rects.clear();
  draw_vertical_scrollbar(100, 0, 10, 50, 50, 0, 50, m, list);
  EXPECT_TRUE(list.rects.empty());

  frame_outline_push(0, 0, 10, 10, m, list);
  ASSERT_EQ(list.rects.size(), 4u);
  EXPECT_EQ(list.rects[2].pos[1], 1);
  EXPECT_EQ(list.rects[2].size[1], 8);

  text->queues.main.clear();
  draw_no_instrument_placeholder({0, 0, 10, 10}, m, *text);
  ASSERT_EQ(text->queues.main.size(), 2u);
  EXPECT_LT(text->queues.main[0].x, 0);  // wider than the rect: centred past its edges
  EXPECT_EQ(text->queues.main[1].y - text->queues.main[0].y, m.font_size_normal + 6);
  text->queues.main.clear();
}

}  // namespace
}  // namespace korvid::ui::kit
