// Frames drawn offscreen through the real pipelines and read back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "demo_scene.h"
#include "gl_env.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/rect_passes.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::render {
namespace {

// Gives each test a fresh offscreen window of the demo size and its own text context, so counters
// such as frames_presented start anew. draw() renders one frame into win->captured, and at() and
// count() read that buffer, so they describe the latest captured frame.
class GlFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = testing::test_gpu(&why);
    // Skipping leaves win and text empty and the test body does not run, but TearDown still does;
    // that is why it checks gpu before using it.
    if (!gpu) GTEST_SKIP() << why;
    auto w = os_window_new_offscreen(*gpu, demo::kWidth, demo::kHeight);
    ASSERT_TRUE(w) << w.error().message;
    win.emplace(std::move(w).value());
    text = text_context_new(TextGpuOptions{});
  }
  void TearDown() override {
    // Comes before the two resets, because GL objects can be deleted only while a context is
    // current.
    if (gpu) gpu_make_current(*gpu, nullptr);
    win.reset();
    text.reset();
  }

  // Draws one frame and returns its pixels.
  const std::vector<std::uint8_t>& draw(const DrawList& main, std::span<const RectInstance> overlay,
                                        const RasterMap& rasters, PackedRgba clear = demo::kBackground) {
    // The text has to be prepared for the list's target size before window_render draws it. The
    // capture flag is set for every frame, as it asks for the next one.
    text_prepare_frame(*text, main.target_size[0], main.target_size[1]);
    win->capture_next_frame = true;
    window_render(*win, *gpu, clear, main, overlay, text.get(), rasters);
    // This is a reference to the window's buffer, which the next draw() fills again. A test that
    // compares two frames must copy the first one.
    return win->captured;
  }
  std::array<int, 3> at(int x, int y) const {
    const auto& p = win->captured;
    // Four bytes per pixel in rows of demo::kWidth, so (5, 0) starts at byte 20. After the window
    // is resized this stride no longer fits, and the pixels must be indexed by hand.
    std::size_t i = (static_cast<std::size_t>(y) * demo::kWidth + static_cast<std::size_t>(x)) * 4;
    return {p[i], p[i + 1], p[i + 2]};
  }
  // Pixels in a region that are bright in the given channels (text coverage).
  int count(const demo::TextRegion& r, auto pred) const {
    // The region is half-open: x1 and y1 themselves are not visited.
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) n += pred(at(x, y)) ? 1 : 0;
    return n;
  }

  // Not owned, and null when the test is skipped. The window sits in an optional because it can be
  // created only in SetUp, once the GPU is known to exist.
  const GpuContext* gpu = nullptr;
  std::optional<OsWindow> win;
  std::unique_ptr<TextContext> text;
};

TEST_F(GlFrame, SceneColoursAtProbes) {
  demo::Scene s;
  demo::build(s, *text);
  draw(s.main, s.overlay, s.rasters);
  // Fatal on purpose: at() does not check its index, so the probes may run only on a full-size
  // frame.
  ASSERT_EQ(win->captured.size(), std::size_t{demo::kWidth} * demo::kHeight * 4);
  // An sRGB target encodes the linear values the shaders write, so the bytes compared below are
  // sRGB levels.
  EXPECT_EQ(win->config.format, SurfaceFormat::Rgba8UnormSrgb);
  for (const auto& p : demo::probes()) {
    auto c = at(p.x, p.y);
    EXPECT_NEAR(c[0], p.r, p.tolerance) << p.what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(c[1], p.g, p.tolerance) << p.what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(c[2], p.b, p.tolerance) << p.what << " at " << p.x << "," << p.y;
  }
}

TEST_F(GlFrame, TextInBothFamiliesAndPasses) {
  demo::Scene s;
  demo::build(s, *text);
  draw(s.main, s.overlay, s.rasters);
  // The thresholds sit below full brightness so that partly covered edge pixels of the glyphs
  // count too. any_light goes down to 120 and therefore still accepts white text dimmed to 188,
  // which the first predicate rejects.
  auto white = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  auto any_light = [](std::array<int, 3> c) { return c[0] > 120 && c[1] > 120 && c[2] > 120; };
  auto yellow = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 180 && c[2] < 90; };
  EXPECT_GT(count(demo::kSansText, white), 60);
  EXPECT_GT(count(demo::kMonoText, white), 60);
  EXPECT_GT(count(demo::kClippedInside, white), 60);
  EXPECT_EQ(count(demo::kClippedBeyond, any_light), 0);
  // Main text under the veil is dimmed (half of white is 188 in sRGB), the overlay text is not.
  EXPECT_GT(count(demo::kUnderOverlay, any_light), 30);
  // The limit of 195 leaves a little room above the dimmed 188, yet any undimmed white text would
  // exceed it.
  EXPECT_EQ(count(demo::kUnderOverlay, [](std::array<int, 3> c) { return c[0] > 195; }), 0);
  EXPECT_GT(count(demo::kOverlayText, yellow), 40);

  // Without an overlay rectangle there is no overlay pass, so no overlay text.
  demo::Scene again;
  demo::build(again, *text);
  draw(again.main, {}, again.rasters);
  EXPECT_EQ(count(demo::kOverlayText, yellow), 0);
  // With the veil gone the same text reaches more than 230, which shows that the dimming above
  // came from the overlay pass.
  EXPECT_GT(count(demo::kUnderOverlay, [](std::array<int, 3> c) { return c[0] > 230; }), 10);
}

TEST_F(GlFrame, CyrillicAndLatinGlyphsDiffer) {
  // Each text draws its own glyphs: two different strings of one length must not give the
  // same pixels (a missing-glyph box would).
  DrawList l;
  // The list stays empty of rects, so the three frames can differ in their text alone. All three
  // words have six letters and are drawn at the same place, size and colour.
  l.reset(demo::kWidth, demo::kHeight);
  auto ink = [&](const char* t) {
    push_text_run_at(text->queues, t, 10, 10, 20, packed_rgba(255, 255, 255, 255), std::nullopt);
    draw(l, {}, {});
    // Copies the top 40 rows, which hold the text. The copy is needed because the next call draws
    // into the same captured buffer.
    std::vector<std::uint8_t> row(win->captured.begin(), win->captured.begin() + demo::kWidth * 4 * 40);
    return row;
  };
  auto a = ink("Жёлтый");
  auto b = ink("Цветок");
  auto c = ink("Yellow");
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_GT(std::count_if(a.begin(), a.end(), [](std::uint8_t v) { return v > 200; }), 100);
}

TEST_F(GlFrame, InstanceBuffersGrowByPowersOfTwoAndNeverShrink) {
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  // 1025 is one more than the 1024 instances a buffer starts with, as the untouched overlay buffer
  // shows below. The main buffer has to be replaced once, by one of 2048.
  for (int i = 0; i < 1025; ++i) fill_rect_push(l, {static_cast<float>(i % 400), 0, 1, 1}, 0xffffffff);
  std::vector<RectInstance> overlay;
  draw(l, overlay, {});
  EXPECT_EQ(win->rects.main.capacity, 2048u);
  EXPECT_EQ(win->rects.main.replaced, 1u);
  EXPECT_EQ(win->rects.overlay.capacity, 1024u);
  // Ten rects would fit a far smaller buffer; the capacity and the replacement count must both
  // stay as they were.
  l.rects.resize(10);
  draw(l, overlay, {});
  EXPECT_EQ(win->rects.main.capacity, 2048u);
  EXPECT_EQ(win->rects.main.replaced, 1u);
  // The last of 1025 rects drawn in the first frame proves the grown buffer was used.
  l.reset(demo::kWidth, demo::kHeight);
  // These transparent rects push the green one to index 1100, past the first 1024 instances but
  // within 2048. It can show up at (105, 105) only if the grown buffer is really filled and drawn.
  for (int i = 0; i < 1100; ++i) fill_rect_push(l, {0, 0, 1, 1}, 0);
  fill_rect_push(l, {100, 100, 10, 10}, packed_rgba(0, 255, 0, 255));
  draw(l, overlay, {});
  EXPECT_EQ(at(105, 105)[1], 255);
}

TEST_F(GlFrame, ImageTextureCache) {
  std::vector<std::uint8_t> px(4 * 4 * 4, 255);
  RasterMap rasters{{1, RasterImage{px, 4, 4}}};
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  // Both draws share key 1 and differ in position: one covers x 0 to 40, the other 100 to 140. The
  // probes at x 20 and 120 fall inside one each.
  ImageDraw im;
  im.image_key = 1;
  im.version = 1;
  im.width = im.height = 4;
  im.size[0] = im.size[1] = 40;
  l.push_image(im);
  im.pos[0] = 100;
  l.push_image(im);  // same key: one texture, two instances
  draw(l, {}, rasters);
  ASSERT_EQ(win->map_textures.size(), 1u);
  EXPECT_EQ(at(20, 20)[0], 255);
  EXPECT_EQ(at(120, 20)[0], 255);
  // Remembered to tell an upload into the existing texture from the creation of a new one.
  std::uint32_t tex = win->map_textures.at(1).texture;

  l.images[0].version = l.images[1].version = 2;  // same size: re-upload into the same texture
  draw(l, {}, rasters);
  EXPECT_EQ(win->map_textures.at(1).texture, tex);
  EXPECT_EQ(win->map_textures.at(1).version, 2u);

  std::vector<std::uint8_t> bigger(8 * 4 * 4, 255);
  // The raster and the draws must agree on the new size, so the width changes in both. The cached
  // texture was 4 wide and has to give way to one 8 wide.
  rasters[1] = RasterImage{bigger, 8, 4};
  for (auto& i : l.images) {
    i.width = 8;
    i.version = 3;
  }
  draw(l, {}, rasters);
  EXPECT_EQ(win->map_textures.at(1).width, 8u);

  // Pixels of the wrong length give no texture and drop the cached one.
  rasters[1] = RasterImage{std::span(bigger).first(10), 8, 4};
  for (auto& i : l.images) i.version = 4;
  draw(l, {}, rasters);
  EXPECT_TRUE(win->map_textures.empty());
  // Nothing is drawn for the image, so the background shows where white was.
  EXPECT_NE(at(20, 20)[0], 255);

  // The version stays 4 here. The failed upload left no cache entry, so good pixels are enough to
  // get a texture again.
  rasters[1] = RasterImage{bigger, 8, 4};
  draw(l, {}, rasters);
  EXPECT_EQ(win->map_textures.size(), 1u);
  l.images.clear();  // a frame without images releases every texture
  draw(l, {}, rasters);
  EXPECT_TRUE(win->map_textures.empty());
}

TEST_F(GlFrame, ImagesInterleaveWithRects) {
  std::vector<std::uint8_t> px(4, 0);
  px[1] = px[3] = 255;  // one opaque green texel
  RasterMap rasters{{5, RasterImage{px, 1, 1}}};
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  ImageDraw im;
  im.image_key = 5;
  im.width = im.height = 1;
  im.size[0] = im.size[1] = 40;
  l.push_image(im);  // before the red rect: the rect covers it
  im.pos[0] = 100;
  // The index is set by hand and the draw appended to images directly, without push_image. The
  // list ends up with a single rect, so 99 lies well past its end.
  im.rect_index = 99;  // beyond the list: after every rect
  l.images.push_back(im);
  fill_rect_push(l, {0, 0, 200, 40}, packed_rgba(255, 0, 0, 255));
  draw(l, {}, rasters);
  // Three probes along one row: the first image hidden by the red rect, the second image on top of
  // it, and bare red at x 150, beyond the second image's right edge at 140.
  EXPECT_EQ(at(20, 20), (std::array{255, 0, 0}));
  EXPECT_EQ(at(120, 20), (std::array{0, 255, 0}));
  EXPECT_EQ(at(150, 20), (std::array{255, 0, 0}));
}

// An image lying wholly on an opaque fill is blended over the fill's colour in its shader and
// written unblended, hiding the fill under it: the picture is the blended one (to the rounding
// of the blend), whatever its texels' alphas. Elsewhere it is blended as before.
TEST_F(GlFrame, AnImageOnAnOpaqueFillIsBlendedOverItInItsShader) {
  // The 8 by 4 texels get scattered values, alpha included: the first two alphas are 122 and 14. A
  // wrong blend would therefore show at some texel.
  std::vector<std::uint8_t> px(8 * 4 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 + (i % 4 == 3 ? 11 : 0));
  RasterMap rasters{{5, RasterImage{px, 8, 4}}};
  const auto fill = rgba_to_linear(packed_rgba(40, 90, 160, 255));
  struct Case {
    const char* what;
    Rect under;
    float alpha;  // of the fill
    bool veil;    // a clear 1-px rect on the image, queued between
    // Fill pixels that need not be drawn because the image replaces them: all 64 * 32 = 2048 of
    // the image, or none when it is blended in the usual way.
    std::uint64_t hidden;
  } cases[] = {
      {"on the fill", {10, 10, 120, 60}, 1, false, 64 * 32},
      {"across the fill's edge", {30, 10, 120, 60}, 1, false, 0},
      {"on a translucent fill", {10, 10, 120, 60}, 0.5f, false, 0},
      {"a rect between them", {10, 10, 120, 60}, 1, true, 0},
  };
  // The last case draws the same list twice, and the pixel counts are compared between frames, so
  // both frames have to be drawn in full.
  win->redraw_everything = true;
  for (const Case& c : cases) {
    auto list = [&](bool veil) {
      DrawList l;
      l.reset(demo::kWidth, demo::kHeight);
      l.rects.push_back(make_rect_instance(c.under.x, c.under.y, c.under.w, c.under.h,
                                           LinearColor{fill.r, fill.g, fill.b, c.alpha}));
      // Its alpha is 0, so it changes no pixel, but it stands between the fill and the image in
      // the list and so rules out the shader's blend.
      if (veil) l.rects.push_back(make_rect_instance(40, 30, 1, 1, LinearColor{1, 1, 1, 0}));
      ImageDraw im;
      im.image_key = 5;
      im.width = 8;
      im.height = 4;
      // The image spans x 20 to 84 and y 20 to 52. The fill from (10, 10) to (130, 70) contains
      // it, while the one starting at x 30 misses its left ten columns.
      im.pos[0] = 20;
      im.pos[1] = 20;
      im.size[0] = 64;
      im.size[1] = 32;
      l.push_image(im);
      return l;
    };
    // The same picture blended by the target: a clear rect between keeps the image blended.
    const std::vector<std::uint8_t> want = draw(list(true), {}, rasters);
    // Read before the second draw, which replaces the counts. The difference below is the
    // reference frame's opaque pixels less those of the frame under test, 2048 in the first case.
    const std::uint64_t blended_opaque = win->kept.pixels.opaque;
    const std::vector<std::uint8_t>& got = draw(list(c.veil), {}, rasters);
    EXPECT_EQ(blended_opaque - win->kept.pixels.opaque, c.hidden) << c.what;
    // The image itself covers its 2048 pixels whichever way it is blended.
    EXPECT_EQ(win->kept.pixels.image, 64u * 32u) << c.what;
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (std::size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(int(got[k]) - int(want[k])));
    EXPECT_LE(worst, 1) << c.what;  // the target's blend rounds its sRGB reads: at most a level
  }
}

TEST_F(GlFrame, TextRenderFailureIsLoggedAndTheFrameGoesOn) {
  ::korvid::testing::LogCapture cap;
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  fill_rect_push(l, {0, 0, 10, 10}, packed_rgba(0, 0, 255, 255));
  // A separate context, so that the false claim does not touch the fixture's own. Setting
  // main_prepared without text_prepare_frame makes drawing the main text fail inside
  // window_render.
  auto broken = text_context_new(TextGpuOptions{});
  broken->main_prepared = true;  // claims text it never prepared
  win->capture_next_frame = true;
  window_render(*win, *gpu, demo::kBackground, l, {}, broken.get(), {});
  // The failure must cost the text alone: the frame is still presented and the blue rect is in it.
  EXPECT_EQ(win->frames_presented, 1u);
  EXPECT_EQ(at(5, 5)[2], 255);
  // Target, level and text have to match on the same log line; separate lines that each match in
  // part do not count.
  bool warned = false;
  for (const auto& line : cap.lines())
    warned = warned || (line.target == "korvid::ui::render::text::render" && line.level == spdlog::level::warn &&
                        line.text.find("main") != std::string::npos);
  EXPECT_TRUE(warned);
}

TEST_F(GlFrame, SurfaceNotReady) {
  ::korvid::testing::LogCapture cap;
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  // The override stands in for what the surface would report. Occluded skips the frame with a
  // warning.
  win->next_status_override = SurfaceStatus::Occluded;
  window_render(*win, *gpu, demo::kBackground, l, {}, nullptr, {});
  EXPECT_TRUE(cap.contains_level(spdlog::level::warn, "surface не готов: Occluded"));
  EXPECT_EQ(win->frames_presented, 0u);

  cap.clear();
  // Outdated skips the frame too, but quietly: the surface is reconfigured once and nothing is
  // logged.
  win->next_status_override = SurfaceStatus::Outdated;
  window_render(*win, *gpu, demo::kBackground, l, {}, nullptr, {});
  EXPECT_EQ(win->reconfigurations, 1u);
  EXPECT_EQ(win->frames_presented, 0u);
  EXPECT_TRUE(cap.lines().empty());
  // No override is set this time. The frame goes through, so an override lasts for one render and
  // the reconfigured surface is usable.
  window_render(*win, *gpu, demo::kBackground, l, {}, nullptr, {});
  EXPECT_EQ(win->frames_presented, 1u);
}

TEST_F(GlFrame, ResizeKeepsAtLeastOnePixel) {
  ::korvid::testing::LogCapture cap;
  // Zero sizes must be ignored without a word in the log, and the configured width must not
  // change.
  window_resize_surface(*win, 0, 0, *gpu);  // minimised: the last size stays
  EXPECT_EQ(win->config.width, demo::kWidth);
  EXPECT_TRUE(cap.lines().empty());
  window_resize_surface(*win, 200, 100, *gpu);
  DrawList l;
  l.reset(200, 100);
  // Fills the bottom right corner of the new size, x 190 to 200 and y 90 to 100, so its last pixel
  // is blue only if the whole 200 by 100 surface is drawn.
  fill_rect_push(l, {190, 90, 10, 10}, packed_rgba(0, 0, 255, 255));
  text_prepare_frame(*text, 200, 100);
  win->capture_next_frame = true;
  window_render(*win, *gpu, demo::kBackground, l, {}, text.get(), {});
  ASSERT_EQ(win->captured.size(), 200u * 100u * 4u);
  // Indexed by hand, since at() assumes rows of demo::kWidth. This is byte 79998 of 80000, the
  // blue of the last pixel.
  EXPECT_EQ(win->captured[(99 * 200 + 199) * 4 + 2], 255);
}

TEST_F(GlFrame, ClearColourIsConvertedToLinear) {
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  // The target encodes to sRGB on writing, so the clear colour must be made linear first to come
  // back as given. Passed on unconverted, 128 would read back as about 188.
  draw(l, {}, {}, packed_rgba(128, 64, 200, 255));
  auto c = at(5, 5);
  EXPECT_NEAR(c[0], 128, 1);
  EXPECT_NEAR(c[1], 64, 1);
  EXPECT_NEAR(c[2], 200, 1);
}


// ---- draw order of the rect passes ----------------------------------------------------------

struct Box {
  // Two opposite corners, with x0 <= x1 and y0 <= y1.
  float x0, y0, x1, y1;
};
// Finds the pixels an instance may touch. For a capsule (shape 2) pos and size hold its two end
// points in any order, so the box is taken around both and widened. With shape[1] = 1 the pad is
// 2, and a capsule from (10, 20) to (30, 25) gives the box (8, 18) to (32, 27).
Box box_of(const RectInstance& r) {
  if (r.shape[0] == 2.0f) {
    float pad = std::fmax(r.shape[1], 0.5f) + 1.0f;
    return {std::fmin(r.pos[0], r.size[0]) - pad, std::fmin(r.pos[1], r.size[1]) - pad,
            std::fmax(r.pos[0], r.size[0]) + pad, std::fmax(r.pos[1], r.size[1]) + pad};
  }
  return {r.pos[0], r.pos[1], r.pos[0] + r.size[0], r.pos[1] + r.size[1]};
}
// Strict comparisons: boxes 0 to 10 and 10 to 20 share an edge but no pixel, and do not meet.
bool boxes_meet(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// What one drawn part of an instance covers: its box, less the hole its bands leave.
struct Part {
  Box box;
  std::optional<Box> hole;
};
// Edges may coincide, so a box counts as inside itself.
bool box_inside(const Box& a, const Box& b) { return a.x0 >= b.x0 && a.x1 <= b.x1 && a.y0 >= b.y0 && a.y1 <= b.y1; }
// Gives the area a drawn instance covers in its pass. Only the bands of a rounded box get a hole.
// A 40 by 40 box at the origin with radius 2 has its hole from 3 to 37 on both axes; for a 4 by 4
// box the bounds cross (3 and 1) and there is none.
Part part_of(const RectInstance& r, RectPass pass) {
  Part p{box_of(r), std::nullopt};
  if (pass != RectPass::RoundedBands) return p;
  // The inner part's whole pixels, as the vertex shader finds them.
  const Box& b = p.box;
  // The radius is held to half the shorter side, where each half counts as at least 0.5.
  const float rad = std::clamp(r.shape[1], 0.0f, std::fmin(std::fmax((b.x1 - b.x0) / 2, 0.5f), std::fmax((b.y1 - b.y0) / 2, 0.5f)));
  const Box in{std::ceil(b.x0 + rad + 0.5f), std::ceil(b.y0 + rad + 0.5f), std::floor(b.x1 - rad - 0.5f),
               std::floor(b.y1 - rad - 0.5f)};
  if (in.x0 < in.x1 && in.y0 < in.y1) p.hole = in;
  return p;
}
bool parts_meet(const Part& a, const Part& b) {
  // Overlapping boxes do not meet when one lies wholly in the other's hole. A box that reaches out
  // of the hole even slightly is taken to meet the bands.
  return boxes_meet(a.box, b.box) && !(a.hole && box_inside(b.box, *a.hole)) && !(b.hole && box_inside(a.box, *b.hole));
}

// Instances carry their list index in the green channel.
RectInstance tagged(float x, float y, float w, float h, float alpha, ShapeMode mode, std::size_t index) {
  // The index is a small whole number, which a float holds exactly. It is no valid colour level,
  // but these instances are planned and never rendered. The last argument is the corner radius of
  // a rounded box.
  return make_rect_instance(x, y, w, h, LinearColor{0.5f, static_cast<float>(index), 0.5f, alpha}, mode, 2.0f);
}

TEST(RectPlan, QuadsThatMeetKeepTheirOrder) {
  std::mt19937 rng(7);
  // Positions up to 90 with sides up to 30 make many quads overlap. The sides also keep every rect
  // small enough to be drawn whole; a hidden instance would upset the counts below.
  std::uniform_real_distribution<float> pos(0, 90), len(1, 30);
  for (int round = 0; round < 50; ++round) {
    std::vector<RectInstance> list;
    for (std::size_t i = 0; i < 60; ++i) {
      auto mode = static_cast<ShapeMode>(rng() % 4);
      float alpha = rng() % 2 ? 1.0f : 0.5f;
      // Built directly, because a capsule takes a second end point where the other shapes take a
      // width and height.
      if (mode == ShapeMode::Capsule) {
        float x = pos(rng), y = pos(rng);
        list.push_back(RectInstance{{x, y}, {x + len(rng), y + len(rng)}, {0.5f, static_cast<float>(i), 0.5f, alpha},
                                    {2.0f, 1.0f, 0, 0}});
      } else {
        list.push_back(tagged(pos(rng), pos(rng), len(rng), len(rng), alpha, mode, i));
      }
    }
    RectPlan plan;
    rect_plan_append(plan, list, 0, list.size());
    // The draws tile the ordered list, each instance in the pass its shape and alpha ask for.
    std::vector<std::vector<std::size_t>> at(list.size());  // positions of each instance
    // Each draw must start where the previous one ended, so the draws leave no gap in the ordered
    // list and take nothing twice.
    std::uint64_t next = 0;
    for (const RectDraw& d : plan.draws) {
      ASSERT_EQ(d.first, next);
      ASSERT_GT(d.count, 0u);
      next += d.count;
      for (std::uint64_t k = d.first; k < d.first + d.count; ++k) {
        const RectInstance& r = plan.ordered[k];
        // The green channel leads back to the index in the original list, even for the inner part
        // of a rounded box that was turned into a plain fill.
        auto i = static_cast<std::size_t>(r.color[1]);
        at[i].push_back(k);
        bool opaque = r.color[3] == 1.0f;
        switch (static_cast<int>(r.shape[0])) {
          case 0: EXPECT_EQ(d.pass, opaque ? RectPass::Solid : RectPass::Plain); break;
          case 1: EXPECT_EQ(d.pass, RectPass::Ellipse); break;
          case 2: EXPECT_EQ(d.pass, RectPass::Capsule); break;
          default:
            EXPECT_TRUE(d.pass == RectPass::RoundedBands ||
                        d.pass == (opaque ? RectPass::InnerSolid : RectPass::InnerPlain));
        }
      }
    }
    ASSERT_EQ(next, plan.ordered.size());
    // A rounded box must appear twice, as its inner part and its bands, and every other instance
    // once.
    for (std::size_t i = 0; i < list.size(); ++i)
      ASSERT_EQ(at[i].size(), list[i].shape[0] == 3.0f ? 2u : 1u) << "instance " << i;
    // Where two parts share pixels, the earlier instance's part is drawn first. A part is what
    // it covers: a rounded box's bands leave its inner part.
    std::vector<Part> parts;
    // Since the draws tile the list from 0, parts[k] describes plan.ordered[k], and the positions
    // kept in at index it directly.
    for (const RectDraw& d : plan.draws)
      for (std::uint64_t k = d.first; k < d.first + d.count; ++k) parts.push_back(part_of(plan.ordered[k], d.pass));
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = i + 1; j < list.size(); ++j)
        for (std::size_t p : at[i])
          for (std::size_t q : at[j])
            if (parts_meet(parts[p], parts[q])) {
              // Checked for every pair of parts that meet. Parts that do not may be reordered
              // freely, which is what lets draws be joined.
              EXPECT_LT(p, q) << "round " << round << ": " << i << " before " << j;
            }
  }
}

TEST(RectPlan, PassesJoinAcrossQuadsTheyDoNotTouch) {
  struct Case {
    const char* what;
    std::vector<RectInstance> list;
    // One entry per draw, in order, so instances joined into one draw share an entry. In the first
    // case the solids at x 0 and 40 join, as the translucent rect at 20 to 30 touches neither; in
    // the second, a solid at 25 overlaps it and needs a draw after it.
    std::vector<RectPass> passes;
  } cases[] = {
      {"a translucent rect between two solids apart from it",
       {tagged(0, 0, 10, 10, 1, ShapeMode::Rect, 0), tagged(20, 0, 10, 10, 0.5f, ShapeMode::Rect, 1),
        tagged(40, 0, 10, 10, 1, ShapeMode::Rect, 2)},
       {RectPass::Solid, RectPass::Plain}},
      {"the second solid covers it",
       {tagged(0, 0, 10, 10, 1, ShapeMode::Rect, 0), tagged(20, 0, 10, 10, 0.5f, ShapeMode::Rect, 1),
        tagged(25, 0, 10, 10, 1, ShapeMode::Rect, 2)},
       {RectPass::Solid, RectPass::Plain, RectPass::Solid}},
      {"quads sharing an edge share no pixel",
       {tagged(0, 0, 10, 10, 1, ShapeMode::Rect, 0), tagged(10, 0, 10, 10, 0.5f, ShapeMode::Ellipse, 1),
        tagged(20, 0, 10, 10, 1, ShapeMode::Rect, 2)},
       {RectPass::Solid, RectPass::Ellipse}},
      {"an opaque rounded box: its inner part a fill, which the fills inside it join, then the bands",
       {tagged(0, 0, 40, 40, 1, ShapeMode::RoundedBox, 0), tagged(10, 10, 5, 5, 1, ShapeMode::Rect, 1)},
       {RectPass::Solid, RectPass::RoundedBands}},
      {"a fill over its bands comes after them",
       {tagged(0, 0, 40, 40, 1, ShapeMode::RoundedBox, 0), tagged(1, 10, 5, 5, 1, ShapeMode::Rect, 1)},
       {RectPass::Solid, RectPass::RoundedBands, RectPass::Solid}},
      {"a translucent rounded box: the fills inside come after its inner part",
       {tagged(0, 0, 40, 40, 0.5f, ShapeMode::RoundedBox, 0), tagged(10, 10, 5, 5, 1, ShapeMode::Rect, 1)},
       {RectPass::InnerPlain, RectPass::RoundedBands, RectPass::Solid}},
      {"too small for an inner part: drawn by its passes",
       {tagged(0, 0, 4, 4, 1, ShapeMode::RoundedBox, 0), tagged(1, 1, 2, 2, 1, ShapeMode::Rect, 1)},
       {RectPass::InnerSolid, RectPass::RoundedBands, RectPass::Solid}},
  };
  for (const Case& c : cases) {
    RectPlan plan;
    rect_plan_append(plan, c.list, 0, c.list.size());
    std::vector<RectPass> got;
    for (const RectDraw& d : plan.draws) got.push_back(d.pass);
    EXPECT_EQ(got, c.passes) << c.what;
  }
}

// What a plan draws of each tagged instance: the area of its fills (a rounded box's inner part
// counts its whole quad) and whether its bands are drawn.
struct Drawn {
  float area = 0;
  bool bands = false;
};
// Adds up the planned parts by the index in the green channel. A fill cut into pieces gets the sum
// of their areas, and an instance that is hidden entirely has no entry. Capsules must not be
// passed in, as their size field holds an end point.
std::map<int, Drawn> drawn_of(const RectPlan& plan) {
  std::map<int, Drawn> out;
  for (const RectDraw& d : plan.draws)
    for (std::uint64_t k = d.first; k < d.first + d.count; ++k) {
      const RectInstance& r = plan.ordered[k];
      Drawn& t = out[static_cast<int>(r.color[1])];
      if (d.pass == RectPass::RoundedBands) {
        t.bands = true;
      } else {
        t.area += r.size[0] * r.size[1];
      }
    }
  return out;
}

// Large rects are drawn only where no later opaque fill on whole pixels paints over them.
TEST(RectPlan, LaterOpaqueFillsHideWhatTheyCover) {
  auto at = [](float x, float y, float w, float h, float alpha, std::size_t i, ShapeMode m = ShapeMode::Rect,
               float param = 0) {
    return make_rect_instance(x, y, w, h, LinearColor{0.5f, static_cast<float>(i), 0.5f, alpha}, m, param);
  };
  struct Case {
    const char* what;
    std::vector<RectInstance> list;
    // An index missing here must not be drawn at all. For the frame, 100 * 100 less the 98 * 20
    // header and the 98 * 78 body leaves 396. The cover from x 0.5 to 99.5 hides the whole pixels
    // 1 to 99, so one column on its left and 101 on its right remain, each 100 high.
    std::map<int, Drawn> want;
  } cases[] = {
      {"a square frame under its header and body: only its 1-px ring",
       {at(0, 0, 100, 100, 1, 0, ShapeMode::RoundedBox), at(1, 1, 98, 20, 1, 1), at(1, 21, 98, 78, 1, 2)},
       {{0, {396, false}}, {1, {98 * 20, false}}, {2, {98 * 78, false}}}},
      {"a translucent rect painted over is dropped",
       {at(10, 10, 80, 80, 0.5f, 0), at(0, 0, 100, 100, 1, 1)}, {{1, {10000, false}}}},
      {"an ellipse painted over is dropped", {at(10, 10, 80, 80, 1, 0, ShapeMode::Ellipse), at(0, 0, 100, 100, 1, 1)},
       {{1, {10000, false}}}},
      {"a cover on fractional edges hides the whole pixels inside them",
       {at(0, 0, 200, 100, 1, 0), at(0.5f, 0, 99, 100.5f, 1, 1)}, {{0, {100 + 101 * 100, false}}, {1, {99 * 100.5f, false}}}},
      {"a translucent fill is cut as an opaque one", {at(0, 0, 200, 100, 0.5f, 0), at(0, 0, 100, 100, 1, 1)},
       {{0, {10000, false}}, {1, {10000, false}}}},
      {"a translucent cover cuts nothing", {at(0, 0, 100, 100, 1, 0), at(0, 0, 100, 100, 0.5f, 1)},
       {{0, {10000, false}}, {1, {10000, false}}}},
      {"an earlier fill cuts nothing", {at(0, 0, 100, 100, 1, 0), at(0, 0, 200, 100, 1, 1)},
       {{1, {20000, false}}}},
      {"a fill is cut to what stays visible", {at(0, 0, 200, 100, 1, 0), at(0, 0, 100, 100, 1, 1)},
       {{0, {10000, false}}, {1, {10000, false}}}},
      {"a small rect is drawn whole", {at(0, 0, 50, 50, 1, 0), at(0, 0, 50, 60, 1, 1)},
       {{0, {2500, false}}, {1, {3000, false}}}},
      {"a rounded box: its inner part hidden, its bands kept",
       {at(0, 0, 100, 100, 1, 0, ShapeMode::RoundedBox, 6), at(7, 7, 86, 86, 1, 1)},
       {{0, {0, true}}, {1, {86 * 86, false}}}},
      {"a rounded box painted over whole is dropped",
       {at(0, 0, 100, 100, 1, 0, ShapeMode::RoundedBox, 6), at(0, 0, 100, 100, 1, 1)}, {{1, {10000, false}}}},
  };
  for (const Case& c : cases) {
    RectPlan plan;
    rect_plan_append(plan, c.list, 0, c.list.size());
    const auto got = drawn_of(plan);
    // Equal sizes together with the lookups below rule out extra instances as well as missing
    // ones.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (const auto& [tag, want] : c.want) {
      ASSERT_TRUE(got.contains(tag)) << c.what << ": instance " << tag << " not drawn";
      // Exact equality holds up because the areas are whole or half numbers that a float
      // represents exactly.
      EXPECT_EQ(got.at(tag).area, want.area) << c.what << ": instance " << tag;
      EXPECT_EQ(got.at(tag).bands, want.bands) << c.what << ": instance " << tag;
    }
  }
}

// Random stacks of opaque and translucent fills and ellipses, on whole and fractional pixels,
// come out as the same stacks with every fill drawn as strips too small to be cut (so nothing is
// hidden in them): hiding changes no pixel.
TEST_F(GlFrame, HiddenPartsLeaveEveryPixelAsItWas) {
  std::mt19937 rng(5);
  // Plans a list without drawing it and totals the area of its fills, to show whether anything was
  // cut.
  auto planned_area = [](const DrawList& l) {
    RectPlan plan;
    rect_plan_append(plan, l.rects, 0, l.rects.size());
    float a = 0;
    for (const auto& [tag, d] : drawn_of(plan)) a += d.area;
    return a;
  };
  // Zero stands twice, so two edges in five fall on whole pixels, where covers hide the most.
  constexpr float kFractions[] = {0, 0, 0.25f, 0.5f, 0.7f};
  for (int round = 0; round < 12; ++round) {
    // Both lists describe the same picture: culled holds each shape as one instance, whole holds
    // the fills cut into strips.
    DrawList culled, whole;
    culled.reset(demo::kWidth, demo::kHeight);
    whole.reset(demo::kWidth, demo::kHeight);
    for (int i = 0; i < 40; ++i) {
      const float x = static_cast<float>(rng() % 400) + kFractions[rng() % 5];
      const float y = static_cast<float>(rng() % 260) + kFractions[rng() % 5];
      const float w = static_cast<float>(10 + rng() % 200) + kFractions[rng() % 5];
      // The height has no fraction, so the strips have whole heights and meet at the same fraction
      // of a pixel as y. A height of 40 gives strips of 16, 16 and 8.
      const float h = static_cast<float>(10 + rng() % 160);
      const LinearColor c{(rng() % 256) / 255.0f, (rng() % 256) / 255.0f, (rng() % 256) / 255.0f,
                          rng() % 3 == 0 ? 0.5f : 1.0f};
      // Ellipses go into both lists uncut, since strips of one would each be an ellipse of their
      // own.
      const bool ellipse = rng() % 5 == 0;
      const ShapeMode m = ellipse ? ShapeMode::Ellipse : ShapeMode::Rect;
      culled.rects.push_back(make_rect_instance(x, y, w, h, c, m));
      // Strips of at most 16 rows tile the fill's pixels: each pixel centre lies in one of them.
      for (float top = 0; top < h; top += ellipse ? h : 16)
        whole.rects.push_back(make_rect_instance(x, y + top, w, ellipse ? h : std::min(16.0f, h - top), c, m));
    }
    // Guards the test itself: if nothing were hidden, equal pixels would prove nothing.
    ASSERT_LT(planned_area(culled), planned_area(whole)) << "round " << round << " hides nothing";
    // A copy, because the next draw overwrites the captured frame that got refers to.
    const std::vector<std::uint8_t> want = draw(whole, {}, {});
    const std::vector<std::uint8_t>& got = draw(culled, {}, {});
    ASSERT_EQ(got.size(), want.size());
    // Counts differing bytes with no tolerance: a single level in one channel fails the round.
    std::size_t differ = 0;
    for (std::size_t k = 0; k < got.size(); ++k) differ += got[k] != want[k];
    ASSERT_EQ(differ, 0u) << "round " << round;
  }
}

TEST_F(GlFrame, OpaqueFillsKeepEveryChannelLevel) {
  DrawList l;
  l.reset(demo::kWidth, demo::kHeight);
  // One column per level. As 7 is odd, (v * 7) % 256 also takes each of the 256 levels once, so
  // all three channels are tested over their full range while differing from one another.
  for (int v = 0; v < 256; ++v)
    fill_rect_push(l, {static_cast<float>(v), 0, 1, 4},
                   packed_rgba(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                               static_cast<std::uint8_t>((v * 7) % 256), 255));
  draw(l, {}, {});
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(at(v, 2), (std::array{v, 255 - v, (v * 7) % 256})) << "level " << v;
}

// Fills under the whole window are painted by the clear: every level comes out as a fill would
// give it, what follows still draws over it, and an image queued before the fill stays covered.
TEST_F(GlFrame, FullWindowFillsBecomeTheClearExactly) {
  std::vector<std::uint8_t> px(4, 0);
  // One opaque green texel, drawn at x 100 to 140 and queued before the fill. It must not show at
  // (120, 20), even though the fill becomes the clear and is no longer drawn after it.
  px[1] = px[3] = 255;
  RasterMap rasters{{5, RasterImage{px, 1, 1}}};
  for (int v = 0; v < 256; ++v) {
    const auto c = packed_rgba(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                               static_cast<std::uint8_t>((v * 7) % 256), 255);
    DrawList l;
    l.reset(demo::kWidth, demo::kHeight);
    ImageDraw im;
    im.image_key = 5;
    im.width = im.height = 1;
    im.size[0] = im.size[1] = 40;
    im.pos[0] = 100;
    l.push_image(im);
    fill_rect_push(l, {0, 0, static_cast<float>(demo::kWidth), static_cast<float>(demo::kHeight)}, c);
    // Drawn after the full-window fill, so it must survive the fill's turning into the clear.
    fill_rect_push(l, {0, 0, 10, 10}, packed_rgba(255, 0, 0, 255));
    draw(l, {}, rasters);
    ASSERT_EQ(at(50, 50), (std::array{v, 255 - v, (v * 7) % 256})) << "level " << v;
    ASSERT_EQ(at(120, 20), (std::array{v, 255 - v, (v * 7) % 256})) << "image shows through at level " << v;
    ASSERT_EQ(at(5, 5), (std::array{255, 0, 0}));
  }
}

TEST(RectPlan, LeadingWindowCovers) {
  const LinearColor red{1, 0, 0, 1}, blue{0, 0, 1, 1}, glass{0, 0, 1, 0.5f};
  struct Case {
    const char* name;
    std::vector<RectInstance> list;
    // How many rects at the head of the list are opaque plain fills over the whole 100 by 50
    // window. Counting stops at the first that is not, so a cover behind a 9 by 9 rect gives 0.
    std::uint64_t covered;
    // The last cover decides the colour: red followed by blue gives 1, and the ellipse after them
    // is not counted.
    float blue_channel;  // of the clear, when covered
  };
  const Case cases[] = {
      {"empty", {}, 0, 0},
      {"one cover", {make_rect_instance(0, 0, 100, 50, red, ShapeMode::Rect, 0)}, 1, 0},
      {"two covers: the last colour",
       {make_rect_instance(-5, -5, 110, 60, red, ShapeMode::Rect, 0), make_rect_instance(0, 0, 100, 50, blue, ShapeMode::Rect, 0),
        make_rect_instance(0, 0, 100, 50, red, ShapeMode::Ellipse, 0)},
       2, 1},
      {"short by a pixel", {make_rect_instance(0, 0, 99, 50, red, ShapeMode::Rect, 0)}, 0, 0},
      {"translucent", {make_rect_instance(0, 0, 100, 50, glass, ShapeMode::Rect, 0)}, 0, 0},
      {"rounded", {make_rect_instance(0, 0, 100, 50, red, ShapeMode::RoundedBox, 4)}, 0, 0},
      {"not first", {make_rect_instance(0, 0, 9, 9, red, ShapeMode::Rect, 0), make_rect_instance(0, 0, 100, 50, blue, ShapeMode::Rect, 0)}, 0, 0},
  };
  for (const Case& c : cases) {
    // -1 is no colour level, so a colour that was never written cannot pass for an expected 0 or
    // 1.
    float colour[4] = {-1, -1, -1, -1};
    EXPECT_EQ(rect_leading_cover(c.list, 100, 50, colour), c.covered) << c.name;
    if (c.covered > 0) {
      EXPECT_EQ(colour[2], c.blue_channel) << c.name;
    }
  }
}

// A rounded box is drawn in parts: inside its outline no pixel may be left out or blended twice.
TEST_F(GlFrame, RoundedBoxesFillWithoutSeams) {
  // The cases pair opaque with translucent and whole with fractional edges. Translucency is what
  // reveals a pixel blended twice, and fractional edges are where the parts could fail to line up.
  struct Case {
    Rect r;
    float radius;
    std::uint8_t alpha;
  } cases[] = {{{20, 30, 120, 60}, 6, 255}, {{20, 30, 120, 60}, 6, 128}, {{20.3f, 30.6f, 120.4f, 60.2f}, 5.5f, 255},
               {{20.3f, 30.6f, 120.4f, 60.2f}, 5.5f, 128}, {{200, 40, 9, 9}, 4, 128}};
  for (const Case& c : cases) {
    DrawList l;
    l.reset(demo::kWidth, demo::kHeight);
    rounded_rect_push(l, c.r, c.radius, packed_rgba(200, 100, 50, c.alpha));
    draw(l, {}, {}, packed_rgba(0, 0, 0, 255));
    // The centre serves as the reference that every inside pixel is compared with, so its own
    // colour is checked first.
    const auto centre = at(static_cast<int>(c.r.x + c.r.w / 2), static_cast<int>(c.r.y + c.r.h / 2));
    if (c.alpha == 255) {
      EXPECT_EQ(centre, (std::array{200, 100, 50}));
    } else {
      EXPECT_NEAR(centre[0], 147, 2);  // half of 200's light over black
    }
    // Counts pixels that break either rule, so one failure reports the extent of a seam instead of
    // stopping at its first pixel.
    int odd = 0;
    for (int y = 0; y < static_cast<int>(demo::kHeight); ++y) {
      for (int x = 0; x < static_cast<int>(demo::kWidth); ++x) {
        float px = x + 0.5f, py = y + 0.5f;
        // Distances from the pixel's centre to the nearest vertical and horizontal edge, negative
        // outside the box.
        float dx = std::fmin(px - c.r.x, c.r.x + c.r.w - px), dy = std::fmin(py - c.r.y, c.r.y + c.r.h - py);
        // Keeps clear of the smoothed edges and of the corner squares. For the box at (20, 30)
        // with radius 6, pixel (22, 50) has dx 2.5 and dy 20.5 and is tested, while (22, 32) has
        // 2.5 for both and is left out.
        bool inside = dx >= 1.5f && dy >= 1.5f && (dx >= c.radius + 1.5f || dy >= c.radius + 1.5f);
        // A pixel left out would show the black clear and one blended twice would be brighter, so
        // both differ from the centre.
        if (inside && at(x, y) != centre) ++odd;
        // Outside, the clear must be untouched from more than half a pixel beyond the edge. Pixels
        // nearer than that may be partly covered and are not judged.
        if (!inside && (dx < -0.5f || dy < -0.5f) && at(x, y) != (std::array{0, 0, 0})) ++odd;
      }
    }
    EXPECT_EQ(odd, 0) << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h << " alpha " << int(c.alpha);
    // The corner pixel lies outside the arc.
    EXPECT_EQ(at(static_cast<int>(c.r.x), static_cast<int>(c.r.y)), (std::array{0, 0, 0}));
  }
}

}  // namespace
}  // namespace korvid::ui::render
