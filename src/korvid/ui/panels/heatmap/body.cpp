/*
 * Draws one heatmap panel and picks out the rasters a draw list refers to. `heatmap_body` gathers
 * settings, market and view into a frame for `heatmap_dispatch`, which works with the render cache
 * the panels share. `heatmap_raster_map` reads the same cache by image key, so it has to run after
 * the bodies to find what they drew.
 */
#include "korvid/ui/panels/heatmap/body.h"

#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/heatmap/views.h"
#include "korvid/ui/panels/text_measure.h"

namespace korvid::ui::panels::heatmap {

bool heatmap_body(const kit::PanelBody& b, HeatmapViews& views) {
  if (!kit::market_body_ready(b)) return false;
  const kit::PanelFrameContext& f = b.frame;
  const settings::HeatmapPanelSettings s = model::effective_heatmap_settings(b.panel, *f.settings);
  HeatmapView& view = views[b.panel.id];
  const HeatmapPanelFrame frame{b.panel.id,          b.panel.symbol, b.content,     s,
                                kit::body_market(b), *f.ui_metrics, f.now_unix_ms, nullptr};
  const panels::TextMeasure measure = panels::text_measure_of(b.text);
  heatmap_dispatch(frame, view, views.render_cache, b.main, panels::PanelText{b.text, measure});
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, {});
  return true;
}

render::RasterMap heatmap_raster_map(const HeatmapRenderCache& cache, const render::DrawList& list) {
  render::RasterMap out;
  for (const render::ImageDraw& img : list.images) {
    auto it = cache.rasters.find(img.image_key);
    // A key this cache does not hold is passed over, so the list may also carry images from
    // elsewhere.
    if (it == cache.rasters.end()) continue;
    const HeatmapRaster& r = it->second;
    out[img.image_key] = render::RasterImage{r.pixels, r.width, r.height};
  }
  return out;
}

}  // namespace korvid::ui::panels::heatmap
