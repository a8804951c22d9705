/*
 * Checks two helpers over one sample menu: the map that turns each entry's action into another
 * type while keeping the tree, and the column width taken from the widest label at any depth. The
 * width tests swap in simple measuring functions, so no font is needed.
 */
#include <string>

#include <gtest/gtest.h>

#include "korvid/ui/render/context_menu.h"

namespace korvid::ui::render {
namespace {

using Menu = ContextMenuItem<int>;

std::vector<Menu> sample() {
  return {Menu{Menu::Action{"Закрыть", 1}}, Menu{Menu::Separator{}}, Menu{Menu::Toggle{"Сетка", 2, 1}},
          Menu{Menu::Submenu{"Ещё", {Menu{Menu::Heading{"очень длинный пункт подменю", 3}}, Menu{Menu::Disabled{"x", 4}}}}}};
}

TEST(ContextMenu, MapKeepsShapeAndConvertsActions) {
  auto mapped = context_menu_items_map<std::string>(sample(), [](int a) { return "a" + std::to_string(a); });
  using M = ContextMenuItem<std::string>;
  ASSERT_EQ(mapped.size(), 4u);
  // kind() is the position of the entry's alternative, so reordering the alternatives changes
  // these numbers.
  EXPECT_EQ(mapped[0].kind(), 2);
  EXPECT_EQ(std::get<M::Action>(mapped[0].v).action, "a1");
  EXPECT_EQ(mapped[1].kind(), 1);
  EXPECT_EQ(std::get<M::Toggle>(mapped[2].v).on, 1);
  const auto& sub = std::get<M::Submenu>(mapped[3].v);
  ASSERT_EQ(sub.children.size(), 2u);
  EXPECT_EQ(std::get<M::Heading>(sub.children[0].v).value, "a3");
  EXPECT_EQ(sub.children[1].kind(), 5);
  EXPECT_EQ(*sub.children[1].label(), "x");
}

TEST(ContextMenu, WidthFromWidestLabelIncludingSubmenus) {
  // One pixel per byte: the submenu label (51 bytes) is the widest.
  auto bytes = [](const std::string& s) { return static_cast<float>(s.size()); };
  // 51 + 46 gives 97, which is raised to the minimum of 160.
  EXPECT_EQ(column_width_for_text<int>(sample(), bytes), 160.0f);
  auto times = [](float k) { return [k](const std::string& s) { return k * static_cast<float>(s.size()); }; };
  EXPECT_EQ(column_width_for_text<int>(sample(), times(4)), 250.0f);  // 204 + 46
  // 510 + 46 gives 556, cut to the maximum of 320.
  EXPECT_EQ(column_width_for_text<int>(sample(), times(10)), 320.0f);
  // Without a measuring function, or without a label to measure, the minimum width stands.
  EXPECT_EQ(column_width_for_text<int>(sample(), nullptr), 160.0f);
  EXPECT_EQ(column_width_for_text<int>({Menu{Menu::Separator{}}}, bytes), 160.0f);
}

}  // namespace
}  // namespace korvid::ui::render
