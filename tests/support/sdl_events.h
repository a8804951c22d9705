// Synthetic input for the real event loop: events built as the shell would deliver them,
// pushed onto SDL's queue, and a pump that hands everything queued to the application.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace korvid::testing {

struct SdlEvents {
  uint32_t window = 0;  // SDL window id the events are for

  void motion(int x, int y) const;
  void button(int x, int y, bool down, uint8_t button = SDL_BUTTON_LEFT) const;
  void click(int x, int y) const {
    button(x, y, true);
    button(x, y, false);
  }
  // Left press at `from`, `steps` moves to `to` (relative to the pressed window, as an implicit
  // grab reports them even outside it), release at `to`. False when SDL's queue refused one.
  bool left_drag(int fx, int fy, int tx, int ty, int steps = 4) const;
  // `y` lines away from the user (positive) or towards (negative).
  void wheel(float y) const;
  // A key press with the text it types (empty for none), under the given modifier state.
  void key(SDL_Scancode code, SDL_Keycode sym, std::string_view text, uint16_t mod = KMOD_NONE) const;
  void key_up(SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) const;
  // A window event (SDL_WINDOWEVENT_*) for the window, as the window manager sends it.
  void window_event(uint8_t event) const;
  // The window manager's close request for the window.
  void close() const { window_event(SDL_WINDOWEVENT_CLOSE); }
};

// Polls every queued event into `handle`; returns how many there were.
int sdl_pump(const std::function<void(const SDL_Event&)>& handle);

}  // namespace korvid::testing
