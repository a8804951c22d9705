// The timer panel's layout (shared by its drawing and its presses) and its drawing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/panels/timer/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::timer {

using render::Rect;

struct TimerLayout {
  Rect text, bar, first, second;
};
TimerLayout timer_panel_layout(const Rect& content, bool candle);

void timer_panel_render(const TimerShown& shown, const Rect& content, const render::UiMetrics& m, float px, float py,
                        render::DrawList& list, render::TextContext& text);

// The countdown, the subtitle and the buttons as (name, rectangle).
std::vector<std::pair<std::string, Rect>> timer_nodes(const TimerShown& shown, const Rect& content);

}  // namespace korvid::ui::panels::timer
