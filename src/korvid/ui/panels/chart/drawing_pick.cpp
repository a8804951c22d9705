/*
 * Resolves a pointer position in two passes: the selected drawing's handles first, then the bodies
 * from the end of the list to its start, so a later drawing wins over the ones under it. Hidden
 * drawings are passed over in both. Each kind is tested against its own shape, taken from the
 * geometry helpers: a box, fills, profile rows or line segments. Profile tests also use the
 * caller's cache for that list index when there is one.
 */
#include "korvid/ui/panels/chart/drawing_pick.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::panels::chart {

namespace {

// The tolerance is a square, so a pointer 5 px off on both axes still hits, though it is about 7
// px away.
bool near_point(float x, float y, float px, float py) {
  return std::fabs(x - px) <= kPickTolerance && std::fabs(y - py) <= kPickTolerance;
}

bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Inside the box, or within 5 px of one of its edges (and inside the box grown by 5 px).
bool in_or_near_box(const Rect& r, float x, float y) {
  if (inside(r, x, y)) return true;
  const float t = kPickTolerance;
  const float l = r.x, tp = r.y, rt = r.x + r.w, bt = r.y + r.h;
  if (x < l - t || x > rt + t || y < tp - t || y > bt + t) return false;
  return std::fabs(x - l) <= t || std::fabs(x - rt) <= t || std::fabs(y - tp) <= t || std::fabs(y - bt) <= t;
}

bool near_segments(const ChartGeometry& g, const ChartDrawing& d, float x, float y) {
  // The buffer is reused between calls, so drawing_segments has to replace what an earlier drawing
  // left in it.
  thread_local std::vector<Segment> segs;
  drawing_segments(g, d, segs);
  for (const Segment& s : segs) {
    if (point_segment_distance(x, y, s) <= kPickTolerance) return true;
  }
  return false;
}

// An index past the end and an empty entry both come back as null, leaving the callers one case to
// test.
const VolumeProfileCache* cache_at(std::span<const std::optional<VolumeProfileCache>> caches, size_t i) {
  return i < caches.size() && caches[i] ? &*caches[i] : nullptr;
}

bool body_hit(const ChartGeometry& g, const ChartDrawing& d, const VolumeProfileCache* cache, float x, float y) {
  switch (d.kind) {
    case DrawingKind::Rectangle: {
      auto r = drawing_anchor_rect(g, d);
      return r && in_or_near_box(*r, x, y);
    }
    case DrawingKind::ParallelChannel: {
      thread_local std::vector<Rect> fills;
      drawing_fill_rects(g, d, fills);
      for (const Rect& r : fills) {
        if (inside(r, x, y)) return true;
      }
      return near_segments(g, d, x, y);
    }
    case DrawingKind::Text: {
      auto r = text_label_box(g, d);
      return r && inside(*r, x, y);
    }
    case DrawingKind::VolumeProfile:
      if (cache && vprofile_fixed_geometry(g, d) && vprofile_row_at(g, d, *cache, x, y)) return true;
      return near_segments(g, d, x, y);
    case DrawingKind::VolumeProfileDynamic: {
      auto r = vprofile_dynamic_geometry(g, d);
      return r && in_or_near_box(*r, x, y);
    }
    case DrawingKind::VolumeProfileWindow:
      // Without a range for the window, the drawing can still be picked by its segments.
      if (auto r = vprofile_window_range(g, d, cache)) return in_or_near_box(*r, x, y);
      return near_segments(g, d, x, y);
    default:
      return near_segments(g, d, x, y);
  }
}

}  // namespace

float point_segment_distance(float x, float y, const Segment& s) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float len2 = dx * dx + dy * dy;
  float px = s.x0, py = s.y0;
  // The length check also prevents a division by zero. For a segment from (0,0) to (10,0) and the
  // point (13,4), t is 1.3, clamped to 1, so the distance runs to (10,0) and is 5: still a hit.
  if (len2 > kEps) {
    const float t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len2, 0.0f, 1.0f);
    px = s.x0 + t * dx;
    py = s.y0 + t * dy;
  }
  return std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
}

DrawingPick pick_drawing_at(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                            std::optional<size_t> selected, std::span<const std::optional<VolumeProfileCache>> caches,
                            float x, float y) {
  using Tag = DrawingPick::Tag;
  if (selected && *selected < drawings.size() && !drawings[*selected].hidden) {
    const size_t i = *selected;
    const ChartDrawing& d = drawings[i];
    if (d.kind == DrawingKind::VolumeProfileWindow && d.points.size() >= 2) {
      if (auto box = vprofile_window_geometry(g, d, cache_at(caches, i))) {
        const float mid = box->y + box->h / 2;
        // The left edge moves the earlier anchor, whichever was placed first: with times 200 and
        // 100 the left edge is handle 1 and the right edge handle 0.
        const size_t earlier = d.points[1].time < d.points[0].time ? 1 : 0;
        if (near_point(x, y, box->x, mid)) return {Tag::Handle, earlier, i};
        if (near_point(x, y, box->x + box->w, mid)) return {Tag::Handle, 1 - earlier, i};
      }
    }
    thread_local std::vector<ScreenPoint> pts;
    drawing_screen_points(g, d.points, pts);
    for (size_t k = 0; k < pts.size(); ++k) {
      if (near_point(x, y, pts[k].x, pts[k].y)) return {Tag::Handle, k, i};
    }
  }
  for (size_t i = drawings.size(); i-- > 0;) {
    const ChartDrawing& d = drawings[i];
    if (d.hidden) continue;
    if (body_hit(g, d, cache_at(caches, i), x, y)) return {Tag::Body, 0, i};
  }
  return {};
}

}  // namespace korvid::ui::panels::chart
