/*
 * Appends boxes to a draw list and labels to the text queue. Each box is tested for size, cut to
 * the list's clip, then stored as a rectangle instance, so empty or fully clipped boxes cost no
 * entry.
 */
#include "korvid/ui/kit/draw_util.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/render/text/ink.h"

namespace korvid::ui::kit {
namespace {
float radius_scaled(float r, float k) {
  const float v = r * k;
  return std::isfinite(v) ? std::clamp(v, 0.0f, 12.0f) : 0.0f;
}
}  // namespace

float radius_five_sixths(const UiMetrics& m) { return radius_scaled(m.corner_radius, 5.0f / 6.0f); }
float radius_four_sixths(const UiMetrics& m) { return radius_scaled(m.corner_radius, 4.0f / 6.0f); }

void box_push_linear(DrawList& list, float x, float y, float w, float h, const render::LinearColor& color) {
  // The negated test drops NaN sizes along with zero and negative ones.
  if (!(w > 0 && h > 0)) return;
  if (!render::clip_to_list(list, x, y, w, h)) return;
  list.rects.push_back(render::make_rect_instance(x, y, w, h, color));
}

void box_push(DrawList& list, float x, float y, float w, float h, PackedRgba color) {
  if (!(w > 0 && h > 0)) return;
  box_push_linear(list, x, y, w, h, render::rgba_to_linear(color));
}

void rounded_box_push(DrawList& list, float x, float y, float w, float h, float radius, PackedRgba color) {
  if (!(w > 0 && h > 0)) return;
  if (!render::clip_to_list(list, x, y, w, h)) return;
  // Runs after the cut, so w and h are the visible size: a 20 x 10 box cut to 20 x 4 gets a radius
  // of at most 2.
  const float r = std::isfinite(radius) ? std::clamp(radius, 0.0f, std::min(w, h) * 0.5f) : 0.0f;
  list.rects.push_back(
      render::make_rect_instance(x, y, w, h, render::rgba_to_linear(color), render::ShapeMode::RoundedBox, r));
}

void label_push(TextContext& text, std::string_view label, float x, float y, float size, PackedRgba color,
                std::optional<ClipRect> clip) {
  render::push_text_run_at(text, label, x, y, size, color, clip);
}

void push_text_centered(TextContext& text, std::string_view label, float x, float y, float h, float size,
                        PackedRgba color) {
  const auto ink = render::text_ink_bounds_cached(text, label, size, 0);
  if (!ink) return label_push(text, label, x, y + (h - size) / 2, size, color);
  const float tall = std::max(ink->bottom - ink->top, 0.0f);
  // Subtracting ink->top puts the ink, not the text origin, in the middle. With h 22 and ink from
  // 3 to 13, the label goes to y + 3 and its ink covers y + 6 to y + 16. Ink taller than the row
  // starts at the row's top.
  label_push(text, label, x, y - ink->top + std::max((h - tall) / 2, 0.0f), size, color);
}

}  // namespace korvid::ui::kit
