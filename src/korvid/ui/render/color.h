// Colours as settings store them (PackedRgba) and as the rect shader blends them (linear).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvid::ui::render {

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
using PackedRgba = std::uint32_t;

constexpr PackedRgba packed_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return PackedRgba{r} | (PackedRgba{g} << 8) | (PackedRgba{b} << 16) | (PackedRgba{a} << 24);
}
constexpr std::uint8_t rgba_red(PackedRgba c) { return static_cast<std::uint8_t>(c & 0xff); }
constexpr std::uint8_t rgba_green(PackedRgba c) { return static_cast<std::uint8_t>((c >> 8) & 0xff); }
constexpr std::uint8_t rgba_blue(PackedRgba c) { return static_cast<std::uint8_t>((c >> 16) & 0xff); }
constexpr std::uint8_t rgba_alpha(PackedRgba c) { return static_cast<std::uint8_t>(c >> 24); }

// Linear-light red, green, blue in 0..1; alpha is the byte / 255, never converted.
struct LinearColor {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const LinearColor&, const LinearColor&) = default;
};

// The sRGB transfer function of one channel byte, in f32.
float srgb_channel_to_linear(std::uint8_t c);

LinearColor rgba_to_linear(PackedRgba c);
// Whether red, green and blue are each exactly one of the 256 levels srgb_channel_to_linear gives:
// the sRGB encoding then writes that level's byte, with no rounding left to the driver.
bool linear_is_srgb_levels(const float rgb[3]);

// Six or eight hex digits (red, green, blue, alpha; six give alpha 255) after an optional
// "#"; anything else gives none.
std::optional<PackedRgba> parse_hex_color(std::string_view text);

}  // namespace korvid::ui::render
