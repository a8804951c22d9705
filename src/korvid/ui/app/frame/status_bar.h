// The main window's status bar: one chip per connection with its state, their layout along
// the bar and the click on it; and closing the header menu popup.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"

namespace korvid::core {
struct MarketStore;
}

namespace korvid::ui::app {

struct App;

enum class ChipState : uint8_t { Live = 0, Waiting = 1, Error = 2, Off = 3, Demo = 4 };
const char* chip_state_text(ChipState s);

struct StatusChip {
  std::string label;
  std::string detail;
  uint64_t index = 0;
  uint64_t connection_id = 0;
  ChipState state = ChipState::Off;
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
std::vector<uint8_t> live_market_sources(const App& app);
// The same of a store the caller holds under its read lock.
std::vector<uint8_t> live_market_sources(const core::MarketStore& store);

// `live_sources` holds the market source bytes (0 QUIK, 1 Binance futures, 2 spot) that have
// at least one live market: a chip shows data only for its own connection's source.
std::vector<StatusChip> status_chips_build(const std::vector<settings::ConnectionSettings>& connections,
                                           const std::map<uint64_t, adapters::ConnectionStatus>& status,
                                           const std::vector<uint8_t>& live_sources,
                                           std::optional<uint64_t> throttle_seconds);
std::vector<StatusChip> status_bar_chips(App& app);

float status_bar_top(float height);
// `text_width` measures a label at the UI font size.
std::vector<ChipSlot> status_bar_layout_in(float width, float height, float status_text_width,
                                           const std::vector<StatusChip>& chips,
                                           const std::function<float(const std::string&)>& text_width);
// The estimate used without a measuring text layer: size x code points x 0.62.
float estimate_text_width(const std::string& text, float size);
float app_text_width(App& app, const std::string& text, float size);
std::vector<ChipSlot> status_bar_layout(App& app, float width, float height, const std::vector<StatusChip>& chips);

// True when the point (logical px of the main window) lies on the bar.
bool status_bar_click(App& app, float width, float height, float x, float y);

bool header_menu_close(App& app);

}  // namespace korvid::ui::app
