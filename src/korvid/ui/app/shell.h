// The App's handlers of the UI loop: start-up on resume, the about-to-wait pass, the window
// events, the OS window synchronisation and the frame of one window.
#pragma once

#include <cstdint>

#include "korvid/ui/render/window.h"
#include "korvid/util/clock.h"

union SDL_Event;

namespace korvid::ui::app {

struct App;

// UI start-up once the loop runs: GPU, OS windows, then resume_after_windows.
void resume(App& app);
// The start-up steps after the windows: pruning, the data check, the two history maintenance
// jobs (once per process, when the locations are known) and the first subscriptions.
void resume_after_windows(App& app);

// Replays queued presses, syncs the OS windows, prunes, paces the frames; sets `wake_at`.
void about_to_wait(App& app);

// Serves the redraw requests of this turn, each window once.
void serve_redraws(App& app);

// Draws one window now unless it shows this frame already (and nothing forces one).
// True when a frame was presented.
bool redraw(App& app, uint64_t os_id);
bool redraw_window(App& app, uint64_t os_id, render::OsWindow& w);

// A held key press goes out without typed text (the drain ended, or another event came).
void flush_pending_key(App& app);
// One SDL event: window events, input and the UI wakes.
void handle_event(App& app, const SDL_Event& ev, uint32_t wake_event_type);

}  // namespace korvid::ui::app
