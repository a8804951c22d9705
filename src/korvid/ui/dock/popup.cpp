#include "korvid/ui/dock/popup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

namespace {

float place_axis(float anchor, float size, float start, float extent) {
  const float limit = start + extent - kPopupMargin;
  const float lowest = start + kPopupMargin;
  const float highest = std::max(limit - size, lowest);
  const float candidate = anchor + size > limit ? anchor - size : anchor;
  return std::clamp(candidate, lowest, highest);
}

constexpr std::int64_t kIndexMax = std::numeric_limits<std::int64_t>::max();

// Whole rows to move so that `excess` px (> 0) are used up: ceil(excess / b), at least 1,
// saturated to the index range.
std::int64_t rows_for(double excess, double b) {
  const double k = std::max(1.0, std::ceil(excess / b));
  return k >= 9.2e18 ? kIndexMax : static_cast<std::int64_t>(k);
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

// The rows are equal, so whole-row steps are counted by division instead of walked one by
// one (a wild offset or a tiny row would otherwise loop for ages), and the index saturates.
LadderScroll ladder_scroll_normalize(float offset, std::int64_t index, float row_extent, std::uint64_t total,
                                     std::uint64_t visible) {
  if (!(row_extent > 0) || !std::isfinite(row_extent) || total == 0 || !std::isfinite(offset)) return {index, 0};
  const double b = row_extent;
  const double g = static_cast<double>(total > visible ? total - visible : 0) * b;
  double f = offset;
  if (f > g) {
    const std::int64_t k = rows_for(f - g, b);
    if (index <= 0 || k > index) return {std::min<std::int64_t>(0, index), static_cast<float>(g)};
    index -= k;
    f -= static_cast<double>(k) * b;
  }
  if (f < 0) {
    const std::int64_t k = rows_for(-f, b);
    f = std::max(0.0, f + static_cast<double>(k) * b);  // 0 only when the count saturated
    index = index > 0 && k > kIndexMax - index ? kIndexMax : index + k;
  }
  return {index, static_cast<float>(f)};
}

}  // namespace korvid::ui::dock
