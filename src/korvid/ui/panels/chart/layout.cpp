/*
 * Computes the chart's rectangles for a body and converts between pixels and prices or bars.
 * chart_layout_from_settings turns settings and model into plain sizes, build_chart_layout divides
 * the space, and then the scale, future slots and base price are filled in. The conversions and
 * hit tests read the finished layout, so they need the one made for the same body, model and
 * settings as the picture. The toolbar buttons are laid out separately, from the strip's rectangle
 * alone.
 */
#include "korvid/ui/panels/chart/layout.h"

#include "korvid/ui/panels/chart/indicators_frame.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/layout.h"
#include "korvid/ui/panels/chart/drag_view.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/chart/price_map.h"

namespace korvid::ui::panels::chart {

namespace {

// NaN, infinity, zero and negative values all fail, which lets callers use it as the one guard
// before dividing or reserving space.
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

double scale_of(const ChartLayout& l, double v) { return chart_scaled_price(l, v); }

// The inverse of chart_scaled_price and must change with it. In percent mode a base price of 200
// turns 5 back into 200 * 1.05 = 210; without a base both directions pass the value through.
double unscale_of(const ChartLayout& l, double g) {
  if (!std::isfinite(g)) return g;
  switch (l.scale) {
    case settings::PriceScale::Log: return std::exp(g);
    case settings::PriceScale::Percent: return l.base_price > 0 ? l.base_price * (g / 100 + 1) : g;
    default: return g;
  }
}

// Heights of plot, volume pane and kept panes over T.
std::vector<float> stack_heights(float T, float V, const std::vector<float>& panes) {
  kit::FlexRow row;
  row.gap = 2;
  row.items.push_back(kit::FlexItem::share(1));
  if (V > 0) row.items.push_back(kit::FlexItem::fixed(V));
  for (float h : panes) row.items.push_back(kit::FlexItem::fixed(h));
  std::vector<float> out;
  for (const auto& [x, w] : kit::flex_row_layout(row, T, 13)) out.push_back(w);
  return out;
}

}  // namespace

// Heights are settled first, by giving up parts until the plot is tall enough, and rectangles are
// placed from top to bottom afterwards.
ChartLayout build_chart_layout(const Rect& body, std::pair<double, double> range, uint64_t visible, uint64_t bars,
                               double volume_share, const std::vector<PaneRequest>& pane_list, float footer_height,
                               bool rail_hidden, float price_axis_width) {
  ChartLayout l;
  l.body = body;
  l.lo = range.first;
  l.hi = range.second;
  l.rail_hidden = rail_hidden;
  const float x = body.x, y = body.y, w = body.w, h = body.h;
  // r is the rail's 26 px on a body at least 240 wide, R the part really taken. A hidden rail
  // frees its width for the plot, while the strip still starts after r because the toggle button
  // sits in that corner.
  const float r = w >= 240 ? 26.0f : 0.0f;
  const float R = rail_hidden ? 0.0f : r;
  l.rail_toggle_visible = rail_hidden && r > 0;
  l.rail_visible = R > 0;
  l.rail = {x, y, 26, h};
  l.rail_toggle = {x + 3, y + 4, 20, 20};
  const float a = positive_finite(price_axis_width) ? price_axis_width : 64.0f;
  float S = 0;
  if (std::isfinite(w) && std::isfinite(h) && w >= 360 && h >= 150) {
    l.strip_visible = true;
    l.strip = {x + 6 + r, y, w - 12 - r, 22};
    S = 22;
  }
  // What remains after 4 px margins at top and bottom, the 18 px time axis and the strip: a height
  // of 600 with the strip leaves 600 - 8 - 18 - 22 = 552.
  const float A = std::max(h - 8 - 18 - S, 1.0f);
  float F = positive_finite(footer_height) ? std::min(footer_height, A) : 0.0f;
  float T = std::max(A - F, 1.0f);
  float V = 0;
  // The share is capped at 0.4 and the result at half of the height less a small gap; under 8 px
  // there is no volume pane. For t = 552 and a share of 0.2 it gives 110.
  auto volume_height = [&](float t) {
    if (!positive_finite(t) || !positive_finite(volume_share)) return 0.0f;
    const float v = std::min(std::round(static_cast<float>(std::min(volume_share, 0.4)) * t),
                             std::max((t - std::min(0.05f * t, 2.0f)) * 0.5f, 0.0f));
    return v < 8 ? 0.0f : v;
  };
  V = volume_height(T);
  // Holds pointers into pane_list, valid for this call. Requests under 24 px or not finite get no
  // pane.
  std::vector<const PaneRequest*> kept;
  for (const PaneRequest& p : pane_list)
    if (std::isfinite(p.height) && p.height >= 24) kept.push_back(&p);
  auto heights_of = [&] {
    std::vector<float> ph;
    for (const PaneRequest* p : kept) ph.push_back(p->height);
    return stack_heights(T, V, ph);
  };
  std::vector<float> hs = heights_of();
  // Below 60 px of plot the footer goes first, then indicator panes from the last one up, then the
  // volume pane. Dropping the footer enlarges T, so V is computed anew. Each pass removes one part
  // or breaks, so the loop ends, and a very small body may still leave the plot under 60.
  while (hs.front() < 60) {
    if (F > 0) {
      F = 0;
      T = A;
      V = volume_height(T);
    } else if (!kept.empty()) {
      kept.pop_back();
    } else if (V > 0) {
      V = 0;
    } else {
      break;
    }
    hs = heights_of();
  }
  // The width loses 6 px margins on both sides, the price axis and the rail: 800 - 12 - 64 - 26 =
  // 698. The floor of 1 keeps later divisions by the width valid on a narrow body.
  l.plot = {x + 6 + R, y + 4 + S, std::max(w - 12 - a - R, 1.0f), hs.front()};
  l.price_axis = {l.plot.x + l.plot.w, l.plot.y, a, l.plot.h};
  l.time_axis = {l.plot.x, y + 4 + S + A, l.plot.w, 18};
  float next = l.plot.y + l.plot.h + 2;
  if (F > 0) {
    l.footer_visible = true;
    l.footer = {l.plot.x, next, l.plot.w, F};
    next = l.footer.y + F + 2;
  }
  // hs[0] is the plot. The volume pane goes in before the indicator panes, and the pane separator
  // drag counts on that order.
  size_t k = 1;
  if (V > 0) {
    l.panes.push_back({0, std::nullopt, {l.plot.x, next, l.plot.w, hs[k]}, 0, 1, a});
    next += hs[k] + 2;
    ++k;
  }
  for (const PaneRequest* p : kept) {
    l.panes.push_back({1, p->indicator, {l.plot.x, next, l.plot.w, hs[k]}, p->lo, p->hi, a});
    next += hs[k] + 2;
    ++k;
  }
  if (std::isfinite(l.plot.w) && std::isfinite(l.plot.h) && l.plot.w >= 220 && l.plot.h >= 120) {
    l.view_buttons_visible = true;
    // Puts the 77 by 16 card 4 px from the plot's right and bottom edges.
    l.view_buttons = {l.plot.x + l.plot.w - 81, l.plot.y + l.plot.h - 20, 77, 16};
  }
  // At least one slot, so the slot width never divides by zero; bars beyond the slots are not
  // counted as filled.
  l.slots = std::max<uint64_t>(visible, 1);
  l.filled = std::min<uint64_t>(bars, l.slots);
  l.slot_width = l.plot.w / static_cast<float>(l.slots);
  return l;
}

ChartLayout chart_layout_from_settings(const ChartModel& m, const settings::ChartSettings& s, const Rect& body) {
  bool volume = false;
  for (const settings::IndicatorConfig& c : s.indicators)
    if (c.visible && c.kind == settings::IndicatorKind::Volume) volume = true;
  // The share is a percentage in the settings and a fraction here. Without a visible volume
  // indicator it is 0, which leaves the volume pane out.
  const double share = volume ? std::clamp<uint32_t>(s.volume_share, settings::kVolumeShareMin, settings::kVolumeShareMax) / 100.0 : 0.0;
  const float footer = s.chart_type == settings::ChartType::Footprint && s.footprint.show_footer ? 26.0f : 0.0f;
  const float axis = static_cast<float>(std::clamp<uint32_t>(s.price_axis_px, 40, 160));
  ChartLayout l = build_chart_layout(body, {m.price_lo, m.price_hi}, m.visible_slots, m.bars.size(), share,
                                     chart_indicator_pane_requests(m, s), footer,
                                     s.drawing_rail_hidden, axis);
  // Leaves at least one slot that is not future space.
  l.future = l.slots == 0 ? 0 : std::min<uint64_t>(l.slots - 1, m.future);
  // With 0 here chart_body_width falls back to 70% of the slot.
  l.body_px = static_cast<float>(std::min<uint32_t>(s.candle_body_px, 90));
  l.scale = s.price_scale;
  l.invert = s.invert_scale;
  // The first bar's close is the zero line of the percent scale; 0 means there is no base, and
  // percent mode then shows plain prices.
  l.base_price = !m.bars.empty() && positive_finite(m.bars.front().close) ? m.bars.front().close : 0;
  if (m.interval > 0 && !m.bars.empty()) l.bar_origin = std::pair{m.bars.front().time, m.interval};
  return l;
}

float chart_price_to_y(const ChartLayout& l, double price) { return PriceToY(l)(price); }

// The ends are scaled, the row is interpolated between them and the result is scaled back, so log
// and percent rows come out right. A flat or invalid range has no slope and yields the low price.
double chart_y_to_price(const ChartLayout& l, float y) {
  const double top = scale_of(l, l.hi), bottom = scale_of(l, l.lo);
  if (!positive_finite(top - bottom)) return l.lo;
  // The plot's scale runs from its top edge down; inverted, from the low price.
  const ChartAxis axis =
      l.invert ? ChartAxis{bottom, top, l.plot.y, l.plot.h} : ChartAxis{top, bottom, l.plot.y, l.plot.h};
  return unscale_of(l, axis_value_at(axis, y).first);
}

// Empty slots before the first bar give nothing, while those after the last bar give the last bar.
// With 100 slots, 80 filled and 10 future, the lead is 10: slot 5 is empty, slot 12 is bar 2 and
// slot 95 is bar 79. The pointer's y is not looked at.
std::optional<uint64_t> chart_bar_at_x(const ChartLayout& l, float x) {
  if (x < l.plot.x || x >= l.plot.x + l.plot.w || std::isnan(l.plot.y) || !(l.plot.h > 0)) return std::nullopt;
  const double slot = std::floor((x - l.plot.x) / l.slot_width);
  if (!std::isfinite(slot) || slot < 0 || l.filled == 0) return std::nullopt;
  const uint64_t lead = chart_first_slot(l);
  const uint64_t s = static_cast<uint64_t>(slot);
  if (s < lead) return std::nullopt;
  return std::min(s - lead, l.filled - 1);
}

// Taking the smaller y as the top makes it work on an inverted scale too. A span is at least 1 px
// high before clipping, so a bar whose open equals its close still shows a line; one wholly
// outside the plot gets height 0.
CandleRects chart_candle_rects(const ChartLayout& l, const PriceToY& to_y, uint64_t i, const core::Bar& b) {
  const float cx = chart_slot_centre(l, i);
  const float bw = chart_body_width(l);
  const float bottom_limit = l.plot.y + l.plot.h;
  auto span = [&](double p0, double p1) {
    const float y0 = to_y(p0), y1 = to_y(p1);
    const float top = std::max(std::min(y0, y1), l.plot.y);
    const float bottom = std::min(std::min(y0, y1) + std::max(std::fabs(y1 - y0), 1.0f), bottom_limit);
    return std::pair{top, std::max(bottom - top, 0.0f)};
  };
  const auto [wt, wh] = span(b.high, b.low);
  const auto [bt, bh] = span(b.open, b.close);
  return {{cx - 0.5f, wt, 1, wh}, {cx - bw / 2, bt, bw, bh}};
}

// The band crosses the 2 px gap into whatever lies above, so callers must test it before the plot.
// Bands of low panes can overlap, and then the upper pane wins.
std::optional<size_t> pane_divider_hover(const ChartLayout& l, float x, float y) {
  for (size_t k = 0; k < l.panes.size(); ++k) {
    const Rect& r = l.panes[k].rect;
    if (x >= r.x && x < r.x + r.w && y >= r.y - 6 && y < r.y + 6) return k;
  }
  return std::nullopt;
}

bool chart_layout_hit(const ChartLayout& l, float x, float y) {
  if (l.plot.contains(x, y)) return true;
  return chart_pane_at(l, x, y) != nullptr;
}

// Over an indicator pane this is still the plot's height, so a pan begun there moves prices at the
// plot's rate.
float chart_pan_height(const ChartLayout& l, float x, float y) { return chart_layout_hit(l, x, y) ? l.plot.h : 0; }

// The pointer refers into l.panes and lives no longer than the layout.
const ChartPane* chart_pane_at(const ChartLayout& l, float x, float y) {
  for (const ChartPane& p : l.panes)
    if (p.rect.contains(x, y)) return &p;
  return nullptr;
}

// ---- timeframe toolbar ----

TimeframeBarLayout chart_timeframe_bar_layout(const Rect& strip, bool show_jump) {
  TimeframeBarLayout out{};
  const float x0 = strip.x, y = strip.y + 2, right = strip.x + strip.w;
  for (size_t i = 0; i < kIntervals.size(); ++i)
    out[i] = {ToolbarSlotKind::Interval, static_cast<int64_t>(kIntervals[i]), {x0 + 31.0f * static_cast<float>(i), y, 30, 18}};
  out[7] = {ToolbarSlotKind::ChartType, 0, {x0 + 222, y, 56, 18}};
  out[8] = {ToolbarSlotKind::MovingAverages, 0, {x0 + 279, y, 28, 18}};
  float next = x0 + 308;
  if (!show_jump) {
    if (next + 56 <= right) out[9] = {ToolbarSlotKind::Indicators, 0, {next, y, 56, 18}};
  } else {
    // Reserves 25 px at the right for the jump button, which wins when space is short. On a strip
    // 360 wide, indicators would end at 364, past 335, and are left out, while the jump button
    // fits because 308 <= 336.
    if (next + 56 <= right - 25) {
      out[9] = {ToolbarSlotKind::Indicators, 0, {next, y, 56, 18}};
      next += 57;
    }
    if (next <= right - 24) out[10] = {ToolbarSlotKind::JumpToLive, 0, {right - 24, y, 24, 18}};
  }
  return out;
}

std::optional<std::pair<uint8_t, ToolbarSlot>> chart_timeframe_bar_hit(const Rect& strip, bool show_jump, float x,
                                                                     float y) {
  const TimeframeBarLayout l = chart_timeframe_bar_layout(strip, show_jump);
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].kind != ToolbarSlotKind::None && l[i].rect.contains(x, y))
      return std::pair{static_cast<uint8_t>(i), l[i]};
  return std::nullopt;
}

// Covers the values of kIntervals; one added there without a case here would get an empty label.
std::string_view interval_button_label(uint64_t seconds) {
  switch (seconds) {
    case 60: return "1м";
    case 300: return "5м";
    case 900: return "15м";
    case 1800: return "30м";
    case 3600: return "1ч";
    case 14400: return "4ч";
    case 86400: return "1Д";
    default: return "";
  }
}

std::string_view chart_type_label(settings::ChartType t) {
  switch (t) {
    case settings::ChartType::Candles: return "Свечи";
    case settings::ChartType::Bars: return "Бары";
    case settings::ChartType::Line: return "Линия";
    case settings::ChartType::Area: return "Область";
    case settings::ChartType::Footprint: return "Кластеры";
  }
  return "";
}

}  // namespace korvid::ui::panels::chart
