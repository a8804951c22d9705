/*
 * Turns chart drawings, whose anchors are a time and a price, into screen shapes: line segments,
 * fill rectangles, a text label box and the bars of volume profiles. Anchors go through x_of and
 * y_of of ChartGeometry, and the resulting lines are clipped to the plot rectangle before they are
 * handed out. For profiles a baseline or box is worked out first, then vprofile_rows scales the
 * cached buckets against it. Public functions that fill a vector clear it first, while the push_
 * helpers append. Scratch vectors are thread-local and overwritten on the next call, so nothing
 * may rely on their old contents.
 */
#include "korvid/ui/panels/chart/drawing_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/core/price.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::chart {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float right(const Rect& r) { return r.x + r.w; }
float bottom(const Rect& r) { return r.y + r.h; }

// One parametric (Liang–Barsky) step; false when the segment is dropped.
bool clip_step(float p, float q, float& t0, float& t1) {
  // A segment parallel to this border can't cross it, so it is kept or dropped by the side it lies
  // on: q is the start point's distance inside the border. This also avoids dividing by a
  // near-zero p.
  if (std::fabs(p) < kEps) return q >= 0;
  const float r = q / p;
  // Negative p means the line enters through this border, so the crossing can only raise t0.
  // Positive p means it leaves, so the crossing can only lower t1. An entry after the exit, or an
  // exit before the entry, means nothing is visible.
  if (p < 0) {
    if (r > t1) return false;
    t0 = std::max(t0, r);
  } else {
    if (r < t0) return false;
    t1 = std::min(t1, r);
  }
  return true;
}

// t0 and t1 are both input and output: the caller sets the allowed range (0..1 for a segment,
// unbounded for a line) and the four borders narrow it. After a false result they may be partly
// narrowed and must not be used.
bool clip_params(const Rect& rect, ScreenPoint a, float dx, float dy, float& t0, float& t1) {
  return clip_step(-dx, a.x - rect.x, t0, t1) && clip_step(dx, right(rect) - a.x, t0, t1) &&
         clip_step(-dy, a.y - rect.y, t0, t1) && clip_step(dy, bottom(rect) - a.y, t0, t1);
}

void push_clipped(const Rect& plot, ScreenPoint a, ScreenPoint b, std::vector<Segment>& out) {
  if (auto s = clip_segment_to_rect(plot, a, b)) out.push_back(*s);
}

// The line always runs on past b to the plot's border; extend decides whether it also runs back
// past a.
void push_line(const Rect& plot, ScreenPoint a, ScreenPoint b, bool extend, std::vector<Segment>& out) {
  if (auto s = clip_line_to_rect(plot, a, b, extend)) out.push_back(*s);
}

// Top, bottom, left and right edges of a box, each from the smaller to the larger coordinate.
void push_box_edges(const Rect& plot, const Rect& r, std::vector<Segment>& out) {
  // Each edge is clipped on its own, so a box partly outside the plot shows only the edges that
  // are inside, with no false edge along the plot's border.
  const float x0 = r.x, x1 = r.x + r.w, y0 = r.y, y1 = r.y + r.h;
  push_clipped(plot, {x0, y0}, {x1, y0}, out);
  push_clipped(plot, {x0, y1}, {x1, y1}, out);
  push_clipped(plot, {x0, y0}, {x0, y1}, out);
  push_clipped(plot, {x1, y0}, {x1, y1}, out);
}

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(right(a), right(b)), y1 = std::min(bottom(a), bottom(b));
  // Rectangles that merely touch have no overlap, so a returned rectangle has a width and height
  // above zero.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The left edge of the earlier anchor's bar and the right edge of the later one's (the
// profile's bar range), for the profile kinds that need both anchor times not negative.
std::optional<std::pair<float, float>> profile_bar_edges(const ChartGeometry& g, const ChartDrawing& d) {
  if (d.points.size() < 2 || !g.placeable()) return std::nullopt;
  const int64_t t0 = d.points[0].time, t1 = d.points[1].time;
  const int64_t lo = std::min(t0, t1), hi = std::max(t0, t1);
  if (lo < 0) return std::nullopt;
  const uint64_t s = g.interval == 0 ? 1 : g.interval;
  const uint64_t uhi = static_cast<uint64_t>(hi);
  // The sum saturates instead of wrapping. Unless that happens, subtracting s again gives back the
  // later anchor's time.
  const uint64_t up = uhi > std::numeric_limits<uint64_t>::max() - s ? std::numeric_limits<uint64_t>::max() : uhi + s;
  const uint64_t e = up < s ? 0 : up - s;
  // x_of returns the middle of a bar, so half a slot is taken off on the left and added on the
  // right to cover both end bars whole. Two anchors on the same bar still give a range one slot
  // wide.
  const float left = g.x_of(lo) - g.slot_width / 2;
  const float right_edge = g.x_of(static_cast<int64_t>(std::min<uint64_t>(e, std::numeric_limits<int64_t>::max()))) +
                           g.slot_width / 2;
  return std::pair{left, right_edge};
}

double bucket_price(uint64_t units) { return core::key_price(units); }

}  // namespace

// Without bars or with a slot width that isn't finite, a time has no usable x. Callers test this
// before using x_of.
bool ChartGeometry::placeable() const { return has_bars && std::isfinite(slot_width); }

float ChartGeometry::x_of(int64_t time) const {
  // Bars and the empty space after them are aligned to the right, so unused slots lead. With 100
  // slots, 80 bars and 5 empty ones, lead is 15 and the time equal to origin lands at slot 15.5,
  // the middle of the sixteenth slot. The comparison keeps the unsigned subtraction from wrapping
  // when the bars overfill the slots.
  const uint64_t used = bars + empty_right;
  const uint64_t lead = slots > used ? slots - used : 0;
  // Both times become double before the subtraction, so it can't overflow as an integer and times
  // before origin give a negative offset. Only the small slot number is narrowed to float.
  const double slot = (static_cast<double>(time) - static_cast<double>(origin)) / static_cast<double>(interval) +
                      static_cast<double>(lead) + 0.5;
  return plot.x + slot_width * static_cast<float>(slot);
}

void drawing_screen_points(const ChartGeometry& g, std::span<const DrawingPoint> points,
                           std::vector<ScreenPoint>& out) {
  // Clearing before the early return matters: callers judge by the number of points, so a chart
  // that can't place times looks like a drawing without anchors.
  out.clear();
  if (points.empty() || !g.placeable()) return;
  for (const DrawingPoint& p : points) out.push_back({g.x_of(p.time), g.y_of(p.price)});
}

// The anchors may be in either order; the result has its top left corner first and sizes of zero
// or more. It is not clipped to the plot.
std::optional<Rect> drawing_anchor_rect(const ChartGeometry& g, const ChartDrawing& d) {
  if (d.points.size() < 2 || !g.placeable()) return std::nullopt;
  const float x0 = g.x_of(d.points[0].time), x1 = g.x_of(d.points[1].time);
  const float y0 = g.y_of(d.points[0].price), y1 = g.y_of(d.points[1].price);
  const float x = std::min(x0, x1), y = std::min(y0, y1);
  return Rect{x, y, std::max(x0, x1) - x, std::max(y0, y1) - y};
}

// A segment of zero length inside the rectangle is kept as a single point, unlike in
// clip_line_to_rect.
std::optional<Segment> clip_segment_to_rect(const Rect& r, ScreenPoint a, ScreenPoint b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  float t0 = 0, t1 = 1;
  if (!clip_params(r, a, dx, dy, t0, t1)) return std::nullopt;
  return Segment{a.x + dx * t0, a.y + dy * t0, a.x + dx * t1, a.y + dy * t1};
}

std::optional<Segment> clip_line_to_rect(const Rect& r, ScreenPoint a, ScreenPoint b, bool extend_back) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  // Two coinciding points give no direction to extend, and the borders would then leave the
  // infinite bounds in place.
  if (std::fabs(dx) < kEps && std::fabs(dy) < kEps) return std::nullopt;
  // For a plot of 100 by 50 at the origin, a = (20, 10) and b = (30, 15) give t1 = 8, which ends
  // the line at (100, 50). With extend_back t0 becomes -2 and the line starts at (0, 0); without
  // it t0 stays 0 and the line starts at a.
  float t0 = extend_back ? -kInf : 0.0f, t1 = kInf;
  if (!clip_params(r, a, dx, dy, t0, t1)) return std::nullopt;
  if (!std::isfinite(t0) || !std::isfinite(t1) || t0 > t1) return std::nullopt;
  return Segment{a.x + dx * t0, a.y + dy * t0, a.x + dx * t1, a.y + dy * t1};
}

void drawing_segments(const ChartGeometry& g, const ChartDrawing& d, std::vector<Segment>& out) {
  out.clear();
  const Rect& plot = g.plot;
  const float left = plot.x, right_x = right(plot), top = plot.y, bottom_y = bottom(plot);
  // Handled before the anchors are placed, because the levels need only prices and span the whole
  // plot width. They are therefore produced even when times can't be placed.
  if (d.kind == DrawingKind::Fibonacci) {
    if (d.points.size() < 2) return;
    static constexpr double kRatios[] = {0, 0.236, 0.382, 0.5, 0.618, 0.786, 1.0};
    const double p0 = d.points[0].price, p1 = d.points[1].price;
    for (double r : kRatios) {
      // Ratio 0 is the first anchor's price and 1 the second's, so the order of the anchors
      // matters: from 100 to 200 the 0.236 level is 123.6, from 200 to 100 it is 176.4.
      const float y = g.y_of(p0 + r * (p1 - p0));
      if (y < top || y > bottom_y) continue;
      push_clipped(plot, {left, y}, {right_x, y}, out);
    }
    return;
  }
  thread_local std::vector<ScreenPoint> pts;  // kept between frames
  drawing_screen_points(g, d.points, pts);
  // Cases check the count before indexing pts, which is empty when the chart can't place times and
  // short while a drawing lacks anchors.
  auto need = [&](size_t n) { return pts.size() >= n; };
  switch (d.kind) {
    case DrawingKind::TrendLine:
    case DrawingKind::Measure:
      if (need(2)) push_clipped(plot, pts[0], pts[1], out);
      break;
    case DrawingKind::HorizontalLine:
      if (need(1)) push_clipped(plot, {left, pts[0].y}, {right_x, pts[0].y}, out);
      break;
    case DrawingKind::VerticalLine:
      if (need(1)) push_clipped(plot, {pts[0].x, top}, {pts[0].x, bottom_y}, out);
      break;
    case DrawingKind::Rectangle:
      if (auto r = drawing_anchor_rect(g, d)) push_box_edges(plot, *r, out);
      break;
    case DrawingKind::ElliotWave:
      if (need(2)) {
        for (size_t i = 1; i < pts.size(); ++i) push_clipped(plot, pts[i - 1], pts[i], out);
      }
      break;
    case DrawingKind::Ray:
      if (need(2)) push_line(plot, pts[0], pts[1], false, out);
      break;
    case DrawingKind::ExtendedLine:
      if (need(2)) push_line(plot, pts[0], pts[1], true, out);
      break;
    case DrawingKind::HorizontalRay:
      if (need(1)) push_clipped(plot, pts[0], {right_x, pts[0].y}, out);
      break;
    case DrawingKind::CrossLine:
      if (need(1)) {
        push_clipped(plot, {left, pts[0].y}, {right_x, pts[0].y}, out);
        push_clipped(plot, {pts[0].x, top}, {pts[0].x, bottom_y}, out);
      }
      break;
    case DrawingKind::ParallelChannel:
      if (need(3)) {
        push_line(plot, pts[0], pts[1], true, out);
        // The second line passes through the third anchor, offset by the vector between the first
        // two, which keeps it parallel on screen. Anchors (0, 0), (10, 5) and (0, 20) give a line
        // through (0, 20) and (10, 25).
        push_line(plot, pts[2], {pts[2].x + (pts[1].x - pts[0].x), pts[2].y + (pts[1].y - pts[0].y)}, true, out);
      }
      break;
    case DrawingKind::Arrow:
      if (need(2)) {
        const ScreenPoint p0 = pts[0], p1 = pts[1];
        push_clipped(plot, p0, p1, out);
        const float dx = p1.x - p0.x, dy = p1.y - p0.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // The wings start out at the tip, so an arrow too short to have a direction gets wings of
        // zero length instead of a division by zero.
        ScreenPoint w1 = p1, w2 = p1;
        if (len > kEps && std::isfinite(len)) {
          const float ux = dx / len, uy = dy / len;
          // The head's base lies 10 px behind the tip and each wing ends 4 px to the side of the
          // shaft. A shaft from (0, 0) to (100, 0) gets wing ends at (90, 4) and (90, -4).
          const float bx = p1.x - 10 * ux, by = p1.y - 10 * uy;
          const float nx = -4 * uy, ny = 4 * ux;
          w1 = {bx + nx, by + ny};
          w2 = {bx - nx, by - ny};
        }
        push_clipped(plot, p1, w1, out);
        push_clipped(plot, p1, w2, out);
      }
      break;
    case DrawingKind::Text:
    case DrawingKind::Fibonacci:
      break;
    case DrawingKind::VolumeProfile:
    case DrawingKind::VolumeProfileWindow:
      if (auto edges = profile_bar_edges(g, d)) {
        for (float x : {edges->first, edges->second}) {
          if (x < left || x > right_x) continue;
          push_clipped(plot, {x, top}, {x, bottom_y}, out);
        }
      }
      break;
    case DrawingKind::VolumeProfileDynamic:
      // This box is already cut to the plot, so all four edges are drawn, some along the plot's
      // border, unlike Rectangle, whose outer edges vanish.
      if (auto box = vprofile_dynamic_geometry(g, d)) push_box_edges(plot, *box, out);
      break;
  }
}

void drawing_fill_rects(const ChartGeometry& g, const ChartDrawing& d, std::vector<Rect>& out) {
  out.clear();
  if (d.kind == DrawingKind::Rectangle) {
    // The rectangle is passed on unclipped and may reach beyond the plot, while the channel strips
    // below are cut to it.
    if (auto r = drawing_anchor_rect(g, d)) out.push_back(*r);
    return;
  }
  if (d.kind != DrawingKind::ParallelChannel) return;
  thread_local std::vector<ScreenPoint> p;  // kept between frames
  drawing_screen_points(g, d.points, p);
  if (p.size() < 3) return;
  const Rect& plot = g.plot;
  // A vertical channel has no slope to divide by; its fill is the full plot height between the x
  // of the first and third anchors.
  if (std::fabs(p[1].x - p[0].x) < kEps) {
    const float x0 = std::max(std::min(p[0].x, p[2].x), plot.x);
    const float x1 = std::min(std::max(p[0].x, p[2].x), right(plot));
    if (x1 > x0) out.push_back({x0, plot.y, x1 - x0, plot.h});
    return;
  }
  const float slope = (p[1].y - p[0].y) / (p[1].x - p[0].x);
  // The slanted band is approximated by strips 2 px wide, each measured at its middle; a plot 5 px
  // wide gets strips of 2, 2 and 1. With lines through (0, 10) and (0, 30) and slope 0.5, the
  // first strip runs from 10.5 to 30.5.
  for (float x = plot.x; x < right(plot); x += 2) {
    const float w = std::min(2.0f, right(plot) - x);
    const float cx = x + w / 2;
    const float ya = p[0].y + slope * (cx - p[0].x);
    const float yb = p[2].y + slope * (cx - p[2].x);
    const float top = std::max(std::min(ya, yb), plot.y);
    const float bot = std::min(std::max(ya, yb), bottom(plot));
    if (bot > top) out.push_back({x, top, w, bot - top});
  }
}

// A missing or empty text shows the placeholder. text_label_box measures the same string, so the
// box fits what is shown.
std::string_view drawing_text_shown(const ChartDrawing& d) {
  if (d.text && !d.text->empty()) return *d.text;
  return "Текст";
}

std::optional<Rect> text_label_box(const ChartGeometry& g, const ChartDrawing& d) {
  if (d.points.empty() || !g.placeable()) return std::nullopt;
  const float ax = g.x_of(d.points[0].time), ay = g.y_of(d.points[0].price);
  const Rect& plot = g.plot;
  const float n = static_cast<float>(utf8::char_count(drawing_text_shown(d)));
  // Width is estimated at 7 px per character, not measured from the font: five characters take 35
  // px. The inner max calls here and below keep the upper limit of each clamp from falling under
  // its lower one, which std::clamp requires, even in a tiny plot.
  const float w = std::clamp(n * 7.0f, 1.0f, std::max(plot.w, 1.0f));
  // The label's top is 16 px above the anchor, leaving a 2 px gap under its 14 px height, unless
  // the plot's border pushes it back inside.
  const float top = std::clamp(ay - 16, plot.y, std::max(bottom(plot) - 14, plot.y));
  const float x = std::min(std::max(ax, plot.x), std::max(right(plot) - w, plot.x));
  return Rect{x, top, w, 14};
}

uint64_t profile_bucket_volume(const core::FootprintCell& c) {
  // The sum saturates, so a huge bucket stays the largest instead of wrapping to a small volume.
  return c.buy > std::numeric_limits<uint64_t>::max() - c.sell ? std::numeric_limits<uint64_t>::max() : c.buy + c.sell;
}

std::optional<Rect> vprofile_dynamic_geometry(const ChartGeometry& g, const ChartDrawing& d) {
  if (d.kind != DrawingKind::VolumeProfileDynamic) return std::nullopt;
  auto r = drawing_anchor_rect(g, d);
  if (!r) return std::nullopt;
  return intersect(*r, g.plot);
}

std::optional<FixedProfileGeometry> vprofile_fixed_geometry(const ChartGeometry& g, const ChartDrawing& d) {
  if (d.kind != DrawingKind::VolumeProfile) return std::nullopt;
  auto edges = profile_bar_edges(g, d);
  if (!edges) return std::nullopt;
  const auto [left, right_edge] = *edges;
  FixedProfileGeometry f;
  f.left = left;
  f.rightwards = d.profile_side == ProfileSide::Right;
  f.baseline = f.rightwards ? left : right_edge;
  // The longest bar takes a quarter of the plot or the width of the bar range, whichever is less,
  // but at least 1 px. In a plot 800 px wide a 120 px range gives 120 and a 400 px range gives
  // 200.
  f.max_len = std::max(std::min(g.plot.w * 0.25f, std::max(right_edge - left, 1.0f)), 1.0f);
  return f;
}

std::optional<Rect> vprofile_window_geometry(const ChartGeometry& g, const ChartDrawing& d,
                                             const VolumeProfileCache* cache) {
  std::optional<Rect> box;
  if (d.kind == DrawingKind::VolumeProfileDynamic) {
    box = drawing_anchor_rect(g, d);
  } else if (d.kind == DrawingKind::VolumeProfileWindow) {
    if (!cache || cache->cells.empty()) return std::nullopt;
    auto edges = profile_bar_edges(g, d);
    if (!edges) return std::nullopt;
    const uint64_t step = cache->step == 0 ? 1 : cache->step;
    // The height runs from the first cell's price to the upper end of the last one, so it covers
    // the whole profile only if the cells are ordered by rising price.
    const float ya = g.y_of(bucket_price(cache->cells.front().price));
    const float yb = g.y_of(bucket_price(cache->cells.back().price + step));
    if (!std::isfinite(ya) || !std::isfinite(yb)) return std::nullopt;
    box = Rect{edges->first, std::min(ya, yb), edges->second - edges->first, std::fabs(yb - ya)};
  } else {
    return std::nullopt;
  }
  if (!box || !std::isfinite(box->y) || !std::isfinite(box->h) || !std::isfinite(box->x)) return std::nullopt;
  // Anchors on one time or price still give a box at least 1 px in size, so max_len stays positive
  // for vprofile_rows.
  box->w = std::max(box->w, 1.0f);
  box->h = std::max(box->h, 1.0f);
  return box;
}

std::optional<Rect> vprofile_window_range(const ChartGeometry& g, const ChartDrawing& d,
                                          const VolumeProfileCache* cache) {
  if (d.kind != DrawingKind::VolumeProfileWindow) return std::nullopt;
  auto box = vprofile_window_geometry(g, d, cache);
  if (!box) return std::nullopt;
  return intersect(*box, g.plot);
}

void vprofile_rows(const ChartGeometry& g, const VolumeProfileCache& cache, std::optional<Rect> box, float baseline,
                   float max_len, bool rightwards, float left_limit, std::vector<ProfileRow>& out) {
  out.clear();
  const Rect& plot = g.plot;
  if (!(plot.w > 0) || !(plot.h > 0) || !std::isfinite(plot.h)) return;
  if (!(max_len > 0) || !std::isfinite(max_len) || !std::isfinite(baseline) || cache.step == 0) return;
  auto span_of = [&](const core::FootprintCell& c, float& top, float& bot) {
    const float ya = g.y_of(bucket_price(c.price)), yb = g.y_of(bucket_price(c.price + cache.step));
    top = std::min(ya, yb);
    bot = std::max(ya, yb);
    return std::isfinite(top) && std::isfinite(bot);
  };
  // The first pass finds the volume that gets the full length. Buckets outside the box don't
  // count, but those merely scrolled out of the plot do, so bars keep their lengths while the
  // chart is moved vertically.
  uint64_t largest = 0;
  for (const auto& c : cache.cells) {
    const uint64_t v = profile_bucket_volume(c);
    if (v == 0) continue;
    if (box) {
      float top, bot;
      if (!span_of(c, top, bot) || bot < box->y || top > bottom(*box)) continue;
    }
    largest = std::max(largest, v);
  }
  if (largest == 0) return;
  const float plot_top = std::ceil(plot.y), plot_bot = std::floor(bottom(plot));
  for (const auto& c : cache.cells) {
    const uint64_t v = profile_bucket_volume(c);
    if (v == 0) continue;
    float top, bot;
    if (!span_of(c, top, bot)) continue;
    if (box) {
      if (bot < box->y || top > bottom(*box)) continue;
      top = std::max(top, box->y);
      bot = std::min(bot, bottom(*box));
    }
    top = std::max(top, plot.y);
    bot = std::min(bot, bottom(plot));
    if (!(bot > top)) continue;
    // Edges go to whole pixels. Neighbouring buckets share a price and so round to the same edge,
    // leaving no gap or overlap. A bucket from 10.6 to 11.4 rounds to 11 on both sides and is
    // dropped by the next test.
    top = std::clamp(std::round(top), plot_top, plot_bot);
    bot = std::clamp(std::round(bot), plot_top, plot_bot);
    if (!(top < bot)) continue;
    // The ratio is taken in double since volumes are 64-bit. With largest 200 and max_len 120, a
    // volume of 50 gets 30 px.
    const float len = static_cast<float>(static_cast<double>(v) / static_cast<double>(largest)) * max_len;
    float start = rightwards ? baseline : std::max(baseline - len, left_limit);
    float end = rightwards ? baseline + len : baseline;
    start = std::max(start, plot.x);
    end = std::min(end, right(plot));
    if (!(start < end)) continue;
    // A bar is widened to at least 1 px so small volumes stay visible, but never past the plot's
    // right border.
    const float w = std::min(std::max(end - start, 1.0f), right(plot) - start);
    const float h = std::min(std::max(bot - top, 1.0f), bottom(plot) - top);
    out.push_back({Rect{start, top, w, h}, c.price, c.buy, c.sell, cache.poc && *cache.poc == c.price});
  }
}

void vprofile_drawing_rows(const ChartGeometry& g, const ChartDrawing& d, const VolumeProfileCache& cache,
                           std::vector<ProfileRow>& out) {
  out.clear();
  if (d.kind == DrawingKind::VolumeProfile) {
    if (auto f = vprofile_fixed_geometry(g, d)) {
      // No box is passed, so every bucket with volume counts towards the scale; the anchors'
      // prices play no part.
      vprofile_rows(g, cache, std::nullopt, f->baseline, f->max_len, f->rightwards, f->left, out);
    }
    return;
  }
  // The unclipped box is used on purpose of scale: bar lengths and the largest bucket don't depend
  // on how much of the box is in view. Kinds without a box end here with no rows.
  auto box = vprofile_window_geometry(g, d, &cache);
  if (!box) return;
  const bool rightwards = d.profile_side == ProfileSide::Right;
  vprofile_rows(g, cache, box, rightwards ? box->x : right(*box), box->w, rightwards, box->x, out);
}

std::optional<ProfileRow> vprofile_row_at(const ChartGeometry& g, const ChartDrawing& d,
                                          const VolumeProfileCache& cache, float x, float y) {
  if (!is_volume_profile(d.kind)) return std::nullopt;
  thread_local std::vector<ProfileRow> rows;  // kept between calls
  vprofile_drawing_rows(g, d, cache, rows);
  // Searched from the last row to the first, so the later row wins where two contain the point.
  // The row is returned by value because the next call overwrites the scratch vector.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->rect.contains(x, y)) return *it;
  }
  return std::nullopt;
}

}  // namespace korvid::ui::panels::chart
