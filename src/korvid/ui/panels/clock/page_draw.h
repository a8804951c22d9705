// The clock and timer settings page drawn into its window's lists (pushes only), on the
// rectangles its hit test uses.
#pragma once

#include "korvid/ui/panels/clock/page.h"

namespace korvid::ui::render {
class TextContext;
struct UiMetrics;
}  // namespace korvid::ui::render

namespace korvid::ui::panels::clock {

void clock_timer_settings_render(uint8_t target, const settings::Settings& s, const Rect& page,
                                 const render::UiMetrics& m, float px, float py, render::DrawList& list,
                                 render::TextContext& text);
void draw_stepper_glyph(const Rect& box, std::string_view glyph, const render::UiMetrics& m, float px, float py,
                        render::DrawList& list, render::TextContext& text);

}  // namespace korvid::ui::panels::clock
