/*
 * Carries wakes from any thread to the main loop as one registered SDL user event, with the
 * UiEvent as its code. Loop and proxies share one state, so a proxy outliving the loop fails with
 * Closed.
 */
#include "korvid/ui/app/routing/event_loop.h"

#include <SDL.h>

namespace korvid::ui::app {

Status WakeProxy::send(UiEvent e) const {
  if (!state_ || !state_->alive.load()) return Error(ErrorKind::Closed, "event loop closed");
  if (state_->sdl_event_type == 0) {
    (e == UiEvent::Tick ? state_->sent_tick : state_->sent_market_changed).fetch_add(1);
    return {};
  }
  SDL_Event ev{};
  ev.type = state_->sdl_event_type;
  ev.user.code = static_cast<int32_t>(e);
  ev.user.data1 = wake_stamp_encode(std::chrono::steady_clock::now());
  // A filtered event returns 0 and still counts as sent; only a negative result fails.
  if (SDL_PushEvent(&ev) < 0) return Error(ErrorKind::Closed, SDL_GetError());
  (e == UiEvent::Tick ? state_->sent_tick : state_->sent_market_changed).fetch_add(1);
  return {};
}

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return Error(ErrorKind::Other, SDL_GetError());
  Uint32 type = SDL_RegisterEvents(1);
  if (type == static_cast<Uint32>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    return Error(ErrorKind::Other, "no SDL user event left");
  }
  auto state = std::make_shared<detail::LoopState>();
  state->sdl_event_type = type;
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(state), true));
}

EventLoop::~EventLoop() {
  // Cleared before SDL shuts down, so later sends stop at the check in send.
  state_->alive.store(false);
  if (sdl_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace korvid::ui::app
