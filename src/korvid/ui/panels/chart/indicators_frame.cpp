/*
 * Turns the indicator series held in the chart model into pane requests, draw-list geometry, scale
 * labels and spoken lines. Settings and model are matched by position: entry i of the settings
 * describes series i of the model, so both lists must keep the same order. Pane requests carry the
 * value range and the height, and the panes of the finished layout then lead back to the settings
 * entry by index. Indicators without a pane are drawn over the candles on the price scale, the
 * others inside their own pane on its lo..hi scale. Nothing is kept between calls.
 */
#include "korvid/ui/panels/chart/indicators_frame.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/settings/enums.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/price_map.h"
#include "korvid/ui/render/color.h"

namespace korvid::ui::panels::chart {

namespace {

using K = settings::IndicatorKind;

// False both when the model's list is shorter than the settings' and when the series is empty, as
// compute_indicator leaves it for VolumeProfile or without candles. Callers rely on it before they
// index m.indicators.
bool has_output(const ChartModel& m, size_t i) { return i < m.indicators.size() && !m.indicators[i].main.empty(); }

PackedRgba color_of(const settings::IndicatorConfig& c, const UiMetrics& t) {
  return c.color ? c.color->packed() : indicator_default_color(c.kind, t);
}

// A polyline over the visible values; `dashed` keeps only the segments ending at even indexes.
template <class Y>
void series_line(const ChartLayout& l, std::span<const double> v, float width, PackedRgba color, bool dashed, Y y_of,
                 DrawList& list) {
  const render::LinearColor c = render::rgba_to_linear(color);
  // Must come before the first read of v[0].
  if (v.empty()) return;
  // Each point is worked out once: a segment starts where the last one ended.
  float x0 = chart_slot_centre(l, 0), y0 = std::isfinite(v[0]) ? y_of(v[0]) : NAN;
  for (size_t i = 1; i < v.size(); ++i) {
    const float x1 = chart_slot_centre(l, i), y1 = std::isfinite(v[i]) ? y_of(v[i]) : NAN;
    // A non-finite value breaks the line: both segments that touch it are dropped, so a lone
    // finite value between two gaps draws nothing. Dashes go by the index within the slice: 1 to 2
    // and 3 to 4 are drawn, 0 to 1 and 2 to 3 are not.
    if (std::isfinite(y0) && std::isfinite(y1) && !(dashed && i % 2 != 0))
      render::line_segment_push(list, x0, y0, x1, y1, width, c);
    x0 = x1;
    y0 = y1;
  }
}

// Maps hi to the top edge and lo to the bottom. With lo 0, hi 100 and a pane at y 200 of height
// 80, the value 30 gives f = 0.7 and y = 256. An empty or non-finite range, or a non-finite value,
// lands in the middle instead of dividing by zero.
float pane_y(const ChartPane& p, double v) {
  const double span = p.hi - p.lo;
  const double f = span > 0 && std::isfinite(span) && std::isfinite(v) ? (p.hi - v) / span : 0.5;
  return p.rect.y + static_cast<float>(f * p.rect.h);
}

void set_clip(DrawList& list, const Rect& r) { list.clip = render::ClipRect{r.x, r.y, r.x + r.w, r.y + r.h}; }

}  // namespace

PackedRgba indicator_default_color(settings::IndicatorKind k, const UiMetrics& t) {
  switch (k) {
    case K::Sma: return t.warning;
    case K::Ema: return t.bid_color;
    case K::Wma: return t.ask_color;
    case K::Vwap: return t.mid_color;
    case K::Bollinger: return t.text_secondary;
    case K::Donchian: return t.text_muted;
    case K::Rsi: return render::packed_rgba(180, 120, 255, 255);
    case K::Macd: return render::packed_rgba(0, 200, 200, 255);
    case K::Atr: return render::packed_rgba(255, 160, 60, 255);
    case K::Stochastic: return render::packed_rgba(160, 220, 60, 255);
    case K::VolumeProfile: return render::packed_rgba(90, 160, 255, 255);
    case K::Volume: return render::packed_rgba(90, 210, 160, 255);
  }
  // Reached only by a kind value outside the listed ones.
  return t.warning;
}

// The finite check comes first because clamp would let a NaN through. So 0.2 becomes 0.5, 9
// becomes 6 and NaN becomes 1.5.
float indicator_line_width(float w) { return std::isfinite(w) ? std::clamp(w, 0.5f, 6.0f) : 1.5f; }

// Only the visible slice sets the range, so a pane's scale follows what is on screen.
std::vector<PaneRequest> chart_indicator_pane_requests(const ChartModel& m, const settings::ChartSettings& s) {
  std::vector<PaneRequest> out;
  const float h = std::round(static_cast<float>(std::clamp<uint32_t>(s.pane_height, settings::kPaneHeightMin, settings::kPaneHeightMax)));
  for (size_t i = 0; i < s.indicators.size(); ++i) {
    const settings::IndicatorConfig& c = s.indicators[i];
    if (!c.visible || !indicator_gets_pane(c) || !has_output(m, i)) continue;
    const IndicatorSeries& o = m.indicators[i];
    const auto range = indicator_value_range(c.kind, indicator_visible(m, o.main), indicator_visible(m, o.first),
                                             indicator_visible(m, o.second));
    // With no finite value in view no pane is asked for. RSI 14 has its first value at candle
    // index 14, so a view of just the first 14 candles gets none.
    if (!range) continue;
    // The index is the position in the settings list, not among the panes, so skipped indicators
    // leave gaps in it.
    out.push_back({static_cast<uint64_t>(i), range->first, range->second, h});
  }
  return out;
}

void draw_overlay_indicator_lines(const ChartModel& m, std::span<const settings::IndicatorConfig> configs,
                                  const ChartLayout& l, const UiMetrics& t, DrawList& list) {
  const PriceToY to_y(l);
  const auto price_y = [&](double v) { return to_y(v); };
  for (size_t i = 0; i < configs.size(); ++i) {
    const settings::IndicatorConfig& c = configs[i];
    // Volume is left out because its values are not prices and have no place on the price scale.
    if (!c.visible || indicator_gets_pane(c) || c.kind == K::Volume || !has_output(m, i)) continue;
    const IndicatorSeries& o = m.indicators[i];
    const PackedRgba col = color_of(c, t);
    const float w = indicator_line_width(c.width);
    const bool bands = c.kind == K::Bollinger || c.kind == K::Donchian;
    // For the two band kinds main is the middle line, drawn dashed, while first and second are the
    // solid upper and lower bands.
    series_line(l, indicator_visible(m, o.main), w, col, bands, price_y, list);
    if (bands) {
      series_line(l, indicator_visible(m, o.first), w, col, false, price_y, list);
      series_line(l, indicator_visible(m, o.second), w, col, false, price_y, list);
    }
  }
}

void draw_indicator_panes(const ChartModel& m, const settings::ChartSettings& s, const ChartLayout& l, float font,
                          const UiMetrics& t, DrawList& list, const PanelText& text) {
  const std::optional<render::ClipRect> saved = list.clip;
  for (const ChartPane& p : l.panes) {
    // The pane's index is checked against the settings and, through has_output, against the model
    // before either list is read.
    if (p.kind == 0 || !p.indicator || *p.indicator >= s.indicators.size() || !has_output(m, *p.indicator)) continue;
    const settings::IndicatorConfig& c = s.indicators[*p.indicator];
    if (!c.visible) continue;
    const IndicatorSeries& o = m.indicators[*p.indicator];
    const Rect& r = p.rect;
    // The separator lies one unit above the pane's rect, so it needs the caller's clip; the pane's
    // own clip would cut it off.
    list.clip = saved;
    if (s.show_pane_separator && r.w > 0) kit::box_push(list, r.x, r.y - 1, r.w, 1, kit::with_alpha(t.border, 90));
    std::vector<double> levels;
    if (c.kind == K::Rsi || c.kind == K::Stochastic) {
      levels = {static_cast<double>(std::min(c.params.level_low, c.params.level_high)),
                static_cast<double>(std::max(c.params.level_low, c.params.level_high))};
    } else if (c.kind == K::Macd) {
      levels = {0.0};
    }
    const PackedRgba level_ink = kit::with_alpha(s.colors.axis_line ? s.colors.axis_line->packed() : t.border, 100);
    for (double lv : levels) {
      const float y = std::round(pane_y(p, lv));
      // Dashes of 4 start every 8, and the last is cut at the right edge: a width of 26 gives
      // dashes at 0, 8, 16 and 24, the last 2 wide.
      for (float x = r.x; x < r.x + r.w; x += 8) kit::box_push(list, x, y, std::min(4.0f, r.x + r.w - x), 1, level_ink);
    }
    set_clip(list, r);
    const auto y_of = [&](double v) { return pane_y(p, v); };
    const PackedRgba col = color_of(c, t);
    const float w = indicator_line_width(c.width);
    const std::span<const double> main = indicator_visible(m, o.main), first = indicator_visible(m, o.first),
                                  second = indicator_visible(m, o.second);
    switch (c.kind) {
      case K::Bollinger:
      case K::Donchian:
        series_line(l, first, w, col, false, y_of, list);
        series_line(l, second, w, col, false, y_of, list);
        series_line(l, main, w, col, true, y_of, list);
        break;
      case K::Macd: {
        // Bars take the candle body's width when it is set, held to the slot but at least 1.
        // Otherwise they take 0.7 of the slot: a slot of 10 gives 7, one of 1.2 gives 1, and one
        // of 0.5 stays 0.5.
        const float bw = l.body_px > 0 ? std::max(std::min(l.body_px, l.slot_width), 1.0f)
                                       : std::min(l.slot_width, std::max(0.7f * l.slot_width, 1.0f));
        // The bars' baseline; indicator_value_range widens a MACD range to take in 0.
        const float zero = pane_y(p, 0);
        for (size_t i = 0; i < second.size(); ++i) {
          if (!std::isfinite(second[i])) continue;
          const float y = pane_y(p, second[i]);
          if (std::fabs(y - zero) < 0.5f) continue;
          // The smaller y is the top, so the height stays positive for bars on either side of
          // zero.
          kit::box_push(list, chart_slot_centre(l, i) - bw / 2, std::min(y, zero), bw, std::fabs(y - zero),
                        second[i] >= 0 ? t.trade_buy : t.trade_sell);
        }
        series_line(l, main, w, col, false, y_of, list);
        series_line(l, first, w, t.warning, false, y_of, list);
        break;
      }
      case K::Stochastic:
        series_line(l, main, w, col, false, y_of, list);
        series_line(l, first, w, t.warning, false, y_of, list);
        break;
      case K::VolumeProfile: break;
      default: series_line(l, main, w, col, false, y_of, list); break;
    }
    // The labels stand to the right of the pane's rect, so its clip has to go first.
    list.clip = saved;
    // The scale: 0, 50, 100 for rsi and stochastic, else nice steps over the range.
    std::vector<double> ticks;
    if (c.kind == K::Rsi || c.kind == K::Stochastic) {
      ticks = {0, 50, 100};
    } else if (const double span = p.hi - p.lo; span > 0 && std::isfinite(span)) {
      const double step = nice_step(span / 2);
      // Starts at the first multiple of the step not below lo. For a range of 2..12 and a step of
      // 5 the ticks are 5 and 10, since 15 is past the limit of 14.5. The half step of slack keeps
      // a tick at hi despite rounding; one above hi is dropped by the fit check below.
      if (step > 0 && std::isfinite(step))
        for (double v = std::ceil(p.lo / step) * step; v <= p.hi + step / 2 && ticks.size() < 4; v += step) ticks.push_back(v);
    }
    const PackedRgba ink = s.colors.axis_text ? s.colors.axis_text->packed() : t.text_muted;
    const float axis = p.axis_width > 0 ? p.axis_width : 64;
    for (double v : ticks) {
      const float top = pane_y(p, v) - font / 2;
      // A label that would stick out of the pane is left out whole.
      if (top < r.y || top + font > r.y + r.h) continue;
      const std::string label = format_indicator_value(c.kind, v, m.price_decimals);
      const float tw = measure_sans(text.measure, label, font);
      // Right-aligned 4 short of the axis edge, but never closer than 2 to the pane. With the pane
      // ending at 500 and an axis of 64, a label 40 wide starts at 520 and one 70 wide at 502.
      chart_text(text, label, std::max(r.x + r.w + axis - 4 - tw, r.x + r.w + 2), top, font, ink);
    }
  }
  list.clip = saved;
}

void draw_pane_divider_hover(const ChartLayout& l, std::optional<std::pair<float, float>> pointer, const UiMetrics& t,
                             DrawList& list) {
  if (!pointer) return;
  const std::optional<size_t> k = pane_divider_hover(l, pointer->first, pointer->second);
  if (!k) return;
  const Rect& r = l.panes[*k].rect;
  const float centre = r.x + r.w / 2;
  kit::box_push(list, r.x, r.y - 1, r.w, 1, t.accent);
  // The grip and its three bars share the divider line's centre, r.y - 0.5; change their offsets
  // together.
  kit::box_push(list, centre - 10.5f, r.y - 5, 21, 9, kit::with_alpha(t.accent, 48));
  for (const float dx : {-4.5f, -0.5f, 3.5f}) kit::box_push(list, centre + dx, r.y - 3, 1, 5, t.accent);
}

// Price decimals of 0 still give two places and 5 gives five; RSI and stochastic ignore them.
std::string format_indicator_value(settings::IndicatorKind k, double v, uint8_t price_decimals) {
  const uint8_t d = k == K::Rsi || k == K::Stochastic ? 1 : std::max<uint8_t>(price_decimals, 2);
  return texts::fixed_decimals(v, d);  // format_price would raise the one decimal to two
}

// Shows the clamped values that compute_indicator works with, not the raw settings: a period of 1
// reads "SMA 2", and a std_x10 of 20 reads "2.0".
std::string indicator_label(const settings::IndicatorConfig& c) {
  const IndicatorParams& p = c.params;
  const uint32_t period = indicator_window(p.period);
  switch (c.kind) {
    case K::Sma: return fmt::format("SMA {}", period);
    case K::Ema: return fmt::format("EMA {}", period);
    case K::Wma: return fmt::format("WMA {}", period);
    case K::Donchian: return fmt::format("DC {}", period);
    case K::Rsi: return fmt::format("RSI {}", period);
    case K::Atr: return fmt::format("ATR {}", period);
    case K::Vwap: return "VWAP";
    case K::Bollinger: return fmt::format("BB {} {:.1f}", period, std::clamp<uint32_t>(p.std_x10, 5, 50) / 10.0);
    case K::Macd:
      return fmt::format("MACD {} {} {}", indicator_window(p.fast), indicator_window(p.slow), indicator_window(p.signal));
    case K::Stochastic:
      return fmt::format("STOCH {} {} {}", period, indicator_window(p.fast), indicator_window(p.slow));
    case K::VolumeProfile: {
      static constexpr const char* kPeriods[] = {"День", "Неделя", "Месяц", "Сессия"};
      const uint32_t w = std::clamp<uint32_t>(p.profile_width, 5, 50);
      if (p.profile_mode == settings::ProfileMode::Range) return fmt::format("VP {}%", w);
      // The name is picked by the enumerator's number, so kPeriods must follow the enum's order;
      // numbers above 3 read the last name.
      return fmt::format("VP {} {}%", kPeriods[std::min<size_t>(static_cast<size_t>(p.profile_period), 3)], w);
    }
    case K::Volume: return "VOL";
  }
  return {};
}

std::vector<std::string> chart_indicator_a11y_lines(const ChartModel& m, const settings::ChartSettings& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.indicators.size(); ++i) {
    const settings::IndicatorConfig& c = s.indicators[i];
    if (!c.visible || !has_output(m, i)) continue;
    // Numbered by place in the settings, so with the second of three hidden the lines say 1 and 3.
    out.push_back(fmt::format("Индикатор {}: {}{}", i + 1, indicator_label(c), indicator_gets_pane(c) ? ", своя панель" : ""));
  }
  return out;
}

}  // namespace korvid::ui::panels::chart
