// The colour picker's value fields: what a field shows when it takes the focus, committing its
// typed text, the HSV <-> RGB conversions both use, and the list of recent colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "korvid/ui/render/color.h"

namespace korvid::ui::kit {

struct ColorPickerFields {
  float hue = 0, saturation = 0, value = 0;  // degrees [0, 360), [0, 1], [0, 1]
  std::uint8_t alpha = 255;
  std::uint8_t focused = 255;  // 255 none, 0 hex, 1 red, 2 green, 3 blue, 4 alpha
  std::string edit;
  bool edit_selected = false;  // the whole edit text (Ctrl+A): the next key replaces it
};

std::array<std::uint8_t, 3> hsv_to_rgb_bytes(float hue, float saturation, float value);
void rgb_bytes_to_hsv(std::uint8_t r, std::uint8_t g, std::uint8_t b, float& hue, float& saturation, float& value);

void color_field_focus(ColorPickerFields& p, std::uint8_t field);
// Applies the edit text to the focused field; false (nothing changed) when it does not read.
bool color_field_commit(ColorPickerFields& p);
// Most recent first, no repeats, at most 8.
void recent_colors_push(std::vector<render::PackedRgba>& recent, render::PackedRgba color);

}  // namespace korvid::ui::kit
