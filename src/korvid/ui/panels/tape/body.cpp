/*
 * Draws one tape panel from the frame's shares and the view kept for that panel, then records the
 * resulting layout in the dock's cache.
 */
#include "korvid/ui/panels/tape/body.h"

#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/tape/views.h"
#include "korvid/ui/panels/text_measure.h"

namespace korvid::ui::panels::tape {

bool tape_body(const kit::PanelBody& b, TapeViews& views) {
  // Must come first, because the settings and the market store are dereferenced below.
  if (!kit::market_body_ready(b)) return false;
  const kit::PanelFrameContext& f = b.frame;
  const settings::TapePanelSettings s = model::effective_tape_settings(b.panel, *f.settings);
  const core::MarketState* market = kit::body_market(b);
  // A panel's first frame creates its view here; later frames find its scroll and tape data again.
  TapePanelView& rt = views[b.panel.id];
  const TapePanelFrame frame{
      b.panel.symbol, kit::market_source_of(*f.market_store, market), b.content, s, market, rt.scroll, *f.ui_metrics,
      nullptr};
  const panels::TextMeasure measure = panels::text_measure_of(b.text);
  const TapeFrameResult res =
      tape_panel_render(frame, rt.tape, views.row_cache, b.main, panels::PanelText{b.text, measure});
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, res.layout);
  return true;
}

}  // namespace korvid::ui::panels::tape
