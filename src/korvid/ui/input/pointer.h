// The arithmetic of the pointer: wheel steps and zooms, click timing, menu rows, the press
// geometry of the window and its popups, and the window and divider drags. Logical px; rect
// tests include the left and top edges and exclude the right and bottom ones.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <optional>
#include <vector>

#include "korvid/ui/dock/menus_rows.h"

namespace korvid::ui::input {

// ---- Wheel ----

// A pixel scroll offset moved by a wheel delta; a delta or product that is not finite keeps it.
float wheel_pixel_offset(float offset, float d, float speed, float font);
// The Shift speed of the pixel-scrolled panels: the fast multiplier, at least 2.
float wheel_fast_speed(uint32_t scroll_fast_multiplier);

// The heatmap's time and price zooms (column count or group override, zoom 1..128).
struct HeatmapZoomView {
  uint32_t column_override = 0;
  uint32_t group_override = 0;
  float zoom = 1;
  uint32_t scroll = 0;
  bool live = true;
};
void wheel_zoom_width(HeatmapZoomView& v, float d, uint32_t visible_buckets);
void wheel_zoom_group(HeatmapZoomView& v, float d, uint32_t price_group);

// The tape's pixel offset kept within its built rows: 0..row_height * (rows - visible).
float tape_scroll_clamp(float offset, float row_height, uint64_t rows, uint64_t visible);

// ---- Click timing ----

inline constexpr uint64_t kDoubleClickMs = 400;
// Where the places differ on the edges of the one interval: whether a click exactly 400 ms on
// still counts, and whether a clock that went back counts as a double click.
struct DoubleClickEdges {
  bool at_400_ms = false;
  bool clock_back = true;
};
inline bool is_double_click(uint64_t now_ms, uint64_t last_ms, DoubleClickEdges edges = {}) {
  if (now_ms < last_ms) return edges.clock_back;
  const uint64_t gap = now_ms - last_ms;
  return edges.at_400_ms ? gap <= kDoubleClickMs : gap < kDoubleClickMs;
}

// ---- Menus ----


// ---- Press geometry ----

// Edge resize direction within 5 px of a window edge: bit 1 west, 2 east, 4 north, 8 south.
uint8_t window_edge_at(float x, float y, float w, float h);
// A press and release of the instrument label less than 4 px apart is a click.
bool label_click(float px, float py, float rx, float ry);
// The header tab list: none outside it; else the row and whether the close cell was hit.
struct TabListHit {
  size_t row = 0;
  bool close = false;
};
std::optional<TabListHit> tab_list_hit(float hx, float hy, float hw, size_t tabs, float x, float y);

// ---- Drags ----

// A window drag: none while the cursor stays within 4 logical px of the press; else the new
// outer position kept on the monitor (80 px visible across, top edge above bottom - 40).
struct ScreenRect {
  int32_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
};
struct WindowDragStep {
  int32_t x = 0, y = 0;
};
std::optional<WindowDragStep> window_drag_step(double dx, double dy, double scale, bool moved, int32_t start_x,
                                               int32_t start_y, int32_t outer_w, const std::optional<ScreenRect>& monitor);
// The monitor of a screen point: the first containing it (edges in), else the work area, else
// the first monitor; none when nothing is known.
std::optional<ScreenRect> drag_monitor(const std::vector<ScreenRect>& monitors, const std::optional<ScreenRect>& work,
                                       double x, double y);
// The divider's new fraction of its split, 0.05..0.95; none for a split 1 px or less.
std::optional<float> divider_fraction(float pos, float start, float extent);
// A panel press becomes a dock drag once the cursor moved 4 px.
inline bool drag_threshold_passed(float dx, float dy) { return dx * dx + dy * dy >= 16.0f; }


// ---- Cursor icons ----

enum class CursorIcon : uint8_t { Default, Grab, Grabbing, EwResize, NsResize, NwseResize, NeswResize };
// The resize icon within 5 px of the window's edges (w, h: the logical client size); none
// elsewhere. Exactly 5 px from an edge is inside.
std::optional<CursorIcon> edge_cursor_icon(float x, float y, float w, float h);

// ---- Menus: hover and press over stacked rows ----

struct MenuItemShape {
  enum class Kind : uint8_t { Separator, Action, Submenu, Inert };
  Kind kind = Kind::Action;
  uint64_t action = 0;
  std::vector<MenuItemShape> children;  // Submenu
};
struct MenuHover {
  uint8_t state = 0;  // 0 open without hover, 1 a row hovered, 2 closed
  size_t row = 0;
  bool submenu_open = false;
  size_t submenu_row = 0;
  friend bool operator==(const MenuHover&, const MenuHover&) = default;
};
struct MenuShape {
  std::vector<MenuItemShape> items;
  float x = 0, y = 0, w = 0, h = 0;
  dock::MenuMetrics metrics = {};  // the row heights of the menu piece
  MenuHover hover;
  // Where a submenu must stay (the window's logical rect); none: anywhere.
  std::optional<dock::Rect> container = std::nullopt;
};
// The submenu's rect: beside the parent row, as tall as its rows, placed by the menu piece
// (flipped left and moved up where the container would cut it).
std::optional<std::array<float, 4>> menu_submenu_rect(const MenuShape& m);
// The hover after a cursor move; true when a redraw is due.
bool menu_hover_step(MenuShape& m, float x, float y);
// What a press does.
struct MenuPress {
  enum class Kind : uint8_t { Close, OpenSubmenu, Run, Stay };
  Kind kind = Kind::Close;
  uint64_t action = 0;  // Run
  size_t row = 0;       // OpenSubmenu
  friend bool operator==(const MenuPress&, const MenuPress&) = default;
};
MenuPress menu_press(const MenuShape& m, float x, float y);

// ---- Heatmap drag ----

struct HeatmapDragStep {
  uint32_t offset = 0;
  uint64_t reference = 0;
};
// 3 px of vertical travel move the price window one step (up when the cursor goes up); the
// horizontal travel scrolls by the column width at the press.
HeatmapDragStep heatmap_drag_step(float x, float y, float press_x, float press_y, float column_width,
                                  uint32_t scroll_at_press, uint64_t reference_at_press, uint64_t step);

// ---- Chart drags (the chart panel's view fields) ----

// The indicator pane share in percent, 5..40; none for a column without a positive height.
std::optional<uint32_t> chart_pane_share(float top, float bottom, float y);
// The price range after a price-axis drag: widened by e^((y - press) / 200), at most e^3.
std::optional<std::pair<double, double>> chart_price_axis_range(double low, double high, float press_y, float y);
// The visible bars after a time-axis drag: e^(dx / -120) times those at the press, 8..600.
std::optional<uint32_t> chart_time_axis_bars(float press_x, float x, uint32_t bars_at_press);

// ---- Bubble DOM, screener, colour picker, notes ----

// Splitter fractions: 2 between the side bands, 1 (narrow or wide), 0 the footprint.
std::optional<float> bubble_splitter_fraction(uint8_t splitter, bool narrow, float x, float left, float right,
                                              float body_x, float body_w);
// The footprint band's width after a drag, 24..200 (not finite: 24).
float bubble_footprint_width(float band_right, float x, float grab);

}  // namespace korvid::ui::input
