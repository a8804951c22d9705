/*
 * Turns pointer presses, moves, releases and wheel notches into changes of one ChartViewState, by
 * hit tests against the ChartLayout it is given. A press tests the regions in a fixed order and
 * stores the values at that moment; moves then work from those stored values, and a release ends
 * the drag. pan.mode 2 means that no pan runs, while the other drags carry an active flag. The
 * settings are const here, so a split drag leaves its new share or height in the view for the
 * caller to take.
 */
#include "korvid/ui/panels/chart/input.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/input/pointer.h"
#include "korvid/ui/panels/chart/drag_view.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/chart/views.h"

namespace korvid::ui::panels::chart {

namespace {

// Reads the shared press time and replaces it; true for a double press.
bool take_press(ChartViewState& v, uint64_t now_ms) {
  // Zero means that no press was recorded yet, so the first one cannot count as double.
  const bool twice = v.last_press_ms != 0 && input::is_double_click(now_ms, v.last_press_ms, {.clock_back = false});
  // Stored after a double press too, so a third quick press is measured against the second one.
  v.last_press_ms = now_ms;
  return twice;
}

// The price a price-axis drag zooms round: the middle of a footprint's visible cells while it
// lies in view (the cells stay on the screen), else the middle of the view.
double price_drag_centre(const ChartModel& m) {
  // With a view of 100 to 200 and cells of 110 to 130 the centre is 120; with cells of 190 to 230
  // it would be 210, outside the view, so 150 is used.
  const double mid = (m.price_lo + m.price_hi) / 2;
  if (!m.cells_range) return mid;
  const double c = (m.cells_range->first + m.cells_range->second) / 2;
  return std::isfinite(c) && c >= m.price_lo && c <= m.price_hi ? c : mid;
}

// Clears both ways of being away from the edge, bars scrolled back and empty slots ahead, and
// stops a running pan so that the next move cannot scroll away again. zoom_range and
// visible_override stay, so the zoom survives the jump.
void to_live(ChartViewState& v) {
  v.offset = v.future = 0;
  v.follow = true;
  v.pan.mode = 2;
}

}  // namespace

// The offsets add up to 77 px (16 + 1 + 16 + 1 + 26 + 1 + 16), the width build_chart_layout gives
// the card; change both together.
std::array<ViewButton, 4> chart_view_buttons(const Rect& c) {
  return {{{0, {c.x, c.y, 16, c.h}, "−", "Уменьшить масштаб"},
           {1, {c.x + 17, c.y, 16, c.h}, "+", "Увеличить масштаб"},
           {2, {c.x + 34, c.y, 26, c.h}, "FIT", "Сброс масштаба и к живому краю"},
           {3, {c.x + 61, c.y, 16, c.h}, "→", "К живому краю"}}};
}

// The 1 px gaps between buttons hit nothing, so a press there falls through to the regions tested
// later.
std::optional<ViewButton> chart_view_button_hit(const Rect& card, float x, float y) {
  if (!(y >= card.y && y < card.y + card.h)) return std::nullopt;
  for (const ViewButton& b : chart_view_buttons(card))
    if (x >= b.rect.x && x < b.rect.x + b.rect.w) return b;
  return std::nullopt;
}

// Order matters: the buttons card lies over the plot and the divider bands reach into it, so both
// are tested before the plot. The strip, the buttons and a locked price axis return before
// take_press and leave the double press time alone.
ChartPress chart_view_press(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x, float y,
                            uint64_t now_ms, bool ctrl) {
  ChartPress out;
  if (l.strip_visible && l.strip.contains(x, y)) {
    out.outcome = ChartPressOutcome::Toolbar;
    // The jump button is present just when the view is not live and has bars; chart_view_hover
    // passes the same condition, so slot indices agree between press and hover.
    out.slot = chart_timeframe_bar_hit(l.strip, !v.model.live && !v.model.bars.empty(), x, y);
    return out;
  }
  if (l.view_buttons_visible) {
    if (auto b = chart_view_button_hit(l.view_buttons, x, y)) {
      (void)chart_zoom_bars_view(v, s, b->kind);
      out.outcome = ChartPressOutcome::ViewButton;
      out.button = b->kind;
      return out;
    }
  }
  if (l.price_axis.contains(x, y)) {
    if (s.lock_price) {
      out.outcome = ChartPressOutcome::PriceLocked;
      return out;
    }
    if (take_press(v, now_ms)) {
      // Without a manual range the chart is back on the automatic scale; the drag begun by the
      // first press is dropped too.
      v.zoom_range.reset();
      v.price_drag = {};
      out.outcome = ChartPressOutcome::PriceAuto;
    } else {
      // Stores the range and the centre at the press, since model.price_lo and price_hi may follow
      // the zoom during the drag.
      v.price_drag = PriceDrag{true, {v.model.price_lo, v.model.price_hi}, y, price_drag_centre(v.model)};
      out.outcome = ChartPressOutcome::PriceDrag;
    }
    return out;
  }
  if (l.time_axis.contains(x, y)) {
    if (take_press(v, now_ms)) {
      chart_view_reset_time_zoom(v, s);
      out.outcome = ChartPressOutcome::TimeReset;
    } else {
      v.time_drag = TimeDrag{true, x, chart_visible_count(v, s)};
      out.outcome = ChartPressOutcome::TimeDrag;
    }
    return out;
  }
  if (const std::optional<size_t> divider = pane_divider_hover(l, x, y)) {
    const size_t k = *divider;
    const ChartPane& p = l.panes[k];
    {
      out.outcome = p.kind == 0 ? ChartPressOutcome::VolumeSplit : ChartPressOutcome::PaneSeparator;
      if (p.kind == 0) {
        // Clamped first, so the drag starts from a share within the limits even when the setting
        // lies outside them.
        const uint32_t share = std::clamp<uint32_t>(s.volume_share, settings::kVolumeShareMin, settings::kVolumeShareMax);
        const ChartPane& low = l.panes.back();
        v.volume_split = VolumeSplitDrag{true, l.plot.y, low.rect.y + low.rect.h, share, share};
      } else {
        // Indicator panes follow the volume pane: those from this one down are all of them.
        const uint32_t h = std::clamp<uint32_t>(s.pane_height, settings::kPaneHeightMin, settings::kPaneHeightMax);
        // The panes from this divider down share the movement. With a volume pane and two
        // indicator panes, the divider at k = 1 gives 3 - 1 = 2 panes.
        v.pane_split = PaneSplitDrag{true, y, static_cast<uint32_t>(l.panes.size() - k), h, h};
      }
      return out;
    }
  }
  // The plot and the panes go on from here; margins, the footer and the gaps between panes end as
  // None.
  if (!chart_layout_hit(l, x, y)) return out;
  if (take_press(v, now_ms)) {
    to_live(v);
    out.outcome = ChartPressOutcome::Live;
    return out;
  }
  if (ctrl && l.plot.contains(x, y)) {
    const double price = chart_y_to_price(l, y);
    // The marker is set just for a finite price, but the press counts as handled either way. Where
    // no bar lies under the pointer, index 0 is stored.
    if (std::isfinite(price)) v.price_marker = PriceMarker{true, chart_bar_at_x(l, x).value_or(0), price};
    out.outcome = ChartPressOutcome::Marker;
    return out;
  }
  // A plain press removes the marker and starts a pan from the manual range, or from the model's
  // range when there is none. Scroll is one signed number, offset minus future: 12 bars back gives
  // 12, 5 empty slots ahead gives -5. Both are widened to double first because an unsigned
  // difference would wrap.
  v.price_marker = {};
  const PriceRange range = v.zoom_range.value_or(PriceRange{v.model.price_lo, v.model.price_hi});
  v.pan = PanDrag{range,
                  static_cast<float>(static_cast<double>(v.offset) - static_cast<double>(v.future)),
                  x,
                  y,
                  l.slot_width,
                  l.slots > 0 ? static_cast<int32_t>(std::min<uint64_t>(l.slots - 1, INT32_MAX)) : 0,
                  chart_pan_height(l, x, y),
                  0};
  out.outcome = ChartPressOutcome::Pan;
  return out;
}

// Tries the overlays in order and stops at the first hit. While the go-to-date field is open, a
// press outside it and the load box means close, so nothing further down is reached.
ChartOverlayHit chart_overlay_press(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                                    bool goto_open, float x, float y) {
  using O = ChartOverlayPress;
  const auto in = [x, y](const std::optional<Rect>& r) { return r && r->contains(x, y); };
  if (v.overlays.load_running && in(history_load_box_rect(l.plot))) return {O::LoadBox};
  if (goto_open) return {in(goto_date_field_rect(l.plot)) ? O::GotoField : O::GotoClose};
  if (in(history_edge_badge_rect(l.plot, v.overlays.history, v.model))) return {O::HistoryBadge};
  const std::optional<Rect> strip = chart_legend_strip(l.plot);
  if (strip && in(legend_chip_rect(*strip))) {
    to_live(v);
    return {O::LegendChip};
  }
  // The view buttons card lies over the plot's corner: its own press comes first.
  if (l.view_buttons_visible && chart_view_button_hit(l.view_buttons, x, y)) return {};
  if (auto row = legend_indicator_row_hit(strip, s.indicators.size(), x, y)) return {O::IndicatorRow, *row};
  if (in(strip)) return {O::Legend};
  if (in(chart_gear_rect(l.price_axis))) return {O::SettingsGear};
  return {};
}

// Looks for the running drag in a fixed order and returns true just when a value changed, which
// lets the caller skip work for moves that round to the same result.
bool chart_view_drag_move(ChartViewState& v, float x, float y) {
  if (VolumeSplitDrag& d = v.volume_split; d.active) {
    const std::optional<uint32_t> share = korvid::ui::input::chart_pane_share(d.top, d.bottom, y);
    if (!share || *share == d.share) return false;
    d.share = *share;
    return true;
  }
  if (PaneSplitDrag& d = v.pane_split; d.active) {
    // The panes' bottom stays put, so the movement is divided among them to keep the divider under
    // the pointer: 30 px up over 2 panes adds 15 px to each.
    const double h = std::round(d.height_at_press + static_cast<double>(d.press_y - y) / std::max<uint32_t>(d.panes, 1));
    // A height that is not finite becomes 0 and so clamps to the minimum; the cast would be
    // undefined for NaN.
    const uint32_t height = static_cast<uint32_t>(std::clamp(std::isfinite(h) ? h : 0.0, double{settings::kPaneHeightMin}, double{settings::kPaneHeightMax}));
    if (height == d.height) return false;
    d.height = height;
    return true;
  }
  if (v.price_drag.active) {
    const auto [lo, hi] = v.price_drag.range_at_press;
    const double span = hi - lo;
    // Rejects zero, subnormal, infinite and NaN spans before the division by span below.
    if (!(std::isnormal(span) && span > 0)) return false;
    const auto r = korvid::ui::input::chart_price_axis_range(lo, hi, v.price_drag.press_y, y);
    if (!r) return false;
    // The span the drag gives, laid round the drag's centre.
    const double k = (r->second - r->first) / span, c = v.price_drag.centre;
    if (!(std::isfinite(k) && k > 0)) return false;
    // Keeps the centre at the same relative height. For 100 to 200 round 120 with k = 0.5 the
    // result is 110 to 160, and 120 still lies a fifth of the way up.
    const PriceRange next{c - (c - lo) * k, c + (hi - c) * k};
    if (v.zoom_range == next) return false;
    v.zoom_range = next;
    return true;
  }
  if (v.time_drag.active) {
    const std::optional<uint32_t> t = korvid::ui::input::chart_time_axis_bars(v.time_drag.press_x, x, v.time_drag.visible_at_press);
    if (!t || *t == v.visible_override) return false;
    v.visible_override = *t;
    return true;
  }
  if (v.pan.mode == 2) return false;
  // The drag carries its own offset, future, follow and range: copied in and out.
  ChartDragView d;
  d.drag_state = v.pan.mode;
  d.start_range = v.pan.range_at_press;
  d.start_offset = v.pan.scroll_at_press;
  d.start_x = v.pan.press_x;
  d.start_y = v.pan.press_y;
  d.bar_width = v.pan.slot_width;
  // The stored limit is signed; the floor at 0 keeps a negative one from turning into a huge
  // unsigned count.
  d.offset_limit = static_cast<uint32_t>(std::max(v.pan.slots_less_one, 0));
  d.plot_height = v.pan.ref_height;
  d.pan_lock = v.lock_range.has_value();
  d.bar_offset[0] = v.offset;
  d.bar_offset[1] = v.future;
  d.at_live_edge = v.follow;
  d.manual_range = v.zoom_range;
  // On false the working copy is discarded whole, so nothing of it reaches the view.
  if (!chart_drag_move(d, x, y)) return false;
  v.pan.mode = d.drag_state;
  v.offset = d.bar_offset[0];
  v.future = d.bar_offset[1];
  // Follow is derived from the two offsets and not read back from d.at_live_edge, so it holds
  // exactly when both are zero.
  v.follow = v.offset == 0 && v.future == 0;
  v.zoom_range = d.manual_range;
  return true;
}

bool chart_view_release(ChartViewState& v) {
  if (v.volume_split.active || v.pane_split.active) {
    // Just the flags are cleared: the dragged share and height stay readable after the release.
    v.volume_split.active = v.pane_split.active = false;
    return true;
  }
  if (v.price_drag.active) {
    v.price_drag = {};
    return true;
  }
  if (v.time_drag.active) {
    v.time_drag = {};
    return true;
  }
  if (v.pan.mode == 2) return false;
  v.pan.mode = 2;
  v.follow = v.offset == 0 && v.future == 0;
  return true;
}

// The price axis is tested first, then the time axis and everything outside the plot and panes,
// which leaves zooming at the pointer for the rest.
bool chart_view_wheel(ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s, float x, float y,
                      float steps) {
  if (l.price_axis.contains(x, y)) return chart_zoom_price_axis(v, steps, chart_y_to_price(l, y));
  // Beside the plot, its panes and the axes (the toolbar, the margins) the bar width zooms.
  if (l.time_axis.contains(x, y) || !chart_layout_hit(l, x, y)) return chart_zoom_bar_width(v, s, steps);
  // 0 is the plot's left edge and 1 its right: with plot.x 32 and width 800, x = 232 gives 0.25. A
  // plot without width zooms round its middle.
  const float fraction = l.plot.w > 0 ? (x - l.plot.x) / l.plot.w : 0.5f;
  return chart_zoom_at_pointer(v, s, steps, fraction);
}

void chart_clear_hover(ChartViews& views, std::span<const uint64_t> charts) {
  // Ids without a view are skipped.
  for (uint64_t id : charts)
    if (ChartViewState* v = views.find(id)) {
      v->hover.reset();
      v->toolbar_hover.reset();
    }
}

// With inside false both hovers are cleared. The position is part of the comparison, so a move
// within one toolbar button also reports a change.
bool chart_view_hover(ChartViewState& v, const ChartLayout& l, float x, float y, bool inside) {
  std::optional<uint8_t> slot;
  if (inside && l.strip_visible)
    if (auto h = chart_timeframe_bar_hit(l.strip, !v.model.live && !v.model.bars.empty(), x, y)) slot = h->first;
  std::optional<std::pair<float, float>> hover;
  if (inside) hover = std::pair{x, y};
  const bool changed = slot != v.toolbar_hover || hover != v.hover;
  v.toolbar_hover = slot;
  v.hover = hover;
  return changed;
}

}  // namespace korvid::ui::panels::chart
