// The heatmap's image: one texel per time column and per group of price rows, baked once per
// model rebuild (or change of plot height, colours, opacities): while the scale holds only the
// columns the rebuild built anew, the kept ones moved with the window. And the per-frame shading
// with which the texture shader fades the old columns and eases a changed colour scale.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvid/settings/heatmap.h"
#include "korvid/ui/panels/heatmap/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::heatmap {

struct HeatmapRaster {
  std::vector<uint8_t> pixels;  // RGBA rows from the top texel row
  uint64_t version = 0;
  uint64_t top_row_key = 0;
  uint64_t model_counter = 0;
  uint64_t scale_max = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rows_per_texel = 1;
  render::PackedRgba buy = 0, sell = 0;
  float min_opacity = 0.15f, max_opacity = 1.0f;
  uint32_t baked_columns = 0;  // by the last build (tests)
};

struct MapShade {
  float min_alpha = 0;
  float ratio = 1;
  float fade_min = 0.25f;
  float columns = 1;
  float scroll = 0;
};

struct ShadeState {
  unsigned __int128 last_ms = 0;
  float shown = 0;
};

// Owned by the heatmap room's views (views.h), shared by every heatmap panel.
struct HeatmapRenderCache {
  std::unordered_map<uint64_t, HeatmapRaster> rasters;
  uint64_t version = 0;  // of the last image built, for every panel
  std::unordered_map<uint64_t, ShadeState> shades;
};
// Drops the entries of panels not in `open` (closed panels).
void heatmap_cache_retain(HeatmapRenderCache& cache, const std::unordered_set<uint64_t>& open);

// Min opacity clamped to 0..0.95 (0.15 when not finite), max to 0.1..1 (1).
float heatmap_min_opacity(float v);
float heatmap_max_opacity(float v);

// The panel's raster, rebuilt only when its inputs changed; none for a model without cells.
const HeatmapRaster* heatmap_raster(HeatmapRenderCache& cache, uint64_t panel_id, const HeatmapModel& m,
                                    const settings::HeatmapSettings& s, const render::UiMetrics& theme,
                                    float plot_height);
MapShade heatmap_map_shade(HeatmapRenderCache& cache, uint64_t panel_id, const HeatmapModel& m,
                           float min_opacity, float scroll, unsigned __int128 now_ms);

}  // namespace korvid::ui::panels::heatmap
