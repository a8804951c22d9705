// The menu piece's geometry, shared by every menu of the program and by the input layer's
// hover and press over menus: row heights, the rows' rectangles, the row under a point, the
// menu's width and where a submenu opens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dock {

using render::Rect;

// The variant numbers of a context-menu item (0 Heading .. 5 Disabled); Zoom is the panel
// menu's "− 100 % +" row.
enum class MenuRowKind : uint8_t { Heading = 0, Separator = 1, Action = 2, Toggle = 3, Submenu = 4, Disabled = 5, Zoom = 6 };

struct MenuMetrics {
  float font_size = 13, item_height = 22, separator_height = 7, pad_left = 8, label_indent = 16, chevron_size = 14,
        check_size = 6, min_width = 160, max_width = 320, margin = 4;
};

// A separator's height by the metrics, every other row's the item height.
float menu_row_height(MenuRowKind kind, const MenuMetrics& mm = {});
// The height of `rows` plain rows.
float menu_rows_height(size_t rows, const MenuMetrics& mm = {});
// The height of rows of these kinds.
float menu_rows_height(std::span<const MenuRowKind> kinds, const MenuMetrics& mm = {});
// The width of every menu: its widest label (none without a text layer to measure with) plus the
// room of the check mark, the paddings and the chevron, held to the metrics' min..max width.
float menu_width(std::optional<float> widest, const MenuMetrics& mm = {});
// The same, then held to the window's logical width less 8 (never below 1).
float menu_width_in_window(std::optional<float> widest, float window_w, const MenuMetrics& mm = {});
// A submenu of `height` beside its parent menu at its row's top: right of the menu, left of it
// where the container's right edge would cut it, moved up at the bottom, kept 4 px inside.
Rect menu_submenu_place(const Rect& menu, float row_top, float height, const Rect& container);
// The rows' rectangles, top to bottom from the frame's top.
std::vector<Rect> menu_row_rects(const Rect& frame, std::span<const MenuRowKind> kinds, const MenuMetrics& mm = {});
// `rows` plain rows of the item height.
std::vector<Rect> menu_row_rects(const Rect& frame, size_t rows, const MenuMetrics& mm = {});
// The row whose rectangle holds the point; none outside every row.
std::optional<size_t> menu_row_at(std::span<const Rect> rows, float x, float y);

}  // namespace korvid::ui::dock
