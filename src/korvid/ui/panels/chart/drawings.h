// The chart's drawings: the drawing record (shared with the drawing properties dialog) and
// what the chart room keeps of them.
#pragma once

#include "korvid/ui/panels/common/chart_drawing.h"

namespace korvid::ui::panels::chart {

// The record is shared with the drawing properties dialog; the chart room spells its names as its own.
using render::PackedRgba;
using common::ProfileSide;
using common::DrawingKind;
using common::kDrawingKindCount;
using common::kNoDrawingKind;
using common::DrawingKindInfo;
using common::kDrawingKinds;
using common::drawing_kind_from_code;
using common::drawing_kind_from_key;
using common::drawing_kind_key;
using common::drawing_kind_title;
using common::drawing_kind_name;
using common::drawing_kind_min_points;
using common::is_volume_profile;
using common::default_profile_side;
using common::DrawingPoint;
using common::DrawingAnchor;
using common::kDrawingDefaultColor;
using common::kDrawingDefaultWidth;
using common::kDrawingDefaultFillAlpha;
using common::drawing_width_clamped;
using common::ChartDrawing;
using common::chart_drawing_new;

}  // namespace korvid::ui::panels::chart
