#include "korvid/ui/app/ui_run.h"

#include "korvid/ui/app/app.h"

#include <SDL.h>

#include <chrono>

#include "korvid/net/http.h"
#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/app/routing/x11_keys.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/x11_errors.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

void count_wake(const SDL_Event& ev, uint32_t type, UiRunStats& stats) {
  if (ev.type != type) return;
  if (ev.user.code == static_cast<int32_t>(UiEvent::Tick)) {
    ++stats.ticks;
  } else {
    ++stats.market_changed;
  }
}

int wait_timeout_ms(const app::App& a) {
  if (!a.wake_at) return -1;
  auto left = *a.wake_at - a.clock->now();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

void run_windowed(app::App& a, EventLoop& loop, UiRunStats& stats) {
  const uint32_t wake_type = loop.sdl_event_type();
  app::resume(a);  // the one resume of this loop
  while (!a.exit_requested) {
    // The X keys behind SDL's, for a screen reader to hear them first.
    app::x11_key_events(a11y::atspi_offers_keys());
    SDL_Event ev;
    int timeout = wait_timeout_ms(a);
    int got = timeout < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, timeout);
    if (got == 1) {
      count_wake(ev, wake_type, stats);
      app::handle_event(a, ev, wake_type);
      while (!a.exit_requested && SDL_PollEvent(&ev) == 1) {
        count_wake(ev, wake_type, stats);
        app::handle_event(a, ev, wake_type);
      }
    }
    app::flush_pending_key(a);
    if (a.exit_requested) break;
    app::serve_redraws(a);
    app::about_to_wait(a);
  }
}

UiRunStats ui_run(EventLoop& loop, uint8_t renderer_backend, app::AppHandles handles,
                  std::filesystem::path config_path) {
  UiRunStats stats;
  if (renderer_backend == 1) {
    log::get("korvid::ui::render::run")
        .warn("RendererBackend::Glow = OpenGL. Для этой сборки окон рекомендуется «Авто» или Vulkan.");
  }
  auto a = app::app_new(renderer_backend, std::move(handles), std::move(config_path));
  const uint32_t wake_type = loop.sdl_event_type();

  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The windows are X11 windows; SDL's other drivers would open ones nobody sees. An
  // SDL_VIDEODRIVER set in the environment still wins.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log::get("korvid::ui::render::run").warn("display: {}: running without windows", SDL_GetError());
    SDL_Event ev;
    // SDL turns SIGINT and SIGTERM into SDL_QUIT while its event subsystem is up.
    while (SDL_WaitEvent(&ev) == 1) {
      if (ev.type == SDL_QUIT) {
        app::main_window_close(*a);  // the close path saves, windows or not
        break;
      }
      count_wake(ev, wake_type, stats);
      if (ev.type == wake_type)
        app::roll(*a, ev.user.code == static_cast<int32_t>(UiEvent::Tick) ? app::WakeKind::Tick : app::WakeKind::Data);
    }
    net::end_all_requests();  // nothing that goes with the App waits on the network
    return stats;
  }
  stats.windowed = true;
  x11_errors_logged();
  // A screen reader's press wakes the loop as data does: the replay runs at its next turn.
  a11y::atspi_start([proxy = loop.proxy()] { (void)proxy.send(UiEvent::MarketChanged); });
  dialogs::first_run::first_run_open_at_start(*a, a->first_run_room);
  run_windowed(*a, loop, stats);
  // Saved by the close path: nothing that goes with the App (venues, streams, history jobs, key
  // checks) waits on the network any more.
  net::end_all_requests();
  a11y::atspi_stop();
  // Windows and text layers go while the GL context is still there.
  a.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return stats;
}

}  // namespace korvid::ui::app
