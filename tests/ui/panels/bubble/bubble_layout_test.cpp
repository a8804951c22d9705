// The bubble DOM's geometry, its order bands, the press hit test on that geometry and the zone a
// read-out box stays in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvid/ui/panels/bubble/layout.h"

namespace korvid::ui::panels::bubble {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Content whose inner width is `W` (6 px inset each side) and rows area 600 px high.
Rect content(float W, float h = 644) { return {0, 0, W + 12, h}; }

float ladder(const BubbleDomLayout& l) { return l.volume_w + l.price_w; }

TEST(BubbleLayout, LadderWidthAndFootprintZone) {
  struct Case {
    float W;
    float ladder_share;
    uint8_t clusters;
    float ladder;
    bool narrow, footprint;
  };
  const Case cases[] = {
      {1000, 0.27f, 0, 270, false, true},
      {1000, 0.45f, 0, 300, false, true},   // capped at 300
      {500, 0.45f, 0, 225, false, true},    // half the width
      {480, 0.27f, 0, 129.6f, false, true}, // 480 is wide
      {1000, 0.9f, 0, 300, false, true},    // 0.9 counts as 0.45
      {1000, kNaN, 0, 270, false, true},    // default 0.27
      {1000, kInf, 2, 270, false, false},   // never: no footprint
  };
  for (const Case& c : cases) {
    BubbleLayoutInputs in;
    in.ladder_share = c.ladder_share;
    in.show_clusters = c.clusters;
    const BubbleDomLayout l = bubble_dom_layout(content(c.W), 18, in, 0);
    EXPECT_NEAR(ladder(l), c.ladder, 1e-3) << c.W << " " << c.ladder_share;
    EXPECT_EQ(l.narrow, c.narrow) << c.W;
    EXPECT_EQ(l.footprint_shown, c.footprint) << c.W;
    EXPECT_FLOAT_EQ(l.ladder_right, 6 + c.W);
  }
}

TEST(BubbleLayout, NarrowPanelHidesTheFootprintAndGivesTheRestToTheLadder) {
  const BubbleDomLayout l = bubble_dom_layout({0, 0, 470, 644}, 18, {}, 0);
  EXPECT_FLOAT_EQ(l.content.w, 458);
  EXPECT_TRUE(l.narrow);
  EXPECT_FALSE(l.footprint_shown);
  EXPECT_FLOAT_EQ(l.footprint_w, 0);
  EXPECT_NEAR(ladder(l), 458 - 1 - 0.38f * 458, 1e-3);
  EXPECT_NEAR(l.prints_w, l.divider_ladder - l.prints_x, 1e-3);
}

TEST(BubbleLayout, ZonesOfAWidePanel) {
  const BubbleDomLayout l = bubble_dom_layout(content(1000), 18, {}, 0);
  EXPECT_FLOAT_EQ(l.footprint_w, 420);  // 0.42 of W, the room allows it
  EXPECT_FLOAT_EQ(l.prints_x, 6 + 420 + 1);
  EXPECT_FLOAT_EQ(l.divider_footprint, 6 + 420);
  // Price column on the right, the volume column 1 px left of it.
  EXPECT_FLOAT_EQ(l.price_x + l.price_w, 1006);
  EXPECT_FLOAT_EQ(l.divider_price, l.price_x - 1);
  EXPECT_FLOAT_EQ(l.volume_x + l.volume_w, l.price_x - 1);
  EXPECT_FLOAT_EQ(l.divider_ladder, l.volume_x - 1);

  BubbleLayoutInputs left;
  left.price_side = 1;
  const BubbleDomLayout m = bubble_dom_layout(content(1000), 18, left, 0);
  EXPECT_LT(m.price_x, m.volume_x);
  EXPECT_FLOAT_EQ(m.divider_price, m.price_x + m.price_w);
  EXPECT_FLOAT_EQ(m.divider_ladder, m.price_x - 1);

  BubbleLayoutInputs both;
  both.collapse_footprint = both.collapse_prints = true;
  const BubbleDomLayout c = bubble_dom_layout(content(1000), 18, both, 0);
  EXPECT_FLOAT_EQ(ladder(c), 938);
  EXPECT_FLOAT_EQ(c.footprint_w, 30);
  EXPECT_FLOAT_EQ(c.prints_w, 30);
  EXPECT_TRUE(c.footprint_collapsed);
}

TEST(BubbleLayout, RowsFitStretchOrCentre) {
  BubbleLayoutInputs in;
  in.show_clusters = 2;  // no statistics band
  // Rows area 600 px: 22..622.
  for (float bad : {0.0f, -3.0f, kNaN}) {
    const BubbleDomLayout l = bubble_dom_layout(content(1000), bad, in, 0);
    EXPECT_EQ(l.rows_fit, 30u) << bad;
  }
  const BubbleDomLayout fill = bubble_dom_layout(content(1000), 19, in, 0);
  EXPECT_EQ(fill.rows_fit, 31u);
  EXPECT_EQ(fill.rows_used, 31u);
  EXPECT_FLOAT_EQ(fill.row_pitch, 600.0f / 31);
  EXPECT_FLOAT_EQ(fill.rows_start_y, 22);

  const BubbleDomLayout five = bubble_dom_layout(content(1000), 20, in, 5);
  EXPECT_EQ(five.rows_used, 5u);
  EXPECT_FLOAT_EQ(five.row_pitch, 20);
  EXPECT_FLOAT_EQ(five.rows_start_y, 22 + (600 - 100) / 2.0f);
  EXPECT_EQ(five.rows_shown, 5u);
  EXPECT_FLOAT_EQ(five.rows_block_h, 100);
}

TEST(BubbleLayout, StatisticsBandAndWorkBlock) {
  // Automatic band: the rows give way to at least 30.6 px under them.
  const BubbleDomLayout a = bubble_dom_layout(content(1000), 20, {}, 0);
  EXPECT_EQ(a.rows_shown, 28u);
  EXPECT_FLOAT_EQ(a.stats_y, 22 + 28 * 20);
  EXPECT_FLOAT_EQ(a.stats_h, 622 - a.stats_y);
  // An explicit footer sets the band; below 30.6 it is 30.6.
  BubbleLayoutInputs f;
  f.footer_h = 100;
  const BubbleDomLayout b = bubble_dom_layout(content(1000), 20, f, 0);
  EXPECT_FLOAT_EQ(b.stats_y, 522);
  EXPECT_EQ(b.rows_shown, 25u);
  f.footer_h = 10;
  EXPECT_NEAR(bubble_dom_layout(content(1000), 20, f, 0).stats_h, 30.6f, 1e-3);

  EXPECT_FLOAT_EQ(a.work_block.h, 120);  // 0 in the input
  EXPECT_FLOAT_EQ(a.work_block.w, 60);
  EXPECT_FLOAT_EQ(a.work_block.y, 622 - 120);
  EXPECT_FLOAT_EQ(a.work_block.x, a.prints_x);
  BubbleLayoutInputs tall;
  tall.work_block_h = 30;  // at least 60
  EXPECT_FLOAT_EQ(bubble_dom_layout(content(1000), 20, tall, 0).work_block.h, 60);
  // A rows area under two rows plus the block: no block.
  EXPECT_FLOAT_EQ(bubble_dom_layout(content(1000, 180), 20, {}, 0).work_block.h, 0);
  // The status strip goes with its flag.
  BubbleLayoutInputs off;
  off.status_strip = false;
  const BubbleDomLayout n = bubble_dom_layout(content(1000), 20, off, 0);
  EXPECT_FLOAT_EQ(n.status_strip.h, 0);
  EXPECT_FLOAT_EQ(n.rows_bottom, 640);
}

TEST(BubbleLayout, ZoneUnderAndVisibleFootprintColumns) {
  const BubbleDomLayout l = bubble_dom_layout(content(1000), 20, {}, 0);
  EXPECT_EQ(bubble_zone_under(l, 10), 0);
  EXPECT_EQ(bubble_zone_under(l, l.prints_x + 5), 1);
  EXPECT_EQ(bubble_zone_under(l, l.volume_x + 5), 2);
  EXPECT_EQ(bubble_zone_under(l, l.price_x + 5), 3);
  BubbleLayoutInputs left;
  left.price_side = 1;
  const BubbleDomLayout m = bubble_dom_layout(content(1000), 20, left, 0);
  EXPECT_EQ(bubble_zone_under(m, m.price_x + 5), 3);
  EXPECT_EQ(bubble_zone_under(m, m.volume_x + 5), 2);

  // 420 px of footprint: 8 columns of the default font width, capped by the setting.
  EXPECT_EQ(bubble_footprint_columns_visible(l, 0, 0), 8u);
  EXPECT_EQ(bubble_footprint_columns_visible(l, 0, 3), 3u);
  EXPECT_EQ(bubble_footprint_columns_visible(l, 0, 15), 8u);
  BubbleLayoutInputs w;
  w.footprint_col_w = 30;
  EXPECT_EQ(bubble_footprint_columns_visible(bubble_dom_layout(content(1000), 20, w, 0), 0, 0), 10u);
}

BubbleOrderMarker marker(uint64_t row, uint8_t side, uint8_t kind = 1) {
  BubbleOrderMarker m;
  m.row = row;
  m.side = side;
  m.kind = kind;
  return m;
}

TEST(BubbleLayout, ColumnFontAndReadOutPlace) {
  const uint64_t cols[] = {8};
  EXPECT_NEAR(bubble_column_split(100, 40, cols), 20.12f, 0.01f);
  EXPECT_EQ(bubble_column_split(100, 8, cols), 8);
  EXPECT_EQ(bubble_column_split(0, 40, cols), 40);
  EXPECT_EQ(bubble_column_split(5, 40, cols), 9);

  const Rect area{0, 0, 300, 200};
  EXPECT_EQ(place_hover_box(area, 10, 10, 50, 20), std::make_pair(24.0f, 24.0f));
  EXPECT_EQ(place_hover_box(area, 290, 190, 50, 20), std::make_pair(226.0f, 156.0f));
  EXPECT_EQ(place_hover_box(area, 100, 100, 400, 300), std::make_pair(-104.0f, -104.0f));
}

TEST(BubbleLayout, TooltipArea) {
  BubbleColumnsView l;
  l.panel = {0, 0, 600, 400};
  l.footprint_x = 0, l.footprint_w = 200, l.prints_x = 200, l.prints_w = 200;
  l.footprint_shown = true;
  l.b1 = 200, l.b2 = 400, l.b3 = 500;
  EXPECT_EQ(bubble_dom_tooltip_area(l, 700, 50), l.panel);
  EXPECT_EQ(bubble_dom_tooltip_area(l, 100, 50), (Rect{0, 0, 200, 400}));
  EXPECT_EQ(bubble_dom_tooltip_area(l, 300, 50), (Rect{200, 0, 200, 400}));
  EXPECT_EQ(bubble_dom_tooltip_area(l, 300, 195), l.panel);  // tooltip + 8 does not fit
  l.side = 1;
  EXPECT_EQ(bubble_dom_tooltip_area(l, 450, 50), l.panel);  // 1 | 2 = 3: the panel
  EXPECT_EQ(bubble_dom_tooltip_area(l, 550, 50), l.panel);  // 1 ^ 3 = 2
  l.side = 0;
  EXPECT_EQ(bubble_dom_tooltip_area(l, 550, 50), l.panel);  // 0 ^ 3 = 3
}

TEST(BubbleBands, RowsShareByColumnAndCutRowsHaveNone) {
  BubbleLayoutInputs in;
  in.show_clusters = 2;
  const BubbleDomLayout l = bubble_dom_layout(content(1000), 20, in, 0);  // 30 rows of 20 px from 22
  // A long position and a buy order on row 2: the buy (volume) column, halves; a sell on row
  // 2 alone in the price column; three buys on row 5 in thirds.
  const std::vector<BubbleOrderMarker> m = {marker(2, 0, 0), marker(2, 0), marker(2, 1),
                                            marker(5, 0), marker(5, 0), marker(5, 0), marker(40, 0)};
  const std::vector<BubbleBandRect> r = order_band_rects(l, m);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], (BubbleBandRect{l.volume_x, 62, l.volume_w, 10, 0}));
  EXPECT_EQ(r[1], (BubbleBandRect{l.volume_x, 72, l.volume_w, 10, 1}));
  EXPECT_EQ(r[2], (BubbleBandRect{l.price_x, 62, l.price_w, 20, 2}));
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(r[3 + k].h, 20.0f / 3);
    EXPECT_FLOAT_EQ(r[3 + k].y, 122 + k * 20.0f / 3);
  }
  // Mirrored: the columns swap sides, the buy side stays the left one.
  BubbleLayoutInputs left = in;
  left.price_side = 1;
  const BubbleDomLayout ml = bubble_dom_layout(content(1000), 20, left, 0);
  EXPECT_FLOAT_EQ(order_band_rects(ml, {marker(0, 0)})[0].x, ml.price_x);
  EXPECT_FLOAT_EQ(order_band_rects(ml, {marker(0, 1)})[0].x, ml.volume_x);
  // Both columns.
  const BubbleBandRect both = order_band_rects(l, {marker(0, 2)})[0];
  EXPECT_FLOAT_EQ(both.x, l.volume_x);
  EXPECT_FLOAT_EQ(both.x + both.w, l.ladder_right);
  // Five rows centred in room for 30: a row outside the used rows has no band.
  const BubbleDomLayout five = bubble_dom_layout(content(1000), 20, in, 5);
  EXPECT_TRUE(order_band_rects(five, {marker(5, 0)}).empty());
  EXPECT_EQ(order_band_rects(five, {marker(4, 0)}).size(), 1u);
}

TEST(BubblePressHit, TheFirstRuleThatMatchesDecides) {
  const BubbleDomLayout l = bubble_dom_layout(content(1000), 20, {}, 0);
  const float y = 200;  // inside the body
  using K = BubblePress::Kind;
  struct Case {
    float x, y;
    K kind;
    uint64_t index;
  };
  const float d0 = l.divider_footprint, d1 = l.divider_ladder, d2 = l.divider_price;
  const Rect& b = l.work_block;
  const Case cases[] = {
      {d0 + 6, y, K::Splitter, 0},
      {d0 - 6, y, K::Splitter, 0},
      {d1 + 6, y, K::Splitter, 1},
      {d2 + 10, y, K::Splitter, 2},
      {d2 - 13, y, K::DeadBand, 0},
      {d2 + 16, y, K::DeadBand, 0},
      {10, l.stats_y + 7, K::Footer, 0},
      {10, l.stats_y - 8, K::Other, 0},
      {b.x + 0.59f * b.w, b.y + 1, K::VolumeUnit, 0},
      {b.x + 0.61f * b.w, b.y + 1, K::VolumeUnit, 1},
      {b.x + 12, b.y + b.h / 6 + 1, K::VolumeEntry, 0},
      {b.x + 12, b.y + b.h - 1, K::VolumeEntry, 4},
      {l.footprint_x + 7 * l.footprint_w / 8 + 6, y, K::ColumnDivider, 0},
      {l.prints_x + 50, l.header.y + 2, K::Zone, 1},
      {l.price_x + 30, l.header.y + l.header.h, K::Zone, 3},
      {l.prints_x + 50, l.status_strip.y + 1, K::StatusStrip, 0},
      {l.volume_x + 30, l.rows_start_y + 2.5f * l.row_pitch, K::Row, 2},
      {l.prints_x + 200, y, K::Other, 0},
  };
  for (const Case& c : cases) {
    const BubblePress p = bubble_press_hit(l, c.x, c.y, 8, {});
    EXPECT_EQ(p.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(p.index, c.index) << c.x << "," << c.y;
  }
  EXPECT_EQ(bubble_press_hit(l, d0 + 7, y, 8, {}).kind, K::Other);

  // Sides of a row: the volume column buys, the price column sells.
  const float ry = l.rows_start_y + 1;
  EXPECT_FALSE(bubble_press_hit(l, l.volume_x + 60, ry, 8, {}).sell);
  EXPECT_TRUE(bubble_press_hit(l, l.price_x + 30, ry, 8, {}).sell);
  // A band over the row wins over the row.
  const std::vector<BubbleBandRect> bands = {{l.volume_x, l.rows_start_y, l.volume_w, l.row_pitch, 3}};
  const BubblePress band = bubble_press_hit(l, l.volume_x + 30, ry, 8, bands);
  EXPECT_EQ(band.kind, K::Band);
  EXPECT_EQ(band.index, 0u);

  // Collapsed zones: no splitter on them, their stubs toggle them.
  BubbleLayoutInputs c;
  c.collapse_footprint = c.collapse_prints = true;
  const BubbleDomLayout cl = bubble_dom_layout(content(1000), 20, c, 0);
  EXPECT_NE(bubble_press_hit(cl, cl.divider_footprint, y, 1, {}).kind, K::Splitter);
  EXPECT_NE(bubble_press_hit(cl, cl.divider_ladder, y, 1, {}).kind, K::Splitter);
  const BubblePress stub0 = bubble_press_hit(cl, cl.footprint_x + 15, y, 1, {});
  EXPECT_EQ(stub0.kind, K::Zone);
  EXPECT_EQ(stub0.index, 0u);
  const BubblePress stub1 = bubble_press_hit(cl, cl.prints_x + 20, y, 1, {});
  EXPECT_EQ(stub1.kind, K::Zone);
  EXPECT_EQ(stub1.index, 1u);
}

}  // namespace
}  // namespace korvid::ui::panels::bubble
