// The heatmap's two level routines: replaying recorded book changes onto the ordered level map
// its raster columns are built from, and placing the raster image for the visible prices.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "korvid/core/market.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::heatmap {

using LevelMap = std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>;  // price (1e-5) -> quantities
// A recorded book change's entry: bid and ask both 0 means nothing rests there any more.
using LevelChange = core::LevelQty;
void apply_level_changes(LevelMap& levels, std::span<const LevelChange> changes);

struct RasterGeometry {
  std::uint32_t rows = 0, columns = 0, price_group = 1;
  std::uint64_t top_index = 0;
  float filled = 1;  // fraction of the newest column already filled
};
struct PriceView {
  render::Rect plot;
  double low = 0, high = 0;
};
struct ImagePlacement {
  bool found = false;
  render::Rect rect;
  float u_left = 0, v_top = 0, u_right = 1, v_bottom = 1;
};
ImagePlacement heatmap_image_rect(const PriceView& view, const RasterGeometry& raster, std::uint64_t tick);

// The hover read-out's test: threshold > 0, at least 6 samples, larger quantity / threshold >= 1.
struct HeatLevel {
  std::uint64_t bid = 0, ask = 0;
  std::uint16_t samples = 0;
};
bool heatmap_level_over_threshold(const HeatLevel& level, std::uint64_t threshold);

}  // namespace korvid::ui::panels::heatmap
