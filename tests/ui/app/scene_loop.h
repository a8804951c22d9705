// The event loop as the scene programs drive it: a turn serves every queued SDL event, the
// pending key, a tick's roll and the redraws; clicks and typing go through SDL events.
#pragma once

#include <string>
#include <string_view>

#include <SDL2/SDL.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/shell.h"
#include "korvid/util/utf8.h"
#include "scene_support.h"
#include "support/sdl_events.h"

namespace korvid::ui::app::scene {

inline void turn(App& app, int frames = 2) {
  for (int i = 0; i < frames; ++i) {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(app, e, 0); });
    flush_pending_key(app);
    roll(app, WakeKind::Tick);
    for (auto& [id, w] : app.windows.os_windows) app.force_frames.insert(id);
    serve_redraws(app);
    about_to_wait(app);
    SDL_Delay(30);
  }
}

inline void click(App& app, uint64_t os, int x, int y) {
  korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
  ev.motion(x, y);
  ev.click(x, y);
  turn(app);
}

// One text event per character, as a keyboard's text input gives them.
inline void type(App& app, uint64_t os, std::string_view text) {
  korvid::testing::SdlEvents ev{static_cast<uint32_t>(os)};
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    (void)utf8::decode(text, pos);
    if (pos == start) ++pos;
    ev.key(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, text.substr(start, pos - start));
  }
  turn(app);
}

// The window's next frame as `out`.
inline bool capture(App& app, uint64_t os, const char* scene, const std::filesystem::path& out) {
  auto& w = app.windows.os_windows.at(os);
  app.force_frames.insert(os);
  w.capture_next_frame = true;
  redraw(app, os);
  return save_window_png(scene, out, w);
}

}  // namespace korvid::ui::app::scene
