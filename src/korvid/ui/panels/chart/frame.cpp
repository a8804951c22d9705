/*
 * Pushes one chart frame into the draw list in a fixed order, later shapes going over earlier
 * ones. draw_chart_frame works out one layout from the model, the settings and the content
 * rectangle, and the grid, series, panes, drawings, readouts, axes and toolbar take their places
 * from it. An empty or still loading chart leaves early with a placeholder and its controls. The
 * steps share list.clip, which each stage sets for itself and which has to be put back before a
 * stage that reaches further. The readouts get the ChartBadges before the axis labels do, so those
 * two stages cannot trade places.
 */
#include "korvid/ui/panels/chart/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/colors.h"
#include "korvid/ui/panels/chart/footprint_cells.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/volume_profile.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/chart/price_map.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::panels::chart {

namespace {

PackedRgba pick(const std::optional<settings::Rgba>& c, PackedRgba theme) { return chart_pick(c, theme); }
using Colors = ChartColorSet;
Colors resolve(const settings::ChartColors& c, const UiMetrics& t) { return chart_colors(c, t); }

// A close equal to the open counts as rising. Candles, bars and volume columns all ask here, so
// one bar has the same direction in the plot and in the volume pane.
bool rises(const core::Bar& b) { return b.close >= b.open; }

// Replaces the current clip instead of narrowing it, so a caller that needs the old one must save
// it first. The min and max put the corners in order even when a width or height is negative.
void set_clip(DrawList& list, const Rect& r) {
  list.clip = render::ClipRect{std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::max(r.x, r.x + r.w),
                               std::max(r.y, r.y + r.h)};
}

// Joins neighbouring closes, so n bars give at most n - 1 segments, and no bars or a single bar
// give none. Starting at 1 keeps i - 1 valid.
void close_line(const ChartModel& m, const ChartLayout& l, PackedRgba color, DrawList& list) {
  const render::LinearColor c = render::rgba_to_linear(color);
  const PriceToY to_y(l);
  for (size_t i = 1; i < m.bars.size(); ++i) {
    const float x0 = chart_slot_centre(l, i - 1), x1 = chart_slot_centre(l, i);
    const float y0 = to_y(m.bars[i - 1].close), y1 = to_y(m.bars[i].close);
    // One close that maps to no finite position drops the segments on both of its sides, which
    // leaves a gap in the line instead of a stray stroke.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
    if (list.clip) {
      const render::ClipRect& k = *list.clip;
      // Leaves out segments wholly outside the clip. The 0.75 is half of the 1.5 stroke: with the
      // clip's left edge at 100, a segment ending at 99.5 still reaches 100.25 and is drawn, while
      // one ending at 99 reaches 99.75 and is skipped.
      if (std::max(x0, x1) + 0.75f < k.x0 || std::min(x0, x1) - 0.75f > k.x1 || std::max(y0, y1) + 0.75f < k.y0 ||
          std::min(y0, y1) - 0.75f > k.y1)
        continue;
    }
    render::line_segment_push(list, x0, y0, x1, y1, 1.5f, c);
  }
}

void draw_chart_view_buttons(const Rect& card, const Rect& plot, bool live, float font, const UiMetrics& t,
                             const float pointer[2], DrawList& list, const PanelText& text) {
  // Written as a negated test so that a NaN size is turned away along with zero and negative ones.
  if (!(card.w > 0 && card.h > 0)) return;
  const float r = kit::radius_five_sixths(t);
  const int offsets[3] = {6, 4, 2};
  const uint8_t alphas[3] = {5, 8, 12};
  // The shadow is three faint boxes shifted down by 6, 4 and 2 pixels. They overlap most near the
  // card, so it is darkest there and fades downwards.
  for (int i = 0; i < 3; ++i)
    kit::rounded_box_push(list, card.x, card.y + static_cast<float>(offsets[i]), card.w, card.h, r + 1,
                          render::packed_rgba(0, 0, 0, alphas[i]));
  // The border is a box one pixel larger on each side with the fill pushed over it, which leaves a
  // one pixel ring. In the other order the border colour would cover the card.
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
    // Centres the visible ink of the label, not its line height. For a button at y 100 with height
    // 20 and ink from 3 to 13, ty is 100 + 5 - 3 = 102, so the ink covers 105 to 115. The max
    // keeps ink taller than the button from starting above it.
    const float ty = std::max(b.rect.y + (b.rect.h - (ink.bottom - ink.top)) / 2 - ink.top, b.rect.y - ink.top);
    // The button of kind 3 takes the warning colour while the chart is not live; the others keep
    // the secondary text colour.
    chart_text(text, b.label, tx, ty, font, b.kind == 3 && !live ? t.warning : t.text_secondary);
  }
  if (!hit) return;
  const float bw = measure_sans(text.measure, hit->tooltip, font) + 8, bh = font + 8;
  float x = hit->rect.x + hit->rect.w / 2 - bw / 2;
  float y = hit->rect.y - 6 - bh;
  // The tooltip sits 6 pixels above its button and moves below it when it would cross the plot's
  // top. With a font of 12 it is 20 high, so a button less than 26 pixels under the plot's top
  // gets it below.
  if (y < plot.y) y = hit->rect.y + hit->rect.h + 6;
  // The max comes last on both axes, so a tooltip larger than the plot lines up with the left or
  // top edge and runs over the opposite one.
  x = std::max(std::min(x, plot.x + plot.w - bw), plot.x);
  y = std::max(std::min(y, plot.y + plot.h - bh), plot.y);
  kit::draw_framed_label(hit->tooltip, Rect{x, y, bw, bh}, font, t, list, text.context);
}

// The legend's indicator rows: each configured indicator's caption and its value at the
// legend's bar (a volume profile: its newest band's POC).
void draw_legend_indicators(const ChartModel& m, const settings::ChartSettings& s, const LegendInputs& legend,
                            float font, const UiMetrics& t, DrawList& list, const PanelText& text) {
  if (!legend.rect || s.indicators.empty()) return;
  // Used for a volume profile whose index lies past m.profiles, so a configured indicator still
  // gets a value text.
  static const std::optional<std::vector<ProfileBand>> no_bands;
  std::vector<LegendRow> rows;
  rows.reserve(s.indicators.size());
  // m.profiles and m.indicators are matched to the settings by index. Either can be shorter than
  // the settings list, so each lookup checks its bounds first.
  for (size_t i = 0; i < s.indicators.size(); ++i) {
    const settings::IndicatorConfig& c = s.indicators[i];
    LegendRow r;
    r.label = indicator_label(c);
    // A volume profile has no value at the legend's bar, so its hidden state is settled here. The
    // other kinds hand their settings on, with legend.bar shifted by m.start to index the
    // indicator's values.
    if (c.kind == settings::IndicatorKind::VolumeProfile)
      r.value = c.visible ? legend_profile_value_text(i < m.profiles.size() ? m.profiles[i] : no_bands, m.price_decimals)
                          : "скрыт";
    else
      r.value = legend_indicator_value_text(c, i < m.indicators.size() ? &m.indicators[i] : nullptr,
                                            static_cast<size_t>(m.start + legend.bar), m.price_decimals,
                                            m.qty_decimals);
    r.color = c.color ? c.color->packed() : indicator_default_color(c.kind, t);
    // A hidden indicator still gets a row, only flagged, so row i stays the row of
    // s.indicators[i].
    r.hidden = !c.visible;
    rows.push_back(std::move(r));
  }
  draw_legend_indicator_rows(*legend.rect, rows, font, s.colors, t, list, text);
}

// Steps 16 to 18: clipped to the content down to the time axis, the legend to the plot.
void draw_chart_readouts(const ChartFrameInput& in, const ChartLayout& l, const Colors& col, float font,
                         ChartBadges& badges, DrawList& list, const PanelText& text) {
  const settings::ChartSettings& s = in.settings.chart;
  const UiMetrics& t = in.theme;
  const ChartModel& m = in.view.model;
  const std::optional<ClipRect> outer = list.clip;
  // Full content width, from the content's top to the bottom of the time axis. With content.y 10
  // and a time axis at 480 that is 20 high, the height is 490.
  const Rect upper{in.content.x, in.content.y, in.content.w, l.time_axis.y + l.time_axis.h - in.content.y};
  set_clip(list, upper);
  draw_last_price(in.view, l, s, col, t, font, badges, list, text);
  const LegendInputs legend = chart_legend_inputs(in.view, in.symbol, l, s, in.now);
  if (legend.rect) {
    set_clip(list, l.plot);
    draw_chart_legend(*legend.rect, legend.data, m.live && !m.bars.empty(), m.price_decimals, m.qty_decimals,
                      legend.info, s.colors, font, t, list, text);
    draw_legend_indicators(m, s, legend, font, t, list, text);
    // The crosshair and price marker need the wider clip again; under the legend's clip they would
    // be cut at the plot's edge.
    set_clip(list, upper);
  }
  draw_crosshair(in.view, l, s, col, t, font, badges, list, text);
  draw_price_marker(in.view, l, s, col, t, font, badges, list, text);
  list.clip = outer;
}

// The history edge badge, the load box (its text changes under the pointer) and the go-to-date field.
void draw_history_overlays(const ChartFrameInput& in, const ChartLayout& l, float font, DrawList& list,
                           const PanelText& text) {
  const ChartFrameStatus& st = in.status;
  draw_history_edge_badge(l.plot, st.history, in.view.model, font, in.theme, list, text);
  const auto box = history_load_box_rect(l.plot);
  // The left and top edges belong to the box, the right and bottom ones do not. With no box the
  // test is false and the pointer is not looked at.
  const bool over = box && in.pointer[0] >= box->x && in.pointer[0] < box->x + box->w && in.pointer[1] >= box->y &&
                    in.pointer[1] < box->y + box->h;
  draw_history_load_overlay(l.plot, st.load_running, st.job_state, font, in.theme, list, text, over);
  if (st.goto_text) draw_goto_date_input(l.plot, *st.goto_text, st.goto_error, font, in.theme, list, text);
}

// The volume-profile bands with their POC label and hover read-out, and in footprint charts the
// stacked boxes and cell texts between them; returns the top of the footprint hover box.
float draw_profiles_and_footprint_boxes(const ChartFrameInput& in, const ChartLayout& l, float font, DrawList& list,
                                        const PanelText& text) {
  const settings::ChartSettings& s = in.settings.chart;
  const ChartModel& m = in.view.model;
  draw_volume_profile_bands(m, s.indicators, l, s.colors, in.theme, list);
  // The label is laid out before the footprint texts, which are given its rectangle, but drawn
  // after them. Both halves of that order matter: the rectangle must be known first and the label
  // must end up on top.
  const std::optional<PocLabel> label = vp_poc_label_layout(m, s.indicators, l, font, text);
  // Stays 0 for other chart types; draw_chart_frame uses the result only for a footprint chart.
  float hover_top = 0;
  if (s.chart_type == settings::ChartType::Footprint)
    hover_top = draw_footprint_additions(in.view, l, s, in.theme, font, label ? std::optional<Rect>(label->rect) : std::nullopt,
                                         list, text);
  if (label) draw_vp_poc_label(*label, font, in.theme, list, text);
  if (in.view.hover)
    if (auto h = vp_indicator_hover(m, s.indicators, l, in.view.hover->first, in.view.hover->second))
      draw_vp_hover(*h, l, m.price_decimals, font, in.theme, list, text);
  return hover_top;
}

}  // namespace

// A configured size below 1, zero and negative ones included, becomes 1, so the text measuring and
// centring work with a positive size.
float chart_font(const settings::ChartPanelSettings& s) { return std::max(s.style.font_size_small, 1.0f); }

bool chart_show_jump(const ChartModel& m) { return !m.live && !m.bars.empty(); }

// Sets no clip of its own and relies on the caller having set the plot's. Bars are placed by their
// index in m.bars through the slot centre, and prices through PriceToY.
void draw_price_series(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                       DrawList& list) {
  const Colors c = resolve(s.colors, t);
  const float bw = chart_body_width(l);
  const PriceToY to_y(l);
  switch (s.chart_type) {
    case settings::ChartType::Candles: {
      // Four colours for every candle: converted once.
      const render::LinearColor wick = render::rgba_to_linear(c.wick), up = render::rgba_to_linear(c.up),
                                down = render::rgba_to_linear(c.down), border = render::rgba_to_linear(c.border);
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const core::Bar& b = m.bars[i];
        const CandleRects r = chart_candle_rects(l, to_y, i, b);
        kit::box_push_linear(list, r.wick.x, r.wick.y, r.wick.w, r.wick.h, wick);
        // The wick is already pushed at this point, so a candle whose body has no area still shows
        // its range.
        if (!(r.body.w > 0 && r.body.h > 0)) continue;
        const render::LinearColor& fill = rises(b) ? up : down;
        if (!s.candle_border) {
          kit::box_push_linear(list, r.body.x, r.body.y, r.body.w, r.body.h, fill);
        } else {
          // The border is the whole body in the border colour with the fill laid one pixel inside
          // it. A body of 7 by 10 gets a fill of 5 by 8, and the fill never goes below one pixel
          // either way.
          kit::box_push_linear(list, r.body.x, r.body.y, r.body.w, r.body.h, border);
          kit::box_push_linear(list, r.body.x + 1, r.body.y + 1, std::max(r.body.w - 2, 1.0f),
                               std::max(r.body.h - 2, 1.0f), fill);
        }
      }
      break;
    }
    case settings::ChartType::Bars:
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const core::Bar& b = m.bars[i];
        const float x = chart_slot_centre(l, i);
        // Each tick is half a body wide but at least one pixel, so open and close stay visible
        // when zoomed far out.
        const float tl = std::max(bw / 2, 1.0f);
        const float yh = to_y(b.high), yl = to_y(b.low);
        const PackedRgba fill = rises(b) ? c.up : c.down;
        // The stem is at least one pixel high, so a bar whose high equals its low still shows.
        kit::box_push(list, x - 0.5f, std::min(yh, yl), 1, std::max(std::fabs(yl - yh), 1.0f), fill);
        // The open tick ends at the slot's centre and the close tick starts there: open to the
        // left, close to the right.
        kit::box_push(list, x - tl, to_y(b.open), tl, 1, fill);
        kit::box_push(list, x, to_y(b.close), tl, 1, fill);
      }
      break;
    case settings::ChartType::Line: close_line(m, l, c.mid, list); break;
    case settings::ChartType::Area: {
      const float bottom = l.plot.y + l.plot.h;
      for (size_t i = 0; i < m.bars.size(); ++i) {
        const float y = to_y(m.bars[i].close);
        // Skips closes without a finite position and those at or under the plot's bottom, where
        // the column would have no height.
        if (!std::isfinite(y) || !(bottom - y > 0) || !(bw > 0)) continue;
        kit::box_push(list, chart_slot_centre(l, i) - bw / 2, y, bw, bottom - y, kit::with_alpha(c.mid, 40));
      }
      // Comes after the columns so that their translucent fill does not tint the line.
      close_line(m, l, c.mid, list);
      break;
    }
    // draw_chart_frame calls draw_footprint_cells for this type instead of coming here.
    case settings::ChartType::Footprint: break;
  }
}

void draw_volume_pane(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& t,
                      DrawList& list) {
  const ChartPane* pane = nullptr;
  // Kind 0 marks the volume pane. Only the first one is used, and without one nothing is drawn,
  // separators included.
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
  const render::LinearColor vol_up = render::rgba_to_linear(c.vol_up), vol_down = render::rgba_to_linear(c.vol_down);
  // Guards the division by max_volume below. The separators are outside this test, so a pane
  // without any volume keeps its lines.
  if (m.max_volume > 0 && bw > 0)
    for (size_t i = 0; i < m.bars.size(); ++i) {
      uint64_t vol = m.bars[i].volume;
      // A footprint chart shows the total of the bar's footprint column in place of the bar's own
      // volume. A bar without a column or without cells counts as 0 and gets no column here.
      if (fp) vol = i < m.footprint_columns.size() && !m.footprint_columns[i].cells.empty() ? m.footprint_columns[i].total : 0;
      if (vol == 0) continue;
      // The ratio is taken in double because volumes are 64 bit, and capped at 1 so no column
      // outgrows the pane. A volume of 250 against a maximum of 1000 in a pane 80 high gives 20
      // pixels.
      float h = static_cast<float>(std::min(static_cast<double>(vol) / static_cast<double>(m.max_volume), 1.0)) * r.h;
      // Any volume above zero shows as at least one pixel, unless the pane itself is lower than
      // that.
      h = std::min(std::max(h, 1.0f), r.h);
      if (!(h > 0)) continue;
      kit::box_push_linear(list, chart_slot_centre(l, i) - bw / 2, r.y + r.h - h, bw, h, rises(m.bars[i]) ? vol_up : vol_down);
    }
  if (s.show_pane_separator && r.w > 0) {
    // The upper line lies just above the pane, the lower one on the pane's last pixel row.
    kit::box_push(list, r.x, r.y - 1, r.w, 1, kit::with_alpha(c.border, 90));
    kit::box_push(list, r.x, r.y + r.h - 1, r.w, 1, kit::with_alpha(c.border, 90));
  }
}

ToolbarMarks chart_toolbar_marks(const settings::ChartSettings& s) {
  ToolbarMarks out;
  // An interval of 0 is read as one second before it is snapped, the same value the toolbar
  // compares its buttons with.
  out.interval = texts::snap_interval_sec(s.interval_sec == 0 ? 1 : s.interval_sec);
  uint32_t ma_seen = 0;
  for (const settings::IndicatorConfig& c : s.indicators) {
    if (c.visible) ++out.visible_indicators;
    if (c.kind == settings::IndicatorKind::Sma || c.kind == settings::IndicatorKind::Ema) {
      // Hidden averages use up the first two places as well. With a hidden Sma, a hidden Ema and
      // then a visible Sma, ma_active stays false although visible_indicators is 1.
      if (ma_seen < 2 && c.visible) out.ma_active = true;
      ++ma_seen;
    }
  }
  return out;
}

void draw_chart_timeframe_bar(const Rect& strip, const settings::ChartSettings& s, bool show_jump,
                              std::optional<uint8_t> hover, float font, const UiMetrics& t, DrawList& list,
                              const PanelText& text) {
  if (strip.w > 0 && strip.h > 0) kit::box_push(list, strip.x, strip.y, strip.w, strip.h, t.panel_background);
  if (strip.w > 0) kit::box_push(list, strip.x, strip.y + strip.h - 1, strip.w, 1, t.border);
  const ToolbarMarks marks = chart_toolbar_marks(s);
  const uint64_t active = marks.interval;
  const uint32_t visible = marks.visible_indicators;
  const bool ma_active = marks.ma_active;
  const TimeframeBarLayout slots = chart_timeframe_bar_layout(strip, show_jump);
  const float rmax = kit::radius_four_sixths(t);
  const std::optional<ClipRect> saved = list.clip;
  set_clip(list, strip);
  // Slots of kind None are passed over but keep their index, which the hover test below depends
  // on.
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
      // The chart type and the jump arrow leave `on` false, so they get neither the underline nor
      // the primary text colour.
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
    // hover is an index into this layout's slots, not a button kind. The highlight leaves one
    // pixel free at the top and bottom, and its radius is at most half its shorter side.
    if (hover && *hover == i) {
      const float radius = std::min(std::min(r.w, r.h - 2) / 2, rmax);
      const render::LinearColor white{1, 1, 1, 10.0f / 255.0f};
      list.rects.push_back(render::make_rect_instance(r.x, r.y + 1, r.w, std::max(r.h - 2, 1.0f), white,
                                                      render::ShapeMode::RoundedBox, radius));
    }
    // The underline takes the strip's last two pixel rows, so it covers the border line pushed
    // earlier.
    if (on) kit::box_push(list, r.x + 3, strip.y + strip.h - 2, std::max(r.w - 6, 1.0f), 2, t.accent);
    const InkSpan ink = ink_span(text.measure, label, font);
    const float w = measure_sans(text.measure, label, font);
    const float tx = std::max(r.x + (r.w - w) / 2, r.x);
    const float ty = std::max(r.y + (r.h - (ink.bottom - ink.top)) / 2 - ink.top, r.y - ink.top);
    // The label is cut to its own slot, so a long one cannot run into the next button.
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
  // Kept for the whole frame: stages that reach outside the plot go back to it, and both ways out
  // of the function restore it.
  const std::optional<ClipRect> outer = list.clip;
  // 1. Background.
  render::rect_push_round_bottom(list, in.content, std::clamp(t.corner_radius, 0.0f, 12.0f), col.plot_bg);
  // 2. Layout.
  const ChartLayout l = chart_layout_from_settings(m, s, in.content);
  const bool jump = chart_show_jump(m);
  // 3. Empty and loading.
  const bool empty = m.bars.empty();
  // A view wider than the bars held is hidden only while a load for it runs (a view zoomed out
  // past the history stays drawn), and its view card stays to zoom back in.
  const bool loading = !empty && in.status.load_running && m.total < std::max<uint32_t>(m.visible_slots, 1);
  // With 120 bars held and 200 slots in view, a running load shows the placeholder, while without
  // a load the 120 bars are drawn. The max makes zero slots count as one.
  if (empty || loading) {
    // The no-data text needs both an empty chart and no history service; an empty chart that has
    // one shows the loading text.
    kit::draw_centered_placeholder(in.content, t, text.context,
                                   empty && in.status.history == 255 ? "нет данных" : kLoadingText);
    // The drawing controls and the toolbar stay on a chart without a series, so the interval or
    // chart type can still be changed there.
    chart_frame_drawing_controls(in.view, l, s, t, font, in.pointer, list, text);
    if (l.strip_visible) draw_chart_timeframe_bar(l.strip, s, jump, in.view.toolbar_hover, font, t, list, text);
    if (loading && l.view_buttons_visible)
      draw_chart_view_buttons(l.view_buttons, l.plot, m.live, font, t, in.pointer, list, text);
    list.clip = outer;
    return;
  }
  // 4. Watermark.
  if (s.show_watermark && !in.symbol.empty() && l.plot.w >= 80 && l.plot.h >= 60) {
    // The size is 16 % of the plot's height within 18 to 96: a plot 300 high gives 48, one 60 high
    // would give 9.6 and gets 18.
    const float size = std::clamp(0.16f * l.plot.h, 18.0f, 96.0f);
    const float w = measure_sans(text.measure, in.symbol, size);
    chart_text(text, in.symbol, l.plot.x + (l.plot.w - w) / 2, l.plot.y + (l.plot.h - size) / 2, size,
               kit::with_alpha(pick(s.colors.watermark, t.text_muted), 26));
  }
  // 5. Grid, 6.-7. the series in the plot.
  draw_chart_grid(l, s, t, list);
  // Holds for the series, the overlay lines and the profiles, until the volume pane takes the
  // outer clip back. close_line also uses it to leave out segments.
  set_clip(list, l.plot);
  const bool footprint = s.chart_type == settings::ChartType::Footprint;
  if (footprint)
    draw_footprint_cells(m, l, s, t, list);
  else
    draw_price_series(m, l, s, t, list);
  // 8. Overlay indicator lines.
  draw_overlay_indicator_lines(m, s.indicators, l, t, list);
  // 9.-11. Volume profiles and the footprint's boxes and cell texts, kept clear of the POC label.
  const float hover_top = draw_profiles_and_footprint_boxes(in, l, font, list, text);
  // 12. Volume pane.
  list.clip = outer;
  // The pane has its own rectangle in the layout, so the plot's clip has to be gone before it is
  // drawn.
  draw_volume_pane(m, l, s, t, list);
  for (const ChartPane& p : l.panes)
    if (p.kind == 0) draw_volume_scale_labels(p, m.max_volume, m.qty_decimals, font, s.colors, t, text);
  if (footprint && s.footprint.show_footer) draw_footprint_footer(m, l, font, t, list, text);
  // 14. Indicator panes.
  list.clip = outer;
  draw_indicator_panes(m, s, l, font, t, list, text);
  draw_pane_divider_hover(l, in.view.hover, t, list);
  // 15. Drawings, cut to the chart's content whatever their file says.
  set_clip(list, in.content);
  // set_clip dropped the outer clip, so the overlap is taken by hand. Content from 0 to 800 inside
  // an outer clip from 100 to 600 leaves 100 to 600.
  if (outer) {
    ClipRect& c = *list.clip;
    c = ClipRect{std::max(c.x0, outer->x0), std::max(c.y0, outer->y0), std::min(c.x1, outer->x1), std::min(c.y1, outer->y1)};
  }
  chart_frame_drawings(in.view, l, s, t, std::max(in.settings.style.font_size_normal, 1.0f), list, text);
  // 16.-18. Last price, legend, crosshair and price marker.
  ChartBadges badges;
  // Puts back the clip it finds, which here is the content's, so the axes, the toolbar and the
  // history overlays are still cut to the content.
  draw_chart_readouts(in, l, col, font, badges, list, text);
  // hover_top comes from the footprint boxes drawn earlier. The hover box waits until now so that
  // it lies over the crosshair and the legend.
  if (footprint && in.view.hover)
    draw_footprint_hover(m, l, font, in.view.hover->first, in.view.hover->second, hover_top, t, list, text);
  // 20.-21. Axes.
  if (s.show_price_labels) draw_price_axis_labels(l, m.price_decimals, font, s.colors, t, text, badges.price);
  draw_time_axis_labels(m.bars, l, m.interval, font, s.colors, t, text, badges.time);
  draw_footprint_gear(l.price_axis, font, t, list, text);
  // 24. Toolbar, 25. the view buttons.
  if (l.strip_visible) draw_chart_timeframe_bar(l.strip, s, jump, in.view.toolbar_hover, font, t, list, text);
  if (l.view_buttons_visible) draw_chart_view_buttons(l.view_buttons, l.plot, m.live, font, t, in.pointer, list, text);
  draw_history_overlays(in, l, font, list, text);
  // 23. and 29. The drawing rail, the selected drawing's toolbar and the drawings list.
  list.clip = outer;
  // Drawn under the outer clip, not the content's. The clip is set once more afterwards, so the
  // caller gets its own back whatever the controls left.
  chart_frame_drawing_controls(in.view, l, s, t, font, in.pointer, list, text);
  list.clip = outer;
}

}  // namespace korvid::ui::panels::chart
