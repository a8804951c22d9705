/*
 * Holds the arithmetic of menus: row heights, widths, submenu placement, row rectangles and the
 * row under a point. The functions keep no state; heights and rectangles agree only when they are
 * given the same kinds and metrics.
 */
#include "korvid/ui/dock/menus_rows.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::dock {

float menu_row_height(MenuRowKind kind, const MenuMetrics& mm) {
  return kind == MenuRowKind::Separator ? mm.separator_height : mm.item_height;
}

float menu_rows_height(size_t rows, const MenuMetrics& mm) { return mm.item_height * static_cast<float>(rows); }

float menu_rows_height(std::span<const MenuRowKind> kinds, const MenuMetrics& mm) {
  float h = 0;
  for (MenuRowKind k : kinds) h += menu_row_height(k, mm);
  return h;
}

// A missing or non-finite label width leaves just the room for padding, indent and chevron, raised
// to min_width if smaller. The upper bound is never below the lower one, as std::clamp requires.
float menu_width(std::optional<float> widest, const MenuMetrics& mm) {
  const float marks = 2 * mm.pad_left + mm.label_indent + mm.chevron_size;
  const float w = widest && std::isfinite(*widest) ? *widest + marks : marks;
  return std::clamp(w, mm.min_width, std::max(mm.max_width, mm.min_width));
}

float menu_width_in_window(std::optional<float> widest, float window_w, const MenuMetrics& mm) {
  // The window outranks min_width: 4 px are kept free on each side, down to a width of 1.
  return std::min(menu_width(widest, mm), std::max(window_w - 8, 1.0f));
}

Rect menu_submenu_place(const Rect& menu, float row_top, float height, const Rect& c) {
  const float w = menu.w;
  const float left = c.x + 4, right = c.x + c.w - 4, top = c.y + 4, bottom = c.y + c.h - 4;
  float x = menu.x + menu.w;
  // With a 200 px menu at x 700 in a container 1000 wide from 0, 900 + 200 passes 996, so the
  // submenu opens on the left at 500.
  if (x + w > right) x = menu.x - w;
  float y = row_top;
  if (y + height > bottom) y = bottom - height;
  x = std::clamp(x, left, std::max(right - w, left));
  // A submenu too tall for the container starts at its top margin and runs over the bottom.
  y = std::clamp(y, top, std::max(bottom - height, top));
  return {x, y, w, height};
}

std::vector<Rect> menu_row_rects(const Rect& frame, std::span<const MenuRowKind> kinds, const MenuMetrics& mm) {
  std::vector<Rect> out;
  out.reserve(kinds.size());
  float y = frame.y;
  for (MenuRowKind k : kinds) {
    const float h = menu_row_height(k, mm);
    out.push_back({frame.x, y, frame.w, h});
    y += h;
  }
  return out;
}

std::vector<Rect> menu_row_rects(const Rect& frame, size_t rows, const MenuMetrics& mm) {
  std::vector<Rect> out;
  out.reserve(rows);
  for (size_t i = 0; i < rows; ++i)
    out.push_back({frame.x, frame.y + mm.item_height * static_cast<float>(i), frame.w, mm.item_height});
  return out;
}

std::optional<size_t> menu_row_at(std::span<const Rect> rows, float x, float y) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].contains(x, y)) return i;
  return std::nullopt;
}

}  // namespace korvid::ui::dock
