#include "korvid/ui/render/present.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <epoxy/glx.h>

namespace korvid::ui::render {

namespace {

struct XDrawable {
  Display* display = nullptr;
  ::Window window = 0;
};

XDrawable x_drawable(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace

bool window_can_present_boxes(SDL_Window* window) {
  const XDrawable d = x_drawable(window);
  // An EGL context on X has no GLX drawable current.
  if (!d.display || !epoxy_has_glx(d.display) || !glXGetCurrentContext() || glXGetCurrentDrawable() != d.window)
    return false;
  return epoxy_has_glx_extension(d.display, DefaultScreen(d.display), "GLX_MESA_copy_sub_buffer");
}

bool window_present_boxes(SDL_Window* window, std::span<const PixelBox> boxes, int height) {
  const XDrawable d = x_drawable(window);
  if (!d.display || glXGetCurrentDrawable() != d.window) return false;
  // GLX counts rows from the bottom; each copy flushes the GL work before it.
  for (const PixelBox& b : boxes)
    glXCopySubBufferMESA(d.display, d.window, b.x0, height - b.y1, b.x1 - b.x0, b.y1 - b.y0);
  return true;
}

}  // namespace korvid::ui::render
