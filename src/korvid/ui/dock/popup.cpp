/*
 * Places popups inside a container and draws a one-glyph cell. Both axes of a popup go through the
 * same placement routine, one call each, and no state is kept.
 */
#include "korvid/ui/dock/popup.h"

#include <algorithm>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

namespace {

float place_axis(float anchor, float size, float start, float extent) {
  const float limit = start + extent - kPopupMargin;
  const float lowest = start + kPopupMargin;
  // The max keeps the clamp's bounds in order when the popup is larger than the container; the low
  // bound then wins.
  const float highest = std::max(limit - size, lowest);
  // Flips to the other side of the anchor only past the far limit. Anchor 90, size 30 in 0..100:
  // the limit is 96, so 60 is tried and kept.
  const float candidate = anchor + size > limit ? anchor - size : anchor;
  return std::clamp(candidate, lowest, highest);
}

}  // namespace

Rect popup_place_in_rect(float x, float y, float w, float h, const Rect& container) {
  return Rect{place_axis(x, w, container.x, container.w), place_axis(y, h, container.y, container.h), w, h};
}

void draw_glyph_cell(render::DrawList& list, render::TextContext& text, float x, float y, std::string_view glyph,
                     float font_size, render::PackedRgba color, float px, float py,
                     const render::LinearColor& highlight) {
  if (px >= x && px <= x + kGlyphCellWidth && py >= y && py <= y + kGlyphCellHeight) {
    float hx = x, hy = y, hw = kGlyphCellWidth, hh = kGlyphCellHeight;
    if (render::clip_to_list(list, hx, hy, hw, hh)) list.rects.push_back(render::make_rect_instance(hx, hy, hw, hh, highlight));
  }
  const float w = render::text_width_cached(text, glyph, font_size);
  render::push_text_run_at(text, glyph, x + (kGlyphCellWidth - w) / 2, y + (kGlyphCellHeight - font_size) / 2,
                           font_size, color, std::nullopt);
}

}  // namespace korvid::ui::dock
