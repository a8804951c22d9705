// Drawing geometry: a chart drawing turned into screen points, its anchor rectangle and the
// line segments of its shape clipped to the plot, for the frame being drawn. The render and
// the pick both work from these, so what is drawn and what is picked agree. Pure functions of
// the drawing and the chart's geometry; the result lists are the caller's, reused between calls.
//
// Sections: chart geometry · points and segments · fills and text boxes · volume profiles.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "korvid/core/footprint.h"
#include "korvid/ui/panels/chart/drawings.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::chart {

using render::Rect;

inline constexpr float kEps = 1.1920929e-7f;

// What the drawings read of the chart layout of one frame. The chart panel fills it from its
// ChartLayout; `price_to_y` is the chart's own price transform (scale mode, inversion).
struct ChartGeometry {
  Rect content;  // the panel's content rect
  Rect plot, price_axis, time_axis;
  bool has_bars = false;
  uint64_t origin = 0;    // open time of the first bar of the view, s
  uint64_t interval = 0;  // bar interval, s
  uint64_t slots = 0, bars = 0, empty_right = 0;
  float slot_width = 0;  // px per bar; finite when the view has bars
  std::function<float(double)> price_to_y;
  std::optional<Rect> rail;         // shown rail, 26 px wide
  std::optional<Rect> show_toggle;  // the toggle alone while the rail is hidden
  bool rail_hidden = false;

  float y_of(double price) const { return price_to_y ? price_to_y(price) : 0.0f; }
  // The bars can be placed: bars in the view and a finite slot width.
  bool placeable() const;
  // The x of a time: plot x + slot width × ((t − origin) / interval + lead + 0.5).
  float x_of(int64_t time) const;
};

struct ScreenPoint {
  float x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};
struct Segment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// ---- points and segments ----

// One point per anchor; empty without anchors, bars or a finite slot width.
void drawing_screen_points(const ChartGeometry& g, std::span<const DrawingPoint> points,
                           std::vector<ScreenPoint>& out);
std::optional<Rect> drawing_anchor_rect(const ChartGeometry& g, const ChartDrawing& d);
// The part of segment a→b inside `r` (edges included), by the parametric clip; none outside.
std::optional<Segment> clip_segment_to_rect(const Rect& r, ScreenPoint a, ScreenPoint b);
// The ray from a through b (or the whole line with `extend_back`) inside `r`.
std::optional<Segment> clip_line_to_rect(const Rect& r, ScreenPoint a, ScreenPoint b, bool extend_back);
// The segments of the drawing's shape by kind, each clipped to the plot.
void drawing_segments(const ChartGeometry& g, const ChartDrawing& d, std::vector<Segment>& out);

// ---- fills and text boxes ----

// One rect for a rectangle, 2-px strips between the lines of a parallel channel, else none.
void drawing_fill_rects(const ChartGeometry& g, const ChartDrawing& d, std::vector<Rect>& out);
// The text a Text drawing shows: its own, or "Текст".
std::string_view drawing_text_shown(const ChartDrawing& d);
// The label box of a Text drawing at its first screen point: 7 px a character, 14 px high.
std::optional<Rect> text_label_box(const ChartGeometry& g, const ChartDrawing& d);

// ---- volume profiles ----

using VolumeProfileCache = core::FootprintProfile;  // buckets are its cells, `flag_a` partial

// A bucket's volume: buy + sell, saturating.
uint64_t profile_bucket_volume(const core::FootprintCell& c);
// The box of a VolumeProfileDynamic drawing cut to the plot.
std::optional<Rect> vprofile_dynamic_geometry(const ChartGeometry& g, const ChartDrawing& d);
struct FixedProfileGeometry {
  float left = 0;      // left edge of the earlier anchor's bar
  float baseline = 0;  // where the bars start
  float max_len = 1;
  bool rightwards = true;
};
std::optional<FixedProfileGeometry> vprofile_fixed_geometry(const ChartGeometry& g, const ChartDrawing& d);
// The whole profile box of a boxed profile (dynamic: its anchors; window: its bars and buckets).
std::optional<Rect> vprofile_window_geometry(const ChartGeometry& g, const ChartDrawing& d,
                                             const VolumeProfileCache* cache);
// The box of a VolumeProfileWindow drawing cut to the plot.
std::optional<Rect> vprofile_window_range(const ChartGeometry& g, const ChartDrawing& d,
                                          const VolumeProfileCache* cache);

struct ProfileRow {
  Rect rect;
  uint64_t price = 0;  // bucket price, 1e-5 units
  uint64_t buy = 0, sell = 0;
  bool poc = false;
};
// The row bars of a profile, in bucket order: `box` limits rows vertically (boxed profiles)
// and `left_limit` is where a leftward bar stops.
void vprofile_rows(const ChartGeometry& g, const VolumeProfileCache& cache, std::optional<Rect> box, float baseline,
                   float max_len, bool rightwards, float left_limit, std::vector<ProfileRow>& out);
// The rows of a profile drawing as drawn (none for other kinds or without geometry).
void vprofile_drawing_rows(const ChartGeometry& g, const ChartDrawing& d, const VolumeProfileCache& cache,
                           std::vector<ProfileRow>& out);
// The row under the point, searched from the last back.
std::optional<ProfileRow> vprofile_row_at(const ChartGeometry& g, const ChartDrawing& d,
                                          const VolumeProfileCache& cache, float x, float y);

}  // namespace korvid::ui::panels::chart
