// The frame-side lists every panel draws into, and the primitives that push into them.
//
// Sections: instance formats (RectInstance, TextureInstance, ImageDraw) · DrawList ·
// UiMetrics (the theme as drawing sees it) · primitives (fills, outlines, rounded boxes,
// panel frames, segments).
//
// All geometry is in the window's logical pixels, origin top-left, y downwards. Nothing here
// touches the GPU; the pipelines upload these records as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/render/color.h"

namespace korvid::ui::render {

// ---- instance formats -----------------------------------------------------------------

enum class ShapeMode : std::uint8_t { Rect = 0, Ellipse = 1, Capsule = 2, RoundedBox = 3 };

// One instance of the rect shader. For a capsule `pos` and `size` are the two end points and
// shape[1] the half width; for a rounded box shape[1] is the corner radius.
struct RectInstance {
  float pos[2];
  float size[2];
  float color[4];  // linear RGBA, alpha not premultiplied
  float shape[4];  // mode, parameter, 0, 0
};
static_assert(sizeof(RectInstance) == 48);
static_assert(offsetof(RectInstance, size) == 8);
static_assert(offsetof(RectInstance, color) == 16);
static_assert(offsetof(RectInstance, shape) == 32);

// One textured quad of the texture shader, made from an ImageDraw.
struct TextureInstance {
  float pos[2];
  float size[2];
  float uv0[2];
  float uv1[2];
  float shade_a[4];  // min_alpha, ratio, fade_min, columns
  float shade_b[4];  // scroll, 0, 0, 0
};
static_assert(sizeof(TextureInstance) == 64);
static_assert(offsetof(TextureInstance, shade_a) == 32);
static_assert(offsetof(TextureInstance, shade_b) == 48);

// One queued textured image (the heatmap raster), drawn between the rects queued before and
// after it.
struct ImageDraw {
  float shade_a[4] = {0, 1, 1, 1};
  float shade_b[4] = {0, 0, 0, 0};
  float pos[2] = {0, 0};
  float size[2] = {0, 0};
  float uv0[2] = {0, 0};
  float uv1[2] = {1, 1};
  std::uint64_t rect_index = 0;  // rects in the list when the image was queued
  std::uint64_t image_key = 0;   // key in the caller's raster map and the window's texture cache
  std::uint64_t version = 0;     // raster version; a change forces a re-upload
  std::uint32_t width = 0;       // raster size in texels
  std::uint32_t height = 0;
};

TextureInstance texture_instance_from(const ImageDraw& image);

// (x, y, width, height); a point is inside when x <= px < x + w and y <= py < y + h.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Minimum and maximum corner.
struct ClipRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// A part of the window whose content moves up or down as a whole (a list's rows): `origin` is
// where the content stands, in logical pixels, growing as it moves down. What is drawn wholly
// inside `area` moves with it; the next frame moves the pixels instead of drawing them again.
struct ScrollArea {
  ClipRect area;
  float origin = 0;
};

// ---- DrawList -------------------------------------------------------------------------

struct DrawList {
  std::vector<RectInstance> rects;         // drawing order: later over earlier
  std::vector<ImageDraw> images;           // drawing order
  std::array<float, 2> target_size{0, 0};  // window size, logical pixels
  std::optional<ClipRect> clip;            // every clipped push is intersected with it
  std::vector<ScrollArea> scrolls;

  static constexpr std::size_t kFirstFrameCapacity = 2048;

  // Empties the lists (keeping their allocations) and sets the size; no clip.
  void reset(float width, float height);
  // Queues an image after the rects pushed so far.
  void push_image(ImageDraw image);
};

// A bare instance with the given geometry, linear colour and shape (inline: every rectangle of a
// frame is made by it).
inline RectInstance make_rect_instance(float x, float y, float w, float h, const LinearColor& c,
                                       ShapeMode mode = ShapeMode::Rect, float param = 0.0f) {
  return RectInstance{{x, y}, {w, h}, {c.r, c.g, c.b, c.a}, {static_cast<float>(mode), param, 0.0f, 0.0f}};
}

// ---- UiMetrics ----------------------------------------------------------------------------

// The theme values drawing needs, in the order of the theme settings record; the settings
// layer fills it from its record.
struct ThemeValues {
  PackedRgba background = 0;
  PackedRgba panel_background = 0;
  PackedRgba border = 0;
  PackedRgba text_primary = 0;
  PackedRgba text_secondary = 0;
  PackedRgba text_muted = 0;
  PackedRgba bid_color = 0;
  PackedRgba bid_bar = 0;
  PackedRgba ask_color = 0;
  PackedRgba ask_bar = 0;
  PackedRgba mid_color = 0;
  PackedRgba trade_buy = 0;
  PackedRgba trade_sell = 0;
  PackedRgba connected = 0;
  PackedRgba disconnected = 0;
  PackedRgba warning = 0;
  float font_size_small = 11.0f;
  float font_size_normal = 13.0f;
  float row_height = 18.0f;
  float corner_radius = 6.0f;
};

struct UiMetrics {
  PackedRgba background, panel_background, border, text_primary, text_secondary, text_muted, bid_color, bid_bar,
      ask_color, ask_bar, mid_color, trade_buy, trade_sell, connected, disconnected, warning;
  PackedRgba header_fill;   // panel_background 5.5 % toward white
  PackedRgba control_fill;  // panel_background 6 % toward white
  PackedRgba accent;
  float font_size_small, font_size_normal, row_height;
  float corner_radius;  // 0..12, 6 when not finite
};

// The row metrics a DOM, a bubble DOM's ladder or a tape lays out with, in pixels: fonts, row,
// header band, horizontal and vertical padding, and the unit they scale by (the theme's at 1).
struct PanelLayoutMetrics {
  float font = 13, small_font = 11, row_height = 18, header_height = 18, pad_x = 6, pad_y = 4, scale = 1;
  friend bool operator==(const PanelLayoutMetrics&, const PanelLayoutMetrics&) = default;
};

// c + (255 - c) * f on red, green and blue, rounded half away from zero; alpha kept.
PackedRgba tint_toward_white(PackedRgba c, float f);
UiMetrics derive_header_style(const ThemeValues& theme);

// ---- primitives -----------------------------------------------------------------------

// std::fmax and std::fmin (a NaN gives way to the other value) without the library call they
// compile to: the clip runs for every rectangle of every frame (inline for the same reason).
inline float clip_nan_max(float a, float b) { return b != b ? a : a != a ? b : (a < b ? b : a); }
inline float clip_nan_min(float a, float b) { return b != b ? a : a != a ? b : (b < a ? b : a); }

// Intersects (x, y, w, h) with the list's clip; false when nothing is left.
inline bool clip_to_list(const DrawList& list, float& x, float& y, float& w, float& h) {
  if (!list.clip) return true;
  const ClipRect& c = *list.clip;
  // The rectangle keeps its own value where the clip holds a NaN.
  const float l = clip_nan_max(x, c.x0);
  const float t = clip_nan_max(y, c.y0);
  const float r = clip_nan_min(x + w, c.x1);
  const float b = clip_nan_min(y + h, c.y1);
  if (l >= r || b <= t) return false;
  x = l;
  y = t;
  w = r - l;
  h = b - t;
  return true;
}

void fill_rect_push(DrawList& list, const Rect& r, PackedRgba color);
void fill_rect_push_linear(DrawList& list, const Rect& r, const LinearColor& color);
void draw_panel_background(DrawList& list, const Rect& r, const UiMetrics& m);
void rounded_rect_push(DrawList& list, const Rect& r, float radius, PackedRgba color);
void ellipse_push(DrawList& list, const Rect& r, PackedRgba color);
void rect_outline_push(DrawList& list, float x, float y, float w, float h, const LinearColor& c);
void rect_outline_push_clipped(DrawList& list, float x, float y, float w, float h, const LinearColor& c);
void rect_outline_push_rgba8(const Rect& r, PackedRgba color, DrawList& list);
void window_border_push(DrawList& list, float width, float height, const LinearColor& c);
void rounded_rect_push_inner_border(DrawList& list, const Rect& r, float radius, PackedRgba fill, PackedRgba border);
void rounded_rect_push_outer_border(DrawList& list, float x, float y, float w, float h, float radius, PackedRgba fill,
                                    PackedRgba outline);
void rect_push_round_bottom(DrawList& list, const Rect& r, float radius, PackedRgba color);
void draw_panel_frame(DrawList& list, const Rect& r, float header_height, float radius, PackedRgba header,
                      PackedRgba body, PackedRgba border);
void draw_hover_tint(DrawList& list, const Rect& r, float radius, float px, float py);
void line_segment_push(DrawList& list, float x0, float y0, float x1, float y1, float thickness, const LinearColor& c);

}  // namespace korvid::ui::render
