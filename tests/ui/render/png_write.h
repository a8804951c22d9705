// Writes 8-bit RGBA pixels as a PNG file (zlib-compressed, no filters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::ui::render::testing {

std::vector<std::uint8_t> png_encode(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);
Status png_write(const std::string& path, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                 std::uint32_t height);

}  // namespace korvid::ui::render::testing
