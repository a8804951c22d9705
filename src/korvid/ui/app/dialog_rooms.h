// The state of the global settings dialog and the live sources the connections window shows, one
// set per App (`DialogsState::dialog_rooms_state`), so that these dialogs' headers do not reach every
// file of the application; app_new gives each new App a fresh set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "korvid/ui/dialogs/global_settings/room.h"

namespace korvid::ui::app {

struct App;
struct DialogsState;

// The global settings room (its state while open, the storage walk in flight) with what the
// connections window keeps.
struct DialogRooms : dialogs::global_settings::GlobalSettingsRoom {
  // The live sources the connections window last showed, with its panel: its body keeps them
  // while no market moves.
  std::optional<std::pair<uint64_t, std::vector<uint8_t>>> connections_live_sources;
};

// UI thread only.
DialogRooms& dialog_rooms(const DialogsState& dialogs_state);
// A fresh set for a new App, with the global settings window's hooks onto it (called by app_new).
void dialog_rooms_reset(App& app);
// Closes each of these dialogs whose panel is gone (closed with its window from outside, by
// the window manager or with the window's last panel): no state says open for a panel that
// no input can reach.
void dialog_rooms_drop_gone(App& app, const std::function<bool(uint64_t panel)>& gone);

}  // namespace korvid::ui::app
