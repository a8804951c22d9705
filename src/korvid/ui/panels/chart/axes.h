// The chart's scale marks: price ticks in the three scale modes, the grid, price and time
// labels, the volume scale, the axis badges and the crosshair lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

// One chart text run on the main queue (sans, regular).
inline void chart_text(const PanelText& t, std::string_view label, float x, float y, float size, PackedRgba color,
                       std::optional<ClipRect> clip = std::nullopt) {
  TextStyle st;
  st.size = size;
  st.color = color;
  st.clip = clip;
  queue_text(t.queues(), label, x, y, st);
}

// The same in the monospace family (cell numbers, read-outs).
inline void chart_mono_text(const PanelText& t, std::string_view label, float x, float y, float size, PackedRgba color,
                            std::optional<ClipRect> clip = std::nullopt) {
  TextStyle st;
  st.size = size;
  st.color = color;
  st.mono = true;
  st.clip = clip;
  queue_text(t.queues(), label, x, y, st);
}
// The texts queued so far that reach under `r` are cut at its edges: a box drawn over them
// covers their boxes, and texts are drawn over every box.
void chart_texts_keep_clear(render::TextContext& ctx, const Rect& r);

double nice_step(double raw);
// Tick prices in ascending order (at most 1000).
std::vector<double> price_axis_ticks(const ChartLayout& l);
// Bars between time labels and vertical grid lines.
uint64_t time_label_spacing(const ChartLayout& l);

std::string format_axis_time(uint64_t unix_seconds, uint64_t interval);
std::string format_crosshair_time(uint64_t unix_seconds, settings::ChartTimeFormat f);

void grid_line_push(DrawList& list, float x, float y, float w, float h, bool dotted, PackedRgba color);
void draw_chart_grid(const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& m, DrawList& list);
void draw_price_axis_labels(const ChartLayout& l, uint8_t price_decimals, float font, const settings::ChartColors& c,
                            const UiMetrics& m, const PanelText& text, const std::vector<Rect>& badges);
void draw_time_axis_labels(const std::vector<core::Bar>& bars, const ChartLayout& l, uint64_t interval, float font,
                           const settings::ChartColors& c, const UiMetrics& m, const PanelText& text,
                           const std::vector<Rect>& badges);
std::optional<Rect> price_axis_badge(const Rect& axis, float y_centre, float font, std::string_view label,
                                     PackedRgba fill, PackedRgba ink, DrawList& list, const PanelText& text);
std::optional<Rect> time_axis_badge(const Rect& axis, float x_centre, float font, std::string_view label,
                                    PackedRgba fill, const UiMetrics& m, DrawList& list, const PanelText& text);
struct VolumeMark {
  uint64_t value = 0;
  float y = 0;
};
std::vector<VolumeMark> volume_scale_ticks(const Rect& pane, uint64_t max_volume, float font);
void draw_volume_scale_labels(const ChartPane& pane, uint64_t max_volume, uint8_t qty_decimals, float font,
                              const settings::ChartColors& c, const UiMetrics& m, const PanelText& text);
// style 0 solid, 1 dashed, 2 dotted.
void crosshair_line_push(DrawList& list, float x, float y, float length, float thickness, bool horizontal, uint8_t style,
                         PackedRgba color);

}  // namespace korvid::ui::panels::chart
