// Small stateless layout routines of the panel frame: where a popup opened at a point goes and
// a one-glyph stepper cell.
#pragma once

#include <string_view>

#include "korvid/ui/render/color.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

using render::Rect;

// Margin every popup keeps from the edges of its container.
inline constexpr float kPopupMargin = 4.0f;

// The popup of size (w, h) anchored at (x, y) in `container`: opens to the right of and below
// the point, flips left or up where it would not fit, stays 4 px inside; a popup larger than
// the container sits at its start + 4. The size is kept.
Rect popup_place_in_rect(float x, float y, float w, float h, const Rect& container);

// A 22 x 18 cell holding one glyph, highlighted (within the list's clip) while the pointer
// is in it, edges included.
inline constexpr float kGlyphCellWidth = 22.0f;
inline constexpr float kGlyphCellHeight = 18.0f;
void draw_glyph_cell(render::DrawList& list, render::TextContext& text, float x, float y, std::string_view glyph,
                     float font_size, render::PackedRgba color, float px, float py,
                     const render::LinearColor& highlight);

}  // namespace korvid::ui::dock
