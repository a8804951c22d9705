/*
 * Draws one DOM panel by gathering what the ladder reads into a DomPanelFrame and passing it to
 * dom_panel_render. Settings, market and pointer are looked up anew on every call, while the
 * panel's entry in `views` carries the anchor, the scroll, the render data and the last row set
 * from frame to frame. After the render the row set and the layout metrics are stored back.
 */
#include "korvid/ui/panels/dom/body.h"

#include <algorithm>
#include <functional>

#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/trade_entry/common.h"

namespace korvid::ui::panels::dom {

bool dom_body(const kit::PanelBody& b, DomViews& views) {
  if (!kit::market_body_ready(b)) return false;
  const kit::PanelFrameContext& f = b.frame;
  const settings::DomPanelSettings s = model::effective_dom_settings(b.panel, *f.settings);
  const core::MarketState* market = kit::body_market(b);
  DomPanelView& rt = views[b.panel.id];
  const DomBodyHooks& hooks = views.hooks;
  const std::optional<PriceNoteEditorView> note =
      hooks.price_notes ? price_note_view_for(*hooks.price_notes, b.panel.id) : std::nullopt;
  // Points into the local `note`, so neither this context nor the frame built from it may outlive
  // the call.
  const DomRenderContext ctx{*f.ui_metrics,
                             note ? &*note : nullptr,
                             dom_trading_view_in(hooks.trading ? &hooks.trading->views : nullptr, b.panel.id),
                             trade_entry::picked_order(hooks.trading_ui),
                             f.pointer[0],
                             f.pointer[1]};
  // Stays empty when the panel has no hovered rows. Otherwise the lambda refers to the dock's own
  // table, which must stay in place until the render is done; a row that is not in it gets
  // intensity 0.
  std::function<float(uint64_t)> hover;
  if (auto t = b.dock.row_hover.find(b.panel.id); t != b.dock.row_hover.end() && !t->second.empty()) {
    hover = [&table = t->second, now = f.now, ms = s.dom.row_hover_anim_ms](uint64_t k) {
      auto it = table.find(k);
      return it == table.end() ? 0.0f : row_hover_intensity(it->second, now, ms);
    };
  }
  // A tick group of 0 is raised to 1 here.
  const DomPanelFrame frame{b.panel.id,
                            b.panel.symbol,
                            std::max<uint32_t>(b.panel.tick_group, 1),
                            kit::market_source_of(*f.market_store, market),
                            b.content,
                            s,
                            market,
                            rt.ladder_anchor,
                            rt.ladder_scroll,
                            ctx,
                            std::move(hover)};
  const panels::TextMeasure measure = panels::text_measure_of(b.text);
  const DomFrameResult res =
      dom_panel_render(frame, rt.dom, views.row_cache, b.main, panels::PanelText{b.text, measure});
  // The rows are copied only when none are held yet or their key differs, so a frame with the same
  // key skips the copy.
  if (res.rows && (!rt.rows_drawn || !(rt.rows_key == res.key))) {
    rt.rows_drawn = *res.rows;
    rt.rows_key = res.key;
  }
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, res.metrics);
  return true;
}

}  // namespace korvid::ui::panels::dom
