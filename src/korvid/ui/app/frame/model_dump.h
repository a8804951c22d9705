// F12: the diagnostic model dump gathered from the App, written beside the configuration and
// shown on the main window as a card for 60 seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>

#include "korvid/util/result.h"

namespace korvid::ui {
struct A11ySurfaceSnapshot;
}
namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::chart {
struct ChartViews;
}

namespace korvid::ui::app {

struct NoticeState;

// The market source byte of the connection the panel's account names (0 QUIK, 1 Binance
// futures, 2 Binance spot); 255 when it cannot tell. Locks: workspace, then settings.
uint8_t panel_venue_locked(kit::UiContext& ui, uint64_t panel_id);

// `surfaces`: each window's accessibility nodes as its last frame showed them, by OS window.
Result<std::filesystem::path> write_model_dump(kit::UiContext& ui, const panels::chart::ChartViews& charts, NoticeState& notices,
                                               const std::map<uint64_t, A11ySurfaceSnapshot>& surfaces);

}  // namespace korvid::ui::app
