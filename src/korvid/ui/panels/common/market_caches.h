// What the DOM, tape and heatmap bodies share across panels and windows: built rows by key
// (64 each) and the heatmap images and shades by panel. The frame pass owns one.
#pragma once

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "korvid/ui/panels/tape/panel.h"

namespace korvid::ui::kit {

using PanelRowCaches = kit::PanelRowsCache<panels::dom::DomRowKey, core::PriceLevelRows, panels::tape::TapeRowKey,
                                           core::TapeRows, panels::dom::DomRowKeyHash, panels::tape::TapeRowKeyHash>;
struct PanelCaches {
  PanelRowCaches rows;  // the last DOM key of each panel noted
  panels::heatmap::HeatmapRenderCache heatmap;
};

}  // namespace korvid::ui::kit
