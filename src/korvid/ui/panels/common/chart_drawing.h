// The chart drawing record: its kinds with their names, file keys, titles and least anchor
// counts, and one drawing as the chart keeps it in memory. Shared by the chart room and the
// drawing properties dialog; the chart room's drawings.h adds what only the chart uses. Plain data: the chart's operations
// edit the fields directly and write the whole list back through the drawings file
// (drawings_io.h). A drawing has no identity of its own; it is addressed by its index in the
// chart's list, which is also its drawing order.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/ui/render/color.h"

namespace korvid::ui::panels::common {

using render::PackedRgba;
using ProfileSide = settings::ProfileSide;  // 0 right, 1 left

enum class DrawingKind : uint8_t {
  TrendLine = 0,
  HorizontalLine = 1,
  VerticalLine = 2,
  Rectangle = 3,
  Fibonacci = 4,
  ElliotWave = 5,
  Ray = 6,
  ExtendedLine = 7,
  HorizontalRay = 8,
  CrossLine = 9,
  ParallelChannel = 10,
  Arrow = 11,
  Text = 12,
  Measure = 13,  // a tool only: it sets the chart's ruler and is never stored by the chart
  VolumeProfile = 14,
  VolumeProfileDynamic = 15,
  VolumeProfileWindow = 16,
};
inline constexpr size_t kDrawingKindCount = 17;
inline constexpr uint8_t kNoDrawingKind = 255;  // "no tool armed"

// One row of the kind table, indexed by the code.
struct DrawingKindInfo {
  std::string_view name;   // in log texts: "TrendLine"
  std::string_view key;    // in the drawings file: "trend"
  std::string_view title;  // shown to the user: "Тренд"
  uint8_t min_points = 1;
};
extern const std::array<DrawingKindInfo, kDrawingKindCount> kDrawingKinds;

std::optional<DrawingKind> drawing_kind_from_code(uint8_t code);
// Exact, case-sensitive: "Text" and "TREND" match nothing.
std::optional<DrawingKind> drawing_kind_from_key(std::string_view key);
std::string_view drawing_kind_key(DrawingKind k);
std::string_view drawing_kind_title(DrawingKind k);
std::string_view drawing_kind_name(DrawingKind k);
uint8_t drawing_kind_min_points(DrawingKind k);
bool is_volume_profile(DrawingKind k);  // codes 14, 15 and 16
// The profile side a drawing takes when none is given: left for VolumeProfile, else right.
ProfileSide default_profile_side(DrawingKind k);

// One anchor: a bar open time in Unix seconds and a price in ordinary units (not 1e-5).
struct DrawingPoint {
  int64_t time = 0;
  double price = 0;
  friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};
using DrawingAnchor = DrawingPoint;

inline constexpr PackedRgba kDrawingDefaultColor = render::packed_rgba(255, 200, 80, 255);
inline constexpr float kDrawingDefaultWidth = 1.5f;
inline constexpr uint8_t kDrawingDefaultFillAlpha = 32;
// A drawing's line width in 1..6 px (the default when not finite), made or read from a file.
inline float drawing_width_clamped(float w) { return std::isfinite(w) ? std::clamp(w, 1.0f, 6.0f) : kDrawingDefaultWidth; }

// Records read from the file hold: a known kind, at least its least anchor count of finite
// anchors, a width in 1..6, profile_scale in 1..100, colour alpha 255, and a text that
// is absent or not empty.
struct ChartDrawing {
  DrawingKind kind = DrawingKind::TrendLine;
  std::vector<DrawingPoint> points;  // anchor 0 is the first placed
  PackedRgba color = kDrawingDefaultColor;
  float width = kDrawingDefaultWidth;  // px
  uint8_t line = 0;                    // 0 solid, 1 dash, 2 dot
  uint8_t fill_alpha = kDrawingDefaultFillAlpha;
  bool locked = false;
  bool hidden = false;
  std::optional<std::string> text;  // UTF-8
  uint32_t profile_scale = 1;       // profile row step in ticks, 1..100
  ProfileSide profile_side = ProfileSide::Right;
  friend bool operator==(const ChartDrawing&, const ChartDrawing&) = default;
};

// A drawing of `kind` with the record's defaults (the profile side by kind) and no anchors.
ChartDrawing chart_drawing_new(DrawingKind kind);

}  // namespace korvid::ui::panels::common
