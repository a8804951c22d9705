// Opens a real SDL window (under a private Xvfb when no display is set), draws the demo
// scene through the window's own surface and writes what was presented as a PNG.
//   korvid_screenshot [out.png]               default: korvid-render.png
//   korvid_screenshot --scene kit out.png     the panel kit's showcase
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL2/SDL.h>

#include "demo_scene.h"
#include "gl_env.h"
#include "png_write.h"
#include "widgets/kit_scene.h"

using namespace korvid::ui::render;

int main(int argc, char** argv) {
  const bool kit = argc > 2 && std::strcmp(argv[1], "--scene") == 0 && std::strcmp(argv[2], "kit") == 0;
  if (kit) argv += 2, argc -= 2;
  std::string out = argc > 1 ? argv[1] : "korvid-render.png";
  const int width = static_cast<int>(kit ? korvid::ui::kit::example::kSceneWidth : demo::kWidth);
  const int height = static_cast<int>(kit ? korvid::ui::kit::example::kSceneHeight : demo::kHeight);
  std::string why;
  const GpuContext* gpu = testing::test_gpu(&why);
  if (!gpu) {
    std::fprintf(stderr, "screenshot: %s\n", why.c_str());
    return 1;
  }
  int code = 0;
  {
    SdlWindowHandle handle =
        sdl_window_create("KORVID", width, height, false);
    if (!handle) {
      std::fprintf(stderr, "screenshot: no window: %s\n", SDL_GetError());
      return 1;
    }
    auto win = os_window_try_new(handle, *gpu, true, true);
    if (!win) {
      std::fprintf(stderr, "screenshot: %s\n", win.error().message.c_str());
      return 1;
    }
    auto text = text_context_new(TextGpuOptions{});
    // A few frames so the window is mapped and sized before the one that is kept.
    for (int frame = 0; frame < 4; ++frame) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      demo::Scene scene;
      if (kit) korvid::ui::kit::example::build_kit_scene(scene.main, *text);
      else demo::build(scene, *text);
      auto [lw, lh] = window_inner_size_logical(*win);
      scene.main.target_size = {lw, lh};
      text_prepare_frame(*text, lw, lh);
      win->capture_next_frame = frame == 3;
      window_render(*win, *gpu, demo::kBackground, scene.main, scene.overlay, text.get(), scene.rasters);
    }
    auto st = testing::png_write(out, win->captured, win->config.width, win->config.height);
    if (!st) {
      std::fprintf(stderr, "screenshot: %s\n", st.error().message.c_str());
      code = 1;
    } else {
      std::printf("%s (%ux%u)\n", out.c_str(), win->config.width, win->config.height);
    }
    gpu_make_current(*gpu, nullptr);
  }
  return code;
}
