#include "korvid/ui/dock/menus.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {
namespace {

render::UiMetrics metrics() {
  render::UiMetrics m{};
  m.font_size_normal = 13;
  m.corner_radius = 6;
  m.border = 0xff303030;
  return m;
}

TEST(PanelMenu, EntriesByPanel) {
  using E = PanelMenuEntry;
  PanelMenuView tape;
  EXPECT_EQ(panel_menu_entries(tape), (std::vector<E>{E::OpenSettings, E::HeaderToggle}));
  PanelMenuView dom;
  dom.trading_module = true;
  EXPECT_EQ(panel_menu_entries(dom).size(), 3u);
  PanelMenuView bubble;
  bubble.trading_module = true;
  bubble.order_preset = 3;
  bubble.clusters = true;
  bubble.order_profile = "";
  EXPECT_EQ(panel_menu_entries(bubble), (std::vector<E>{E::OpenSettings, E::TradingModule, E::OrderPresetEntry,
                                                        E::OrderProfileEntry, E::SaveProfile, E::KeyBindings,
                                                        E::HeaderToggle, E::ClustersToggle}));
  EXPECT_EQ(panel_menu_label(E::OrderPresetEntry, bubble), "Пресет заявок: Простая");
  EXPECT_EQ(panel_menu_label(E::OrderProfileEntry, bubble), "Профиль заявок: нет");
  tape.header_hidden = true;
  EXPECT_EQ(panel_menu_label(E::HeaderToggle, tape), "Показать шапку");
  EXPECT_EQ(panel_menu_rect({0, 0, 22, 22}, 8, 2000, 2000).h, 198);
}

TEST(PanelMenu, GeometryKeptInsideTheWindow) {
  EXPECT_EQ(panel_menu_rect({300, 40, 22, 22}, 2, 1000, 600), (Rect{122, 64, 200, 66}));
  EXPECT_EQ(panel_menu_rect({50, 40, 22, 22}, 2, 1000, 600).x, 4);    // would start left of the window
  EXPECT_EQ(panel_menu_rect({990, 40, 22, 22}, 2, 1000, 600).x, 796);  // would end past its right edge
  EXPECT_EQ(panel_menu_rect({300, 570, 22, 22}, 2, 1000, 600).y, 600 - 4 - 66);
  const Rect menu{122, 64, 200, 66};
  EXPECT_EQ(panel_menu_row_at(menu, 200, 64), 0);
  EXPECT_EQ(panel_menu_row_at(menu, 200, 86), 1);  // the boundary belongs to the entry
  EXPECT_EQ(panel_menu_row_at(menu, 200, 130), -1);
  EXPECT_EQ(panel_menu_row_at(menu, 322, 70), -1);
}

TEST(PanelMenu, DrawnLook) {
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  PanelMenuView v;
  v.zoom = 1.1f;
  const Rect menu{122, 64, 200, 66};
  panel_menu_render(metrics(), 200, 90, menu, v, overlay, *text);  // over the first entry
  ASSERT_GE(overlay.rects.size(), 5u);
  EXPECT_EQ(overlay.rects[0].shape[1], 6);  // shadows and border r + 1
  EXPECT_EQ(overlay.rects[3].shape[1], 6);
  EXPECT_EQ(overlay.rects[4].shape[1], 5);  // fill
  const auto hl = std::find_if(overlay.rects.begin(), overlay.rects.end(),
                               [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
  ASSERT_NE(hl, overlay.rects.end());
  EXPECT_EQ(hl->pos[1], 86);
  EXPECT_EQ(hl->shape[1], 4);
  auto has = [&](std::string_view t) {
    return std::any_of(text->queues.overlay.begin(), text->queues.overlay.end(),
                       [&](const render::TextRun& r) { return r.text == t; });
  };
  EXPECT_TRUE(has("110 %"));
  EXPECT_TRUE(has("Скрыть шапку"));
}

// A disabled entry is drawn in the muted text colour, an enabled one in the primary colour.
TEST(PanelMenu, DisabledEntryDrawnMuted) {
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  PanelMenuView v;
  v.disabled = static_cast<uint8_t>(1u << static_cast<uint8_t>(PanelMenuEntry::OpenSettings));
  const Rect menu{122, 64, 200, 66};
  panel_menu_render(metrics(), 0, 0, menu, v, overlay, *text);
  std::map<std::string, render::PackedRgba> shown;
  for (const render::TextRun& r : text->queues.overlay) shown[r.text] = r.color;
  ASSERT_TRUE(shown.count("Настройки…") && shown.count("Скрыть шапку"));
  EXPECT_EQ(shown["Настройки…"], metrics().text_muted);
  EXPECT_EQ(shown["Скрыть шапку"], metrics().text_primary);
}

TEST(WindowTypeList, RowsAndSeparators) {
  const Rect list = window_type_list_rect({92 + 72 * 2, 3, 68, 22});
  EXPECT_EQ(list, (Rect{236, 27, 120, 242}));
  EXPECT_EQ(window_type_list_row_at(list, 240, 268.9f), 10);
  EXPECT_EQ(window_type_list_row_at(list, 240, 269), std::nullopt);
  EXPECT_EQ(window_type_list_row_at(list, 240, 26), std::nullopt);
  EXPECT_EQ(window_type_list_row_at(list, 356, 100), std::nullopt);
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  window_type_list_render(metrics(), 240, 27 + 22 * 4 + 3, list, overlay, *text);
  const size_t separators = std::count_if(overlay.rects.begin(), overlay.rects.end(),
                                          [](const render::RectInstance& r) { return r.size[0] == 108; });
  EXPECT_EQ(separators, 10u);
  const size_t highlights = std::count_if(overlay.rects.begin(), overlay.rects.end(),
                                          [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
  EXPECT_EQ(highlights, 1u);
  ASSERT_EQ(text->queues.overlay.size(), 11u);
  EXPECT_EQ(text->queues.overlay[10].text, "Скринер");
  EXPECT_EQ(text->queues.overlay[10].x, 246);
}

}  // namespace
}  // namespace korvid::ui::dock
