/*
 * Checks the label lookup of the settings window and the geometry of its tabs. The layout
 * functions take the tab's rectangle, plus the chosen indicator where rows depend on it, and
 * return rectangles, so no drawing is needed. Row kinds returned by the indicator layout are then
 * fed to the label lookup.
 */
#include "korvid/ui/kit/settings_tab.h"

#include <gtest/gtest.h>

namespace korvid::ui::kit {
namespace {

TEST(SettingsTab, LabelsAndTabGeometry) {
  EXPECT_EQ(setting_label(static_cast<uint8_t>(settings::SettingId::DomRowPadding)), "Отступ в ячейке, px");
  // Codes without a setting_label text answer an empty string, as 202 does right after 201.
  EXPECT_EQ(setting_label(uint8_t{201}), "Кегль малый");
  EXPECT_EQ(setting_label(uint8_t{16}), setting_label(uint8_t{4}));
  EXPECT_EQ(setting_label(static_cast<uint8_t>(settings::SettingId::ChartBodyWidth)), "Толщина тела, px");
  EXPECT_EQ(setting_label(uint8_t{202}), "");

  auto c = columns_tab_layout({0, 0, 200, 400});
  // The list starts at 26 and is 290 tall, so it ends at 316, where the remove button begins.
  EXPECT_EQ(c.list, (Rect{0, 26, 200, 290}));
  EXPECT_EQ(c.remove.y, 316);  // right under the list
  EXPECT_EQ(c.down.y + c.down.h, 390);
  // The list takes the full 200 px here; the editor keeps a width of 1 instead of falling to zero
  // or below.
  EXPECT_EQ(c.editor.w, 1);

  auto t = templates_tab_layout({0, 0, 600, 80});
  // A tab too low for its buttons gives the list a height of 0, never a negative one.
  EXPECT_EQ(t.list.h, 0);
  EXPECT_EQ(t.second_rect.y, 6 + 68 - 24);
  EXPECT_EQ(t.first_rect.y, t.second_rect.y - 28);
  ASSERT_EQ(t.second_row.size(), 4u);
  EXPECT_EQ(t.second_row[3].action, 6);
  EXPECT_EQ(t.second_row[0].rect.w, 142.5f);  // (588 - 3 x 6) / 4, within 80..180
  const auto wide = centered_button_row({0, 0, 1000, 24}, 3);
  EXPECT_EQ(wide[0].w, 180);
  // An equal share would be (1000 - 12) / 3, about 329, and is held at 180. The row is then 552 px
  // wide and starts at 224 to be centred.
  EXPECT_EQ(wide[0].x, (1000 - 3 * 180 - 12) / 2.0f);
}

TEST(SettingsTab, IndicatorRowsDropdownsAndScroll) {
  settings::IndicatorConfig macd;
  macd.kind = settings::IndicatorKind::Macd;
  auto rows = indicators_tab_layout({10, 20, 300, 400}, &macd);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(indicator_param_label(rows[0].kind, macd.kind), "Быстрый");
  // Rows are 22 px tall and begin 34 px below the top of the tab, inset by 4 px at each side: 300
  // - 8 = 292.
  EXPECT_EQ(rows[1].rect, (Rect{14, 20 + 34 + 22, 292, 22}));
  settings::IndicatorConfig st;
  st.kind = settings::IndicatorKind::Stochastic;
  auto srows = indicators_tab_layout({0, 0, 300, 400}, &st);
  EXPECT_EQ(indicator_param_label(srows[1].kind, st.kind), "%K сглаж.");
  EXPECT_EQ(indicator_param_label(srows[2].kind, st.kind), "%D сглаж.");
  settings::IndicatorConfig sma;
  // The number of rows follows from the indicator alone, so even an empty rectangle yields all of
  // them.
  EXPECT_EQ(indicators_tab_layout({}, &sma).size(), 4u);
  sma.pane = settings::IndicatorPane::Pane;
  EXPECT_EQ(indicators_tab_layout({}, &sma).back().kind, 10);
  settings::IndicatorConfig vol;
  vol.kind = settings::IndicatorKind::Volume;
  vol.pane = settings::IndicatorPane::Pane;
  EXPECT_EQ(indicators_tab_layout({}, &vol).size(), 2u);
  EXPECT_TRUE(indicators_tab_layout({}, nullptr).empty());
}

}  // namespace
}  // namespace korvid::ui::kit
