// F12: the diagnostic model dump gathered from the App, written beside the configuration and
// shown on the main window as a card for 60 seconds.
#pragma once

#include <cstdint>
#include <filesystem>

#include "korvid/util/result.h"

namespace korvid::ui::app {

struct App;

// The market source byte of the connection the panel's account names (0 QUIK, 1 Binance
// futures, 2 Binance spot); 255 when it cannot tell. Locks: workspace, then settings.
uint8_t panel_venue_locked(App& app, uint64_t panel_id);

Result<std::filesystem::path> write_model_dump(App& app);

}  // namespace korvid::ui::app
