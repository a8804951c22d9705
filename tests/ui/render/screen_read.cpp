// Reading a window back from the X server (apart from the other test files: Xlib's macros, such
// as Status and None, would clash with their names).
#include "gl_env.h"

#include <cstdint>
#include <vector>

#include <SDL2/SDL.h>

// Last: Xlib's macros would clash with the names above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

namespace korvid::ui::render::testing {

std::vector<std::uint8_t> window_screen_rgb(SDL_Window* window, std::uint32_t w, std::uint32_t h) {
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

}  // namespace korvid::ui::render::testing
