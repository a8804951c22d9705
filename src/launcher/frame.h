// The launcher window's drawing: the widgets (framed box, button, wrapped label) and the
// frame built from the state into a draw list and the window's text queue. Logical pixels;
// the terminal's renderer scales to physical pixels when it uploads.
#pragma once

#include <string_view>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"
#include "launcher/state.h"

namespace korvid::launcher {

using ui::render::DrawList;
using ui::render::TextContext;

void push_framed_rect(DrawList& list, const Rect& r, PackedRgba fill, PackedRgba outline);
void draw_button(DrawList& list, TextContext& text, const Rect& r, std::string_view label, const LauncherTheme& theme,
                 std::array<float, 2> cursor);
// At most two lines, greedy by measured width; a cut second line ends with "…".
void layout_label_text(TextContext& text, std::string_view label, const Rect& r, float size, PackedRgba color);

// Rects into `list` (reset to w x h) and runs into text's main queue.
void launcher_build_frame(const LauncherState& s, DrawList& list, TextContext& text, float w, float h);

}  // namespace korvid::launcher
