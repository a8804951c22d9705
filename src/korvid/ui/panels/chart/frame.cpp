#include "korvid/ui/panels/chart/frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::panels::chart {

namespace {

PackedRgba pick(const std::optional<settings::Rgba>& c, PackedRgba theme) { return c ? c->packed() : theme; }

struct Colors {
  PackedRgba plot_bg, up, down, wick, border, vol_up, vol_down, crosshair, marker, badge, last_up, last_down, mid;
};

Colors resolve(const settings::ChartColors& c, const UiMetrics& t) {
  Colors o{};
  o.plot_bg = pick(c.plot_bg, t.panel_background);
  o.up = pick(c.candle_up, t.trade_buy);
  o.down = pick(c.candle_down, t.trade_sell);
  o.wick = pick(c.candle_wick, t.text_secondary);
  o.border = pick(c.candle_border, t.border);
  o.vol_up = pick(c.volume_up, t.trade_buy);
  o.vol_down = pick(c.volume_down, t.trade_sell);
  o.crosshair = pick(c.crosshair, t.text_muted);
  o.marker = pick(c.crosshair, t.warning);
  o.badge = pick(c.axis_line, o.border);
  o.last_up = pick(c.last_up, t.trade_buy);
  o.last_down = pick(c.last_down, t.trade_sell);
  o.mid = t.mid_color;
  return o;
}

bool rises(const core::Bar& b) { return b.close >= b.open; }

void set_clip(DrawList& list, const Rect& r) {
  list.clip = render::ClipRect{std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::max(r.x, r.x + r.w),
                               std::max(r.y, r.y + r.h)};
}

void close_line(const ChartModel& m, const ChartLayout& l, PackedRgba color, DrawList& list) {
  const render::LinearColor c = render::rgba_to_linear(color);
  for (size_t i = 1; i < m.bars.size(); ++i) {
    const float x0 = chart_slot_centre(l, i - 1), x1 = chart_slot_centre(l, i);
    const float y0 = chart_price_to_y(l, m.bars[i - 1].close), y1 = chart_price_to_y(l, m.bars[i].close);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
    if (list.clip) {
      const render::ClipRect& k = *list.clip;
      if (std::max(x0, x1) + 0.75f < k.x0 || std::min(x0, x1) - 0.75f > k.x1 || std::max(y0, y1) + 0.75f < k.y0 ||
          std::min(y0, y1) - 0.75f > k.y1)
        continue;
    }
    render::line_segment_push(list, x0, y0, x1, y1, 1.5f, c);
  }
}

std::string interval_title(uint64_t interval) {
  return std::string(interval_button_label(texts::snap_interval_sec(interval == 0 ? 1 : interval)));
}

void draw_legend(const ChartModel& m, const ChartLayout& l, const ChartFrameInput& in, float font, const Colors& col,
                 const PanelText& text) {
  const settings::ChartSettings& s = in.settings.chart;
  const UiMetrics& t = in.theme;
  // The hovered bar, else the newest in view.
  const core::Bar* bar = m.bars.empty() ? nullptr : &m.bars.back();
  if (in.view.hover) {
    if (auto i = chart_bar_at_x(l, in.view.hover->first); i && l.plot.contains(in.view.hover->first, in.view.hover->second))
      bar = &m.bars[*i];
  }
  float x = l.plot.x + 6;
  const float y = l.plot.y + 4;
  const PackedRgba ink = pick(s.colors.legend_text, t.text_primary);
  auto put = [&](const std::string& label, PackedRgba c) {
    chart_text(text, label, x, y, font, c);
    x += measure_sans(text.measure, label, font) + 8;
  };
  if (s.legend.symbol) put(in.symbol, ink);
  if (s.legend.interval) put(interval_title(m.interval), t.text_secondary);
  if (bar && s.legend.ohlc) {
    const PackedRgba c = rises(*bar) ? col.up : col.down;
    const uint8_t d = m.price_decimals;
    put(fmt::format("O {}  H {}  L {}  C {}", texts::format_price(bar->open, d), texts::format_price(bar->high, d),
                    texts::format_price(bar->low, d), texts::format_price(bar->close, d)),
        c);
  }
  if (bar && s.legend.volume) put("V " + texts::format_qty_compact(bar->volume, m.qty_decimals), t.text_secondary);
  if (m.live)
    put("LIVE", t.connected);
  else
    put("ПРОСМОТР", t.warning);
}

void draw_chart_view_buttons(const Rect& card, const Rect& plot, bool live, float font, const UiMetrics& t,
                             const float pointer[2], DrawList& list, const PanelText& text) {
  if (!(card.w > 0 && card.h > 0)) return;
  const float r = kit::radius_five_sixths(t);
  const int offsets[3] = {6, 4, 2};
  const uint8_t alphas[3] = {5, 8, 12};
  for (int i = 0; i < 3; ++i)
    kit::rounded_box_push(list, card.x, card.y + static_cast<float>(offsets[i]), card.w, card.h, r + 1,
                          render::packed_rgba(0, 0, 0, alphas[i]));
  kit::rounded_box_push(list, card.x - 1, card.y - 1, card.w + 2, card.h + 2, r + 1, t.border);
  kit::rounded_box_push(list, card.x, card.y, card.w, card.h, r, t.control_fill);  // panel_background 6 % toward white
  const float hover_r = kit::radius_four_sixths(t);
  const auto hit = chart_view_button_hit(card, pointer[0], pointer[1]);
  for (const ViewButton& b : chart_view_buttons(card)) {
    if (hit && hit->kind == b.kind)
      kit::rounded_box_push(list, b.rect.x, b.rect.y, b.rect.w, b.rect.h, hover_r, kit::with_alpha(kit::kWhite, 10));
    const InkSpan ink = ink_span(text.measure, b.label, font);
    const float w = measure_sans(text.measure, b.label, font);
    const float tx = std::max(b.rect.x + (b.rect.w - w) / 2, b.rect.x);
    const float ty = std::max(b.rect.y + (b.rect.h - (ink.bottom - ink.top)) / 2 - ink.top, b.rect.y - ink.top);
    chart_text(text, b.label, tx, ty, font, b.kind == 3 && !live ? t.warning : t.text_secondary);
  }
  if (!hit) return;
  const float bw = measure_sans(text.measure, hit->tooltip, font) + 8, bh = font + 8;
  float x = hit->rect.x + hit->rect.w / 2 - bw / 2;
  float y = hit->rect.y - 6 - bh;
  if (y < plot.y) y = hit->rect.y + hit->rect.h + 6;
  x = std::max(std::min(x, plot.x + plot.w - bw), plot.x);
  y = std::max(std::min(y, plot.y + plot.h - bh), plot.y);
  kit::rounded_box_push(list, x - 1, y - 1, bw + 2, bh + 2, r, t.border);
  kit::rounded_box_push(list, x, y, bw, bh, r, t.panel_background);
  chart_text(text, hit->tooltip, x + 4, y + 4, font, t.text_primary);
}

}  // namespace

float chart_font(const settings::ChartPanelSettings& s) { return std::max(s.style.font_size_small, 1.0f); }

bool chart_show_jump(const ChartModel& m) { return !m.live && !m.bars.empty(); }

void draw_price_series(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                       DrawList& list) {
  const Colors c = resolve(s.colors, t);
  const float bw = chart_body_width(l);
  switch (s.chart_type) {
    case settings::ChartType::Candles:
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const core::Bar& b = m.bars[i];
        const CandleRects r = chart_candle_rects(l, i, b);
        if (r.wick.w > 0 && r.wick.h > 0) kit::box_push(list, r.wick.x, r.wick.y, r.wick.w, r.wick.h, c.wick);
        if (!(r.body.w > 0 && r.body.h > 0)) continue;
        const PackedRgba fill = rises(b) ? c.up : c.down;
        if (!s.candle_border) {
          kit::box_push(list, r.body.x, r.body.y, r.body.w, r.body.h, fill);
        } else {
          kit::box_push(list, r.body.x, r.body.y, r.body.w, r.body.h, c.border);
          kit::box_push(list, r.body.x + 1, r.body.y + 1, std::max(r.body.w - 2, 1.0f), std::max(r.body.h - 2, 1.0f),
                        fill);
        }
      }
      break;
    case settings::ChartType::Bars:
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const core::Bar& b = m.bars[i];
        const float x = chart_slot_centre(l, i);
        const float tl = std::max(bw / 2, 1.0f);
        const float yh = chart_price_to_y(l, b.high), yl = chart_price_to_y(l, b.low);
        const PackedRgba fill = rises(b) ? c.up : c.down;
        kit::box_push(list, x - 0.5f, std::min(yh, yl), 1, std::max(std::fabs(yl - yh), 1.0f), fill);
        kit::box_push(list, x - tl, chart_price_to_y(l, b.open), tl, 1, fill);
        kit::box_push(list, x, chart_price_to_y(l, b.close), tl, 1, fill);
      }
      break;
    case settings::ChartType::Line: close_line(m, l, c.mid, list); break;
    case settings::ChartType::Area: {
      const float bottom = l.plot.y + l.plot.h;
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const float y = chart_price_to_y(l, m.bars[i].close);
        if (!std::isfinite(y) || !(bottom - y > 0) || !(bw > 0)) continue;
        kit::box_push(list, chart_slot_centre(l, i) - bw / 2, y, bw, bottom - y, kit::with_alpha(c.mid, 40));
      }
      close_line(m, l, c.mid, list);
      break;
    }
    case settings::ChartType::Footprint: break;
  }
}

void draw_volume_pane(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                      DrawList& list) {
  const ChartPane* pane = nullptr;
  for (const ChartPane& p : l.panes)
    if (p.kind == 0) {
      pane = &p;
      break;
    }
  if (pane == nullptr) return;
  const Colors c = resolve(s.colors, t);
  const float bw = chart_body_width(l);
  const bool fp = s.chart_type == settings::ChartType::Footprint;
  const Rect& r = pane->rect;
  if (m.max_volume > 0 && bw > 0)
    for (size_t i = 0; i < m.bars.size(); ++i) {
      uint64_t vol = m.bars[i].volume;
      if (fp) vol = i < m.footprint_columns.size() && !m.footprint_columns[i].cells.empty() ? m.footprint_columns[i].total : 0;
      if (vol == 0) continue;
      float h = static_cast<float>(std::min(static_cast<double>(vol) / static_cast<double>(m.max_volume), 1.0)) * r.h;
      h = std::min(std::max(h, 1.0f), r.h);
      if (!(h > 0)) continue;
      kit::box_push(list, chart_slot_centre(l, i) - bw / 2, r.y + r.h - h, bw, h, rises(m.bars[i]) ? c.vol_up : c.vol_down);
    }
  if (s.show_pane_separator && r.w > 0) {
    kit::box_push(list, r.x, r.y - 1, r.w, 1, kit::with_alpha(c.border, 90));
    kit::box_push(list, r.x, r.y + r.h - 1, r.w, 1, kit::with_alpha(c.border, 90));
  }
}

void draw_footprint_cells(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s,
                          const UiMetrics& t, float font, DrawList& list, const PanelText& text) {
  const PackedRgba buy = pick(s.colors.footprint_buy, t.trade_buy);
  const PackedRgba sell = pick(s.colors.footprint_sell, t.trade_sell);
  const PackedRgba poc = pick(s.colors.footprint_poc, t.warning);
  const double tick = m.tick > 0 && std::isfinite(m.tick) ? m.tick : 0.01;
  const double h = std::max(std::round(m.footprint_scale * std::round(100000.0 * tick)), 1.0) / 100000.0;
  const float cw = std::max(l.slot_width - 2, 1.0f);
  const bool texts_fit = cw >= 44;
  for (size_t i = 0; i < m.footprint_columns.size() && i < m.bars.size(); ++i) {
    const FootprintColumn& col = m.footprint_columns[i];
    const float x = chart_slot_centre(l, i) - cw / 2;
    for (const core::FootprintCell& cell : col.cells) {
      const double p = static_cast<double>(cell.price) / 100000.0;
      const float y0 = chart_price_to_y(l, p + h), y1 = chart_price_to_y(l, p);
      const float top = std::min(y0, y1), ch = std::max(std::fabs(y1 - y0) - 1, 1.0f);
      const uint64_t vol = sat_add(cell.buy, cell.sell);
      const double share = m.max_cell_volume > 0 ? static_cast<double>(vol) / static_cast<double>(m.max_cell_volume) : 0;
      const uint8_t alpha = static_cast<uint8_t>(std::clamp(40.0 + 200.0 * share, 40.0, 240.0));
      PackedRgba fill = kit::with_alpha(cell.buy >= cell.sell ? buy : sell, alpha);
      if (col.poc && *col.poc == cell.price) fill = kit::with_alpha(poc, 200);
      kit::box_push(list, x, top, cw, ch, fill);
      if (texts_fit && ch >= font) {
        const std::string label = texts::format_qty_compact(cell.sell, m.qty_decimals) + " x " +
                                  texts::format_qty_compact(cell.buy, m.qty_decimals);
        const float w = measure_sans(text.measure, label, font);
        if (w <= cw)
          chart_text(text, label, x + (cw - w) / 2, top + (ch - font) / 2, font, t.text_primary,
                     ClipRect{x, top, x + cw, top + ch});
      }
    }
  }
}

void draw_chart_timeframe_bar(const Rect& strip, const settings::ChartSettings& s, bool show_jump,
                              std::optional<uint8_t> hover, float font, const UiMetrics& t, DrawList& list,
                              const PanelText& text) {
  if (strip.w > 0 && strip.h > 0) kit::box_push(list, strip.x, strip.y, strip.w, strip.h, t.panel_background);
  if (strip.w > 0) kit::box_push(list, strip.x, strip.y + strip.h - 1, strip.w, 1, t.border);
  const uint64_t active = texts::snap_interval_sec(s.interval_sec == 0 ? 1 : s.interval_sec);
  uint32_t visible = 0, ma_seen = 0;
  bool ma_active = false;
  for (const settings::IndicatorConfig& c : s.indicators) {
    if (c.visible) ++visible;
    if (c.kind == settings::IndicatorKind::Sma || c.kind == settings::IndicatorKind::Ema) {
      if (ma_seen < 2 && c.visible) ma_active = true;
      ++ma_seen;
    }
  }
  const TimeframeBarLayout slots = chart_timeframe_bar_layout(strip, show_jump);
  const float rmax = kit::radius_four_sixths(t);
  const std::optional<ClipRect> saved = list.clip;
  set_clip(list, strip);
  for (size_t i = 0; i < slots.size(); ++i) {
    const ToolbarSlot& sl = slots[i];
    if (sl.kind == ToolbarSlotKind::None) continue;
    bool on = false;
    std::string label;
    switch (sl.kind) {
      case ToolbarSlotKind::Interval:
        on = static_cast<uint64_t>(sl.value) == active;
        label = std::string(interval_button_label(static_cast<uint64_t>(sl.value)));
        break;
      case ToolbarSlotKind::ChartType: label = std::string(chart_type_label(s.chart_type)); break;
      case ToolbarSlotKind::MovingAverages:
        on = ma_active;
        label = "MA";
        break;
      case ToolbarSlotKind::Indicators:
        on = visible > 0;
        label = fmt::format("Инд. {}", visible);
        break;
      case ToolbarSlotKind::JumpToLive: label = "→"; break;
      default: break;
    }
    const Rect& r = sl.rect;
    if (hover && *hover == i) {
      const float radius = std::min(std::min(r.w, r.h - 2) / 2, rmax);
      const render::LinearColor white{1, 1, 1, 10.0f / 255.0f};
      list.rects.push_back(render::make_rect_instance(r.x, r.y + 1, r.w, std::max(r.h - 2, 1.0f), white,
                                                      render::ShapeMode::RoundedBox, radius));
    }
    if (on) kit::box_push(list, r.x + 3, strip.y + strip.h - 2, std::max(r.w - 6, 1.0f), 2, t.accent);
    const InkSpan ink = ink_span(text.measure, label, font);
    const float w = measure_sans(text.measure, label, font);
    const float tx = std::max(r.x + (r.w - w) / 2, r.x);
    const float ty = std::max(r.y + (r.h - (ink.bottom - ink.top)) / 2 - ink.top, r.y - ink.top);
    chart_text(text, label, tx, ty, font, on ? t.text_primary : t.text_secondary, ClipRect{r.x, r.y, r.x + r.w, r.y + r.h});
  }
  list.clip = saved;
}

void draw_chart_frame(const ChartFrameInput& in, DrawList& list, const PanelText& text) {
  const settings::ChartSettings& s = in.settings.chart;
  const UiMetrics& t = in.theme;
  const ChartModel& m = in.view.model;
  const Colors col = resolve(s.colors, t);
  const float font = chart_font(in.settings);
  const std::optional<ClipRect> outer = list.clip;
  // 1. Background.
  render::rect_push_round_bottom(list, in.content, std::clamp(t.corner_radius, 0.0f, 12.0f), col.plot_bg);
  // 2. Layout.
  const ChartLayout l = chart_layout_from_settings(m, s, in.content);
  const bool jump = chart_show_jump(m);
  // 3. Empty and loading.
  const bool empty = m.bars.empty();
  const bool loading =
      !empty && (in.status.history == 0 || in.status.history == 1) && m.total < std::max<uint32_t>(m.visible_slots, 1);
  if (empty || loading) {
    kit::draw_centered_placeholder(in.content, t, text.context,
                                   empty && in.status.history == 255 ? "нет данных" : kLoadingText);
    chart_frame_drawing_controls(in.view, l, s, t, font, in.pointer, list, text);
    if (l.strip_visible) draw_chart_timeframe_bar(l.strip, s, jump, in.view.toolbar_hover, font, t, list, text);
    list.clip = outer;
    return;
  }
  // 4. Watermark.
  if (s.show_watermark && !in.symbol.empty() && l.plot.w >= 80 && l.plot.h >= 60) {
    const float size = std::clamp(0.16f * l.plot.h, 18.0f, 96.0f);
    const float w = measure_sans(text.measure, in.symbol, size);
    chart_text(text, in.symbol, l.plot.x + (l.plot.w - w) / 2, l.plot.y + (l.plot.h - size) / 2, size,
               kit::with_alpha(pick(s.colors.watermark, t.text_muted), 26));
  }
  // 5. Grid, 6.-7. the series in the plot.
  draw_chart_grid(l, s, t, list);
  set_clip(list, l.plot);
  if (s.chart_type == settings::ChartType::Footprint)
    draw_footprint_cells(m, l, s, t, font, list, text);
  else
    draw_price_series(m, l, s, t, list);
  // 8. Overlay indicator lines.
  draw_overlay_indicator_lines(m, s.indicators, l, t, list);
  // 12. Volume pane.
  list.clip = outer;
  draw_volume_pane(m, l, s, t, list);
  for (const ChartPane& p : l.panes)
    if (p.kind == 0) draw_volume_scale_labels(p, m.max_volume, m.qty_decimals, font, s.colors, t, text);
  // 14. Indicator panes.
  list.clip = outer;
  draw_indicator_panes(m, s, l, font, t, list, text);
  // 15. Drawings.
  list.clip = outer;
  chart_frame_drawings(in.view, l, s, t, std::max(in.settings.style.font_size_normal, 1.0f), list, text);
  // 16. Last price.
  std::vector<Rect> price_badges, time_badges;
  set_clip(list, Rect{in.content.x, in.content.y, in.content.w, l.time_axis.y + l.time_axis.h - in.content.y});
  if (s.show_last_price && m.last_price && std::isfinite(*m.last_price)) {
    const double lp = *m.last_price;
    const float y = chart_price_to_y(l, lp);
    const bool up = !m.all_bars.empty() && rises(m.all_bars.back());
    const PackedRgba c = up ? col.last_up : col.last_down;
    if (y >= l.plot.y && y < l.plot.y + l.plot.h) {
      for (float x = l.plot.x; x < l.plot.x + l.plot.w; x += 6)
        kit::box_push(list, x, std::floor(y), std::min(3.0f, l.plot.x + l.plot.w - x), 1, kit::with_alpha(t.mid_color, 180));
      if (auto b = price_axis_badge(l.price_axis, y, font, texts::format_price(lp, m.price_decimals), c, t.text_primary,
                                    list, text))
        price_badges.push_back(*b);
    }
  }
  // 17. Legend.
  set_clip(list, l.plot);
  draw_legend(m, l, in, font, col, text);
  list.clip = outer;
  // 18. Crosshair.
  if (s.show_crosshair && in.view.hover) {
    const auto [hx, hy] = *in.view.hover;
    if (chart_layout_hit(l, hx, hy)) {
      const uint8_t style = static_cast<uint8_t>(s.crosshair_style);
      const float th = static_cast<float>(std::clamp<uint32_t>(s.crosshair_width, 1, 4));
      const std::optional<uint64_t> bar = chart_bar_at_x(l, hx);
      const float cx = bar ? chart_slot_centre(l, *bar) : hx;
      const float stack_bottom = l.time_axis.y;
      crosshair_line_push(list, std::floor(cx), l.plot.y, stack_bottom - l.plot.y, th, false, style, col.crosshair);
      if (l.plot.contains(hx, hy)) {
        crosshair_line_push(list, l.plot.x, std::floor(hy), l.plot.w, th, true, style, col.crosshair);
        if (auto b = price_axis_badge(l.price_axis, hy, font, texts::format_price(chart_y_to_price(l, hy), m.price_decimals),
                                      col.badge, t.text_primary, list, text))
          price_badges.push_back(*b);
      }
      if (bar)
        if (auto b = time_axis_badge(l.time_axis, cx, font, format_crosshair_time(m.bars[*bar].time, s.time_format),
                                     col.badge, t, list, text))
          time_badges.push_back(*b);
    }
  }
  // 20.-21. Axes.
  if (s.show_price_labels) draw_price_axis_labels(l, m.price_decimals, font, s.colors, t, text, price_badges);
  draw_time_axis_labels(m.bars, l, m.interval, font, s.colors, t, text, time_badges);
  // 24. Toolbar, 25. the view buttons.
  if (l.strip_visible) draw_chart_timeframe_bar(l.strip, s, jump, in.view.toolbar_hover, font, t, list, text);
  if (l.view_buttons_visible) draw_chart_view_buttons(l.view_buttons, l.plot, m.live, font, t, in.pointer, list, text);
  // 23. and 29. The drawing rail, the selected drawing's toolbar and the drawings list.
  list.clip = outer;
  chart_frame_drawing_controls(in.view, l, s, t, font, in.pointer, list, text);
  list.clip = outer;
}

}  // namespace korvid::ui::panels::chart
