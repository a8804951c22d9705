// A window that draws only what a frame changes must show, after any sequence of frames, the
// very pixels of a window that draws every frame whole.
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "gl_env.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/text/text_engine.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::render {
namespace {

constexpr PackedRgba kClear = packed_rgba(18, 20, 26, 255);

// A small scene of rects of every shape, texts, an image and overlay rects, changed a little
// (or a lot) between frames.
struct Scene {
  std::vector<RectInstance> rects, overlay;
  std::vector<TextRun> texts, overlay_texts;
  ImageDraw image;
  std::size_t image_at = 0;
  std::vector<std::uint8_t> raster;
  PackedRgba clear = kClear;
  std::vector<ScrollArea> scrolls;
};

RectInstance random_rect(std::mt19937& rng, float w, float h) {
  std::uniform_real_distribution<float> x(-10, w), y(-10, h), side(1, 90), c(0, 1);
  const auto mode = static_cast<ShapeMode>(rng() % 4);
  const float alpha = rng() % 2 ? 1.0f : c(rng);
  RectInstance r = make_rect_instance(x(rng), y(rng), side(rng), side(rng), LinearColor{c(rng), c(rng), c(rng), alpha},
                                      mode, mode == ShapeMode::Capsule ? 0.5f + c(rng) * 4 : c(rng) * 10);
  if (mode == ShapeMode::Capsule) {  // end points
    r.size[0] = r.pos[0] + side(rng) - 45;
    r.size[1] = r.pos[1] + side(rng) - 45;
  }
  return r;
}

TextRun random_text(std::mt19937& rng, float w, float h) {
  static const char* kWords[] = {"Стакан", "BTCUSDT", "12 345.50", "Лента", "Ask 101.0", "Заявка #7", "Wy"};
  std::uniform_real_distribution<float> x(-20, w), y(-10, h), c(0, 255);
  TextRun t;
  t.text = kWords[rng() % 7];
  t.x = x(rng);
  t.y = y(rng);
  t.size = 9.0f + static_cast<float>(rng() % 10);
  t.color = packed_rgba(static_cast<uint8_t>(c(rng)), static_cast<uint8_t>(c(rng)), static_cast<uint8_t>(c(rng)), 255);
  t.monospace = rng() % 2 == 0;
  if (rng() % 3 == 0) t.clip = ClipRect{t.x + 5, t.y, t.x + 40, t.y + 12};
  return t;
}

Scene random_scene(std::mt19937& rng, float w, float h) {
  Scene s;
  s.rects.push_back(make_rect_instance(0, 0, w, h, rgba_to_linear(packed_rgba(30, 32, 40, 255))));  // becomes the clear
  for (int i = 0; i < 60; ++i) s.rects.push_back(random_rect(rng, w, h));
  for (int i = 0; i < 4; ++i) s.overlay.push_back(random_rect(rng, w, h));
  for (int i = 0; i < 25; ++i) s.texts.push_back(random_text(rng, w, h));
  for (int i = 0; i < 3; ++i) s.overlay_texts.push_back(random_text(rng, w, h));
  s.raster.resize(8 * 8 * 4);
  for (auto& b : s.raster) b = static_cast<std::uint8_t>(rng());
  s.image.image_key = 1;
  s.image.version = 1;
  s.image.width = s.image.height = 8;
  s.image.pos[0] = w * 0.5f;
  s.image.pos[1] = h * 0.25f;
  s.image.size[0] = w * 0.3f;
  s.image.size[1] = h * 0.4f;
  s.image_at = 30;
  return s;
}

// One change of the kind live data makes (a few records), or now and then one that touches
// everything (theme, clear colour, a new image).
void change(Scene& s, std::mt19937& rng, float w, float h) {
  switch (rng() % 9) {
    case 0: s.rects[1 + rng() % (s.rects.size() - 1)] = random_rect(rng, w, h); break;
    case 1: s.rects[1 + rng() % (s.rects.size() - 1)].color[3] = 0.5f; break;
    case 2: s.texts[rng() % s.texts.size()] = random_text(rng, w, h); break;
    case 3: s.texts[rng() % s.texts.size()].text = std::to_string(rng() % 100000); break;
    case 4:
      s.raster[rng() % s.raster.size()] ^= 0xff;
      ++s.image.version;
      break;
    case 5: s.overlay[rng() % s.overlay.size()] = random_rect(rng, w, h); break;
    case 6: s.overlay_texts[rng() % s.overlay_texts.size()] = random_text(rng, w, h); break;
    case 7:
      if (rng() % 4 == 0) {
        s.clear = packed_rgba(static_cast<uint8_t>(rng()), 20, 26, 255);
        s.rects.erase(s.rects.begin());  // the clear shows
      }
      break;
    default:
      if (rng() % 2) s.rects.push_back(random_rect(rng, w, h));
      else if (s.rects.size() > 3) s.rects.pop_back();
      break;
  }
}

class KeptFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    text = text_context_new(TextGpuOptions{});
  }
  void TearDown() override {
    if (gpu) gpu_make_current(*gpu, nullptr);
    windows.clear();
    text.reset();
  }

  OsWindow& offscreen(std::uint32_t w, std::uint32_t h) {
    auto r = os_window_new_offscreen(*gpu, w, h);
    EXPECT_TRUE(r) << r.error().message;
    windows.push_back(std::make_unique<OsWindow>(std::move(r).value()));
    return *windows.back();
  }

  // Two windows alone (those before are dropped): one drawn in part, one drawn whole every frame.
  std::pair<OsWindow&, OsWindow&> list_windows(std::uint32_t w, std::uint32_t h) {
    windows.clear();
    OsWindow& partial = offscreen(w, h);
    OsWindow& full = offscreen(w, h);
    full.redraw_everything = true;
    return {partial, full};
  }

  // A shown OS window of the shared device; none when SDL makes no window.
  OsWindow* os_window(const char* title, int w, int h) {
    SdlWindowHandle sdl = sdl_window_create(title, w, h, false);
    if (!sdl) return nullptr;
    auto made = os_window_try_new(sdl, *gpu, true, true);
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return nullptr;
    windows.push_back(std::make_unique<OsWindow>(std::move(made).value()));
    return windows.back().get();
  }

  // Draws the scene into each window (the same prepared text) and returns their pixels, read
  // back from each when `capture`.
  std::vector<std::vector<std::uint8_t>> draw(const Scene& s, float lw, float lh, bool capture = true) {
    DrawList l;
    l.reset(lw, lh);
    for (std::size_t i = 0; i < s.rects.size(); ++i) {
      if (i == std::min(s.image_at, s.rects.size())) l.push_image(s.image);
      l.rects.push_back(s.rects[i]);
    }
    if (s.image_at >= s.rects.size()) l.push_image(s.image);
    l.scrolls = s.scrolls;
    RasterMap rasters{{1, RasterImage{s.raster, 8, 8}}};
    text->queues.main = s.texts;
    text->queues.overlay = s.overlay_texts;
    text_prepare_frame(*text, lw, lh);
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& w : windows) {
      w->capture_next_frame = capture;
      window_render(*w, *gpu, s.clear, l, s.overlay, text.get(), rasters);
      out.push_back(w->captured);
    }
    return out;
  }

  const GpuContext* gpu = nullptr;
  std::vector<std::unique_ptr<OsWindow>> windows;
  std::unique_ptr<TextContext> text;
};

// The first differing pixel, for the failure message.
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t w,
                             std::size_t channels = 4) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "at (" + std::to_string(i / channels % w) + ", " + std::to_string(i / channels / w) + "): " +
             std::to_string(a[i]) + " and " + std::to_string(b[i]);
  return "none";
}

TEST_F(KeptFrame, PartialFramesMatchFullRedrawsPixelForPixel) {
  struct Case {
    std::uint32_t w, h;
    float scale;
    unsigned seed;
  };
  for (const Case c : {Case{320, 200, 1.0f, 1}, Case{300, 190, 1.0f, 7}, Case{400, 260, 2.0f, 3},
                       Case{333, 221, 1.5f, 11}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " scale " << c.scale);
    windows.clear();
    OsWindow& partial = offscreen(c.w, c.h);
    OsWindow& full = offscreen(c.w, c.h);
    full.redraw_everything = true;
    std::mt19937 rng(c.seed);
    const float lw = static_cast<float>(c.w) / c.scale, lh = static_cast<float>(c.h) / c.scale;
    Scene s = random_scene(rng, lw, lh);
    for (int frame = 0; frame < 60; ++frame) {
      if (frame == 30) {  // a resize in the middle: both start again
        for (auto& w : windows) window_resize_surface(*w, c.w, c.h + 8, *gpu);
      }
      const float h = frame >= 30 ? static_cast<float>(c.h + 8) / c.scale : lh;
      const int changes = rng() % 5 == 0 ? 0 : 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < changes; ++i) change(s, rng, lw, h);
      if (frame % 4 == 3) s.texts[static_cast<std::size_t>(frame) % s.texts.size()].color ^= 0x00ff00u;  // colour alone
      auto px = draw(s, lw, h);
      ASSERT_EQ(px[0], px[1]) << "frame " << frame << ": " << first_difference(px[0], px[1], c.w);
    }
    // Most frames changed a few records: they drew part of the window.
    EXPECT_GT(partial.kept.partial_frames, 20u);
    EXPECT_EQ(full.kept.partial_frames, 0u);
  }
}

TEST_F(KeptFrame, OnlyTheChangedTilesAreDrawnAgain) {
  OsWindow& w = offscreen(320, 200);
  std::mt19937 rng(5);
  Scene s = random_scene(rng, 320, 200);
  s.texts.clear();
  s.overlay.clear();
  s.overlay_texts.clear();
  draw(s, 320, 200);
  EXPECT_EQ(w.kept.pixels_drawn, 320u * 200u);  // the first frame draws everything
  draw(s, 320, 200);
  EXPECT_EQ(w.kept.pixels_drawn, 0u);  // the same frame draws nothing
  s.rects.push_back(make_rect_instance(40, 40, 10, 10, LinearColor{1, 0, 0, 1}));
  draw(s, 320, 200);
  EXPECT_EQ(w.kept.pixels_drawn, 32u * 32u);  // one tile (the square and its margin lie in it)
  s.clear = packed_rgba(200, 0, 0, 255);
  s.rects.erase(s.rects.begin());
  draw(s, 320, 200);
  EXPECT_EQ(w.kept.pixels_drawn, 320u * 200u);
}

TextRun list_text(std::string text, float x, float y, PackedRgba color, bool mono) {
  TextRun t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.size = 12;
  t.color = color;
  t.monospace = mono;
  return t;
}

// A frame counts the pixels it hands each pass inside the boxes it draws: the clear is a fill cut
// where opaque fills cover it, a rect under a later opaque one is cut to what stays visible, and
// every pixel of the boxes is written once by an opaque pass.
TEST_F(KeptFrame, EachPassCountsThePixelsItShadesInTheBoxes) {
  OsWindow& w = offscreen(200, 100);
  Scene s;
  s.rects = {make_rect_instance(10, 10, 100, 50, LinearColor{0.2f, 0.3f, 0.4f, 1}),    // A: cut by D to 10..60
             make_rect_instance(50, 20, 100, 45, LinearColor{0.9f, 0.1f, 0.1f, 0.5f}), // B: cut by D to two 10-px ends
             make_rect_instance(150, 60, 20, 20, LinearColor{0.1f, 0.9f, 0.1f, 1}, ShapeMode::Ellipse),
             make_rect_instance(60, 0, 80, 100, LinearColor{0.5f, 0.5f, 0.1f, 1})};   // D
  s.raster.assign(8 * 8 * 4, 200);
  s.image.image_key = 1;
  s.image.version = 1;
  s.image.width = s.image.height = 8;
  s.image.pos[0] = 170;
  s.image.size[0] = s.image.size[1] = 20;
  s.image_at = s.rects.size();
  draw(s, 200, 100, false);
  const PassPixels first = w.kept.pixels;
  EXPECT_EQ(first.boxes, 20000u);
  EXPECT_EQ(first.clear, 0u);
  // Clear pieces 9 100, A 2 500, D 8 000: the image lies on the clear and hides it, written unblended.
  EXPECT_EQ(first.opaque, 20000u - 400u);
  EXPECT_EQ(first.blended, 900u + 400u);
  EXPECT_EQ(first.image, 400u);
  EXPECT_EQ(first.glyphs, 0u);
  EXPECT_EQ(first.moved, 0u);
  // B changes: only its tiles are drawn, and each pass counts what falls inside them.
  s.rects[1].color[0] = 0.4f;
  draw(s, 200, 100, false);
  const PassPixels second = w.kept.pixels;
  EXPECT_EQ(second.boxes, 128u * 96u);
  EXPECT_EQ(second.boxes, w.kept.pixels_drawn);
  EXPECT_EQ(second.opaque, second.boxes);
  EXPECT_EQ(second.blended, 900u + 10u * 20u);  // the ellipse's quad reaches 10 columns into the box
  EXPECT_EQ(second.image, 0u);
  // A text run: its glyph quads, within the box of its line.
  s.texts.push_back(list_text("Лента 12 345", 20, 70, packed_rgba(230, 230, 230, 255), false));
  draw(s, 200, 100, false);
  EXPECT_GT(w.kept.pixels.glyphs, 100u);
  EXPECT_LT(w.kept.pixels.glyphs, 120u * 20u);
  EXPECT_EQ(w.kept.pixels_total.boxes, first.boxes + second.boxes + w.kept.pixels.boxes);
}

// The scene's 8 x 8 raster as an image over (x, y, w, h).
ImageDraw scene_image(float x, float y, float w, float h) {
  ImageDraw im;
  im.image_key = 1;
  im.version = 1;
  im.width = im.height = 8;
  im.pos[0] = x;
  im.pos[1] = y;
  im.size[0] = w;
  im.size[1] = h;
  return im;
}

// A rect queued before an image, away from it, changes the image's place in the list but not
// its pixels: the frame draws the rect's tiles alone, and shows what a whole redraw shows.
TEST_F(KeptFrame, AnImageIsNotDrawnAgainForRectsQueuedBeforeItElsewhere) {
  auto [partial, full] = list_windows(200, 100);
  Scene s;
  s.rects = {make_rect_instance(10, 10, 30, 20, LinearColor{0.2f, 0.3f, 0.4f, 1})};
  s.raster.assign(8 * 8 * 4, 200);
  s.image = scene_image(150, 40, 40, 40);
  s.image_at = s.rects.size();
  draw(s, 200, 100, false);
  for (int i = 0; i < 3; ++i) {
    s.rects.push_back(make_rect_instance(10, 40 + 15 * static_cast<float>(i), 30, 10, LinearColor{0.6f, 0.2f, 0.2f, 0.7f}));
    s.image_at = s.rects.size();
    const auto px = draw(s, 200, 100);
    ASSERT_EQ(px[0], px[1]) << "frame " << i << ": " << first_difference(px[0], px[1], 200);
    EXPECT_EQ(partial.kept.pixels.image, 0u) << "frame " << i;
    EXPECT_LE(partial.kept.pixels_drawn, 64u * 64u) << "frame " << i;
  }
}


// Boxes far apart draw under their own scissors, so their draws interleave: each program is taken
// once for all of them, and a rounded panel whose outline misses the boxes is a plain fill there
// (its bands draw nothing in them). The picture is a whole redraw's.
TEST_F(KeptFrame, BoxesApartShareEachProgramAndShowWhatAWholeRedrawShows) {
  auto [partial, full] = list_windows(400, 300);
  Scene s;
  s.rects = {make_rect_instance(4, 4, 392, 292, rgba_to_linear(packed_rgba(40, 44, 52, 255)), ShapeMode::RoundedBox, 10)};
  const float corners[4][2] = {{40, 40}, {300, 40}, {40, 220}, {300, 220}};
  for (const auto& c : corners) {
    s.rects.push_back(make_rect_instance(c[0], c[1], 30, 14, rgba_to_linear(packed_rgba(90, 20, 20, 255))));
    s.rects.push_back(make_rect_instance(c[0] + 10, c[1] + 6, 30, 14, LinearColor{0.1f, 0.6f, 0.9f, 0.5f}));
    s.texts.push_back(list_text("12 345.5", c[0], c[1] + 24, packed_rgba(230, 230, 230, 255), true));
  }
  s.raster.assign(8 * 8 * 4, 0);
  s.image_at = s.rects.size();
  draw(s, 400, 300, false);
  // Every corner changes: four boxes, none near another.
  for (std::size_t i = 1; i < s.rects.size(); i += 2) s.rects[i].color[1] = 0.5f;
  for (TextRun& t : s.texts) t.text = "12 346.0";
  const auto px = draw(s, 400, 300);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 400);
  EXPECT_LT(partial.kept.pixels_drawn, 400u * 300u / 4);
  // The fills and the translucent rects in each box: two programs in all, not two a box (or a
  // third for the panel's bands).
  EXPECT_GE(partial.kept.pixels.draws, 8u);
  EXPECT_EQ(partial.kept.pixels.switches, 2u);
}

// A ladder's column changes in every row: the frame hands the driver that column's glyphs, not
// the rows' other cells queued between them, and shows what a whole redraw shows.
TEST_F(KeptFrame, AColumnChangingInEveryRowDrawsThatColumnsGlyphs) {
  auto [partial, full] = list_windows(400, 320);
  Scene s;
  s.rects = {make_rect_instance(0, 0, 400, 320, rgba_to_linear(packed_rgba(30, 32, 40, 255)))};
  s.raster.assign(8 * 8 * 4, 0);
  s.image_at = s.rects.size();
  constexpr int kRows = 18, kCells = 4;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCells; ++c)
      s.texts.push_back(list_text("12 345.5", 10.0f + 95.0f * c, 6.0f + 17.0f * r, packed_rgba(230, 230, 230, 255), true));
  draw(s, 400, 320, false);
  for (int r = 0; r < kRows; ++r) s.texts[static_cast<std::size_t>(r * kCells + 2)].text = "12 346.0";
  const auto px = draw(s, 400, 320);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 400);
  EXPECT_LT(partial.kept.pixels_drawn, 400u * 320u / 2);
  // Eight quads a cell at most ("12 346.0" without its space): the column's and the bridged
  // few, not the row's three other cells between each two.
  EXPECT_GE(partial.kept.pixels.glyph_quads, 7u * kRows);
  EXPECT_LE(partial.kept.pixels.glyph_quads, 8u * kRows + 4u * kRows);
  EXPECT_GE(full.kept.pixels.glyph_quads, 7u * kRows * kCells);  // a whole redraw: every cell
}

// Opaque fills with nothing blended drawn before them under their pixels go out as bytes, the
// sRGB encoding off: those inside an opaque rounded box (its bands leave them alone), and in a
// box an image does not reach, those queued after the image. The pictures stay a whole redraw's.
TEST_F(KeptFrame, OpaqueFillsWithNothingBlendedUnderThemGoOutAsBytes) {
  auto [partial, full] = list_windows(200, 100);
  // The frames here are small: with the window's floor they would go without the switch.
  partial.kept.bytes_min_pixels = full.kept.bytes_min_pixels = 0;
  Scene s;
  s.rects = {make_rect_instance(0, 0, 100, 100, rgba_to_linear(packed_rgba(40, 44, 52, 255)), ShapeMode::RoundedBox, 6),
             make_rect_instance(20, 20, 40, 20, rgba_to_linear(packed_rgba(90, 20, 20, 255))),
             // A button, too small to be cut, and its mark.
             make_rect_instance(110, 40, 30, 50, rgba_to_linear(packed_rgba(60, 60, 80, 255)), ShapeMode::RoundedBox, 4),
             make_rect_instance(115, 50, 10, 10, rgba_to_linear(packed_rgba(200, 200, 90, 255))),
             make_rect_instance(150, 60, 30, 30, rgba_to_linear(packed_rgba(20, 90, 20, 255)))};
  s.raster.assign(8 * 8 * 4, 200);
  s.image = scene_image(110, 5, 20, 15);
  s.image_at = 4;  // the last fill is queued after the image
  auto px = draw(s, 200, 100);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 200);
  // A whole frame: the fill queued after the image is the only opaque one drawn encoded.
  // The mark over the button's uncut inside is drawn twice; the image hides the clear under it.
  EXPECT_EQ(partial.kept.pixels.opaque, 20000u + 10u * 10u - 20u * 15u);
  EXPECT_EQ(partial.kept.pixels.bytes, 19800u - 30u * 30u);
  // Only the last fill changes: its box lies away from the image.
  s.rects[4] = make_rect_instance(150, 60, 30, 30, rgba_to_linear(packed_rgba(20, 20, 90, 255)));
  px = draw(s, 200, 100);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 200);
  EXPECT_GT(partial.kept.pixels.boxes, 0u);
  EXPECT_LT(partial.kept.pixels.boxes, 20000u);
  EXPECT_EQ(partial.kept.pixels.bytes, partial.kept.pixels.opaque);
  EXPECT_GE(partial.kept.pixels.opaque, partial.kept.pixels.boxes);
  EXPECT_EQ(full.kept.pixels.bytes, 19800u - 30u * 30u);
  // Under the floor the same fills are drawn encoded, to the same picture.
  partial.kept.bytes_min_pixels = full.kept.bytes_min_pixels = 19800u - 30u * 30u + 1;
  s.rects[4] = make_rect_instance(150, 60, 30, 30, rgba_to_linear(packed_rgba(20, 90, 90, 255)));
  px = draw(s, 200, 100);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 200);
  EXPECT_EQ(full.kept.pixels.bytes, 0u);
  EXPECT_GT(full.kept.pixels.opaque, 0u);
}

// An image drawn over the fill it lies on, then blended by the target once a rect between them
// moves onto its corner, is drawn again whole: the kept picture is a whole redraw's.
TEST_F(KeptFrame, AnImageThatStopsLyingOnItsFillIsDrawnAgainWhole) {
  auto [partial, full] = list_windows(200, 100);
  Scene s;
  s.rects = {make_rect_instance(10, 10, 180, 80, rgba_to_linear(packed_rgba(40, 90, 160, 255))),
             make_rect_instance(185, 5, 1, 1, LinearColor{1, 1, 1, 0})};  // away from the image
  s.raster.resize(8 * 8 * 4);
  for (std::size_t i = 0; i < s.raster.size(); ++i) s.raster[i] = static_cast<std::uint8_t>(i * 37 + 5);
  s.image = scene_image(20, 15, 160, 70);
  s.image_at = 2;
  auto px = draw(s, 200, 100);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 200);
  s.rects[1].pos[0] = 20;  // now on the image's corner
  s.rects[1].pos[1] = 15;
  px = draw(s, 200, 100);
  EXPECT_EQ(partial.kept.pixels.image, 160u * 70u);
  ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], 200);
}

// A list whose rows move down as new ones come on top, as a tape's do: its rows, striped by their
// place, bars, fills and texts, under a background and column lines over its whole height, a
// scroll thumb, a menu over it now and then, a row that changes, a draw that crosses its edge.
struct ListScene {
  struct Row {
    std::string text;
    float bar = 0;
    PackedRgba color = 0;
    bool big = false;
  };
  std::vector<Row> rows;  // newest first
  float origin = 0;
  bool menu = false, crossing = false, stripes = true;
  float row_h = 18;
  int seq = 0;
};

ListScene::Row list_row(std::mt19937& rng, int n) {
  ListScene::Row r;
  r.text = std::to_string(10000 + n) + " " + std::to_string(rng() % 1000) + ".5";
  r.bar = static_cast<float>(rng() % 100) / 100.0f;
  r.color = rng() % 2 ? packed_rgba(40, 200, 90, 255) : packed_rgba(220, 60, 60, 255);
  r.big = rng() % 7 == 0;
  return r;
}

Scene list_frame(const ListScene& L, float w, float h) {
  Scene s;
  const LinearColor bg = rgba_to_linear(packed_rgba(30, 32, 40, 255));
  s.rects.push_back(make_rect_instance(0, 0, w, h, bg));
  const float left = 10, top = 30, right = w - 10, bottom = h - 6;
  s.rects.push_back(make_rect_instance(left, 8, right - left, 16, rgba_to_linear(packed_rgba(50, 52, 60, 255))));
  s.texts.push_back(list_text("Time Price Qty", left + 4, 10, packed_rgba(160, 160, 170, 255), false));
  for (float x : {left + 70, left + 150})  // column lines over the list's whole height
    s.rects.push_back(make_rect_instance(x, top - 4, 1, bottom - top + 10, rgba_to_linear(packed_rgba(70, 70, 80, 255))));
  const auto n = static_cast<std::size_t>((bottom - top) / L.row_h) + 1;
  for (std::size_t i = 0; i < std::min(n, L.rows.size()); ++i) {
    const ListScene::Row& r = L.rows[i];
    const float y = top + static_cast<float>(i) * L.row_h;
    if (y + L.row_h > bottom) break;
    if (L.stripes && i % 2 == 0)
      s.rects.push_back(make_rect_instance(left, y, right - left, L.row_h, LinearColor{1, 1, 1, 0.04f}));
    s.rects.push_back(make_rect_instance(left + 70, y + 1, r.bar * 80, L.row_h - 2,
                                         LinearColor{0.2f, 0.5f, 0.9f, 0.35f}));
    if (r.big) s.rects.push_back(make_rect_instance(left, y, right - left, L.row_h, LinearColor{0.9f, 0.3f, 0.2f, 0.25f}));
    s.texts.push_back(list_text(r.text, left + 4, y + 3, r.color, true));
  }
  // The scroll thumb at the right, inside the list's width.
  s.rects.push_back(make_rect_instance(right - 5, top + 40 + static_cast<float>(L.seq % 7), 4, 60,
                                       rgba_to_linear(packed_rgba(90, 90, 100, 255)), ShapeMode::RoundedBox, 2));
  if (L.crossing)
    s.rects.push_back(make_rect_instance(left + 20, top - 10, 30, 24, LinearColor{0.8f, 0.8f, 0.1f, 0.6f}));
  if (L.menu) {
    s.overlay.push_back(make_rect_instance(left + 40, top + 60, 120, 70, rgba_to_linear(packed_rgba(20, 20, 24, 255)),
                                           ShapeMode::RoundedBox, 4));
    s.overlay_texts.push_back(list_text("Копировать", left + 48, top + 66, packed_rgba(230, 230, 230, 255), false));
  }
  s.image_at = SIZE_MAX;  // no image
  s.image.width = 0;
  s.scrolls.push_back(ScrollArea{ClipRect{left, top, right, bottom}, L.origin});
  return s;
}

// Both ways of moving: copies within the picture, and through the scratch target (a window whose
// cap of copies is 0).
TEST_F(KeptFrame, AMovingListMatchesFullRedrawsAndDrawsLittle) {
  for (const auto& [scale, copies_max] : {std::pair{1.0f, std::size_t{64}}, std::pair{2.0f, std::size_t{64}},
                                          std::pair{1.0f, std::size_t{0}}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale << ", copies at most " << copies_max);
    const std::uint32_t W = static_cast<std::uint32_t>(260 * scale), H = static_cast<std::uint32_t>(400 * scale);
    auto [partial, full] = list_windows(W, H);
    partial.kept.move_copies_max = copies_max;
    std::mt19937 rng(21);
    ListScene L;
    for (int i = 0; i < 30; ++i) L.rows.push_back(list_row(rng, L.seq++));
    std::uint64_t small = 0, pushed = 0;
    for (int frame = 0; frame < 80; ++frame) {
      // The last frames: pushes under a menu, then with it gone.
      const int kind = frame < 70 ? static_cast<int>(rng() % 10) : frame == 70 || frame == 74 ? 7 : 0;
      int added = 0;
      if (kind < 6) {  // new rows on top: the rest move down
        added = frame < 70 ? 1 + static_cast<int>(rng() % 3) : 2;
        for (int i = 0; i < added; ++i) L.rows.insert(L.rows.begin(), list_row(rng, L.seq++));
        L.origin += static_cast<float>(added) * L.row_h;
      } else if (kind == 6) {
        L.rows[3 + rng() % 5].text = "changed " + std::to_string(frame);
      } else if (kind == 7) {
        L.menu = !L.menu;
      } else if (kind == 8) {
        L.crossing = !L.crossing;
      } else if (!L.rows.empty()) {  // the user scrolls down a row: the content moves up
        L.rows.erase(L.rows.begin());
        L.origin -= L.row_h;
      }
      if (frame == 50) L.stripes = false;
      if (frame == 69) L.menu = L.crossing = false;
      const bool plain = kind < 6 && !L.menu && !L.crossing;
      auto px = draw(list_frame(L, 260, 400), 260, 400);
      ASSERT_EQ(px[0], px[1]) << "frame " << frame << ": " << first_difference(px[0], px[1], W);
      if (plain && frame > 0 && added % 2 == 0) {
        ++pushed;
        // An even push keeps the stripes: the rows it brings and the thumb are drawn, little else
        // (the list is most of the window).
        if (partial.kept.pixels_drawn * 2 < static_cast<std::uint64_t>(W) * H) ++small;
      }
    }
    EXPECT_GT(partial.kept.moves, 10u);
    EXPECT_EQ(partial.kept.move_scratch.has_value(), copies_max == 0) << "the scratch target is for the cap alone";
    EXPECT_GT(pushed, 5u);
    EXPECT_EQ(small, pushed);
    EXPECT_EQ(full.kept.moves, 0u);
  }
}

// A list that stands still (no row pushed, its origin kept) is drawn as any other part of the
// window: the same frame again draws nothing, a row's changed text only the tiles it reaches, and
// the picture stays what a whole redraw gives.
TEST_F(KeptFrame, AListThatStandsStillDrawsOnlyWhatChanged) {
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale);
    const std::uint32_t W = static_cast<std::uint32_t>(260 * scale), H = static_cast<std::uint32_t>(400 * scale);
    auto [partial, full] = list_windows(W, H);
    std::mt19937 rng(8);
    ListScene L;
    for (int i = 0; i < 30; ++i) L.rows.push_back(list_row(rng, L.seq++));
    L.origin = 3 * L.row_h;
    draw(list_frame(L, 260, 400), 260, 400);
    auto px = draw(list_frame(L, 260, 400), 260, 400);
    EXPECT_EQ(px[0], px[1]) << first_difference(px[0], px[1], W);
    EXPECT_EQ(partial.kept.pixels_drawn, 0u);
    L.rows[5].text = "changed";
    px = draw(list_frame(L, 260, 400), 260, 400);
    ASSERT_EQ(px[0], px[1]) << first_difference(px[0], px[1], W);
    // The row (18 px from y 120) lies in at most two rows of 32-px tiles across the list.
    EXPECT_GT(partial.kept.pixels_drawn, 0u);
    EXPECT_LE(partial.kept.pixels_drawn, 2u * 32u * W * static_cast<std::uint32_t>(scale));
    EXPECT_EQ(partial.kept.moves, 0u);
  }
}

// Text kept from frame to frame (quads copied, only changed glyphs written to the buffer)
// draws what a text layer new to each frame draws: texts changed, moved by whole rows, many
// more (a larger buffer) and fewer, and now and then an atlas emptied.
TEST_F(KeptFrame, KeptTextDrawsWhatANewTextLayerDraws) {
  OsWindow& kept = offscreen(320, 200);
  OsWindow& whole = offscreen(320, 200);
  whole.redraw_everything = true;
  std::mt19937 rng(13);
  Scene s = random_scene(rng, 320, 200);
  DrawList l;
  l.reset(320, 200);
  std::size_t reused = 0;
  auto draw_with = [&](OsWindow& w, TextContext& t) {
    t.queues.main = s.texts;
    t.queues.overlay = s.overlay_texts;
    text_prepare_frame(t, 320, 200);
    w.capture_next_frame = true;
    window_render(w, *gpu, s.clear, l, s.overlay, &t, {});
    return w.captured;
  };
  for (int frame = 0; frame < 40; ++frame) {
    change(s, rng, 320, 200);
    if (frame % 3 == 0) {
      for (auto& t : s.texts) t.y += 14;  // a tape's rows moving down
    }
    if (frame == 10) {
      for (int i = 0; i < 60; ++i) s.texts.push_back(random_text(rng, 320, 200));
    }
    if (frame == 20) s.texts.resize(12);
    if (frame % 7 == 6) text->engine().atlas.reset(text->engine().atlas.size());
    auto fresh = text_context_new(TextGpuOptions{});
    const auto want = draw_with(whole, *fresh);
    const auto got = draw_with(kept, *text);
    ASSERT_EQ(got, want) << "frame " << frame << ": " << first_difference(got, want, 320);
    reused += text->engine().main.reused;
  }
  EXPECT_GT(reused, 100u);
}

// Another window laid over `window` and taken away again: the X server no longer holds what
// `window` showed there.
void cover_and_uncover(SDL_Window* window) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  SDL_Window* over = SDL_CreateWindow("over", x + w / 4, y + h / 4, w / 2, h / 2, SDL_WINDOW_BORDERLESS);
  if (!over) return;
  if (SDL_Surface* s = SDL_GetWindowSurface(over)) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 250, 0, 250));
    SDL_UpdateWindowSurface(over);
  }
  SDL_DestroyWindow(over);
  SDL_PumpEvents();
}

// Resizes an OS window and its surface; its surface size.
std::pair<std::uint32_t, std::uint32_t> resize_shown(OsWindow& w, int width, int height, const GpuContext& gpu) {
  SDL_SetWindowSize(w.window.get(), width, height);
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(w.window.get(), &pw, &ph);
  window_resize_surface(w, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), gpu);
  return {w.config.width, w.config.height};
}

// An OS window shows, read back from the screen, the picture of a window that draws every
// frame whole, over frames of small and large changes, resizes, other windows made current
// between frames and a lost screen picture. With a driver that copies boxes to the screen most
// frames are shown as boxes; else the window keeps its picture in a target of its own.
TEST_F(KeptFrame, WindowShowsWhatAWholeRedrawShows) {
  auto shown_window = [&] { return os_window("kept frame", 240, 160); };
  OsWindow* shown = shown_window();
  if (!shown) GTEST_SKIP() << "no SDL window: " << SDL_GetError();
  struct Step {
    Scene scene;
    int w, h;  // the window's logical size
    std::vector<std::uint8_t> screen;
  };
  std::vector<Step> steps;
  std::mt19937 rng(9);
  Scene s = random_scene(rng, 240, 160);
  int lw = 240, lh = 160;
  // The window alone: a second one drawn in turn would make every frame whole.
  for (int frame = 0; frame < 48; ++frame) {
    switch (frame % 16) {
      case 5:
        lw = 240 + static_cast<int>(rng() % 40);
        lh = 150 + static_cast<int>(rng() % 30);
        resize_shown(*shown, lw, lh, *gpu);
        break;
      case 9: gpu_make_current(*gpu, nullptr); break;  // another window current in between
      case 12:
        cover_and_uncover(shown->window.get());
        window_front_lost(*shown);
        break;
      default: break;
    }
    const int changes = rng() % 5 == 0 ? 0 : 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < changes; ++i) change(s, rng, static_cast<float>(lw), static_cast<float>(lh));
    draw(s, static_cast<float>(lw), static_cast<float>(lh), false);
    steps.push_back({s, lw, lh, testing::window_screen_rgb(shown->window.get(), shown->config.width, shown->config.height)});
    ASSERT_FALSE(steps.back().screen.empty()) << "the window cannot be read back";
  }
  if (shown->kept.screen_kept.value_or(false)) {
    EXPECT_GT(shown->kept.box_presents, 20u);
    EXPECT_FALSE(shown->kept.target.has_value());
  } else {
    EXPECT_TRUE(shown->kept.target.has_value());
  }
  EXPECT_GT(shown->kept.partial_frames, 20u);
  windows.clear();
  OsWindow* full = shown_window();
  ASSERT_NE(full, nullptr);
  full->redraw_everything = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& st = steps[i];
    if (i == 0 || st.w != steps[i - 1].w || st.h != steps[i - 1].h) resize_shown(*full, st.w, st.h, *gpu);
    draw(st.scene, static_cast<float>(st.w), static_cast<float>(st.h), false);
    const auto want = testing::window_screen_rgb(full->window.get(), full->config.width, full->config.height);
    ASSERT_EQ(st.screen, want) << "frame " << i << ": " << first_difference(st.screen, want, full->config.width, 3);
  }
  EXPECT_EQ(full->kept.partial_frames, 0u);
}


// On the screen too: a list's moves are made in the window's own picture and copied out with the
// rows drawn in them, and the screen shows what a window drawing every frame whole shows.
TEST_F(KeptFrame, AMovingListOnTheScreenShowsWhatAWholeRedrawShows) {
  auto shown_window = [&] { return os_window("moving list", 260, 400); };
  OsWindow* shown = shown_window();
  if (!shown) GTEST_SKIP() << "no SDL window: " << SDL_GetError();
  const float lw = static_cast<float>(shown->config.width), lh = static_cast<float>(shown->config.height);
  std::mt19937 rng(4);
  ListScene L;
  for (int i = 0; i < 30; ++i) L.rows.push_back(list_row(rng, L.seq++));
  std::vector<std::pair<ListScene, std::vector<std::uint8_t>>> steps;
  for (int frame = 0; frame < 30; ++frame) {
    const int added = frame % 5 == 4 ? 1 : 2;
    for (int i = 0; i < added; ++i) L.rows.insert(L.rows.begin(), list_row(rng, L.seq++));
    L.origin += static_cast<float>(added) * L.row_h;
    L.menu = frame % 9 == 3;
    draw(list_frame(L, lw, lh), lw, lh, false);
    steps.emplace_back(L, testing::window_screen_rgb(shown->window.get(), shown->config.width, shown->config.height));
    ASSERT_FALSE(steps.back().second.empty()) << "the window cannot be read back";
  }
  EXPECT_GT(shown->kept.moves, 10u);
  windows.clear();
  OsWindow* full = shown_window();
  ASSERT_NE(full, nullptr);
  full->redraw_everything = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    draw(list_frame(steps[i].first, lw, lh), lw, lh, false);
    const auto want = testing::window_screen_rgb(full->window.get(), full->config.width, full->config.height);
    ASSERT_EQ(steps[i].second, want) << "frame " << i << ": " << first_difference(steps[i].second, want, full->config.width, 3);
  }
}

}  // namespace
}  // namespace korvid::ui::render
