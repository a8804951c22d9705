/*
 * Draws small icons by appending capsule and ellipse instances to a DrawList's rects. Each icon
 * first fits a square into its rectangle, converts the colour to linear once, and places its
 * strokes as fractions of the square's side, with minimum sizes that keep small icons legible.
 * Strokes normally go through icon_stroke_push and discs through disc_push, which apply different
 * clip rules; the check mark and the unculled chevron go straight to stroke_raw. Later pushes land
 * later in the list, so call order is list order.
 */
#include "korvid/ui/render/icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvid::ui::render {
namespace {

constexpr float kHalf = 0.7f;

// A capsule stores its two end points where other shapes store position and size, and its half
// width in the slot after the mode. Code reading `size` must look at the mode first.
render::RectInstance capsule(float x0, float y0, float x1, float y1, float hw, const LinearColor& c) {
  return render::RectInstance{
      {x0, y0}, {x1, y1}, {c.r, c.g, c.b, c.a}, {static_cast<float>(render::ShapeMode::Capsule), hw, 0, 0}};
}

void stroke_raw(DrawList& list, float x0, float y0, float x1, float y1, float hw, const LinearColor& c) {
  list.rects.push_back(capsule(x0, y0, x1, y1, hw, c));
}

// The disc rule: pushed only when its box lies wholly in the clip grown by 0.5 px.
void disc_push(DrawList& list, float px, float py, float r, const LinearColor& c) {
  const float x = px - r, y = py - r, d = 2 * r;
  if (list.clip) {
    const render::ClipRect& k = *list.clip;
    // The test is written as a negated "fits", so a NaN coordinate fails the comparisons and the
    // disc is dropped. Unlike a stroke, a disc that is partly outside isn't pushed at all.
    if (!(x >= k.x0 - 0.5f && y >= k.y0 - 0.5f && x + d <= k.x1 + 0.5f && y + d <= k.y1 + 0.5f)) return;
  }
  list.rects.push_back(render::make_rect_instance(x, y, d, d, c, render::ShapeMode::Ellipse));
}

}  // namespace

IconSquare icon_square(const Rect& r) {
  float s = std::isnan(r.h) ? r.w : std::fmin(r.w, r.h);
  // The lower limit is applied last, so a zero or negative side still gives 1. A 20 x 16 rectangle
  // at the origin gets side 12, left 4, top 2 and centre (10, 8).
  s = std::fmax(std::fmin(s, 12.0f), 1.0f);
  IconSquare q;
  q.s = s;
  q.left = r.x + (r.w - s) / 2;
  q.top = r.y + (r.h - s) / 2;
  q.cx = q.left + s / 2;
  q.cy = q.top + s / 2;
  return q;
}

void icon_stroke_push(DrawList& list, float x0, float y0, float x1, float y1, float hw, const LinearColor& c) {
  // Comes before the clip test because fmin and fmax ignore a NaN operand, so the box could look
  // valid.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if (list.clip) {
    const render::ClipRect& k = *list.clip;
    const float bx0 = std::fmin(x0, x1) - hw, by0 = std::fmin(y0, y1) - hw;
    const float bx1 = std::fmax(x0, x1) + hw, by1 = std::fmax(y0, y1) + hw;
    // Strict comparisons: a stroke whose box just touches the clip edge is kept.
    if (bx1 < k.x0 || by1 < k.y0 || bx0 > k.x1 || by0 > k.y1) return;
  }
  stroke_raw(list, x0, y0, x1, y1, hw, c);
}

void draw_icon_chevron_down(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  // At side 12 the arms reach 2.88 across and 1.56 up and down. At side 8 the width is held at 2,
  // as 0.24 * 8 is only 1.92.
  const float dx = std::fmax(0.24f * q.s, 2.0f), dy = std::fmax(0.13f * q.s, 1.0f);
  // Both strokes share the tip at cy + dy; y grows downwards.
  icon_stroke_push(list, q.cx - dx, q.cy - dy, q.cx, q.cy + dy, kHalf, c);
  icon_stroke_push(list, q.cx, q.cy + dy, q.cx + dx, q.cy - dy, kHalf, c);
}

void draw_icon_chevron_up(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  const float dx = std::fmax(0.24f * q.s, 2.0f), dy = std::fmax(0.13f * q.s, 1.0f);
  icon_stroke_push(list, q.cx - dx, q.cy + dy, q.cx, q.cy - dy, kHalf, c);
  icon_stroke_push(list, q.cx, q.cy - dy, q.cx + dx, q.cy + dy, kHalf, c);
}

void draw_icon_chevron_right(bool unculled, DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  // The down chevron's two factors with the axes swapped, so both have the same proportions.
  const float ax = std::fmax(0.13f * q.s, 1.0f), ay = std::fmax(0.24f * q.s, 2.0f);
  // The two functions have the same signature, so one pointer covers both cases.
  auto push = unculled ? stroke_raw : icon_stroke_push;
  push(list, q.cx - ax, q.cy - ay, q.cx + ax, q.cy, kHalf, c);
  push(list, q.cx + ax, q.cy, q.cx - ax, q.cy + ay, kHalf, c);
}

void draw_icon_close_x(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  // Inset of the ends from the square's corners: 2.04 at side 12.
  const float i = std::fmax(0.17f * q.s, 1.0f);
  icon_stroke_push(list, q.left + i, q.top + i, q.left + q.s - i, q.top + q.s - i, kHalf, c);
  icon_stroke_push(list, q.left + q.s - i, q.top + i, q.left + i, q.top + q.s - i, kHalf, c);
}

void draw_icon_check(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  const float x1 = q.left + 0.18f * q.s, y1 = q.top + 0.52f * q.s;
  const float x2 = q.left + 0.42f * q.s, y2 = q.top + 0.76f * q.s;
  const float x3 = q.left + 0.84f * q.s, y3 = q.top + 0.26f * q.s;
  // The strokes meet at the low point (x2, y2). At side 12, relative to the square's corner, they
  // run (2.16, 6.24) to (5.04, 9.12) to (10.08, 3.12).
  stroke_raw(list, x1, y1, x2, y2, 0.805f, c);
  stroke_raw(list, x2, y2, x3, y3, 0.805f, c);
}

void draw_icon_more(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  const float rad = std::fmin(std::fmax(0.11f * q.s, 1.2f), 2.0f);
  // Spacing follows the radius. At side 12 the radius is 1.32, the outer centres sit 4.22 from the
  // middle, and gaps of 1.58 remain between the dots. Each dot is clipped separately, so some may
  // vanish while others stay.
  for (float k : {-3.2f, 0.0f, 3.2f}) disc_push(list, q.cx + k * rad, q.cy, rad, c);
}

void draw_icon_gear(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  // R is the reach of the teeth and t the radius of the ring they grow from: 5.3 and about 3.5 at
  // side 12.
  const float R = std::fmax(q.s / 2 - 0.7f, 1.0f), t = 0.66f * R;
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int k = 0; k < 12; ++k) {
    // The ring is twelve chords of 30 degrees each; the last ends at a full turn, where the first
    // began.
    const float a0 = 2 * kPi * static_cast<float>(k) / 12, a1 = 2 * kPi * static_cast<float>(k + 1) / 12;
    icon_stroke_push(list, q.cx + t * std::cos(a0), q.cy + t * std::sin(a0), q.cx + t * std::cos(a1),
                     q.cy + t * std::sin(a1), kHalf, c);
  }
  // Eight teeth, one every 45 degrees, run outwards from the ring with a thicker stroke.
  for (int j = 0; j < 8; ++j) {
    const float a = 2 * kPi * static_cast<float>(j) / 8;
    icon_stroke_push(list, q.cx + t * std::cos(a), q.cy + t * std::sin(a), q.cx + R * std::cos(a),
                     q.cy + R * std::sin(a), 0.84f, c);
  }
  disc_push(list, q.cx, q.cy, 0.22f * R, c);
}

void draw_icon_star(DrawList& list, const Rect& r, PackedRgba color) {
  const auto q = icon_square(r);
  const auto c = render::rgba_to_linear(color);
  const float o = q.s / 2, in = 0.42f * o;
  constexpr float kPi = std::numbers::pi_v<float>;
  float px[10], py[10];
  for (int i = 0; i < 10; ++i) {
    // Starts at -90 degrees, straight up, and moves 36 degrees a step. Even corners are the points
    // and odd ones the notches: radii 6 and 2.52 at side 12.
    const float a = static_cast<float>(i) * kPi / 5 - kPi / 2;
    const float rad = i % 2 == 0 ? o : in;
    px[i] = q.cx + rad * std::cos(a);
    py[i] = q.cy + rad * std::sin(a);
  }
  // The modulo joins corner 9 back to corner 0 and closes the outline.
  for (int i = 0; i < 10; ++i) icon_stroke_push(list, px[i], py[i], px[(i + 1) % 10], py[(i + 1) % 10], kHalf, c);
}

}  // namespace korvid::ui::render
