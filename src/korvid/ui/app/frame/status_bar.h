// The main window's status bar: one chip per connection with its state, their layout along
// the bar and the click on it; and the main window's header menu: its entries, their presses
// and closing its popups.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::core {
struct MarketStore;
}
namespace korvid::ui::kit {
class UiContext;
struct UiHandles;
}  // namespace korvid::ui::kit

namespace korvid::ui::app {

struct MenuState;

struct StatusBarModel {
  // The header menu's items (an item's id is its action) and the connection word.
  kit::ToolbarState toolbar = kit::toolbar_state_default(std::nullopt, false, false);
  std::string status_text;
  uint64_t last_click_ms = 0;
};

// The App inherits it.
struct StatusBarState {
  StatusBarModel status_bar;
};

enum class ChipState : uint8_t { Live = 0, Waiting = 1, Error = 2, Off = 3, Demo = 4 };
const char* chip_state_text(ChipState s);

struct StatusChip {
  std::string label;
  std::string detail;
  uint64_t index = 0;
  uint64_t connection_id = 0;
  ChipState state = ChipState::Off;
  bool places_taken = false;  // QUIK: a bridge was refused, greeted bridges hold every place
  friend bool operator==(const StatusChip&, const StatusChip&) = default;
};

struct ChipSlot {
  float x = 0, y = 0, w = 0, h = 0;
  uint64_t index = 0;
  friend bool operator==(const ChipSlot&, const ChipSlot&) = default;
};

// The market source byte of a connection (0 QUIK, 1 Binance futures, 2 spot), and the sources
// with at least one live market and every full book in sync (none when the store's lock is
// poisoned).
std::vector<uint8_t> live_market_sources(const kit::UiHandles& handles);
// The same of a store the caller holds under its read lock.
std::vector<uint8_t> live_market_sources(const core::MarketStore& store);

// `live_sources` holds the market source bytes (0 QUIK, 1 Binance futures, 2 spot) that have
// at least one live market: a chip shows data only for its own connection's source.
std::vector<StatusChip> status_chips_build(const std::vector<settings::ConnectionSettings>& connections,
                                           const std::map<uint64_t, adapters::ConnectionStatus>& status,
                                           const std::vector<uint8_t>& live_sources,
                                           std::optional<uint64_t> throttle_seconds);
std::vector<StatusChip> status_bar_chips(kit::UiContext& ui);
// Puts up a notice for a chip whose connection began refusing bridges because every place is
// taken (`before` the chips shown so far).
void places_taken_notice(kit::UiContext& ui, const std::vector<StatusChip>& before,
                         const std::vector<StatusChip>& now);

float status_bar_top(float height);
// `text_width` measures a label at the UI font size.
std::vector<ChipSlot> status_bar_layout_in(float width, float height, float status_text_width,
                                           const std::vector<StatusChip>& chips,
                                           const std::function<float(const std::string&)>& text_width);
// The estimate used without a measuring text layer: size x code points x 0.62.
float estimate_text_width(const std::string& text, float size);
std::vector<ChipSlot> status_bar_layout(kit::UiContext& ui, const StatusBarState& bar, float width, float height,
                                        const std::vector<StatusChip>& chips);

// True when the point (logical px of the main window) lies on the bar.
bool status_bar_click(kit::UiContext& ui, StatusBarState& bar, float width, float height, float x, float y);

bool header_menu_close(MenuState& menus);

// The header entries ("Connect", "Window", "Settings" by kind 0, 1, 2): whether the entry of
// a kind is there and enabled, and its press: the connections window, the window-type list,
// the global settings. False when nothing ran (no such entry, or disabled). The global
// settings window is not built yet: its entry shows disabled.
bool main_header_entry_enabled(const StatusBarState& bar, uint32_t kind);
bool main_header_button_action(kit::UiContext& ui, MenuState& menus, const StatusBarState& bar, uint32_t kind);
// Opens the window-type list and closes the other popups.
void window_type_list_open(kit::UiContext& ui, MenuState& menus);

}  // namespace korvid::ui::app
