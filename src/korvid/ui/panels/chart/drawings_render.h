// The drawings layer of a chart frame: every drawing's lines, fills and labels, the grab
// handles of the selected one, the anchors of one being placed, the volume-profile drawings
// with their hover read-out, and the ruler. It only pushes into the panel's draw list and the
// window's text queues; nothing is kept between frames.
//
// Sections: inputs · styled segments · the layer · volume profiles · ruler.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/drawing_geometry.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::chart {

using render::DrawList;
using render::LinearColor;
using render::UiMetrics;

// Where texts go and how wide they are: the frame passes `text_width_cached` over its
// context; tests pass a fixed advance.
struct DrawingText {
  render::TextContext& context;
  std::function<float(std::string_view, float)> width;
  std::optional<render::ClipRect> clip;  // the labels' (none: unclipped)
  float measure(std::string_view s, float size) const { return width ? width(s, size) : 0.0f; }
};

// What the layer reads of the chart's view state.
struct DrawingsViewInputs {
  std::optional<size_t> selected;
  std::span<const DrawingPoint> placing;  // points of the drawing being placed
  uint8_t active_tool = kNoDrawingKind;
  std::span<const std::optional<VolumeProfileCache>> caches;  // by drawing index
  bool ruler = false;
  DrawingPoint ruler_start, ruler_end;
  uint8_t price_decimals = 2;
  std::optional<std::pair<float, float>> pointer;
  float font_size = 13;  // the panel's normal font size
};

inline constexpr uint8_t kUnselectedAlpha = 230;
inline constexpr PackedRgba kHandleColor = render::packed_rgba(235, 235, 240, 255);

// ---- styled segments ----

// The segment cut to `clip` and pushed solid (style 0), dashed 6 of 10 px (1) or dotted 1.5
// of 5 px (other styles).
void draw_styled_segment(const Rect& clip, DrawList& list, float x1, float y1, float x2, float y2, float width,
                         const LinearColor& color, uint8_t style);

// ---- the layer ----

// The colour a drawing is drawn in (before its alpha): the chart's default replaces the
// default colour, the chart's selected colour that of the selected drawing.
PackedRgba drawing_resolved_color(const ChartDrawing& d, bool selected, const settings::ChartColors& colors);

void draw_chart_drawings(const ChartGeometry& g, std::span<const ChartDrawing> drawings, const DrawingsViewInputs& view,
                         const UiMetrics& theme, const settings::ChartColors& colors, DrawList& list,
                         DrawingText& text);

// ---- volume profiles ----

// One profile drawing in its resolved colour, alpha (0..1), width and style.
void draw_volume_profile_drawing(const ChartGeometry& g, const ChartDrawing& d, const VolumeProfileCache* cache,
                                 PackedRgba color, float alpha, float width, uint8_t style, float font_size,
                                 DrawList& list, DrawingText& text);
// "{total} · частично"; empty for a total of 0.
std::string vprofile_total_label(const VolumeProfileCache& cache);

// ---- ruler ----

void draw_chart_ruler(const ChartGeometry& g, DrawingPoint start, DrawingPoint end, const UiMetrics& theme,
                      float font_size, uint8_t price_decimals, DrawList& list, DrawingText& text);

}  // namespace korvid::ui::panels::chart
