/*
 * Builds SDL mouse, wheel, keyboard and window events for one window id and puts them on SDL's own
 * queue, where the program's loop finds them like real input. The senders only queue: nothing
 * reaches the application until sdl_pump or another poll takes the events out, in the order they
 * were pushed. Each event starts zeroed, so a field not set here reads as 0. Only left_drag
 * reports a refused push; the other senders drop that result.
 */
#include "support/sdl_events.h"

#include <cstring>

namespace korvid::testing {

namespace {
// SDL_PushEvent gives 1 when queued, 0 when a filter dropped the event and a negative value on
// error, so a filtered event counts as refused too. SDL copies the event, which lets callers reuse
// a local one.
bool push(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

SDL_Event motion_event(uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button_event(uint32_t window, int x, int y, bool down, uint8_t b) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = b;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

}  // namespace

void SdlEvents::motion(int x, int y) const {
  SDL_Event e = motion_event(window, x, y);
  push(e);
}

void SdlEvents::button(int x, int y, bool down, uint8_t b) const {
  SDL_Event e = button_event(window, x, y, down, b);
  push(e);
}

bool SdlEvents::left_drag(int fx, int fy, int tx, int ty, int steps) const {
  SDL_Event e = button_event(window, fx, fy, true, SDL_BUTTON_LEFT);
  if (!push(e)) return false;
  for (int i = 1; i <= steps; ++i) {
    // Each point is worked out from the start, multiplying before dividing, so rounding does not
    // add up and the last move lands on the target: 0 to 10 in 4 steps gives 2, 5, 7, 10.
    e = motion_event(window, fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps);
    e.motion.state = SDL_BUTTON_LMASK;
    if (!push(e)) return false;
  }
  e = button_event(window, tx, ty, false, SDL_BUTTON_LEFT);
  return push(e);
}

void SdlEvents::wheel(float y) const {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  // The whole-number field carries only the direction and preciseY the amount: -2.5 gives -1 and
  // -2.5.
  e.wheel.y = y > 0 ? 1 : -1;
  e.wheel.preciseY = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  push(e);
}

void SdlEvents::window_event(uint8_t event) const {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = event;
  push(e);
}

void SdlEvents::key(SDL_Scancode code, SDL_Keycode sym, std::string_view text, uint16_t mod) const {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  push(e);
  if (text.empty()) return;
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window;
  // Copies at most one byte less than the array holds; the zeroed event supplies the ending null.
  std::memcpy(t.text.text, text.data(), std::min(text.size(), sizeof t.text.text - 1));
  push(t);
}

void SdlEvents::key_up(SDL_Scancode code, SDL_Keycode sym, uint16_t mod) const {
  SDL_Event e{};
  e.type = SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  push(e);
}

// Runs until the queue is empty, so events that `handle` itself pushes are handled and counted in
// the same call.
int sdl_pump(const std::function<void(const SDL_Event&)>& handle) {
  int n = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    handle(e);
    ++n;
  }
  return n;
}

}  // namespace korvid::testing
