// A window that draws only what a frame changes must show, after any sequence of frames, the
// very pixels of a window that draws every frame whole.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "gl_env.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/text/text_engine.h"
#include "korvid/ui/render/window.h"

// Last: Xlib's macros (Status, None) would clash with the names above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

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

// What an X window shows, read from the server: RGB of each pixel, rows top first.
std::vector<std::uint8_t> screen_rgb(SDL_Window* window, std::uint32_t w, std::uint32_t h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* dpy = info.info.x11.display;
  XImage* im = XGetImage(dpy, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!im) return {};
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(im, static_cast<int>(x), static_cast<int>(y));
      rgb.push_back(static_cast<std::uint8_t>((p & im->red_mask) >> __builtin_ctzl(im->red_mask)));
      rgb.push_back(static_cast<std::uint8_t>((p & im->green_mask) >> __builtin_ctzl(im->green_mask)));
      rgb.push_back(static_cast<std::uint8_t>((p & im->blue_mask) >> __builtin_ctzl(im->blue_mask)));
    }
  XDestroyImage(im);
  return rgb;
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
  auto shown_window = [&]() -> OsWindow* {
    SdlWindowHandle sdl = sdl_window_create("kept frame", 240, 160, false);
    if (!sdl) return nullptr;
    auto made = os_window_try_new(sdl, *gpu, true, true);
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return nullptr;
    windows.push_back(std::make_unique<OsWindow>(std::move(made).value()));
    return windows.back().get();
  };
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
    steps.push_back({s, lw, lh, screen_rgb(shown->window.get(), shown->config.width, shown->config.height)});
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
    const auto want = screen_rgb(full->window.get(), full->config.width, full->config.height);
    ASSERT_EQ(st.screen, want) << "frame " << i << ": " << first_difference(st.screen, want, full->config.width, 3);
  }
  EXPECT_EQ(full->kept.partial_frames, 0u);
}

}  // namespace
}  // namespace korvid::ui::render
