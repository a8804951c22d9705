#include "korvid/ui/kit/hits.h"
#include "korvid/ui/kit/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvid::ui::kit {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> widths_of(const std::vector<std::pair<float, float>>& v) {
  std::vector<float> w;
  for (auto& p : v) w.push_back(p.second);
  return w;
}

TEST(KitLayout, FlexSharesTextsAndRemainder) {
  auto one = flex_row_layout({{FlexItem::share(1)}, 0}, 400, 13);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], std::make_pair(0.0f, 400.0f));
  EXPECT_EQ(widths_of(flex_row_layout({{FlexItem::share(1), FlexItem::share(3)}, 0}, 400, 13)),
            (std::vector<float>{100, 300}));

  // Fixed, share and gaps: offsets step by width + gap.
  auto mixed = flex_row_layout({{FlexItem::fixed(50), FlexItem::share(1), FlexItem::fixed(NaN)}, 10}, 300, 13);
  EXPECT_EQ(mixed[0], std::make_pair(0.0f, 50.0f));
  EXPECT_EQ(mixed[1], std::make_pair(60.0f, 230.0f));
  EXPECT_EQ(mixed[2], std::make_pair(300.0f, 0.0f));

  // Only texts: stretched in a wide row, natural (and overflowing) in a narrow one.
  const float natural = (8 * 0.60205078f + 0.15384616f) * 13;
  auto wide = flex_row_layout({{FlexItem::text(8), FlexItem::text(8)}, 0}, 1000, 13);
  EXPECT_FLOAT_EQ(wide[0].second, 500);
  EXPECT_FLOAT_EQ(wide[1].first, 500);
  auto narrow = flex_row_layout({{FlexItem::text(8), FlexItem::text(8)}, 0}, 50, 13);
  EXPECT_FLOAT_EQ(narrow[0].second, natural);

  // The rounding remainder of at most 0.5 px goes to the last item, a larger one stays.
  auto small = flex_row_layout({{FlexItem::fixed(99.6f), FlexItem::text(0)}, 0}, 99.6f + 0.15384616f * 13 + 0.4f, 13);
  EXPECT_NEAR(small[1].second, 0.15384616f * 13 + 0.4f, 1e-4);  // texts stretch: no shares
  auto none = flex_row_layout({{FlexItem::fixed(100), FlexItem::share(0)}, 0}, 100.4f, 13);
  EXPECT_FLOAT_EQ(none[1].second, 0.0f);  // a weight of 0 makes no share row: nothing added
  auto shares = flex_row_layout({{FlexItem::fixed(100), FlexItem::share(1)}, 0}, 100.6f, 13);
  EXPECT_NEAR(shares[1].second, 0.6f, 1e-4);
  EXPECT_TRUE(flex_row_layout({{}, 4}, 100, 13).empty());
}

TEST(KitLayout, SubmenuFlipsAndClamps) {
  const Rect win{0, 0, 400, 300};
  using Menu = render::ContextMenuItem<int>;
  std::vector<Menu> items = {Menu{Menu::Action{"a", 1}}, Menu{Menu::Separator{}}, Menu{Menu::Action{"b", 2}},
                             Menu{Menu::Submenu{"c", {Menu{Menu::Action{"d", 3}}, Menu{Menu::Action{"e", 4}}}}}};
  auto m = context_menu_open<int>({100, 100, 1, 1}, items, 160, win);
  EXPECT_EQ(m.menu, (Rect{100, 100, 160, 73}));
  EXPECT_FALSE(submenu_rect(m));
  m.open_submenu = 3;
  // Right of the parent does not fit (260 + 160 > 396), left of it neither (100 - 160 < 4):
  // clamped to the left margin, at its item's top (100 + 22 + 7 + 22).
  EXPECT_EQ(*submenu_rect(m), (Rect{4, 151, 160, 44}));

  auto low = context_menu_open<int>({10, 290, 1, 1}, items, 160, win);
  EXPECT_EQ(low.menu.y, 290 - 73);  // flipped above the point
  low.open_submenu = 3;
  EXPECT_EQ(submenu_rect(low)->x, 170);
  EXPECT_EQ(submenu_rect(low)->y, 296 - 44);  // its bottom 4 px above the window's

  auto narrow = context_menu_open<int>({0, 0, 1, 1}, items, 160, {0, 0, 150, 300});
  EXPECT_EQ(narrow.menu.w, 142);
  m.open_submenu = 0;  // not a submenu
  EXPECT_FALSE(submenu_rect(m));
}

}  // namespace
}  // namespace korvid::ui::kit
