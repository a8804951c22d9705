// The rooms' frame steps in one table, bound to the App's rooms: the frame pass runs them in
// order for every window frame without naming a kind. One line to add a room.
#pragma once

#include <cstdint>
#include <span>

#include "korvid/ui/kit/room_frame.h"

namespace korvid::core {
struct MarketStore;
}

namespace korvid::ui::app {

struct App;

struct RoomFrameSteps {
  // Before the frame locks the stores (the step takes them itself).
  void (*take)(App& app, uint64_t os_window) = nullptr;
  // Before the bodies, under the workspace lock.
  void (*prepare)(App& app, const kit::RoomFrame& f) = nullptr;
  // Then under the market store's read lock as well.
  void (*prepare_market)(App& app, const kit::RoomFrame& f, const core::MarketStore& market) = nullptr;
  // After the bodies: what keeps the window drawing.
  void (*animating)(App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) = nullptr;
};

std::span<const RoomFrameSteps> room_frame_steps();

}  // namespace korvid::ui::app
