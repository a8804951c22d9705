// The heatmap panel body: the model update, the liquidity image, the last-trade line with its
// live dot, the live chip, the grid, the current-price marker, the axis labels and the hover
// read-out. No application object here: the dispatch hands in the view, the cache and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/heatmap.h"
#include "korvid/ui/panels/heatmap/model.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/heatmap/raster.h"

namespace date {
class time_zone;
}

namespace korvid::ui::panels::heatmap {

struct HeatmapLayout {
  Rect plot, price_axis, time_axis, chip;
};
HeatmapLayout heatmap_layout(const Rect& content);

// The live/paused pill; its body queues on run queues and measures through its own measurer.
using SansWidth = std::function<float(std::string_view, float)>;
void draw_live_pause_chip(const Rect& r, bool live, float font_size, const UiMetrics& m, DrawList& list,
                          TextQueues& queues, const SansWidth& width);

// The live dot's pulse advances in steps of this many milliseconds.
inline constexpr uint64_t kLiveDotStepMs = 100;

// Price range, row height and column geometry of a plot over a model.
struct HeatmapPlot {
  Rect plot;
  double bottom = 0, top = 0.01;
  double row_price = 0.01;
  uint32_t columns = 1;  // N, at least 1
  float cw = 1;          // column width
  float scroll = 1;      // M
  float y_of(double price) const;
};
HeatmapPlot heatmap_plot(const Rect& plot, const HeatmapModel& m, float scroll);

// The image placement: destination rect with uv0, uv1; none when nothing is left.
struct ImageQuad {
  Rect rect;
  float uv0[2] = {0, 0};
  float uv1[2] = {1, 1};
};
std::optional<ImageQuad> heatmap_image_quad(const HeatmapPlot& p, const HeatmapRaster& r, const HeatmapModel& m);

// The grid's price step for a plot height and price range; 0 without a usable range.
uint32_t heatmap_grid_lines(float plot_h);
double heatmap_grid_step(double bottom, double top, uint32_t lines);
// Columns between vertical grid lines.
uint32_t heatmap_column_step(float cw, uint32_t columns);

// The newest column's visible fraction: 1 unless live and its bucket is still filling.
float heatmap_scroll_fraction(const HeatmapModel& m, unsigned __int128 now_ms);

// The fraction as drawn in a plot `plot_w` wide: in steps that move the columns by about a
// pixel each, so frames between two steps show the same picture; and the Unix ms of the next
// step, none while the fraction stays as it is (a full column waits for data).
struct HeatmapScrollStep {
  float fraction = 1;
  std::optional<uint64_t> next_ms;
};
HeatmapScrollStep heatmap_scroll_step(const HeatmapModel& m, float plot_w, unsigned __int128 now_ms);

struct HeatmapSnapshot {
  std::optional<double> mid;                              // the level history's current mid
  std::optional<std::pair<uint64_t, double>> last_trade;  // the trail's last entry
};

struct HeatmapPanelFrame {
  uint64_t panel_id = 0;
  std::string_view symbol;
  Rect content;
  const settings::HeatmapPanelSettings& settings;  // effective, style clamped
  const core::MarketState* market = nullptr;
  const UiMetrics& theme;
  unsigned __int128 now_ms = 0;
  const date::time_zone* zone = nullptr;  // none: the system's
};

void heatmap_dispatch(const HeatmapPanelFrame& f, HeatmapView& view, HeatmapRenderCache& cache, DrawList& list,
                      PanelText text);

// The read-out lines under the cursor (empty lines are not shown).
std::vector<std::string> heatmap_readout_lines(const HeatmapModel& m, const HeatmapPlot& p, float cx, float cy,
                                               const date::time_zone* zone, bool* hot = nullptr);

}  // namespace korvid::ui::panels::heatmap
