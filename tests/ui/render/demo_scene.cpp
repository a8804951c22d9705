/*
 * Builds one fixed frame and lists the pixels expected from it. build fills the main list, the
 * image raster, the overlay and the text queues, while probes gives the expected colours at points
 * worked out from that geometry. The two must change together: moving a shape or altering the push
 * order in build makes the matching probes wrong. Partly covered and veiled pixels get their
 * colours from blend_srgb.
 */
#include "demo_scene.h"

#include <cmath>

namespace korvid::ui::render::demo {

namespace {

constexpr PackedRgba kRed = packed_rgba(255, 0, 0, 255);
constexpr PackedRgba kGreen = packed_rgba(0, 255, 0, 255);
constexpr PackedRgba kBlue = packed_rgba(0, 0, 255, 255);
constexpr PackedRgba kWhite = packed_rgba(255, 255, 255, 255);
constexpr PackedRgba kOrange = packed_rgba(255, 128, 0, 255);
constexpr PackedRgba kYellow = packed_rgba(255, 230, 0, 255);
constexpr PackedRgba kCyan = packed_rgba(0, 255, 255, 255);

float lin(std::uint8_t c) { return srgb_channel_to_linear(c); }

}  // namespace

// Blends in linear light and encodes the result back to sRGB, so half of 255 over 0 gives 188, not
// 128. The clamp comes before rounding so that the cast to a byte cannot wrap.
std::uint8_t blend_srgb(std::uint8_t a, std::uint8_t b, float t) {
  float l = lin(a) * t + lin(b) * (1 - t);
  float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255));
}

// Expects an empty overlay and empty text queues: only the main list is reset here, so a second
// call on the same objects would add the veil and the texts again.
void build(Scene& s, TextContext& text) {
  DrawList& l = s.main;
  l.reset(kWidth, kHeight);
  // Top row: the four shapes and the image.
  fill_rect_push(l, {20, 20, 60, 40}, kRed);
  ellipse_push(l, {100, 20, 60, 40}, kGreen);
  // With a width of 12 the edge lies at y = 46.5, the centre of pixel row 46, which is why the
  // probe there expects half coverage. The round end likewise reaches x = 256.5, the centre of
  // column 256.
  line_segment_push(l, 190.5f, 40.5f, 250.5f, 40.5f, 12, rgba_to_linear(kBlue));
  rounded_rect_push(l, {280, 20, 60, 40}, 12, kWhite);
  fill_rect_push(l, {355, 25, 20, 20}, kYellow);  // under the image
  ImageDraw im;
  im.pos[0] = 360;
  im.pos[1] = 20;
  im.size[0] = 80;
  im.size[1] = 40;
  // The same key as the entry in s.rasters below; the two have to agree.
  im.image_key = 7;
  im.version = 1;
  im.width = 2;
  im.height = 2;
  // The image remembers how many rectangles were pushed before it, so its place in this sequence
  // sets what lies under and over it.
  l.push_image(im);
  fill_rect_push(l, {430, 45, 20, 10}, kCyan);  // over the image

  // A panel with a header, as the dock draws every content panel.
  draw_panel_frame(l, {20, 90, 440, 130}, 22, 6, packed_rgba(39, 42, 50, 255), packed_rgba(26, 30, 38, 255),
                   packed_rgba(60, 66, 80, 255));
  fill_rect_push(l, {250, 160, 50, 30}, kOrange);  // under the overlay

  // Bottom row: mode edge cases pushed as raw instances.
  l.rects.push_back(make_rect_instance(20, 230, 40, 30, rgba_to_linear(kWhite), ShapeMode::Rect, 10));
  // Set after the instance is made, because the ShapeMode argument cannot express a value between
  // or beyond the named modes.
  l.rects.back().shape[0] = 4.0f;  // above 2.5: a rounded box
  l.rects.push_back(make_rect_instance(80, 230, 40, 30, rgba_to_linear(kWhite), ShapeMode::Rect, 10));
  l.rects.back().shape[0] = 0.4f;  // below 0.5: a plain rectangle
  // For a capsule both slots hold end points. Equal ends leave a disc of radius 2 around (160.5,
  // 245.5): pixel 162 has its centre exactly on the edge and pixel 163 lies a full pixel outside.
  l.rects.push_back(RectInstance{{160.5f, 245.5f}, {160.5f, 245.5f}, {1, 1, 1, 1}, {2, 2, 0, 0}});  // a disc
  // The radius of 100 has to end up as 10, half the height, which gives the stadium its round
  // ends.
  l.rects.push_back(make_rect_instance(200, 230, 60, 20, rgba_to_linear(kWhite), ShapeMode::RoundedBox, 100));

  // Row by row from the top: red, green, then blue, white. Drawn at 80 x 40, each texel covers 40
  // x 20 pixels.
  s.raster = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  s.rasters[7] = RasterImage{s.raster, 2, 2};

  // Overlay: a veil over the right part of the panel.
  s.overlay.push_back(make_rect_instance(240, 90, 220, 130, LinearColor{0, 0, 0, 0.5f}));

  // Texts: sans and mono on the main pass, one clipped, one under the veil, one on the overlay.
  push_text_run_at(text.queues, "Цена 1 234.50 Bid/Ask", 30, 114, 16, kWhite, std::nullopt);
  TextRun mono;
  mono.text = "Hack 0123 Объём";
  mono.x = 30;
  mono.y = 142;
  mono.size = 16;
  mono.color = kWhite;
  mono.monospace = true;
  text.queues.main.push_back(mono);
  // The clip ends at x = 130 in the middle of the text; kClippedBeyond starts at 131 to check that
  // nothing shows past it.
  push_text_run_at(text.queues, "Обрезанный текст за краем", 30, 178, 16, kWhite, ClipRect{20, 170, 130, 210});
  push_text_run_at(text.queues, "под вуалью WWWW", 252, 98, 16, kWhite, std::nullopt);
  TextRun over;
  over.text = "Оверлей overlay";
  over.x = 252;
  over.y = 130;
  over.size = 16;
  over.color = kYellow;
  over.bold = true;
  text_queue_push_overlay(text.queues, over);
}

std::vector<Probe> probes() {
  // Has to equal kBackground, since the half-covered probes blend over it.
  const std::uint8_t bg[3] = {18, 20, 26};
  // Half coverage over the background's channel i. These probes allow a tolerance of 3, as edge
  // coverage may differ slightly between renderers.
  auto half = [&](std::uint8_t c, int i) { return blend_srgb(c, bg[i], 0.5f); };
  return {
      {"background", 8, 8, 18, 20, 26, 1},
      {"rect inside", 50, 40, 255, 0, 0, 1},
      {"rect last column", 79, 40, 255, 0, 0, 1},
      {"rect outside edge", 80, 40, 18, 20, 26, 1},
      {"ellipse inside", 130, 40, 0, 255, 0, 1},
      {"ellipse box corner", 101, 21, 18, 20, 26, 1},
      {"capsule inside", 220, 40, 0, 0, 255, 1},
      {"capsule half-covered ramp", 220, 46, half(0, 0), half(0, 1), half(255, 2), 3},
      {"capsule beyond ramp", 220, 47, 18, 20, 26, 1},
      {"capsule round end", 256, 40, half(0, 0), half(0, 1), half(255, 2), 3},
      {"rounded box inside", 310, 40, 255, 255, 255, 1},
      {"rounded box corner", 281, 21, 18, 20, 26, 1},
      {"image top-left texel over the earlier rect", 365, 35, 255, 0, 0, 1},
      {"image top-right texel", 420, 30, 0, 255, 0, 1},
      {"image bottom-left texel", 380, 50, 0, 0, 255, 1},
      {"rect pushed after the image", 440, 50, 0, 255, 255, 1},
      {"overlay over a main rect", 275, 175, blend_srgb(255, 0, 0.5f), blend_srgb(128, 0, 0.5f), 0, 2},
      {"mode 4 is a rounded box", 20, 230, 18, 20, 26, 1},
      {"mode 0.4 is a plain rect", 80, 230, 255, 255, 255, 1},
      {"zero-length capsule centre", 160, 245, 255, 255, 255, 1},
      {"zero-length capsule at half width", 162, 245, half(255, 0), half(255, 1), half(255, 2), 3},
      {"zero-length capsule outside", 163, 245, 18, 20, 26, 1},
      {"stadium: radius clamped", 201, 240, 255, 255, 255, 2},
      {"stadium corner", 200, 230, 18, 20, 26, 1},
  };
}

}  // namespace korvid::ui::render::demo
