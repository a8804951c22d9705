// The UI loop of the main thread: builds the App, gives it the OS windows of the workspace and
// runs until the main window closes (SIGINT and SIGTERM take that path too). Without a display
// it warns and waits for the quit request alone, so the back end runs windowless.
#pragma once

#include <cstdint>
#include <filesystem>

#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/kit/ui_handles.h"

namespace korvid::ui::app {
struct App;
}

namespace korvid::ui::app {

struct UiRunStats {
  uint64_t market_changed = 0;
  uint64_t ticks = 0;
  bool windowed = false;
};

// The windowed loop on a built App, SDL video up: the one resume, then turns until the App
// asks to exit.
void run_windowed(app::App& a, EventLoop& loop, UiRunStats& stats);

UiRunStats ui_run(EventLoop& loop, uint8_t renderer_backend, kit::UiHandles handles,
                  std::filesystem::path config_path);

}  // namespace korvid::ui::app
