#include "korvid/ui/input/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

int64_t wheel_steps(float d) {
  int64_t s = 0;
  if (std::isfinite(d)) {
    double r = std::round(static_cast<double>(d));
    s = r >= 9.2e18 ? std::numeric_limits<int64_t>::max() : r <= -9.2e18 ? std::numeric_limits<int64_t>::min()
                                                                       : static_cast<int64_t>(r);
  } else if (std::isinf(d)) {
    s = d > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  if (s == 0) s = d > 0 ? 1 : -1;
  return s;
}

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

std::optional<size_t> menu_row_at(const std::vector<MenuRowShape>& rows, float top, float row_h, float sep_h, float y) {
  float t = top;
  for (size_t i = 0; i < rows.size(); ++i) {
    float h = rows[i].separator ? sep_h : row_h;
    if (y >= t && y < t + h) return i;
    t += h;
  }
  return std::nullopt;
}

uint8_t window_edge_at(float x, float y, float w, float h) {
  uint8_t e = 0;
  if (x < 5) e |= 1;
  if (x > w - 5) e |= 2;
  if (y < 5) e |= 4;
  if (y > h - 5) e |= 8;
  return e;
}

std::optional<uint8_t> title_strip_hit(float x, float y, float w) {
  if (!(y >= 0 && y <= 28)) return std::nullopt;
  if (x >= w - 44) return 0;
  if (x >= w - 88) return 1;
  if (x >= w - 132) return 2;
  return 3;
}

std::optional<uint8_t> add_panel_row_at(float x, float y, uint32_t k) {
  const float x0 = 92.0f + 72.0f * static_cast<float>(k);
  if (!(x >= x0 && x < x0 + 120 && y >= 27 && y < 269)) return std::nullopt;
  auto row = static_cast<uint32_t>(std::floor((y - 27) / 22));
  if (row >= 11) return std::nullopt;
  return static_cast<uint8_t>(row);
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

}  // namespace korvid::ui::input
