// The chart's colours for one frame: each chart colour when the user set it, else the theme's.
#pragma once

#include <optional>

#include "korvid/settings/chart.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::chart {

using render::PackedRgba;

// Presence alone decides: a colour the user set wins over the theme's whatever its value, fully
// transparent ones included.
inline PackedRgba chart_pick(const std::optional<settings::Rgba>& c, PackedRgba theme) {
  return c ? c->packed() : theme;
}

struct ChartColorSet {
  PackedRgba plot_bg, up, down, wick, border, vol_up, vol_down, crosshair, marker, badge, last_up, last_down, mid;
};

inline ChartColorSet chart_colors(const settings::ChartColors& c, const render::UiMetrics& t) {
  ChartColorSet o{};
  o.plot_bg = chart_pick(c.plot_bg, t.panel_background);
  o.up = chart_pick(c.candle_up, t.trade_buy);
  o.down = chart_pick(c.candle_down, t.trade_sell);
  o.wick = chart_pick(c.candle_wick, t.text_secondary);
  o.border = chart_pick(c.candle_border, t.border);
  o.vol_up = chart_pick(c.volume_up, t.trade_buy);
  o.vol_down = chart_pick(c.volume_down, t.trade_sell);
  o.crosshair = chart_pick(c.crosshair, t.text_muted);
  // Shares the user's crosshair setting, so the marker and the crosshair differ only while that is
  // unset.
  o.marker = chart_pick(c.crosshair, t.warning);
  // Falls back to the border resolved above, so a user's candle border colours the badge too; it
  // must stay after that assignment.
  o.badge = chart_pick(c.axis_line, o.border);
  o.last_up = chart_pick(c.last_up, t.trade_buy);
  o.last_down = chart_pick(c.last_down, t.trade_sell);
  // The one colour without a user setting.
  o.mid = t.mid_color;
  return o;
}

}  // namespace korvid::ui::panels::chart
