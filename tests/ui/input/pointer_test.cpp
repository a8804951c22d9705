#include "korvid/ui/input/pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvid::ui::input {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Wheel, StepsAndPixelOffsets) {
  EXPECT_FLOAT_EQ(wheel_pixel_offset(10, 0.4f, 1, 13), 10 - 0.4f * 13);
  EXPECT_FLOAT_EQ(wheel_pixel_offset(10, 1, wheel_fast_speed(1), 13), 10 - 26);  // Shift at 1 doubles
  EXPECT_FLOAT_EQ(wheel_pixel_offset(10, 1, wheel_fast_speed(5), 13), 10 - 65);
  // A delta that is not finite never reaches the offset.
  EXPECT_EQ(wheel_pixel_offset(10, kNaN, 1, 13), 10);
  EXPECT_EQ(wheel_pixel_offset(10, kInf, 1, 13), 10);
}

TEST(Wheel, HeatmapWidthZoom) {
  struct Case {
    uint32_t start;
    float d;
    uint32_t want;
  };
  const Case cases[] = {{8, 1, 8}, {8, -1, 9}, {9, -1, 10}, {100, 1, 87}, {400, -1, 400}, {0, 1, 261}};
  for (const Case& c : cases) {
    HeatmapZoomView v;
    v.column_override = c.start;
    wheel_zoom_width(v, c.d, 300);
    uint32_t got = v.column_override == 0 ? 300 : v.column_override;
    EXPECT_EQ(got, c.want) << c.start << " " << c.d;
  }
  // Away from live the scroll keeps its place in time.
  HeatmapZoomView v{100, 0, 1, 50, false};
  wheel_zoom_width(v, 1, 300);
  EXPECT_EQ(v.scroll, 44u);  // 87 * 50 / 100
  for (float bad : {0.0f, kNaN, kInf}) {
    HeatmapZoomView w{100, 0, 1, 50, false};
    wheel_zoom_width(w, bad, 300);
    EXPECT_EQ(w.column_override, 100u);
  }
}

TEST(Wheel, HeatmapGroupZoom) {
  HeatmapZoomView v;
  wheel_zoom_group(v, -1, 1);  // towards the user at group 1, zoom 1: the group grows
  EXPECT_EQ(v.group_override, 2u);
  HeatmapZoomView z;
  wheel_zoom_group(z, 1, 1);  // away: zoom in
  EXPECT_FLOAT_EQ(z.zoom, 1.15f);
  wheel_zoom_group(z, -1, 1);  // back out to 1 before the group grows
  EXPECT_FLOAT_EQ(z.zoom, 1.0f);
  EXPECT_EQ(z.group_override, 0u);
  HeatmapZoomView g{0, 3, 1, 0, true};
  wheel_zoom_group(g, 2, 1);  // the group shrinks to 1, the setting: no override
  EXPECT_EQ(g.group_override, 0u);
  HeatmapZoomView top{0, 0, 127, 0, true};
  wheel_zoom_group(top, 3, 1);
  EXPECT_FLOAT_EQ(top.zoom, 128.0f);
}

TEST(Wheel, TapeClampsWithItsOwnRows) {
  EXPECT_FLOAT_EQ(tape_scroll_clamp(-5, 18, 100, 10), 0);
  EXPECT_FLOAT_EQ(tape_scroll_clamp(5000, 18, 100, 10), 18 * 90);  // the oldest row comes into view
  EXPECT_FLOAT_EQ(tape_scroll_clamp(50, 18, 5, 10), 0);
  EXPECT_FLOAT_EQ(tape_scroll_clamp(kNaN, 18, 100, 10), 0);
}

TEST(ClickTiming, DoubleClickBoundary) {
  EXPECT_TRUE(is_double_click(1399, 1000));
  EXPECT_FALSE(is_double_click(1400, 1000));
  EXPECT_TRUE(is_double_click(900, 1000));  // the clock went back
}

// The places that count exactly 400 ms, or refuse a clock gone back, share the one interval.
TEST(ClickTiming, DoubleClickEdgesMoveOnlyTheirEdge) {
  struct Row {
    const char* name;
    DoubleClickEdges edges;
    bool at_399, at_400, at_401, back;
  };
  const Row rows[] = {
      {"below 400, back counts", {}, true, false, false, true},
      {"at most 400", {.at_400_ms = true}, true, true, false, true},
      {"below 400, back refused", {.clock_back = false}, true, false, false, false},
      {"at most 400, back refused", {.at_400_ms = true, .clock_back = false}, true, true, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(is_double_click(1399, 1000, r.edges), r.at_399) << r.name;
    EXPECT_EQ(is_double_click(1400, 1000, r.edges), r.at_400) << r.name;
    EXPECT_EQ(is_double_click(1401, 1000, r.edges), r.at_401) << r.name;
    EXPECT_EQ(is_double_click(999, 1000, r.edges), r.back) << r.name;
  }
}

TEST(PressGeometry, Boundaries) {
  EXPECT_EQ(window_edge_at(4.9f, 300, 800, 600), 1);
  EXPECT_EQ(window_edge_at(5, 300, 800, 600), 0);
  EXPECT_EQ(window_edge_at(796, 2, 800, 600), 2 | 4);

  EXPECT_TRUE(label_click(10, 10, 13, 10));
  EXPECT_FALSE(label_click(10, 10, 14, 10));

  // Three tabs on a 150-px header at x 100: the list spans 100..300.
  EXPECT_EQ(tab_list_hit(100, 0, 150, 3, 99, 30), std::nullopt);
  auto act = tab_list_hit(100, 0, 150, 3, 267, 50);
  ASSERT_TRUE(act);
  EXPECT_EQ(act->row, 1u);
  EXPECT_FALSE(act->close);
  auto close = tab_list_hit(100, 0, 150, 3, 268, 50);
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->close);
  EXPECT_EQ(tab_list_hit(100, 0, 150, 3, 150, 88), std::nullopt);
}

TEST(Drags, WindowThresholdAndMonitorClamp) {
  const ScreenRect mon{0, 0, 1920, 1080};
  EXPECT_FALSE(window_drag_step(3, 2, 1, false, 100, 100, 800, mon));
  auto first = window_drag_step(4, 0, 1, false, 100, 100, 800, mon);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->x, 104);  // the whole distance from the press
  EXPECT_FALSE(window_drag_step(6, 0, 2, false, 100, 100, 800, mon));  // 4 logical px at scale 2
  auto left = window_drag_step(-5000, 0, 1, true, 100, 100, 800, mon);
  EXPECT_EQ(left->x, -800 + 80);
  auto down = window_drag_step(0, 5000, 1, true, 100, 100, 800, mon);
  EXPECT_EQ(down->y, 1080 - 40);
  auto narrow = window_drag_step(500, 0, 1, true, 0, 0, 80, ScreenRect{0, 0, 80, 600});
  EXPECT_EQ(narrow->x, 0);  // left limit not below the right one: the left limit
  auto free = window_drag_step(-5000, kNaN, 1, true, 0, 0, 800, std::nullopt);
  EXPECT_EQ(free->x, -5000);
  EXPECT_EQ(free->y, 0);

  std::vector<ScreenRect> mons = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(drag_monitor(mons, std::nullopt, 1920, 10)->x, 0);  // edges included: the first
  EXPECT_EQ(drag_monitor(mons, std::nullopt, 2000, 10)->x, 1920);
  EXPECT_EQ(drag_monitor(mons, ScreenRect{5, 5, 10, 10}, -50, -50)->x, 5);
  EXPECT_EQ(drag_monitor({}, std::nullopt, 0, 0), std::nullopt);
}

TEST(Drags, DividerAndCandidate) {
  EXPECT_FLOAT_EQ(*divider_fraction(50, 0, 100), 0.5f);
  EXPECT_FLOAT_EQ(*divider_fraction(-30, 0, 100), 0.05f);
  EXPECT_FLOAT_EQ(*divider_fraction(300, 0, 100), 0.95f);
  EXPECT_FALSE(divider_fraction(0.5f, 0, 1));
  EXPECT_FALSE(drag_threshold_passed(3, 0));
  EXPECT_TRUE(drag_threshold_passed(4, 0));
}


TEST(CursorIcons, EdgesWithin5Px) {
  using C = CursorIcon;
  struct Case {
    float x, y;
    std::optional<C> want;
  } cases[] = {
      {5, 300, std::nullopt}, {4.9f, 300, C::EwResize}, {2, 2, C::NwseResize},   {2, 597, C::NeswResize},
      {797, 2, C::NeswResize}, {797, 597, C::NwseResize}, {400, 2, C::NsResize}, {400, 595, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(edge_cursor_icon(c.x, c.y, 800, 600), c.want) << c.x << "," << c.y;
}

// A menu at (100, 50), 160 wide: an action, a separator, a submenu of two rows, an inert row.
MenuShape fixture_menu() {
  using K = MenuItemShape::Kind;
  MenuShape m;
  m.items = {{K::Action, 7, {}},
             {K::Separator, 0, {}},
             {K::Submenu, 0, {{K::Action, 31, {}}, {K::Submenu, 0, {}}}},
             {K::Inert, 0, {}}};
  m.x = 100;
  m.y = 50;
  m.w = 160;
  m.h = 22 + 7 + 22 + 22;
  return m;
}

TEST(Menus, HoverFollowsRowsAndSubmenu) {
  MenuShape m = fixture_menu();
  EXPECT_TRUE(menu_hover_step(m, 120, 55));
  EXPECT_EQ(m.hover, (MenuHover{1, 0, false, 0}));
  EXPECT_FALSE(menu_hover_step(m, 130, 60));  // same row: no redraw
  EXPECT_TRUE(menu_hover_step(m, 120, 85));   // the submenu row opens its submenu
  EXPECT_EQ(m.hover, (MenuHover{1, 2, true, 2}));
  // Into the submenu (beside the parent row): the parent keeps its row.
  EXPECT_FALSE(menu_hover_step(m, 270, 100));
  EXPECT_EQ(m.hover.row, 2u);
  EXPECT_TRUE(m.hover.submenu_open);
  // Inside the rect below the last row: nothing hovered, the row count as index.
  m.h += 30;
  EXPECT_TRUE(menu_hover_step(m, 120, 50 + 75 + 10));
  EXPECT_EQ(m.hover, (MenuHover{0, 4, false, 4}));
  EXPECT_FALSE(menu_hover_step(m, 500, 500));  // outside: state 0, indices kept
  EXPECT_EQ(m.hover.row, 4u);
}

TEST(Menus, PressOutcomes) {
  using P = MenuPress::Kind;
  MenuShape m = fixture_menu();
  EXPECT_EQ(menu_press(m, 120, 55), (MenuPress{P::Run, 7, 0}));
  EXPECT_EQ(menu_press(m, 120, 75).kind, P::Stay);  // separator
  EXPECT_EQ(menu_press(m, 120, 85), (MenuPress{P::OpenSubmenu, 0, 2}));
  EXPECT_EQ(menu_press(m, 120, 110).kind, P::Stay);  // inert
  EXPECT_EQ(menu_press(m, 90, 55).kind, P::Close);   // outside
  m.hover = {1, 2, true, 2};
  EXPECT_EQ(menu_press(m, 270, 85), (MenuPress{P::Run, 31, 0}));
  EXPECT_EQ(menu_press(m, 270, 110).kind, P::Close);  // a submenu row inside a submenu
  EXPECT_EQ(menu_press(m, 270, 140).kind, P::Close);  // below the submenu's rows
}

TEST(HeatmapDrag, TravelMovesOffsetAndPriceWindow) {
  // 3 px up moves the price window one step up; back at the press restores both.
  auto up = heatmap_drag_step(100, 97, 100, 100, 4, 10, 1000, 50);
  EXPECT_EQ(up.offset, 10u);
  EXPECT_EQ(up.reference, 1050u);
  auto back = heatmap_drag_step(100, 100, 100, 100, 4, 10, 1000, 50);
  EXPECT_EQ(back.offset, 10u);
  EXPECT_EQ(back.reference, 1000u);
  EXPECT_EQ(heatmap_drag_step(140, 100, 100, 100, 4, 10, 1000, 50).offset, 20u);
  EXPECT_EQ(heatmap_drag_step(0, 100, 100, 100, 4, 10, 1000, 50).offset, 0u);  // left past the offset
  EXPECT_EQ(heatmap_drag_step(140, 100, 100, 100, 0, 10, 1000, 50).offset, 10u);  // no column width
  EXPECT_EQ(heatmap_drag_step(100, 1000, 100, 100, 4, 10, 1000, 50).reference, 50u);  // at least a step
  EXPECT_EQ(heatmap_drag_step(100, 97, 100, 100, 4, 10, 1000, 0).reference, 1001u);  // step 0 counts as 1
}

TEST(ChartDrags, PaneShareAxesAndClamps) {
  EXPECT_EQ(chart_pane_share(100, 300, 50), 40u);   // above the pane column
  EXPECT_EQ(chart_pane_share(100, 300, 400), 5u);   // below it
  EXPECT_EQ(chart_pane_share(100, 300, 260), 20u);
  EXPECT_EQ(chart_pane_share(100, 100, 50), std::nullopt);

  auto wide = chart_price_axis_range(100, 110, 0, 600);
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->second - wide->first, 10 * std::exp(3.0), 1e-9);
  auto capped = chart_price_axis_range(100, 110, 0, 5000);
  EXPECT_NEAR(capped->second - capped->first, 10 * std::exp(3.0), 1e-9);
  auto narrow = chart_price_axis_range(100, 110, 600, 0);
  EXPECT_NEAR(narrow->second - narrow->first, 10 * std::exp(-3.0), 1e-9);
  EXPECT_NEAR((narrow->first + narrow->second) / 2, 105, 1e-9);
  EXPECT_EQ(chart_price_axis_range(100, 100, 0, 10), std::nullopt);

  EXPECT_EQ(chart_time_axis_bars(0, 120, 272), 100u);  // 272 / e
  EXPECT_EQ(chart_time_axis_bars(0, 2000, 100), 8u);
  EXPECT_EQ(chart_time_axis_bars(0, -2000, 100), 600u);
  EXPECT_EQ(chart_time_axis_bars(0, kNaN, 100), std::nullopt);
}

TEST(PanelDrags, BubbleSplittersAndFootprint) {
  EXPECT_FLOAT_EQ(*bubble_splitter_fraction(2, false, 0, 100, 300, 0, 0), 0.75f);
  EXPECT_FLOAT_EQ(*bubble_splitter_fraction(2, false, 250, 100, 300, 0, 0), 0.25f);
  EXPECT_FLOAT_EQ(*bubble_splitter_fraction(1, true, 1000, 0, 0, 0, 100), 0.8f);
  EXPECT_FLOAT_EQ(*bubble_splitter_fraction(1, false, 0, 0, 0, 0, 100), 0.45f);
  EXPECT_FLOAT_EQ(*bubble_splitter_fraction(0, false, 50, 0, 0, 0, 100), 0.5f);
  EXPECT_EQ(bubble_splitter_fraction(0, false, 50, 0, 0, 0, 0), std::nullopt);
  EXPECT_EQ(bubble_footprint_width(500, 100, 0), 200);  // dragged beyond 200
  EXPECT_EQ(bubble_footprint_width(500, 600, 0), 24);   // past its own edge
  EXPECT_EQ(bubble_footprint_width(500, kNaN, 0), 24);
}

}  // namespace
}  // namespace korvid::ui::input
