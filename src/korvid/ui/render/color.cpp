/*
 * Converts 8-bit sRGB colours to linear floats, tests whether linear values are such levels, and
 * parses hex text into a packed colour. The conversion and the test read the same table, so
 * converted channels compare exactly equal.
 */
#include "korvid/ui/render/color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvid::ui::render {

namespace {

// 256 entries computed once: colour conversion runs for every pushed instance.
const std::array<float, 256>& linear_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      float c = static_cast<float>(i) / 255.0f;
      // The sRGB curve is straight near black: levels 0 to 10 take the division, 11 (0.0431) and
      // up the power.
      t[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return t;
  }();
  return table;
}

}  // namespace

float srgb_channel_to_linear(std::uint8_t c) { return linear_table()[c]; }

bool linear_is_srgb_levels(const float rgb[3]) {
  const std::array<float, 256>& t = linear_table();
  for (int i = 0; i < 3; ++i) {
    // The binary search relies on the table ascending. Values above 1 reach the end and NaN fails
    // the equality, so both give false.
    const auto at = std::lower_bound(t.begin(), t.end(), rgb[i]);
    if (at == t.end() || *at != rgb[i]) return false;
  }
  return true;
}

LinearColor rgba_to_linear(PackedRgba c) {
  // Alpha is not gamma-coded and is only divided: 128 gives 0.502.
  return {srgb_channel_to_linear(rgba_red(c)), srgb_channel_to_linear(rgba_green(c)), srgb_channel_to_linear(rgba_blue(c)),
          static_cast<float>(rgba_alpha(c)) / 255.0f};
}

std::optional<PackedRgba> parse_hex_color(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Six digits leave alpha at 255: "#FF8000" gives 255, 128, 0, 255.
  uint8_t ch[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    ch[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return packed_rgba(ch[0], ch[1], ch[2], ch[3]);
}

}  // namespace korvid::ui::render
