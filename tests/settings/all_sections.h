// Every section of a Settings in one file, built from the one section table.
#pragma once

#include <string_view>

#include "korvid/settings/settings.h"

namespace korvid::settings {

inline SettingsFile all_sections(const Settings& s) {
  SettingsFile f;
  for_each_settings_section([&](std::string_view, auto member, auto file_member) { f.*file_member = s.*member; });
  return f;
}

}  // namespace korvid::settings
