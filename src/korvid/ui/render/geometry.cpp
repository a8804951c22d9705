/*
 * Pure arithmetic on logical sizes and counts, with lower limits that keep rectangles from
 * collapsing in tiny windows.
 */
#include "korvid/ui/render/geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::render {

Rect dock_area_rect(float w, float h, bool is_main, bool has_title_bar) {
  float top = (is_main || has_title_bar) ? kTitleBarHeight : 0.0f;
  float bottom = is_main ? std::fmax(h - kStatusBarHeight, kTitleBarHeight) : h;
  return Rect{0, top, std::fmax(w, 1.0f), std::fmax(bottom - top, 1.0f)};
}

// With 3 and 1 lines in a window 600 high, n is 6, the height 6 * 16 + 20 = 116 and the top 600 -
// 44 - 116 = 440.
Rect notice_box_rect(float w, float h, std::size_t lines_first, std::size_t lines_second) {
  float n = static_cast<float>(lines_first + lines_second + 2);
  float height = std::fmin(n * 16 + 20, std::fmax(h - 24, 1.0f));
  float width = std::fmin(std::fmax(w - 24, 120.0f), 760.0f);
  float top = std::fmax(h - 44 - height, 12.0f);
  return Rect{12, top, width, height};
}

std::optional<std::uint64_t> grown_capacity(std::uint64_t capacity, std::uint64_t count) {
  if (count <= capacity) return std::nullopt;
  // Rounds to a power of two: 65 gives 128.
  return std::bit_ceil(count);
}

}  // namespace korvid::ui::render
