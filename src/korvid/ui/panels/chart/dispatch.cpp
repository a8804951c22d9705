/*
 * Runs one frame of the chart panel: it settles the interval, the print key and the bar series,
 * gathers the footprint and window inputs, refreshes the model, then the drawing profiles, and
 * draws. What lasts between frames is kept in the caller's ChartViewState. The refresh comes
 * before the steps that show view.model, while the price lock runs ahead of it and so reads the
 * model an earlier refresh left.
 */
#include "korvid/ui/panels/chart/dispatch.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "korvid/texts/small_parsers.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::chart {

// A code past 2, the 255 of an unset source included, gives an empty view, which chart_data_key
// reads as having no key.
std::string_view chart_source_text(uint8_t source) {
  switch (source) {
    case 0: return "quik";
    case 1: return "binance:futures";
    case 2: return "binance:spot";
    default: return {};
  }
}

bool chart_needs_prints(const settings::ChartSettings& s) {
  if (s.chart_type == settings::ChartType::Footprint) return true;
  return std::any_of(s.indicators.begin(), s.indicators.end(), [](const settings::IndicatorConfig& c) {
    return c.kind == settings::IndicatorKind::VolumeProfile && c.visible;
  });
}

std::optional<std::string> chart_data_key(uint8_t source, std::string_view symbol, const settings::ChartSettings& s) {
  const std::string_view text = chart_source_text(source);
  if (text.empty() || !chart_needs_prints(s)) return std::nullopt;
  // An interval of 0 counts as 1 before snapping, just as in chart_panel_dispatch, so the key and
  // the model name the same interval.
  return fmt::format("{}|{}|{}", text, symbol, texts::snap_interval_sec(s.interval_sec == 0 ? 1 : s.interval_sec));
}

// The result is never null and points into m, so it is good only while m and its extra_bars entry
// live.
const core::BarSeries* chart_live_series(const core::MarketState& m, uint64_t interval) {
  if (std::max<uint64_t>(m.bars.period, 1) == interval) return &m.bars;
  // A series of that period that holds no bar yet gives way to the resampled own one.
  if (auto it = m.extra_bars.find(interval); it != m.extra_bars.end() && (it->second.current || !it->second.closed.empty()))
    return &it->second;
  return &m.bars;
}

void chart_panel_dispatch(const ChartDispatchInput& in, ChartViewState& view, DrawList& list, const PanelText& text) {
  const settings::ChartSettings& s = in.settings.chart;
  const uint64_t interval = texts::snap_interval_sec(s.interval_sec == 0 ? 1 : s.interval_sec);
  const std::optional<std::string> key = chart_data_key(in.source, in.symbol, s);
  const core::MarketState* m = in.market;
  const core::BarSeries* series = m ? chart_live_series(*m, interval) : nullptr;
  const uint8_t price_decimals = m ? m->price_precision : 2;
  const double tick = m ? m->tick_size : 0.01;
  FootprintRequest fp;
  if (s.chart_type == settings::ChartType::Footprint && key && m) {
    fp.live = &m->second_buckets;
    if (in.window) {
      fp.state = in.window->source;
      fp.start = in.window->start;
      fp.stored = in.window->bars;
      fp.revision = in.window->revision;
      fp.extra = in.window->extra;
    } else {
      // 255 marks that no window exists for the key, where a window would bring its own source
      // code.
      fp.state = 255;
    }
    fp.scale = std::min<uint32_t>(s.footprint.scale, 100);
    // Held within 1 to 100: 0 becomes 1 and 250 becomes 100. The scale above is capped only from
    // above, so its 0 passes through.
    fp.value_area = std::min<uint32_t>(s.footprint.value_area_percent == 0 ? 1 : s.footprint.value_area_percent, 100);
  }
  PrintWindowRef window;
  if (key) {
    window.presence = in.window ? 1 : 0;
    window.live = m ? &m->second_buckets : nullptr;
    if (in.window) {
      window.start = in.window->start;
      window.stored = in.window->bars;
      window.revision = in.window->revision;
    }
  }
  // The price lock takes the current range once bars are in view.
  if (s.lock_price) {
    // Taken once and then held, since later frames find lock_range set. With no bars yet the lock
    // waits for a later frame; switching it off drops the range.
    if (!view.lock_range && !view.model.bars.empty()) view.lock_range = PriceRange{view.model.price_lo, view.model.price_hi};
  } else {
    view.lock_range.reset();
  }
  if (view.drawing_ui.symbol != in.symbol) chart_view_reset_for_symbol(view.drawing_ui, in.symbol);
  view.drawing_ui.panel_font = std::max(in.settings.style.font_size_normal, 1.0f);
  ChartRefreshInput r;
  r.symbol = &in.symbol;
  r.series = series;
  r.market_revision = m ? m->chart_revision : 0;
  r.settings = &s;
  r.price_decimals = price_decimals;
  r.tick = tick;
  r.visible = chart_visible_count(view, s);
  r.footprint = fp;
  r.window = window;
  chart_model_refresh(view, r);
  view.model.qty_decimals = m ? m->qty_decimals : 0;
  view.model.stream_stale = m && core::market_shown_stale(*m);
  // Drawings held under another symbol's key must not be profiled against this market's prints, so
  // the symbol change is settled above first.
  if (view.drawings_key && *view.drawings_key == view.drawing_ui.symbol) {
    DrawingProfileInputs dp;
    dp.source.found = in.window.has_value();
    dp.source.live = m ? &m->second_buckets : nullptr;
    if (in.window) {
      dp.source.stored_start = in.window->start;
      if (in.window->bars) dp.source.stored = *in.window->bars;
      dp.window_revision = in.window->revision;
    }
    dp.print_revision = m ? m->chart_revision : 0;
    dp.interval = interval;
    dp.tick = tick;
    dp.store = m != nullptr;
    dp.value_area = std::clamp<uint32_t>(s.footprint.value_area_percent, 1, 100);
    (void)drawing_profiles_refresh(view.drawing_ui.profiles, dp, view.drawings.items);
  }
  spdlog::logger& log = log::get(kDispatchLog);
  if (log.should_log(spdlog::level::debug)) {
    static constexpr std::string_view kScale[] = {"Regular", "Log", "Percent"};
    log.debug("chart: panel={} {} interval={} candles={} total={} live={} y=[{:.6f}, {:.6f}] scale={}", in.panel_id,
              in.symbol, interval, view.model.bars.size(), view.model.total, view.model.live, view.model.price_lo,
              view.model.price_hi, kScale[static_cast<size_t>(s.price_scale) % 3]);
  }
  ChartFrameStatus status;
  // Without a known state, sources 1 and 2 start at 0 and the others at 255. The next line forces
  // 255 for an unset source even when a state was given.
  status.history = in.history_state.value_or(in.source == 1 || in.source == 2 ? 0 : 255);
  if (in.source == 255) status.history = 255;
  status.load_running = in.job_state.has_value();
  status.job_state = in.job_state.value_or(0);
  status.goto_text = in.goto_text;
  status.goto_error = in.goto_error;
  view.overlays.history = status.history;
  view.overlays.load_running = status.load_running;
  if (key) view.overlays.data_key = *key;
  else view.overlays.data_key.clear();
  const ChartFrameInput frame{view, in.symbol, in.settings, in.theme, in.content, in.now, {in.pointer[0], in.pointer[1]},
                              status};
  draw_chart_frame(frame, list, text);
}

}  // namespace korvid::ui::panels::chart
