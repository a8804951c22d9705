// The global settings window's view state, made from a snapshot the caller takes under the
// settings read lock, and its scrolling.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "korvid/settings/hotkeys.h"
#include "korvid/settings/theme.h"

namespace korvid::ui::kit {

struct GlobalSettingsSnapshot {
  settings::HotkeysSettings hotkeys;
  settings::ThemeSettings theme;
  std::array<std::uint8_t, 5> options{};
};

struct GlobalSettingsView {
  std::string disk_usage = "—";    // until a data check runs
  std::string damaged_days = "—";
  GlobalSettingsSnapshot revert;    // what the window reverts to
  settings::HotkeysSettings hotkeys;  // working copy
  std::uint32_t first_row = 0;
  std::uint8_t open_dropdown = 255;
  std::uint8_t hotkey_capture = 255;
  std::uint8_t first_option = 0;
  std::uint8_t first_option_shown = 0;  // 0 shown as 3
};
GlobalSettingsView global_settings_view_new(const GlobalSettingsSnapshot& snapshot);

}  // namespace korvid::ui::kit
