#include "korvid/ui/input/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/settings/chart.h"

namespace korvid::ui::input {

namespace {

uint32_t round_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(std::llround(v));
}

int32_t round_i32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

float wheel_pixel_offset(float offset, float d, float speed, float font) {
  float next = offset - speed * font * d;
  return std::isfinite(next) ? next : offset;
}

float wheel_fast_speed(uint32_t m) { return static_cast<float>(std::max<uint32_t>(m, 2)); }

void wheel_zoom_width(HeatmapZoomView& v, float d, uint32_t visible_buckets) {
  if (d == 0 || !std::isfinite(d)) return;
  uint32_t c = v.column_override != 0 ? v.column_override : visible_buckets;
  const float n = static_cast<float>(std::clamp<uint32_t>(c, 8, 400));
  float w = d > 0 ? std::min(n / std::pow(1.15f, d), n - 1) : std::max(n * std::pow(1.15f, -d), n + 1);
  uint32_t m = std::clamp<uint32_t>(std::max<uint32_t>(round_u32(w), 1), 8, 400);
  if (m == static_cast<uint32_t>(n)) return;
  if (!v.live) v.scroll = round_u32(static_cast<double>(m) * v.scroll / static_cast<double>(n));
  v.column_override = m;
}

void wheel_zoom_group(HeatmapZoomView& v, float d, uint32_t price_group) {
  if (d == 0 || !std::isfinite(d)) return;
  const uint32_t g = std::clamp<uint32_t>(price_group, 1, 100);
  const uint32_t c = std::max<uint32_t>(round_u32(std::fabs(d)), 1);
  auto store = [&](uint64_t f) {
    if (f < 2) f = 1;
    f = std::min<uint64_t>(f, 4294967295u);
    v.group_override = f == g ? 0 : static_cast<uint32_t>(f);
  };
  if (d > 0) {
    uint32_t k = v.group_override != 0 ? v.group_override : std::min<uint32_t>(price_group, 100);
    if (k < 2) {
      float z = std::isfinite(v.zoom) ? std::clamp(v.zoom, 1.0f, 128.0f) : 1.0f;
      v.zoom = std::min(z * std::pow(1.15f, static_cast<float>(c)), 128.0f);
    } else {
      store(k > c ? k - c : 0);
    }
    return;
  }
  if (std::isfinite(v.zoom) && v.zoom > 1) {
    v.zoom = std::max(std::min(v.zoom, 128.0f) / std::pow(1.15f, static_cast<float>(c)), 1.0f);
  } else {
    store(static_cast<uint64_t>(v.group_override != 0 ? v.group_override : g) + c);
  }
}

float tape_scroll_clamp(float offset, float row_height, uint64_t rows, uint64_t visible) {
  if (!std::isfinite(offset) || !(row_height > 0) || !std::isfinite(row_height)) return 0;
  double top = static_cast<double>(row_height) * static_cast<double>(rows > visible ? rows - visible : 0);
  return static_cast<float>(std::clamp(static_cast<double>(offset), 0.0, top));
}

uint8_t window_edge_at(float x, float y, float w, float h) {
  uint8_t e = 0;
  if (x < 5) e |= 1;
  if (x > w - 5) e |= 2;
  if (y < 5) e |= 4;
  if (y > h - 5) e |= 8;
  return e;
}

bool label_click(float px, float py, float rx, float ry) {
  float dx = rx - px, dy = ry - py;
  return dx * dx + dy * dy < 16.0f;
}

std::optional<TabListHit> tab_list_hit(float hx, float hy, float hw, size_t tabs, float x, float y) {
  const float x0 = std::max(hx + hw - 200, hx), y0 = hy + 22;
  if (!(x >= x0 && x < x0 + 200 && y >= y0 && y < y0 + 22.0f * static_cast<float>(tabs))) return std::nullopt;
  auto row = std::min(static_cast<size_t>(std::floor((y - y0) / 22)), tabs - 1);
  return TabListHit{row, x >= x0 + 168};
}

std::optional<ScreenRect> drag_monitor(const std::vector<ScreenRect>& monitors, const std::optional<ScreenRect>& work,
                                       double x, double y) {
  for (const ScreenRect& m : monitors) {
    if (x >= m.x && x <= static_cast<double>(m.x) + m.w && y >= m.y && y <= static_cast<double>(m.y) + m.h) return m;
  }
  if (work) return work;
  if (!monitors.empty()) return monitors.front();
  return std::nullopt;
}

std::optional<WindowDragStep> window_drag_step(double dx, double dy, double scale, bool moved, int32_t sx, int32_t sy,
                                               int32_t outer_w, const std::optional<ScreenRect>& monitor) {
  if (!moved && (4 * scale) * (4 * scale) > dx * dx + dy * dy) return std::nullopt;
  int64_t x = round_i32(static_cast<double>(sx) + dx), y = round_i32(static_cast<double>(sy) + dy);
  if (monitor) {
    const int64_t left = int64_t{monitor->x} - outer_w + 80, right = int64_t{monitor->x} + monitor->w - 80;
    x = left < right ? std::clamp(x, left, right) : left;
    const int64_t top = monitor->y, bottom = int64_t{monitor->y} + monitor->h - 40;
    y = top < bottom ? std::clamp(y, top, bottom) : top;
  }
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return WindowDragStep{c(x), c(y)};
}

std::optional<float> divider_fraction(float pos, float start, float extent) {
  if (!(extent > 1)) return std::nullopt;
  float f = (pos - start) / extent;
  if (std::isnan(f)) return std::nullopt;
  return std::clamp(f, 0.05f, 0.95f);
}


std::optional<CursorIcon> edge_cursor_icon(float x, float y, float w, float h) {
  const float r = w - 5, b = h - 5;
  if (x < 5) return y < 5 ? CursorIcon::NwseResize : y > b ? CursorIcon::NeswResize : CursorIcon::EwResize;
  if (x > r) return y < 5 ? CursorIcon::NeswResize : y > b ? CursorIcon::NwseResize : CursorIcon::EwResize;
  if (y < 5 || y > b) return CursorIcon::NsResize;
  return std::nullopt;
}

namespace {

std::vector<dock::MenuRowKind> row_kinds(const std::vector<MenuItemShape>& items) {
  std::vector<dock::MenuRowKind> out;
  out.reserve(items.size());
  for (const MenuItemShape& i : items)
    out.push_back(i.kind == MenuItemShape::Kind::Separator ? dock::MenuRowKind::Separator
                  : i.kind == MenuItemShape::Kind::Submenu ? dock::MenuRowKind::Submenu
                                                           : dock::MenuRowKind::Action);
  return out;
}

// The rows of `items` stacked from the frame's top, by the menu piece.
std::optional<size_t> row_in(const std::vector<MenuItemShape>& items, const dock::Rect& frame,
                             const dock::MenuMetrics& mm, float x, float y) {
  const std::vector<dock::MenuRowKind> kinds = row_kinds(items);
  return dock::menu_row_at(dock::menu_row_rects(frame, kinds, mm), x, y);
}

bool inside(float x, float y, float rx, float ry, float rw, float rh) {
  return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}

}  // namespace

std::optional<std::array<float, 4>> menu_submenu_rect(const MenuShape& m) {
  if (!m.hover.submenu_open || m.hover.submenu_row >= m.items.size()) return std::nullopt;
  const MenuItemShape& parent = m.items[m.hover.submenu_row];
  if (parent.kind != MenuItemShape::Kind::Submenu) return std::nullopt;
  const dock::Rect menu{m.x, m.y, m.w, m.h};
  const float top = dock::menu_row_rects(menu, row_kinds(m.items), m.metrics)[m.hover.submenu_row].y;
  const float h = dock::menu_rows_height(row_kinds(parent.children), m.metrics);
  const dock::Rect r = m.container ? dock::menu_submenu_place(menu, top, h, *m.container)
                                   : dock::Rect{m.x + m.w, top, m.w, h};
  return std::array<float, 4>{r.x, r.y, r.w, r.h};
}

bool menu_hover_step(MenuShape& m, float x, float y) {
  const MenuHover before = m.hover;
  MenuHover& h = m.hover;
  if (auto sub = menu_submenu_rect(m); sub && inside(x, y, (*sub)[0], (*sub)[1], (*sub)[2], (*sub)[3])) {
    h.state = h.submenu_open ? 1 : 0;
    h.row = h.submenu_row;
  } else if (inside(x, y, m.x, m.y, m.w, m.h)) {
    if (auto r = row_in(m.items, {m.x, m.y, m.w, m.h}, m.metrics, x, y)) {
      h = {1, *r, m.items[*r].kind == MenuItemShape::Kind::Submenu, *r};
    } else {
      h = {0, m.items.size(), false, m.items.size()};
    }
  } else {
    h.state = 0;
    h.submenu_open = false;
  }
  return before.state != h.state || before.submenu_open != h.submenu_open ||
         (h.state == 1 && before.row != h.row) || (h.submenu_open && before.submenu_row != h.submenu_row);
}

MenuPress menu_press(const MenuShape& m, float x, float y) {
  using K = MenuItemShape::Kind;
  auto outcome = [](const MenuItemShape& item, bool in_submenu, size_t row) -> MenuPress {
    switch (item.kind) {
      case K::Action: return {MenuPress::Kind::Run, item.action, row};
      case K::Submenu: return in_submenu ? MenuPress{} : MenuPress{MenuPress::Kind::OpenSubmenu, 0, row};
      case K::Separator:
      case K::Inert: return {MenuPress::Kind::Stay, 0, row};
    }
    return {};
  };
  if (auto sub = menu_submenu_rect(m); sub && inside(x, y, (*sub)[0], (*sub)[1], (*sub)[2], (*sub)[3])) {
    const auto& children = m.items[m.hover.submenu_row].children;
    if (auto r = row_in(children, {(*sub)[0], (*sub)[1], (*sub)[2], (*sub)[3]}, m.metrics, x, y))
      return outcome(children[*r], true, *r);
    return {};
  }
  if (inside(x, y, m.x, m.y, m.w, m.h)) {
    if (auto r = row_in(m.items, {m.x, m.y, m.w, m.h}, m.metrics, x, y)) return outcome(m.items[*r], false, *r);
  }
  return {};
}

HeatmapDragStep heatmap_drag_step(float x, float y, float press_x, float press_y, float cw, uint32_t scroll_at_press,
                                  uint64_t reference_at_press, uint64_t step) {
  HeatmapDragStep out;
  out.offset = scroll_at_press;
  if (std::isfinite(cw) && cw != 0) {
    const double o = static_cast<double>(x - press_x) / cw + scroll_at_press;
    if (std::isfinite(o)) out.offset = round_u32(o);
  }
  step = std::max<uint64_t>(step, 1);
  const double n = std::round(static_cast<double>(y - press_y) / -3.0);
  int64_t k = std::isfinite(n) ? static_cast<int64_t>(std::clamp(n, -9.0e18, 9.0e18)) : 0;
  // reference + k * step, saturated, at least one step.
  unsigned __int128 delta = static_cast<unsigned __int128>(k < 0 ? -static_cast<__int128>(k) : k) * step;
  unsigned __int128 r = reference_at_press;
  if (k >= 0) {
    r += delta;
    if (r > UINT64_MAX) r = UINT64_MAX;
  } else {
    r = delta >= r ? 0 : r - delta;
  }
  out.reference = std::max<uint64_t>(static_cast<uint64_t>(r), step);
  return out;
}

std::optional<uint32_t> chart_pane_share(float top, float bottom, float y) {
  const float h = bottom - top;
  if (!std::isfinite(h) || !(h > 0)) return std::nullopt;
  const double share = std::min<double>(h, std::max<double>(0, bottom - y)) / h * 100.0;
  uint32_t s = round_u32(share);
  if (s <= settings::kVolumeShareMin) s = settings::kVolumeShareMin;
  if (s > settings::kVolumeShareMax) s = settings::kVolumeShareMax;
  return s;
}

std::optional<std::pair<double, double>> chart_price_axis_range(double low, double high, float press_y, float y) {
  const double w = high - low;
  if (!std::isfinite(w) || w == 0) return std::nullopt;
  double d = static_cast<double>(y - press_y) / 200.0;
  if (std::isnan(d)) return std::nullopt;
  d = std::clamp(d, -3.0, 3.0);
  const double mid = (low + high) * 0.5, half = w * std::exp(d) * 0.5;
  return std::pair{mid - half, mid + half};
}

std::optional<uint32_t> chart_time_axis_bars(float press_x, float x, uint32_t bars_at_press) {
  const float dx = x - press_x;
  if (!std::isfinite(dx)) return std::nullopt;
  uint32_t n = round_u32(std::exp(static_cast<double>(dx) / -120.0) * bars_at_press);
  return n < 9 ? 8u : std::min<uint32_t>(n, 600);
}

std::optional<float> bubble_splitter_fraction(uint8_t splitter, bool narrow, float x, float left, float right,
                                              float body_x, float body_w) {
  if (!std::isfinite(x)) return std::nullopt;
  if (splitter == 2) {
    if (!(right - left > 0)) return std::nullopt;
    return std::clamp((right - x) / (right - left), 0.25f, 0.75f);
  }
  if (!(body_w > 0)) return std::nullopt;
  if (splitter == 1) {
    return narrow ? std::clamp((x - body_x) / body_w, 0.15f, 0.8f) : std::clamp((body_x + body_w - x) / body_w, 0.12f, 0.45f);
  }
  return std::clamp((x - body_x) / body_w, 0.12f, 0.72f);
}

float bubble_footprint_width(float band_right, float x, float grab) {
  const float w = std::max(band_right - (x - grab), 0.0f);
  if (!std::isfinite(w)) return 24;
  return std::clamp(std::round(w), 24.0f, 200.0f);
}

}  // namespace korvid::ui::input
