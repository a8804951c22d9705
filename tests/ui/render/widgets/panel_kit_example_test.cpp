#include "panel_kit_example.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit_scene.h"
#include "korvid/texts/number_texts.h"

namespace korvid::ui::kit::example {
namespace {

struct PanelKitExample : ::testing::Test {
  static void SetUpTestSuite() { text = render::text_measure_context_new().release(); }
  static void TearDownTestSuite() {
    delete text;
    text = nullptr;
  }
  static render::TextContext* text;
  render::UiMetrics m = scene_metrics();
  render::DrawList list;
  const Rect panel{0, 0, 400, 48 + 18 * 10};  // ten rows of 18 px under the chips and header

  ExampleTableState rows(std::size_t n) {
    ExampleTableState s;
    for (std::size_t i = 0; i < n; ++i) s.rows.push_back({100.25 + static_cast<double>(i), 1500 + i, i, 2 * i, 7});
    return s;
  }
  bool queued(std::string_view t) const {
    return std::any_of(text->queues.main.begin(), text->queues.main.end(), [&](const auto& r) { return r.text == t; });
  }
  void SetUp() override {
    list.reset(800, 600);
    text->queues.main.clear();
  }
};
render::TextContext* PanelKitExample::text = nullptr;

TEST_F(PanelKitExample, PressOnRowThreeSelectsRowThreeThroughTheDrawnLayout) {
  ExampleTableState s = rows(30);
  s.scroll_px = 5 * 18;  // rows 5.. are on screen
  const auto layout = example_table_layout(panel, m, s);
  draw_example_table(layout, s, -1, -1, m, list, *text);
  ASSERT_EQ(layout.body.first_row, 5u);

  // The centre of the fourth drawn row, taken from the runs the drawing queued.
  const auto it = std::find_if(text->queues.main.begin(), text->queues.main.end(),
                               [&](const auto& r) { return r.text == "108.25"; });
  ASSERT_NE(it, text->queues.main.end());
  const float y = it->y + m.font_size_normal / 2;
  EXPECT_TRUE(example_table_press(s, panel, m, it->x, y));
  EXPECT_EQ(s.selected, 8u);  // row 3 on screen, row 8 of the list

  s.scroll_px = 0;
  const auto top = example_table_layout(panel, m, s);
  const float row3 = top.body.body.y + 3 * top.body.row_height + 1;
  EXPECT_TRUE(example_table_press(s, panel, m, 30, row3));
  EXPECT_EQ(s.selected, 3u);

  // Chips and header answer before rows; the right edge of a chip is outside it.
  EXPECT_EQ(example_table_hit(top, s, layout.chips[1].x + 1, layout.chips[1].y + 1),
            (ExampleHit{ExampleHit::Kind::Chip, 1}));
  EXPECT_EQ(example_table_hit(top, s, layout.chips[0].x + layout.chips[0].w, layout.chips[0].y + 1).kind,
            ExampleHit::Kind::None);
  EXPECT_EQ(example_table_hit(top, s, top.header_cells[4].x + 1, top.header.y + 1),
            (ExampleHit{ExampleHit::Kind::Header, 4}));
  EXPECT_TRUE(example_table_press(s, panel, m, layout.chips[2].x + 1, layout.chips[2].y + 1));
  EXPECT_EQ(s.filter, 2);
  EXPECT_EQ(s.selected, 3u);
}

TEST_F(PanelKitExample, DrawsHeaderRowsScrollbarAndChips) {
  ExampleTableState s = rows(30);
  const auto layout = example_table_layout(panel, m, s);
  draw_example_table(layout, s, -1, -1, m, list, *text);
  for (const char* h : {"Цена", "Объём", "Бид", "Аск", "Сделки", "Все", "Покупки", "Продажи"}) EXPECT_TRUE(queued(h)) << h;
  EXPECT_TRUE(queued("100.25"));
  EXPECT_TRUE(queued(texts::format_volume(1509, settings::VolumeDisplayMode::Minimize, 1, 0)));  // row 9
  EXPECT_FALSE(queued("110.25"));  // row 10 is off screen
  // The list scrollbar is the last push: 3 px wide at the body's right.
  const auto& thumb = list.rects.back();
  EXPECT_EQ(thumb.size[0], 3);
  EXPECT_EQ(thumb.pos[0], layout.body.body.x + layout.body.body.w - 5);
  // Column widths fill the body, the price column the widest.
  float sum = 0;
  for (float w : layout.body.column_widths) sum += w;
  EXPECT_NEAR(sum, layout.body.body.w, 0.01);
  EXPECT_GT(layout.body.column_widths[0], layout.body.column_widths[1]);
}

TEST_F(PanelKitExample, EmptyTableShowsThePlaceholderAndHitsNoRow) {
  ExampleTableState s;
  const auto layout = example_table_layout(panel, m, s);
  draw_example_table(layout, s, -1, -1, m, list, *text);
  EXPECT_TRUE(queued("Нет данных"));
  EXPECT_EQ(example_table_hit(layout, s, 50, layout.body.body.y + 5).kind, ExampleHit::Kind::None);
  EXPECT_FALSE(example_table_press(s, panel, m, 50, layout.body.body.y + 5));
  EXPECT_FALSE(s.selected);
}

TEST_F(PanelKitExample, ShowcaseSceneBuilds) {
  build_kit_scene(list, *text);
  EXPECT_GT(list.rects.size(), 150u);
  EXPECT_TRUE(queued("Шаблоны"));
  EXPECT_TRUE(queued("Загрузить"));  // the open submenu
  EXPECT_TRUE(queued("Демо"));
  text->queues.main.clear();
}

}  // namespace
}  // namespace korvid::ui::kit::example
