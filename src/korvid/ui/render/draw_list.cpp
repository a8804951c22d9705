/*
 * Turns fills, outlines, rounded boxes, panel frames and line segments into RectInstance records
 * appended to a DrawList. Order of appending is order of painting, so borders are made by pushing
 * a full box in the border colour and then a smaller fill over it. Most primitives go through
 * push_plain or push_rounded, which cut the box to the list's clip first; rect_outline_push and
 * window_border_push ignore the clip, and line_segment_push only uses it to drop whole segments.
 * Images sit in their own list and remember their place among the rects.
 */
#include "korvid/ui/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid::ui::render {

// Carries over only what the shader reads; the raster's key, version and size and the rect index
// stay behind in the ImageDraw.
TextureInstance texture_instance_from(const ImageDraw& im) {
  TextureInstance t{};
  t.pos[0] = im.pos[0];
  t.pos[1] = im.pos[1];
  t.size[0] = im.size[0];
  t.size[1] = im.size[1];
  t.uv0[0] = im.uv0[0];
  t.uv0[1] = im.uv0[1];
  t.uv1[0] = im.uv1[0];
  t.uv1[1] = im.uv1[1];
  for (int i = 0; i < 4; ++i) {
    t.shade_a[i] = im.shade_a[i];
    t.shade_b[i] = im.shade_b[i];
  }
  return t;
}

void DrawList::reset(float width, float height) {
  rects.clear();
  images.clear();
  scrolls.clear();
  target_size = {width, height};
  clip.reset();
}

void DrawList::push_image(ImageDraw image) {
  // Overwrites any index the caller set. With 3 rects queued it becomes 3: the image covers rects
  // 0 to 2 and lies under rect 3.
  image.rect_index = rects.size();
  images.push_back(image);
}

PackedRgba tint_toward_white(PackedRgba c, float f) {
  auto ch = [f](std::uint8_t v) -> std::uint8_t {
    float fv = static_cast<float>(v);
    float t = fv + (255.0f - fv) * f;
    t = std::round(t);
    // An f outside 0..1 can push the value past a byte, so it is clamped before the cast. With f =
    // 0.055 a channel of 20 gives 32.925, stored as 33.
    t = std::clamp(t, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(t);
  };
  return packed_rgba(ch(rgba_red(c)), ch(rgba_green(c)), ch(rgba_blue(c)), rgba_alpha(c));
}

UiMetrics derive_header_style(const ThemeValues& t) {
  UiMetrics m{};
  m.background = t.background;
  m.panel_background = t.panel_background;
  m.border = t.border;
  m.text_primary = t.text_primary;
  m.text_secondary = t.text_secondary;
  m.text_muted = t.text_muted;
  m.bid_color = t.bid_color;
  m.bid_bar = t.bid_bar;
  m.ask_color = t.ask_color;
  m.ask_bar = t.ask_bar;
  m.mid_color = t.mid_color;
  m.trade_buy = t.trade_buy;
  m.trade_sell = t.trade_sell;
  m.connected = t.connected;
  m.disconnected = t.disconnected;
  m.warning = t.warning;
  // Both fills are derived from the panel background and so follow the theme, while accent is the
  // same for every theme.
  m.header_fill = tint_toward_white(t.panel_background, 0.055f);
  m.control_fill = tint_toward_white(t.panel_background, 0.06f);
  m.accent = packed_rgba(91, 140, 255, 255);
  m.font_size_small = t.font_size_small;
  m.font_size_normal = t.font_size_normal;
  m.row_height = t.row_height;
  // The finite test comes first because std::clamp would hand a NaN straight through.
  m.corner_radius = std::isfinite(t.corner_radius) ? std::clamp(t.corner_radius, 0.0f, 12.0f) : 6.0f;
  return m;
}

namespace {

// Limits the radius to half the shorter side: 15 on a 40 x 20 box becomes 10. A negative or
// non-finite radius gives square corners.
float clamp_radius(float radius, float w, float h) {
  if (!std::isfinite(radius)) return 0.0f;
  float half = std::fmin(w, h) * 0.5f;
  return std::fmax(std::fmin(radius, half), 0.0f);
}

void push_plain(DrawList& list, float x, float y, float w, float h, const LinearColor& c) {
  // With no clip set, clip_to_list accepts any size, even zero or negative, so callers that may
  // hold an empty box have to test it themselves.
  if (!clip_to_list(list, x, y, w, h)) return;
  list.rects.push_back(make_rect_instance(x, y, w, h, c));
}

void push_rounded(DrawList& list, float x, float y, float w, float h, float radius, const LinearColor& c) {
  if (!clip_to_list(list, x, y, w, h)) return;
  // clip_to_list has already changed w and h, so the radius is limited by the size that is left
  // after clipping.
  list.rects.push_back(make_rect_instance(x, y, w, h, c, ShapeMode::RoundedBox, clamp_radius(radius, w, h)));
}

void push_edges(DrawList& list, float x, float y, float w, float h, const LinearColor& c, bool clipped) {
  auto edge = [&](float ex, float ey, float ew, float eh) {
    if (clipped) {
      // Each edge is clipped by itself, so an edge outside the clip disappears and no new edge
      // appears along the clip's border.
      push_plain(list, ex, ey, ew, eh, c);
    } else {
      list.rects.push_back(make_rect_instance(ex, ey, ew, eh, c));
    }
  };
  if (w > 0) {
    edge(x, y, w, 1);
    edge(x, y + h - 1, w, 1);
  }
  if (h > 0) {
    edge(x, y, 1, h);
    edge(x + w - 1, y, 1, h);
  }
}

}  // namespace

void fill_rect_push_linear(DrawList& list, const Rect& r, const LinearColor& color) {
  // A side under one pixel, or one that is NaN, is widened to 1, so a very thin fill still shows
  // as a line.
  push_plain(list, r.x, r.y, std::fmax(r.w, 1.0f), std::fmax(r.h, 1.0f), color);
}

void fill_rect_push(DrawList& list, const Rect& r, PackedRgba color) {
  fill_rect_push_linear(list, r, rgba_to_linear(color));
}

void draw_panel_background(DrawList& list, const Rect& r, const UiMetrics& m) {
  fill_rect_push(list, r, m.panel_background);
}

void rounded_rect_push(DrawList& list, const Rect& r, float radius, PackedRgba color) {
  push_rounded(list, r.x, r.y, r.w, r.h, radius, rgba_to_linear(color));
}

void ellipse_push(DrawList& list, const Rect& r, PackedRgba color) {
  float x = r.x, y = r.y, w = r.w, h = r.h;
  if (!clip_to_list(list, x, y, w, h)) return;
  list.rects.push_back(make_rect_instance(x, y, w, h, rgba_to_linear(color), ShapeMode::Ellipse));
}

void rect_outline_push(DrawList& list, float x, float y, float w, float h, const LinearColor& c) {
  push_edges(list, x, y, w, h, c, false);
}

void rect_outline_push_clipped(DrawList& list, float x, float y, float w, float h, const LinearColor& c) {
  push_edges(list, x, y, w, h, c, true);
}

void rect_outline_push_rgba8(const Rect& r, PackedRgba color, DrawList& list) {
  push_edges(list, r.x, r.y, r.w, r.h, rgba_to_linear(color), true);
}

void window_border_push(DrawList& list, float width, float height, const LinearColor& c) {
  // Written as a negated test so that a NaN size is refused too.
  if (!(width > 1 && height > 1)) return;
  list.rects.push_back(make_rect_instance(0, 0, width, 1, c));
  list.rects.push_back(make_rect_instance(0, height - 1, width, 1, c));
  list.rects.push_back(make_rect_instance(0, 0, 1, height, c));
  list.rects.push_back(make_rect_instance(width - 1, 0, 1, height, c));
}

void rounded_rect_push_inner_border(DrawList& list, const Rect& r, float radius, PackedRgba fill, PackedRgba border) {
  // The border goes down first and the fill then covers all but a one-pixel ring. For 100 x 40
  // with radius 6 the fill is 98 x 38 with radius 5, which keeps both curves concentric.
  if (r.w > 0 && r.h > 0) push_rounded(list, r.x, r.y, r.w, r.h, radius, rgba_to_linear(border));
  // The inner box is pushed even when the clip dropped the outer one.
  push_rounded(list, r.x + 1, r.y + 1, std::fmax(r.w - 2, 1.0f), std::fmax(r.h - 2, 1.0f), std::fmax(radius - 1, 0.0f),
               rgba_to_linear(fill));
}

void rounded_rect_push_outer_border(DrawList& list, float x, float y, float w, float h, float radius, PackedRgba fill,
                                    PackedRgba outline) {
  // The outline grows outwards, so the fill keeps its full size. The two tests are separate: a box
  // of zero width still gets its outline, two pixels wide, but no fill.
  if (w + 2 > 0 && h + 2 > 0) push_rounded(list, x - 1, y - 1, w + 2, h + 2, radius + 1, rgba_to_linear(outline));
  if (w > 0 && h > 0) push_rounded(list, x, y, w, h, radius, rgba_to_linear(fill));
}

void rect_push_round_bottom(DrawList& list, const Rect& r, float radius, PackedRgba color) {
  LinearColor c = rgba_to_linear(color);
  // The radius may take the whole height but only half the width: 50 on a 40 x 30 box becomes 20.
  float rr = std::fmax(std::fmin(std::fmin(radius, r.h), r.w * 0.5f), 0.0f);
  // A radius under half a pixel is drawn as a single plain rect, and an empty box then pushes
  // nothing.
  if (rr < 0.5f) {
    if (r.w > 0 && r.h > 0) push_plain(list, r.x, r.y, r.w, r.h, c);
    return;
  }
  if (r.w > 0) push_plain(list, r.x, r.y, r.w, std::fmax(r.h - rr, 1.0f), c);
  push_rounded(list, r.x, r.y + std::fmax(r.h - rr, 0.0f), std::fmax(r.w, 1.0f), std::fmax(rr, 1.0f), rr, c);
}

void draw_panel_frame(DrawList& list, const Rect& r, float header_height, float radius, PackedRgba header,
                      PackedRgba body, PackedRgba border) {
  float o = std::fmax(std::fmin(std::fmin(radius, r.h * 0.5f), r.w * 0.5f), 0.0f);
  // Less than a pixel of header, or a NaN, means a frame with the body alone.
  if (!(header_height >= 1)) {
    rounded_rect_push_inner_border(list, r, o, body, border);
    return;
  }
  LinearColor lh = rgba_to_linear(header), lb = rgba_to_linear(body), lo = rgba_to_linear(border);
  // The header always leaves at least one pixel of the frame's height. For a 200 x 100 frame with
  // header 24 and radius 6, a is 24, ri is 5, iw is 198 and hh is 23.
  float a = std::fmax(std::fmin(header_height, r.h - 1), 0.0f);
  float ri = std::fmax(o - 1, 0.0f);
  float iw = std::fmax(r.w - 2, 1.0f);
  // The whole box in the border colour; the pieces inset by one pixel leave it visible as the
  // outline.
  push_rounded(list, r.x, r.y, r.w, r.h, o, lo);
  float hh = std::fmax(a - 1, 1.0f);
  push_rounded(list, r.x + 1, r.y + 1, iw, hh, ri, lh);
  float sq = std::fmin(ri, hh);
  // Squares off the header's lower corners, which the rounded box above has rounded too. In the
  // example it fills rows 19 to 23 below r.y.
  if (sq > 0) push_plain(list, r.x + 1, r.y + 1 + std::fmax(hh - ri, 0.0f), iw, sq, lh);
  float hb = std::fmax(r.h - 1 - a, 1.0f);
  float hs = std::fmax(hb - ri, 0.0f);
  if (hs > 0) push_plain(list, r.x + 1, r.y + a, iw, hs, lb);
  push_rounded(list, r.x + 1, r.y + a + hs, iw, std::fmax(ri, 1.0f), ri, lb);
  // Comes last because it paints the dividing line over the header's bottom row, row 23 in the
  // example.
  push_plain(list, r.x + 1, r.y + a - 1, iw, 1, lo);
}

void draw_hover_tint(DrawList& list, const Rect& r, float radius, float px, float py) {
  // The pointer is tested against the whole box; the clip only trims what is then pushed.
  if (r.w < 1 || r.h < 1 || !r.contains(px, py)) return;
  push_rounded(list, r.x, r.y, r.w, r.h, radius, LinearColor{1, 1, 1, 10.0f / 255.0f});
}

void line_segment_push(DrawList& list, float x0, float y0, float x1, float y1, float thickness, const LinearColor& c) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Refuses a NaN thickness as well as zero and negative ones.
  if (!(thickness > 0)) return;
  // Every value is a number here: std::min and std::max, not the library's fmin and fmax.
  float h = thickness / 2;
  if (list.clip) {
    const ClipRect& k = *list.clip;
    float bx0 = std::min(x0, x1) - h, by0 = std::min(y0, y1) - h;
    float bx1 = std::max(x0, x1) + h, by1 = std::max(y0, y1) + h;
    // The segment is dropped only when its bounds lie wholly outside, and is otherwise pushed
    // uncut, since a capsule stores end points and trimming them would move its round ends. From
    // (10, 10) to (50, 10) at thickness 2 the bounds end at y = 11, so a clip starting at y = 12
    // drops it.
    if (bx1 < k.x0 || by1 < k.y0 || bx0 > k.x1 || by0 > k.y1) return;
  }
  // The half width is at least 0.25, so a thickness of 0.2 is drawn as 0.5.
  list.rects.push_back(RectInstance{
      {x0, y0}, {x1, y1}, {c.r, c.g, c.b, c.a}, {static_cast<float>(ShapeMode::Capsule), std::max(h, 0.25f), 0, 0}});
}

}  // namespace korvid::ui::render
