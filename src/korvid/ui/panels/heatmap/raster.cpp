#include "korvid/ui/panels/heatmap/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvid/util/numeric.h"

namespace korvid::ui::panels::heatmap {

using render::PackedRgba;

void heatmap_cache_retain(HeatmapRenderCache& cache, const std::unordered_set<uint64_t>& open) {
  std::erase_if(cache.rasters, [&](const auto& e) { return !open.contains(e.first); });
  std::erase_if(cache.shades, [&](const auto& e) { return !open.contains(e.first); });
}

float heatmap_min_opacity(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 0.95f) : 0.15f; }
float heatmap_max_opacity(float v) { return std::isfinite(v) ? std::clamp(v, 0.1f, 1.0f) : 1.0f; }

namespace {

uint32_t ceil_div(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(saturating_round<int64_t>(v), int64_t{0}, int64_t{255})); }

// A level held this many columns is highlighted at full strength; longer holds look alike.
constexpr uint16_t kFullHeldRun = 30;

struct BakeLook {
  uint64_t top = 0;
  uint32_t rows_per_texel = 1;
  PackedRgba buy = 0, sell = 0;
  float min_opacity = 0, max_opacity = 1;
};

// Bakes the model's columns [from, to) into r's pixels, which are clear there.
void bake_columns(HeatmapRaster& r, const HeatmapModel& m, const BakeLook& look, uint32_t from, uint32_t to) {
  const uint64_t top = look.top;
  const uint32_t u = look.rows_per_texel, F = r.height, width = r.width;
  const float D = look.min_opacity, E = look.max_opacity;
  const double f = static_cast<double>(m.scale_max);
  r.baked_columns += to > from ? to - from : 0;
  for (size_t i = from; i < m.columns.size() && i < to; ++i) {
    const HeatmapColumn& col = m.columns[i];
    for (uint32_t j = 0; j < col.cell_count; ++j) {
      const size_t ci = size_t{col.first_cell} + j;
      const HeatmapCell& c = m.cells[ci];
      if (c.row_key > top) continue;
      const uint64_t y = (top - c.row_key) / u;
      if (y >= F) continue;
      const double U = static_cast<double>(std::max(c.bid, c.ask));
      const double W = f != 0 ? std::min(1.0, U / f) * std::max(E - D, 0.0f) + D : 0.0;
      uint8_t A = channel(std::min(W, 1.0) * 255);
      const PackedRgba color = c.bid < c.ask ? look.sell : look.buy;
      uint8_t rgb[3] = {render::rgba_red(color), render::rgba_green(color), render::rgba_blue(color)};
      if (f != 0 && c.run >= 6 && U >= f) {
        const double sh = std::min(1.0, (c.run - 6) / double{kFullHeldRun - 6});
        const bool above = j + 1 < col.cell_count && m.cells[ci + 1].row_key == c.row_key + 1;
        const double w = (above ? 0.35 : 0.6) * sh;
        A = static_cast<uint8_t>(std::min<int64_t>(255, saturating_round<int64_t>((255.0 - A) * sh * 0.25 + A)));
        for (uint8_t& ch : rgb) ch = channel((255.0 - ch) * std::min(w, 1.0) + ch);
      }
      uint8_t* px = &r.pixels[(y * width + i) * 4];
      if (A > px[3]) {
        px[0] = rgb[0];
        px[1] = rgb[1];
        px[2] = rgb[2];
        px[3] = A;
      }
    }
  }
}

void clear_columns(HeatmapRaster& r, uint32_t from, uint32_t to) {
  if (to <= from) return;
  for (uint32_t y = 0; y < r.height; ++y)
    std::fill_n(r.pixels.begin() + static_cast<ptrdiff_t>((size_t{y} * r.width + from) * 4), (to - from) * 4, 0);
}

}  // namespace

const HeatmapRaster* heatmap_raster(HeatmapRenderCache& cache, uint64_t panel_id, const HeatmapModel& m,
                                    const settings::HeatmapSettings& s, const render::UiMetrics& theme,
                                    float plot_height) {
  if (m.cells.empty()) return nullptr;
  const uint32_t width = static_cast<uint32_t>(std::min<size_t>(m.columns.size(), UINT32_MAX));
  const uint64_t R = m.rows == 0 ? 1 : m.rows;
  const uint64_t t = std::isfinite(plot_height) && plot_height >= 1 ? saturating_trunc<uint64_t>(plot_height) : 1;
  BakeLook look;
  look.top = sat_add(m.base_row, R - 1);
  uint32_t u = std::max<uint32_t>(ceil_div(R, t), 1);
  uint32_t F = ceil_div(R, u);
  if (F > 512) {
    u = ceil_div(R, 512);
    F = ceil_div(R, u);
  }
  look.rows_per_texel = u;
  look.buy = s.buy_color ? s.buy_color->packed() : theme.trade_buy;
  look.sell = s.sell_color ? s.sell_color->packed() : theme.trade_sell;
  look.min_opacity = heatmap_min_opacity(s.min_opacity);
  look.max_opacity = heatmap_max_opacity(s.max_opacity);
  auto same_look = [&](const HeatmapRaster& o) {
    return o.width == width && o.height == F && o.rows_per_texel == u && o.top_row_key == look.top &&
           o.buy == look.buy && o.sell == look.sell && o.min_opacity == look.min_opacity &&
           o.max_opacity == look.max_opacity;
  };
  auto found = cache.rasters.find(panel_id);
  if (found != cache.rasters.end() && found->second.model_counter == m.rebuild_counter && same_look(found->second))
    return &found->second;
  // The previous rebuild built anew only the newest columns (the others kept, maybe moved left)
  // and the scale held: those are baked, the kept texels moved with their columns.
  uint32_t from = 0, shift = 0;
  if (found != cache.rasters.end()) {
    const HeatmapRaster& o = found->second;
    if (m.rebuilt_from > 0 && m.rebuilt_from < width && m.shifted_by < width &&
        o.model_counter + 1 == m.rebuild_counter && o.scale_max == m.scale_max && same_look(o)) {
      from = m.rebuilt_from;
      shift = m.shifted_by;
    }
  }
  HeatmapRaster r = found != cache.rasters.end() ? std::move(found->second) : HeatmapRaster{};
  r.version = ++cache.version;
  r.top_row_key = look.top;
  r.model_counter = m.rebuild_counter;
  r.scale_max = m.scale_max;
  r.width = width;
  r.height = F;
  r.rows_per_texel = u;
  r.buy = look.buy;
  r.sell = look.sell;
  r.min_opacity = look.min_opacity;
  r.max_opacity = look.max_opacity;
  r.baked_columns = 0;
  if (from == 0) {
    r.pixels.assign(size_t{width} * F * 4, 0);
    bake_columns(r, m, look, 0, width);
    return &(cache.rasters[panel_id] = std::move(r));
  }
  if (shift > 0) {
    for (uint32_t y = 0; y < F; ++y) {
      uint8_t* row = &r.pixels[size_t{y} * width * 4];
      std::memmove(row, row + size_t{shift} * 4, size_t{width - shift} * 4);
    }
    // The shift cut the runs of the first columns to their column + 1: only there can a held
    // level's highlight change.
    const uint32_t cut = std::min<uint32_t>(from, kFullHeldRun - 1);
    clear_columns(r, 0, cut);
    bake_columns(r, m, look, 0, cut);
  }
  clear_columns(r, from, width);
  bake_columns(r, m, look, from, width);
  return &(cache.rasters[panel_id] = std::move(r));
}

MapShade heatmap_map_shade(HeatmapRenderCache& cache, uint64_t panel_id, const HeatmapModel& m,
                           float min_opacity, float scroll, unsigned __int128 now_ms) {
  const float r = static_cast<float>(m.scale_max);
  auto [it, fresh] = cache.shades.try_emplace(panel_id, ShadeState{now_ms, r});
  ShadeState& st = it->second;
  const double dt = now_ms > st.last_ms ? static_cast<double>(now_ms - st.last_ms) / 1000.0 : 0.0;
  float ratio = 1;
  if (m.scale_max != 0 && st.shown > 0) ratio = r / st.shown;
  if (std::fabs(ratio - 1) <= 0.005f) ratio = 1;
  ratio = std::clamp(ratio, 0.5f, 2.0f);
  float shown = st.shown + (r - st.shown) * static_cast<float>(1 - std::exp(-std::min(dt, 0.25) / 0.09));
  if (std::fabs(r - shown) < std::max(r, 1.0f) * 0.005f) shown = r;
  st.shown = shown;
  st.last_ms = now_ms;
  MapShade out;
  out.min_alpha = min_opacity;
  out.ratio = ratio;
  out.fade_min = 0.25f;
  out.columns = static_cast<float>(std::max<uint32_t>(m.column_count, 1));
  out.scroll = std::isfinite(scroll) ? std::clamp(scroll, 0.0f, 1.0f) : 0.0f;
  return out;
}

}  // namespace korvid::ui::panels::heatmap
