/*
 * Draws one chart panel by gathering its inputs and handing them to the chart's dispatch. It
 * resolves the effective settings, market and source for the panel, adds the history state when
 * that is connected, and passes the panel's view state along. The content rectangle goes into the
 * layout cache after the dispatch.
 */
#include "korvid/ui/panels/chart/body.h"

#include <algorithm>

#include "korvid/history_load/keys.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/chart/dispatch.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/text_measure.h"

namespace korvid::ui::panels::chart {

namespace {

// The history loading's window, state, job and go-to input by the chart's keys.
void history_inputs(const history::HistoryPumpState& h, const kit::PanelBody& b, const settings::ChartPanelSettings& s,
                    const core::MarketState* market, ChartDispatchInput& in) {
  const uint8_t source = in.source;
  if (auto key = chart_data_key(source, b.panel.symbol, s.chart)) {
    // The window points at the bars held by the history state and does not own them, so that entry
    // has to stay in place while the dispatch runs.
    if (auto it = h.footprint_lines.find(*key); it != h.footprint_lines.end())
      in.window = ChartPrintWindow{&it->second.bars, it->second.start_sec, it->second.revision, it->second.updated_sec,
                                   it->second.source};
    in.job_state = history::footprint_fetch_progress(h, *key);
  }
  const std::string_view text = chart_source_text(source);
  if (!text.empty()) {
    const uint64_t interval = texts::snap_interval_sec(std::max<uint64_t>(s.chart.interval_sec, 1));
    // Page states are looked up by the period of the series. Source 0 uses the period of the
    // market's own bars, or 60 without a market; other sources use the snapped chart interval. A
    // different period would miss the entry and leave the history state empty.
    const uint64_t period = source == 0 ? (market ? std::max<uint64_t>(market->bars.period, 1) : 60) : interval;
    if (auto it = h.page_states.find(history_load::series_key_new(text, b.panel.symbol, period)); it != h.page_states.end())
      in.history_state = static_cast<uint8_t>(it->second);
  }
  // One input serves the panels in turn, so its text and error go just to the panel that opened
  // it.
  if (h.go_to_input && h.go_to_panel == b.panel.id) {
    in.goto_text = h.go_to_input->text;
    in.goto_error = h.go_to_not_found;
  }
}

}  // namespace

bool chart_body(const kit::PanelBody& b, ChartViews& views) {
  // Checked before the view state is touched, so a refused frame leaves it as it was.
  if (!kit::market_body_ready(b)) return false;
  const kit::PanelFrameContext& f = b.frame;
  const settings::ChartPanelSettings s = model::effective_chart_settings(b.panel, *f.settings);
  const core::MarketState* market = kit::body_market(b);
  const uint8_t source = kit::panel_market_source(f.settings->connection.items, f.workspace->windows, *f.market_store,
                                                  b.panel.id);
  ChartViewState& view = views[b.panel.id];
  // The history fields start empty and the error flag false; history_inputs fills in those it
  // finds an entry for.
  ChartDispatchInput in{b.panel.id, b.panel.symbol, b.content, s, market, source,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                        *f.ui_metrics, {f.pointer[0], f.pointer[1]}, 0};
  // Milliseconds to whole seconds, dropping the rest: 1999 becomes 1.
  in.now = static_cast<uint64_t>(f.now_unix_ms / 1000);
  // Without a connected history the chart is still drawn, from the market alone.
  if (const history::HistoryPumpState* h = views.hooks.history) history_inputs(*h, b, s, market, in);
  const TextMeasure measure = text_measure_of(b.text);
  chart_panel_dispatch(in, view, b.main, PanelText{b.text, measure});
  kit::panel_layout_cache_put(b.dock, b.panel.id, b.content, {});
  return true;
}

}  // namespace korvid::ui::panels::chart
