// The footprint's cells layer: each visible column's cell shading by the colour scheme, the
// profile bars of the drawing modes, the imbalance stripes, the point-of-control outline and
// the value-area lines, and muted candles for the bars before the footprint data. Rectangles
// only; the cell texts are footprint_extras'.
#pragma once

#include <cstdint>

#include "korvid/core/types.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

// One cell's shading: opacities in 255ths, apart only under the bid/ask volume scheme.
struct CellShade {
  bool heat = false;
  uint8_t bid_opacity = 0, ask_opacity = 0;
  friend bool operator==(const CellShade&, const CellShade&) = default;
};
// The maxima of the visible columns the schemes scale by.
struct CellMaxima {
  uint64_t volume = 0, delta = 0;
  uint32_t trades = 0;
};
CellShade footprint_cell_shade(settings::FootprintColorScheme scheme, const core::FootprintCell& cell,
                               const CellMaxima& max, uint64_t volume_filter);

// Called by the chart frame with the draw list clipped to the plot; reads only. The rows of a
// column are kept between frames (the model's footprint_drawn) while its key holds.
void draw_footprint_cells(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s,
                          const UiMetrics& t, DrawList& list);

}  // namespace korvid::ui::panels::chart
