// Vector icons built from capsule strokes and discs, one colour each, fitted into a square of
// at most 12 px centred in the given rectangle. A library of their own below the kit and the
// dock, whose headers draw them too.
#pragma once

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {

// The icon square: side min(w, h) limited to 1..12 (a NaN height gives the width), centred.
struct IconSquare {
  float s, left, top, cx, cy;
};
IconSquare icon_square(const Rect& r);

// A stroke under the icon rule: not pushed with a non-finite end, dropped when its box grown
// by the half width lies wholly outside the clip, else pushed whole.
void icon_stroke_push(DrawList& list, float x0, float y0, float x1, float y1, float half_width, const LinearColor& c);

void draw_icon_chevron_down(DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_chevron_up(DrawList& list, const Rect& r, PackedRgba color);
// `unculled`: pushed without the finiteness and clip tests (the popup-menu rows).
void draw_icon_chevron_right(bool unculled, DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_close_x(DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_check(DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_more(DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_gear(DrawList& list, const Rect& r, PackedRgba color);
void draw_icon_star(DrawList& list, const Rect& r, PackedRgba color);

}  // namespace korvid::ui::render
