// An event loop without SDL for tests of the senders: its proxies only count what they send.
#pragma once

#include <memory>

#include "korvid/ui/app/routing/event_loop.h"

namespace korvid::ui::app {

inline std::unique_ptr<EventLoop> detached_event_loop() {
  return std::unique_ptr<EventLoop>(new EventLoop(std::make_shared<detail::LoopState>(), false));
}

}  // namespace korvid::ui::app
