// F12: the diagnostic model dump gathered from the App, written beside the configuration and
// shown on the main window as a card for 60 seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::ui {
struct A11ySurfaceSnapshot;
struct PanelDump;
struct InvariantViolation;
}  // namespace korvid::ui
namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct NoticeState;

// The market source byte of the panel's instrument (0 QUIK, 1 Binance futures, 2 Binance spot):
// its account's connection, else the store's source of its symbol; 255 when it cannot tell.
uint8_t panel_venue_locked(kit::UiContext& ui, uint64_t panel_id);

// Reads a panel's view into its dump (the rooms' hooks).
using PanelViewDump = std::function<void(PanelDump& panel, std::vector<InvariantViolation>& out)>;

// `surfaces`: each window's accessibility nodes as its last frame showed them, by OS window.
Result<std::filesystem::path> write_model_dump(kit::UiContext& ui, const PanelViewDump& view_dump, NoticeState& notices,
                                               const std::map<uint64_t, A11ySurfaceSnapshot>& surfaces);

}  // namespace korvid::ui::app
