#include "korvid/ui/app/ui_run.h"

#include <SDL.h>

namespace korvid::ui {

UiRunStats ui_run(EventLoop& loop, uint8_t /*renderer_backend*/) {
  UiRunStats stats;
  SDL_Event ev;
  // SDL turns SIGINT and SIGTERM into SDL_QUIT while its event subsystem is up.
  while (SDL_WaitEvent(&ev) == 1) {
    if (ev.type == SDL_QUIT) break;
    if (ev.type == loop.sdl_event_type()) {
      if (ev.user.code == static_cast<int32_t>(UiEvent::Tick)) {
        ++stats.ticks;
      } else {
        ++stats.market_changed;
      }
    }
  }
  return stats;
}

}  // namespace korvid::ui
