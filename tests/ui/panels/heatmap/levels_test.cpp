#include <gtest/gtest.h>

#include <vector>

#include "korvid/ui/panels/heatmap/levels.h"

namespace korvid::ui::panels::heatmap {
namespace {

TEST(KitHeatmap, LevelReplayAndImagePlacement) {
  LevelMap m{{100, {5, 0}}};
  const std::vector<LevelChange> changes = {{200, 1, 2}, {200, 0, 0}, {300, 0, 0}, {100, 0, 7}};
  apply_level_changes(m, changes);
  EXPECT_EQ(m, (LevelMap{{100, {0, 7}}}));

  // Ten rows of one tick (1.0) from price 10 down to 0, shown over 0..20 on a 200-px plot.
  RasterGeometry g{10, 4, 1, 9, 1.0f};
  const PriceView view{{0, 0, 300, 200}, 0, 20};
  auto p = heatmap_image_rect(view, g, 100000);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.rect, (render::Rect{0, 100, 300, 100}));
  EXPECT_EQ(p.v_top, 0);
  EXPECT_EQ(p.v_bottom, 1);
  EXPECT_EQ(p.u_right, 1);
  g.filled = 0;
  EXPECT_FLOAT_EQ(heatmap_image_rect(view, g, 100000).u_right, 0.75f);

  // Cut by the plot: the visible part of the texture.
  auto half = heatmap_image_rect({{0, 0, 300, 200}, 5, 7.5}, g, 100000);
  ASSERT_TRUE(half.found);
  EXPECT_FLOAT_EQ(half.v_top, 0.25f);
  EXPECT_FLOAT_EQ(half.v_bottom, 0.5f);
  // A raster reaching below 0 is cut at 0; a range above it, or an empty range, finds nothing.
  RasterGeometry deep{1000, 4, 1, 9, 1.0f};
  EXPECT_EQ(heatmap_image_rect(view, deep, 100000).rect, p.rect);
  EXPECT_FALSE(heatmap_image_rect({{0, 0, 300, 200}, 50, 60}, g, 100000).found);
  EXPECT_FALSE(heatmap_image_rect({{0, 0, 300, 200}, 5, 5}, g, 100000).found);
  EXPECT_FALSE(heatmap_image_rect(view, {0, 4, 1, 9, 1}, 100000).found);

  EXPECT_FALSE(heatmap_level_over_threshold({100, 0, 9}, 0));
  EXPECT_FALSE(heatmap_level_over_threshold({100, 0, 5}, 10));
  EXPECT_TRUE(heatmap_level_over_threshold({3, 10, 6}, 10));
  EXPECT_FALSE(heatmap_level_over_threshold({3, 9, 6}, 10));
}

}  // namespace
}  // namespace korvid::ui::panels::heatmap
