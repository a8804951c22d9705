// What the pointer points at on a chart: a handle of the selected drawing, the body of a
// drawing, or nothing. Screen space, on the shapes of drawing_geometry.h, 5 px tolerance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "korvid/ui/panels/chart/drawing_geometry.h"

namespace korvid::ui::panels::chart {

inline constexpr float kPickTolerance = 5.0f;

struct DrawingPick {
  enum class Tag : uint8_t { Body = 0, Handle = 1, None = 2 };
  Tag tag = Tag::None;
  size_t handle = 0;  // anchor index (handles only)
  size_t drawing = 0;
  friend bool operator==(const DrawingPick&, const DrawingPick&) = default;
};

// `caches` holds one optional profile cache per drawing index (shorter lists: none beyond).
DrawingPick pick_drawing_at(const ChartGeometry& g, std::span<const ChartDrawing> drawings,
                            std::optional<size_t> selected, std::span<const std::optional<VolumeProfileCache>> caches,
                            float x, float y);

// Distance of a point to a segment (projection clamped; a very short segment is its start).
float point_segment_distance(float x, float y, const Segment& s);

}  // namespace korvid::ui::panels::chart
