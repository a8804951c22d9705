/*
 * Draws one frame of the bubble-DOM panel. It gathers the effective settings, the market, the
 * trading view and the panel's runtime notice into a BubbleDomFrame, with the work block of
 * volumes, notice and position summary prepared first, and hands it to bubble_dom_panel_dispatch.
 * What must last between frames lives in the panel's entry of BubbleViews: its input state goes
 * into the dispatch, and the resulting row values and reference row are written back after it.
 * Market and trading view may each be missing, and the frame is then drawn with fallbacks.
 */
#include "korvid/ui/panels/bubble/body.h"

#include <algorithm>

#include "korvid/texts/small_parsers.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/trade_entry/work_volume.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/bubble/dispatch.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"

namespace korvid::ui::panels::bubble {

namespace {

namespace kt = korvid::trading;

// The position line of the work block in three widths, else the plain working-volume line.
SummaryLine summary_line(const std::vector<kt::SummarySegment>& segs) {
  SummaryLine out;
  for (const auto& s : segs) out.push_back({s.text, s.role});
  return out;
}

// The order is fixed, from widest to narrowest: full, medium, short.
std::array<SummaryLine, 3> summary_of(const kt::PositionSummary& s) {
  return {summary_line(s.full), summary_line(s.medium), summary_line(s.short_)};
}

// The price a market press turns a money amount at, as the order paths take it.
std::optional<double> money_reference_price(const core::MarketState* market) {
  if (!market) return std::nullopt;
  // One level per side is enough, as only the best bid and the best ask are read.
  const core::QuoteSummary q = core::market_quote_summary(*market, 1);
  // A missing price is passed as none and not as 0, so it cannot be taken for a real quote.
  return trade_entry::money_market_price(q.has_last ? std::optional(q.last_price) : std::nullopt,
                                         q.bids.empty() ? std::nullopt : std::optional(q.bids.front().price),
                                         q.asks.empty() ? std::nullopt : std::optional(q.asks.front().price));
}

}  // namespace

bool bubble_body(const kit::PanelBody& b, BubbleViews& views) {
  // Comes first, so a body that is not ready leaves the stored view state untouched.
  if (!kit::market_body_ready(b)) return false;
  const kit::PanelFrameContext& f = b.frame;
  const settings::BubbleDomPanelSettings s = bubble_effective_settings(b.panel, *f.settings);
  const settings::DomPanelSettings dom = model::effective_dom_settings(b.panel, *f.settings);
  const core::MarketState* market = kit::body_market(b);
  BubblePanelView& own = views[b.panel.id];
  const BubbleBodyHooks& hooks = views.hooks;
  // Null when there is no trading view for the panel; the summary then falls back to the flat line
  // and no markers are set.
  const kt::PanelTradingView* view = bubble_trading_view_in(hooks.trading, b.panel.id);
  const std::optional<uint32_t> picked = trade_entry::picked_order(hooks.trading_ui);

  WorkBlockInfo work;
  // Each lot button shows the quantity a press sends (the trading volume for an unusable lot).
  work.volumes = trade_entry::bubble_work_values(s.bubble_dom, market ? market->qty_decimals : 0,
                                         trade_entry::trading_default_volume(f.settings->trading, b.panel.symbol));
  const settings::VolumeChoice choice = trade_entry::bubble_volume_choice(s.bubble_dom, b.panel.symbol);
  // The ten work values are five lots at 0 to 4, then five money amounts at 5 to 9. The quantities
  // below are filled only with both a market and a reference price; one that cannot be worked out
  // becomes 0.
  work.money = choice.unit == settings::VolumeChoiceUnit::Notional;
  // Each money button shows beside the amount the quantity a market press sends now.
  if (const std::optional<double> ref = money_reference_price(market); ref && market)
    for (size_t i = 0; i < work.money_quantities.size(); ++i)
      work.money_quantities[i] =
          trade_entry::bubble_money_quantity(work.volumes[5 + i], *ref, market->qty_decimals).value_or(0);
  work.selected = choice.slot;
  // Read only: a panel with no notice yet gets no runtime from drawing it.
  const kit::PanelRuntime* rt = kit::panel_runtime_get(b.dock, b.panel.id);
  work.notice = rt ? rt->notice : std::string();
  work.notice_ok = rt && rt->notice_info;
  double vals[10];
  std::copy(work.volumes.begin(), work.volumes.end(), vals);
  // The slot is capped at 4 and moved by 5 for money: slot 2 reads value 2 as a lot and value 7 as
  // money. The cap keeps the index within the ten values.
  const std::string volume = texts::volume_choice_label(vals, std::min<size_t>(choice.slot, 4) + (work.money ? 5 : 0));
  std::optional<kt::PositionSummary> summary;
  if (view) {
    // The view's own price wins over the last print's.
    std::optional<double> last = view->price;
    if (!last && market) last = bubble_last_trade(*market);
    // decltype does not evaluate its operand, so a null market is not dereferenced there; it only
    // names the type of the empty pair used without a market.
    const auto best = market ? bubble_best_prices(*market) : decltype(bubble_best_prices(*market)){};
    const BubbleSummaryPrice at = bubble_summary_price(s.bubble_dom.position_price_method, view->position.avg_price,
                                                       last, best.first, best.second);
    const auto mode = static_cast<kt::PnlDisplayMode>(s.bubble_dom.profit_display);
    // A result not known yet is shown as 0.
    const double pnl = view->unrealized.value_or(0);
    summary = kt::position_summary_segments(
        *view, at.price, at.label,
        kt::pnl_display_text(pnl, view->position.quantity, view->position.avg_price, mode, view->price_decimals));
  }
  // Without a trading view the line shows the chosen working volume.
  work.summary = summary_of(summary ? *summary : kt::flat_summary_segments(volume));

  // Filled by position, so the values must follow the member order of BubbleDomFrame. The trailing
  // false, 0, 2, false and empty values are placeholders set below. A stored tick group of 0 is
  // read as 1.
  BubbleDomFrame frame{b.panel.id, b.panel.symbol, std::max<uint32_t>(b.panel.tick_group, 1), b.content, s,
                       dom, f.settings->tape, market, *f.ui_metrics,
                       bubble_layout_inputs(s.bubble_dom, &own.input),
                       f.pointer[0], f.pointer[1], false, 0, 2, false, {}, {}};
  // A popup over the panel owns the pointer: no hover line follows it underneath.
  frame.pointer_inside = !f.pointer_owned && f.pointer[0] >= b.content.x && f.pointer[0] < b.content.x + b.content.w &&
                         f.pointer[1] >= b.content.y && f.pointer[1] < b.content.y + b.content.h;
  frame.now_ms = static_cast<uint64_t>(f.now_unix_ms);
  // Two decimals until there is a market to tell the precision.
  frame.price_decimals = market ? market->price_precision : 2;
  frame.replace_selected = picked.has_value();
  if (view) {
    const double tick = market ? market->tick_size : 0;
    // Captures the view as a bare pointer, so the function may be called only while that trading
    // view lives; the dispatch below is where the frame is used. The tick is 0 without a market.
    frame.markers = [view, tick, group = b.panel.tick_group, picked](const std::vector<double>& rows) {
      return bubble_markers_of_view(rows, tick, group, *view, picked);
    };
  }
  // `work` is moved from here, so anything added to it has to be set above.
  frame.work = std::move(work);
  const TextMeasure measure = text_measure_of(b.text);
  BubbleDomFrameResult res = bubble_dom_panel_dispatch(frame, own.input, b.main, b.overlay, PanelText{b.text, measure});
  own.row_values = std::move(res.row_values);
  // Kept in the input state because that is what the next frame's dispatch receives; without this
  // the reference row would be lost between frames.
  own.input.reference_row = res.reference_row;
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, {});
  return true;
}

}  // namespace korvid::ui::panels::bubble
