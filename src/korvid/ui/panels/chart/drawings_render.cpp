/*
 * Turns the chart's drawings into boxes, line segments and text runs for one frame.
 * draw_chart_drawings goes through the list by index: it maps anchors to pixels through
 * ChartGeometry, queues fills and lines or hands volume profiles to draw_volume_profile_drawing,
 * then adds labels and the handles of the selected drawing. The points being placed and the ruler
 * follow after the loop. The DrawList clip is narrowed to the plot for the whole pass and restored
 * at the end, while text uses the clip in DrawingText. Point, segment and row buffers are
 * thread-local scratch, refilled for each use.
 */
#include "korvid/ui/panels/chart/drawings_render.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include <date/tz.h>
#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/texts/date_texts.h"
#include "korvid/texts/measure_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::panels::chart {

namespace {

using kit::with_alpha;

float right(const Rect& r) { return r.x + r.w; }
float bottom(const Rect& r) { return r.y + r.h; }

// The given alpha, 0 to 1, replaces the colour's own alpha; the two are not multiplied.
LinearColor linear(PackedRgba c, float alpha) {
  LinearColor l = render::rgba_to_linear(c);
  l.a = alpha;
  return l;
}

// The width is set on queues.main.back() after the push, so nothing may be queued between the two
// statements.
void queue(DrawingText& text, std::string_view s, float x, float y, float size, PackedRgba color) {
  render::push_text_run_at(text.context, s, x, y, size, color, text.clip);
  // One line, cut by the clip: a long text would otherwise wrap at the window's width and
  // cover the chart line after line.
  text.context.queues.main.back().max_width = std::numeric_limits<float>::max();
}

// A box at the point, `side` px square, cut to the clip.
void square_at(DrawList& list, float x, float y, float side, PackedRgba color) {
  kit::box_push(list, x - side / 2, y - side / 2, side, side, color);
}

// Kept within [lo, hi − w]; pinned to lo when the range is empty.
float keep_within(float x, float lo, float hi, float w) { return std::max(std::min(x, hi - w), lo); }

// The local zone of the time labels, looked up once per frame when a label needs it.
struct FrameZone {
  // The outer optional records that the lookup was made, so even a null result is not looked up
  // again in the same frame.
  std::optional<const date::time_zone*> zone;
  const date::time_zone* get() {
    if (!zone) zone = texts::local_time_zone();
    return *zone;
  }
};

// The caller must pass the screen points of this very drawing and at least one of them, since the
// line kinds read index 0 unchecked. Labels are opaque whether or not the drawing is selected.
void draw_labels(const ChartGeometry& g, const ChartDrawing& d, std::span<const ScreenPoint> pts, PackedRgba color,
                 const DrawingsViewInputs& view, FrameZone& zone, DrawList& list, DrawingText& text) {
  const float f = view.font_size;
  const Rect& plot = g.plot;
  const PackedRgba label = with_alpha(color, 255);
  const uint8_t decimals = std::max<uint8_t>(view.price_decimals, 2);
  switch (d.kind) {
    case DrawingKind::HorizontalLine:
      // Placed over the price axis, outside the plot; half the font size centres it on the line.
      queue(text, texts::format_price(d.points[0].price, decimals), g.price_axis.x + 4, pts[0].y - f / 2, f, label);
      break;
    case DrawingKind::VerticalLine: {
      // Times before zero are shown as zero.
      const std::string s = texts::format_axis_time_local(std::max<int64_t>(d.points[0].time, 0), 60, zone.get());
      const float w = text.measure(s, f);
      // Centred on the line, then pushed inside the plot. With a plot from 0 to 800, a label 60
      // wide and a line at 790, the centred start 760 becomes 740.
      queue(text, s, keep_within(pts[0].x - w / 2, plot.x, right(plot), w),
            g.time_axis.y + (g.time_axis.h - f) / 2, f, label);
      break;
    }
    case DrawingKind::Fibonacci: {
      if (d.points.size() < 2) break;
      static constexpr double kRatios[] = {0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0};
      const double p0 = d.points[0].price, p1 = d.points[1].price;
      for (double r : kRatios) {
        // The first anchor is 0% and the second 100%. From 100 to 200, the ratio 0.236 gives
        // 123.6. A second price below the first works the same way, with a negative difference.
        const double price = p0 + (p1 - p0) * r;
        const float y = g.y_of(price);
        // Written as a negation so that a NaN position is skipped as well as one outside the plot.
        if (!(y >= plot.y && y <= bottom(plot))) continue;
        const std::string s = fmt::format("{:.1f}% {}", r * 100, texts::format_price(price, decimals));
        const float x = right(plot) - text.measure(s, f) - 4;
        // No label is shown when the plot is too narrow to hold it.
        if (!(x > plot.x)) continue;
        queue(text, s, x, y - f - 1, f, label);
      }
      break;
    }
    case DrawingKind::ElliotWave: {
      static constexpr std::string_view kLabels[] = {"1", "2", "3", "4", "5", "A", "B", "C"};
      // There are eight names; points after the eighth get no label, and a wave still unfinished
      // labels just the points it has.
      for (size_t i = 0; i < pts.size() && i < 8; ++i) {
        const float w = text.measure(kLabels[i], f);
        queue(text, kLabels[i], keep_within(pts[i].x - w / 2, plot.x, right(plot), w), pts[i].y - f - 2, f, label);
      }
      break;
    }
    case DrawingKind::Text: {
      auto box = text_label_box(g, d);
      if (!box) break;
      const std::string_view s = drawing_text_shown(d);
      const float w = text.measure(s, f);
      kit::box_push(list, box->x - 3, box->y - 1.5f, w + 6, f + 3, with_alpha(color, 70));
      queue(text, s, std::min(box->x, std::max(right(plot) - w, plot.x)), box->y, f, label);
      break;
    }
    // The other kinds have no label here. The total of a volume profile is queued in
    // draw_volume_profile_drawing.
    default:
      break;
  }
}

// Shows the anchors set so far, joined by lines, and a preview from the last anchor to the
// pointer. The preview needs an active tool and a pointer inside the plot; the anchors need
// neither.
void draw_placing(const ChartGeometry& g, const DrawingsViewInputs& view, const UiMetrics& theme, DrawList& list) {
  if (!g.placeable() || view.placing.empty()) return;
  const LinearColor warn = render::rgba_to_linear(theme.warning);
  thread_local std::vector<ScreenPoint> pts;
  drawing_screen_points(g, view.placing, pts);
  for (size_t i = 0; i < pts.size(); ++i) {
    square_at(list, pts[i].x, pts[i].y, 4, theme.warning);
    if (i + 1 < pts.size()) render::line_segment_push(list, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, 1, warn);
  }
  if (!view.pointer || view.active_tool == kNoDrawingKind) return;
  const auto [px, py] = *view.pointer;
  const Rect& plot = g.plot;
  if (!(px >= plot.x && px < right(plot) && py >= plot.y && py < bottom(plot))) return;
  const ScreenPoint last = pts.back();
  // The test relies on the numeric order of DrawingKind: codes below VolumeProfileDynamic preview
  // as a line, that code and higher ones as a dashed rectangle. A new kind has to be numbered with
  // this in mind.
  if (view.active_tool < static_cast<uint8_t>(DrawingKind::VolumeProfileDynamic)) {
    render::line_segment_push(list, last.x, last.y, px, py, 1, warn);
    return;
  }
  // Sorted, so the rectangle comes out the same whichever way the pointer moved from the anchor.
  const float x0 = std::min(last.x, px), x1 = std::max(last.x, px);
  const float y0 = std::min(last.y, py), y1 = std::max(last.y, py);
  draw_styled_segment(plot, list, x0, y0, x1, y0, 1, warn, 1);
  draw_styled_segment(plot, list, x0, y1, x1, y1, 1, warn, 1);
  draw_styled_segment(plot, list, x0, y0, x0, y1, 1, warn, 1);
  draw_styled_segment(plot, list, x1, y0, x1, y1, 1, warn, 1);
}

double bucket_price(uint64_t units) { return core::key_price(units); }

}  // namespace

// Style 0 is solid, 1 dashed and any other value dotted. Clipping comes before the pattern, so the
// number of dashes depends on the visible length alone, however far away the anchors lie; the
// pattern starts at the clipped end.
void draw_styled_segment(const Rect& clip, DrawList& list, float x1, float y1, float x2, float y2, float width,
                         const LinearColor& color, uint8_t style) {
  auto s = clip_segment_to_rect(clip, {x1, y1}, {x2, y2});
  if (!s) return;
  if (style == 0) {
    render::line_segment_push(list, s->x0, s->y0, s->x1, s->y1, width, color);
    return;
  }
  const float dx = s->x1 - s->x0, dy = s->y1 - s->y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Guards the division below and the loop: with an infinite length `a < len` would not become
  // false.
  if (!(len > kEps) || !std::isfinite(len)) return;
  const float drawn = style == 1 ? 6.0f : 1.5f, period = style == 1 ? 10.0f : 5.0f;
  const float ux = dx / len, uy = dy / len;
  for (int k = 0;; ++k) {
    const float a = static_cast<float>(k) * period;
    if (!(a < len)) break;
    const float b = std::min(a + drawn, len);
    render::line_segment_push(list, s->x0 + ux * a, s->y0 + uy * a, s->x0 + ux * b, s->y0 + uy * b, width, color);
  }
}

PackedRgba drawing_resolved_color(const ChartDrawing& d, bool selected, const settings::ChartColors& colors) {
  PackedRgba c = d.color;
  // The default colour means "not chosen", so such a drawing follows the chart settings. The
  // selection colour comes after this and wins over both.
  if (c == kDrawingDefaultColor && colors.drawing_default) c = colors.drawing_default->packed();
  if (selected && colors.drawing_selected) c = colors.drawing_selected->packed();
  return c;
}

void draw_chart_drawings(const ChartGeometry& g, std::span<const ChartDrawing> drawings, const DrawingsViewInputs& view,
                         const UiMetrics& theme, const settings::ChartColors& colors, DrawList& list,
                         DrawingText& text) {
  // Later code in the frame relies on getting its own clip back, so a new early return must
  // restore it too.
  const auto saved_clip = list.clip;
  list.clip = render::ClipRect{g.plot.x, g.plot.y, right(g.plot), bottom(g.plot)};
  thread_local std::vector<ScreenPoint> pts;
  thread_local std::vector<Segment> segs;
  thread_local std::vector<Rect> fills;
  FrameZone zone;
  // `i` is also the index used by view.selected and view.caches, so hidden drawings are skipped
  // inside the loop and not filtered out beforehand.
  for (size_t i = 0; i < drawings.size(); ++i) {
    const ChartDrawing& d = drawings[i];
    if (d.hidden) continue;
    drawing_screen_points(g, d.points, pts);
    if (pts.empty()) continue;
    const bool selected = view.selected && *view.selected == i;
    const PackedRgba color = drawing_resolved_color(d, selected, colors);
    // A selected drawing keeps the alpha of its resolved colour; the others get one fixed alpha
    // instead.
    const float alpha = selected ? render::rgba_alpha(color) / 255.0f : kUnselectedAlpha / 255.0f;
    const float width = std::max(d.width, 1.0f);
    // Null when the cache list is shorter than the drawings or the entry is empty. The profile
    // code then draws its frame without bars.
    const VolumeProfileCache* cache = i < view.caches.size() && view.caches[i] ? &*view.caches[i] : nullptr;
    if (is_volume_profile(d.kind)) {
      draw_volume_profile_drawing(g, d, cache, color, alpha, width, d.line, view.font_size, list, text);
    } else {
      if (d.fill_alpha != 0) {
        drawing_fill_rects(g, d, fills);
        // One colour for all of a channel's strips.
        const LinearColor fill = render::rgba_to_linear(with_alpha(color, d.fill_alpha));
        for (Rect r : fills) {
          if (r.w > 0 && r.h > 0 && render::clip_to_list(list, r.x, r.y, r.w, r.h))
            list.rects.push_back(render::make_rect_instance(r.x, r.y, r.w, r.h, fill));
        }
      }
      drawing_segments(g, d, segs);
      const LinearColor lc = linear(color, alpha);
      for (const Segment& s : segs) draw_styled_segment(g.plot, list, s.x0, s.y0, s.x1, s.y1, width, lc, d.line);
    }
    draw_labels(g, d, pts, color, view, zone, list, text);
    if (!selected) continue;
    std::optional<Rect> box;
    // A window profile has its handles halfway up the left and right edges of its box. Without a
    // box they fall back to the anchors, as for the other kinds.
    if (d.kind == DrawingKind::VolumeProfileWindow) box = vprofile_window_geometry(g, d, cache);
    if (box) {
      square_at(list, box->x, box->y + box->h / 2, 5, kHandleColor);
      square_at(list, right(*box), box->y + box->h / 2, 5, kHandleColor);
    } else {
      for (const ScreenPoint& p : pts) square_at(list, p.x, p.y, 5, kHandleColor);
    }
  }
  draw_placing(g, view, theme, list);
  if (view.ruler) {
    draw_chart_ruler(g, view.ruler_start, view.ruler_end, theme, view.font_size, view.price_decimals, list, text);
  }
  list.clip = saved_clip;
}

std::string vprofile_total_label(const VolumeProfileCache& cache) {
  // An empty label tells the caller to draw none. With flag_a set, the suffix marks the total as
  // partial.
  if (cache.total == 0) return {};
  std::string s = texts::format_volume(cache.total, settings::VolumeDisplayMode::Minimize, 2, 0);
  if (cache.flag_a) s += " · частично";
  return s;
}

// VolumeProfile draws bars and levels from a fixed baseline and returns early. The other profile
// kinds draw a frame first, then bars and levels kept to the box, then the total. If the geometry
// is not available, a dashed outline stands in for the frame.
void draw_volume_profile_drawing(const ChartGeometry& g, const ChartDrawing& d, const VolumeProfileCache* cache,
                                 PackedRgba color, float alpha, float width, uint8_t style, float font_size,
                                 DrawList& list, DrawingText& text) {
  const Rect& plot = g.plot;
  thread_local std::vector<Segment> segs;
  thread_local std::vector<ProfileRow> rows;
  const LinearColor outline = linear(color, 120 / 255.0f);
  auto dashed_outline = [&] {
    drawing_segments(g, d, segs);
    for (const Segment& s : segs) draw_styled_segment(plot, list, s.x0, s.y0, s.x1, s.y1, 1, outline, 1);
  };
  const LinearColor main = linear(color, alpha);
  // Bars have an alpha of at least 90, so they stay visible when the drawing's fill is 0.
  const uint8_t bar_alpha = std::max<uint8_t>(d.fill_alpha, 90);
  const LinearColor va = linear(color, 200 / 255.0f);
  // Reads the shared `rows` buffer, so vprofile_rows must have filled it for this drawing just
  // before.
  auto push_rows = [&] {
    for (const ProfileRow& r : rows) kit::box_push(list, r.rect.x, r.rect.y, r.rect.w, r.rect.h, with_alpha(color, bar_alpha));
  };
  // A bucket covers the prices from its key to key + step. A step of 0 is taken as 1, so a bucket
  // has some height.
  const uint64_t step = cache && cache->step != 0 ? cache->step : 1;
  if (d.kind == DrawingKind::VolumeProfile) {
    dashed_outline();
    auto f = cache ? vprofile_fixed_geometry(g, d) : std::nullopt;
    // Geometry is asked for only when there is a cache, so this one test also covers the uses of
    // *cache below.
    if (!f) return;
    vprofile_rows(g, *cache, std::nullopt, f->baseline, f->max_len, f->rightwards, f->left, rows);
    push_rows();
    // The levels span the full bar length on the side where the bars grow. With a baseline of 500
    // and a length of 120, leftward bars give 380 to 500.
    const float x0 = f->rightwards ? f->baseline : f->baseline - f->max_len;
    const float x1 = f->rightwards ? f->baseline + f->max_len : f->baseline;
    if (cache->poc) {
      // The middle of the bucket on the screen. If its edges lie at y 300 and 290, this line is at
      // 295; for the same bucket `vah` would be drawn at 290 and `val` at 300, so the two enclose
      // their buckets whole.
      const float y = (g.y_of(bucket_price(*cache->poc)) + g.y_of(bucket_price(*cache->poc + step))) / 2;
      draw_styled_segment(plot, list, x0, y, x1, y, width, main, 0);
    }
    if (cache->vah) {
      const float y = std::min(g.y_of(bucket_price(*cache->vah)), g.y_of(bucket_price(*cache->vah + step)));
      draw_styled_segment(plot, list, x0, y, x1, y, 1, va, 1);
    }
    if (cache->val) {
      const float y = std::max(g.y_of(bucket_price(*cache->val)), g.y_of(bucket_price(*cache->val + step)));
      draw_styled_segment(plot, list, x0, y, x1, y, 1, va, 1);
    }
    return;
  }
  auto box = vprofile_window_geometry(g, d, cache);
  auto visible = d.kind == DrawingKind::VolumeProfileDynamic ? vprofile_dynamic_geometry(g, d)
                                                             : vprofile_window_range(g, d, cache);
  if (!box || !visible) {
    dashed_outline();
    return;
  }
  // The frame is filled at half the drawing's alpha, rounded down, fainter than the bars inside
  // it.
  if (d.fill_alpha != 0) kit::box_push(list, visible->x, visible->y, visible->w, visible->h, with_alpha(color, d.fill_alpha / 2));
  const float vx0 = visible->x, vx1 = right(*visible), vy0 = visible->y, vy1 = bottom(*visible);
  draw_styled_segment(plot, list, vx0, vy0, vx1, vy0, width, main, style);
  draw_styled_segment(plot, list, vx0, vy1, vx1, vy1, width, main, style);
  draw_styled_segment(plot, list, vx0, vy0, vx0, vy1, width, main, style);
  draw_styled_segment(plot, list, vx1, vy0, vx1, vy1, width, main, style);
  if (!cache) return;
  const bool rightwards = d.profile_side == ProfileSide::Right;
  // Rightward bars start at the left edge of the box, the others at its right edge and grow
  // towards the left.
  vprofile_rows(g, *cache, box, rightwards ? box->x : right(*box), box->w, rightwards, box->x, rows);
  push_rows();
  // Levels run across the whole visible range but are dropped when their height falls outside the
  // box.
  auto in_box = [&](float y) { return y >= box->y && y <= bottom(*box); };
  if (cache->poc) {
    const float y = (g.y_of(bucket_price(*cache->poc)) + g.y_of(bucket_price(*cache->poc + step))) / 2;
    if (in_box(y)) {
      if (auto s = clip_segment_to_rect(plot, {vx0, y}, {vx1, y})) {
        render::line_segment_push(list, s->x0, s->y0, s->x1, s->y1, width, main);
      }
    }
  }
  if (cache->vah) {
    const float y = std::min(g.y_of(bucket_price(*cache->vah)), g.y_of(bucket_price(*cache->vah + step)));
    if (in_box(y)) draw_styled_segment(plot, list, vx0, y, vx1, y, 1, va, 1);
  }
  if (cache->val) {
    const float y = std::max(g.y_of(bucket_price(*cache->val)), g.y_of(bucket_price(*cache->val + step)));
    if (in_box(y)) draw_styled_segment(plot, list, vx0, y, vx1, y, 1, va, 1);
  }
  const std::string label = vprofile_total_label(*cache);
  if (label.empty()) return;
  const float w = text.measure(label, font_size);
  const float x = std::min(vx0 + 3, right(plot) - w);
  // Inside the frame at the bottom when it is at least the font size plus 4 high, else just below
  // it. With font size 12, a frame 10 high ending at 400 and a plot ending at 410, 402 is cut back
  // to 398 so the text stays in the plot.
  const float y = visible->h >= font_size + 4 ? vy1 - font_size - 2 : std::min(vy1 + 2, bottom(plot) - font_size);
  queue(text, label, x, y, font_size, with_alpha(color, 235));
}


void draw_chart_ruler(const ChartGeometry& g, DrawingPoint start, DrawingPoint end, const UiMetrics& theme,
                      float font_size, uint8_t price_decimals, DrawList& list, DrawingText& text) {
  if (!g.placeable()) return;
  const ScreenPoint a{g.x_of(start.time), g.y_of(start.price)}, b{g.x_of(end.time), g.y_of(end.price)};
  // Shorter than 3 px is treated as no measurement yet. The negation also rejects NaN distances.
  if (!(std::hypot(b.x - a.x, b.y - a.y) >= 3)) return;
  const Rect& plot = g.plot;
  auto s = clip_segment_to_rect(plot, a, b);
  if (!s) return;
  const LinearColor warn = render::rgba_to_linear(theme.warning);
  draw_styled_segment(plot, list, s->x0, s->y0, s->x1, s->y1, 1, warn, 1);
  for (const ScreenPoint& p : {a, b}) {
    // Tested against the real ends, not the clipped ones, so no square marks the place where the
    // line merely leaves the plot.
    if (p.x >= plot.x && p.x < right(plot) && p.y >= plot.y && p.y < bottom(plot)) square_at(list, p.x, p.y, 4, theme.warning);
  }
  // The bar count divides by the interval; without one the line is shown with no label.
  if (g.interval == 0) return;
  const double diff = end.price - start.price;
  // A start price of practically zero has no percentage, so 0 is shown. From 200 to 210 the
  // difference is 10 and the percentage 5.
  const double percent = std::fabs(start.price) > 2.220446049250313e-16 ? diff / start.price * 100 : 0.0;
  const int64_t seconds = end.time - start.time;
  // Signed like `seconds`: an end 3600 s before the start at an interval of 300 gives -12 bars.
  const double bars = static_cast<double>(seconds) / static_cast<double>(g.interval);
  const std::string label = texts::ruler_measure_text(diff, percent, bars, seconds, price_decimals);
  const float w = text.measure(label, font_size);
  // The inner max keeps the upper bound from falling below the lower one when the label is wider
  // than the plot, as std::clamp requires.
  const float x = std::clamp((s->x0 + s->x1) / 2 - w / 2, plot.x, std::max(right(plot) - w, plot.x));
  float y = std::min(s->y0, s->y1) - font_size - 8;
  // The top edge is applied first, then the bottom one. With font size 12, a segment whose top is
  // at 60 and a plot starting at 50, 40 becomes 50. In a plot lower than the text, the top edge
  // wins.
  y = std::max(y, plot.y);
  y = std::min(y, std::max(bottom(plot) - font_size, plot.y));
  kit::box_push(list, x - 3, y - 2, w + 6, font_size + 4, theme.panel_background);
  queue(text, label, x, y, font_size, theme.warning);
}

}  // namespace korvid::ui::panels::chart
