// Showing boxes of a window's back buffer without a swap, where the driver can copy part of it
// to the screen (GLX_MESA_copy_sub_buffer): a frame that changed a few boxes copies only those.
#pragma once

#include <span>

#include "korvid/ui/render/damage.h"

struct SDL_Window;

namespace korvid::ui::render {

// Whether `window` is an X11 window current on a GLX context whose driver copies boxes.
bool window_can_present_boxes(SDL_Window* window);
// Copies the boxes (physical pixels, origin top-left) of the current back buffer to the
// window of `height` pixels; false when the window is not the current GLX drawable.
bool window_present_boxes(SDL_Window* window, std::span<const PixelBox> boxes, int height);

}  // namespace korvid::ui::render
