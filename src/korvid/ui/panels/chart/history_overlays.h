// The chart's history overlays: the edge badge that offers earlier bars, the box of a running
// history load with its progress, and the go-to-date field. One rectangle routine each serves
// the drawing and the press.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

// The edge badge's rectangle when history `state` and the view show it (255: no history).
std::optional<Rect> history_edge_badge_rect(const Rect& plot, uint8_t state, const ChartModel& m);
std::optional<Rect> history_load_box_rect(const Rect& plot);
std::optional<Rect> goto_date_field_rect(const Rect& plot);
// The most a go-to-date text holds: "ГГГГ-ММ-ДД" or "ДД.ММ.ГГГГ".
inline constexpr uint64_t kGotoDateChars = 10;

void draw_history_edge_badge(const Rect& plot, uint8_t state, const ChartModel& m, float font, const UiMetrics& t,
                             DrawList& list, const PanelText& text);
void draw_history_load_overlay(const Rect& plot, bool running, uint8_t progress, float font, const UiMetrics& t,
                               DrawList& list, const PanelText& text, bool hover);
void draw_goto_date_input(const Rect& plot, std::string_view typed, bool error, float font, const UiMetrics& t,
                          DrawList& list, const PanelText& text);

}  // namespace korvid::ui::panels::chart
