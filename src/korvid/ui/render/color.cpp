#include "korvid/ui/render/color.h"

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
      t[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return t;
  }();
  return table;
}

}  // namespace

float srgb_channel_to_linear(std::uint8_t c) { return linear_table()[c]; }

LinearColor rgba_to_linear(PackedRgba c) {
  const auto& t = linear_table();
  return {t[rgba_red(c)], t[rgba_green(c)], t[rgba_blue(c)], static_cast<float>(rgba_alpha(c)) / 255.0f};
}

}  // namespace korvid::ui::render
