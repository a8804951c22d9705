// SDL pointer events as the window system delivers them, for tests that push them into the
// program's event loop: a left press, motion with the button held, a release.
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

namespace korvid::testing {

inline SDL_Event sdl_left_button(uint32_t window_id, int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window_id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

inline SDL_Event sdl_motion(uint32_t window_id, int x, int y, bool left_held) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id;
  e.motion.state = left_held ? SDL_BUTTON_LMASK : 0;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Press at `from`, `steps` moves to `to` (coordinates relative to the pressed window, as an
// implicit grab reports them even outside it), release at `to`. False when SDL's queue refused.
inline bool sdl_push_left_drag(uint32_t window_id, int fx, int fy, int tx, int ty, int steps = 4) {
  SDL_Event e = sdl_left_button(window_id, fx, fy, true);
  if (SDL_PushEvent(&e) != 1) return false;
  for (int i = 1; i <= steps; ++i) {
    e = sdl_motion(window_id, fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps, true);
    if (SDL_PushEvent(&e) != 1) return false;
  }
  e = sdl_left_button(window_id, tx, ty, false);
  return SDL_PushEvent(&e) == 1;
}

}  // namespace korvid::testing
