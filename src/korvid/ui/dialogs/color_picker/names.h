// The accessible names of the picker's colours, one text for the tree and its tests.
#pragma once

#include <cstdint>
#include <string>

namespace korvid::ui::dialogs::color_picker {

// "Недавний цвет #RRGGBB".
std::string recent_color_name(uint8_t r, uint8_t g, uint8_t b);

}  // namespace korvid::ui::dialogs::color_picker
