// The 28-px bar a titled window draws at the top of its client area: its fill, the line under
// it and the glyphs of the minimise, maximise (restore) and close buttons at its right end.
// The window's own code draws the title, the toolbar and the button highlights.
#pragma once

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dock {

// `width` in logical pixels; every plain rect is cut to the list's clip.
void draw_title_bar(render::DrawList& list, float width, const render::UiMetrics& m, bool maximized);

}  // namespace korvid::ui::dock
