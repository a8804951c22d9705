// The chart panel's geometry for one frame: plot, axes, panes, toolbar strip, rail, view
// buttons and footer inside the body; prices and bars to pixels in the three scale modes; the
// toolbar's buttons. One routine each for drawing, hit tests and the accessibility nodes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/types.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::chart {

using render::Rect;
struct ChartModel;

struct ChartPane {
  uint8_t kind = 0;  // 0 volume, 1 indicator
  std::optional<uint64_t> indicator;
  Rect rect;
  double lo = 0, hi = 1;
  float axis_width = 0;
};

struct PaneRequest {
  uint64_t indicator = 0;
  double lo = 0, hi = 1;
  float height = 0;
};

struct ChartLayout {
  std::optional<std::pair<uint64_t, uint64_t>> bar_origin;  // (first visible open time, interval)
  std::vector<ChartPane> panes;
  Rect body, plot, price_axis, time_axis;
  double lo = 0, hi = 0;
  uint64_t slots = 1;
  uint64_t filled = 0;
  uint64_t future = 0;
  double base_price = 0;
  bool rail_visible = false;
  Rect rail;
  bool rail_toggle_visible = false;
  Rect rail_toggle;
  bool strip_visible = false;
  Rect strip;
  bool view_buttons_visible = false;
  Rect view_buttons;
  bool footer_visible = false;
  Rect footer;
  float slot_width = 1;
  float body_px = 0;
  bool rail_hidden = false;
  bool invert = false;
  settings::PriceScale scale = settings::PriceScale::Regular;
};

ChartLayout build_chart_layout(const Rect& body, std::pair<double, double> range, uint64_t visible, uint64_t bars,
                               double volume_share, const std::vector<PaneRequest>& panes, float footer_height,
                               bool rail_hidden, float price_axis_width);
// The build from a model and settings with the fields set afterwards (future, base, scale,
// inversion, body width, bar origin): what the frame and every hit test use.
ChartLayout chart_layout_from_settings(const ChartModel& m, const settings::ChartSettings& s, const Rect& body);

// A price in the layout's scale: its log, its percent change from the base price, or itself.
inline double chart_scaled_price(const ChartLayout& l, double v) {
  if (!std::isfinite(v)) return v;
  switch (l.scale) {
    case settings::PriceScale::Log: return v > 0 ? std::log(v) : 0;
    case settings::PriceScale::Percent: return l.base_price > 0 ? (v / l.base_price - 1) * 100 : v;
    default: return v;
  }
}

// One price's row; a frame's many prices go through one PriceToY (price_map.h).
float chart_price_to_y(const ChartLayout& l, double price);
double chart_y_to_price(const ChartLayout& l, float y);
std::optional<uint64_t> chart_bar_at_x(const ChartLayout& l, float x);
// Inline: the frame asks them for every bar.
inline uint64_t chart_first_slot(const ChartLayout& l) {
  const uint64_t used = l.filled + l.future;
  return l.slots > used ? l.slots - used : 0;
}
// Centre x of visible bar i.
inline float chart_slot_centre(const ChartLayout& l, uint64_t i) {
  return l.plot.x + static_cast<float>(i + chart_first_slot(l)) * l.slot_width + 0.5f * l.slot_width;
}
inline float chart_body_width(const ChartLayout& l) {
  if (l.body_px > 0) return std::max(std::min(l.body_px, l.slot_width), 1.0f);
  return std::min(l.slot_width, std::max(0.7f * l.slot_width, 1.0f));
}
struct CandleRects {
  Rect wick, body;
};
class PriceToY;
CandleRects chart_candle_rects(const ChartLayout& l, const PriceToY& to_y, uint64_t i, const core::Bar& b);
// The first pane (volume area or indicator pane) whose divider band, 12 px from 6 px above its
// top edge across its width, holds the point: the press starts its split drag, the frame
// draws its grip.
std::optional<size_t> pane_divider_hover(const ChartLayout& l, float x, float y);
bool chart_layout_hit(const ChartLayout& l, float x, float y);
float chart_pan_height(const ChartLayout& l, float x, float y);
const ChartPane* chart_pane_at(const ChartLayout& l, float x, float y);

// ---- timeframe toolbar ----

enum class ToolbarSlotKind : int64_t { None = -1, Interval = 0, ChartType = 1, MovingAverages = 2, Indicators = 3, JumpToLive = 4 };
struct ToolbarSlot {
  ToolbarSlotKind kind = ToolbarSlotKind::None;
  int64_t value = 0;
  Rect rect;
};
using TimeframeBarLayout = std::array<ToolbarSlot, 12>;
inline constexpr std::array<uint64_t, 7> kIntervals = {60, 300, 900, 1800, 3600, 14400, 86400};

TimeframeBarLayout chart_timeframe_bar_layout(const Rect& strip, bool show_jump);
// (slot index, slot) of the first present slot holding the point.
std::optional<std::pair<uint8_t, ToolbarSlot>> chart_timeframe_bar_hit(const Rect& strip, bool show_jump, float x,
                                                                     float y);
std::string_view interval_button_label(uint64_t seconds);
std::string_view chart_type_label(settings::ChartType t);

}  // namespace korvid::ui::panels::chart
