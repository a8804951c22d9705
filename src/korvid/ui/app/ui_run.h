// The UI loop of the main thread. Until windows exist it runs the event loop alone: it
// takes UiEvents and returns when the user asks the program to quit (SIGINT, SIGTERM).
#pragma once

#include <cstdint>

#include "korvid/ui/app/event_loop.h"

namespace korvid::ui {

struct UiRunStats {
  uint64_t market_changed = 0;
  uint64_t ticks = 0;
};

// Returns when SDL reports a quit request.
UiRunStats ui_run(EventLoop& loop, uint8_t renderer_backend);

}  // namespace korvid::ui
