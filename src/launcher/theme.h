// The launcher's theme, read once from the terminal's theme.toml in the configuration
// directory (never written). A missing or unusable file gives the built-in theme.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "korvid/ui/render/color.h"

namespace korvid::launcher {

using ui::render::PackedRgba;  // red in the lowest byte, alpha in the highest

constexpr PackedRgba rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return ui::render::packed_rgba(r, g, b, a);
}

struct LauncherTheme {
  PackedRgba background = rgba(15, 17, 21);
  PackedRgba panel_background = rgba(26, 30, 38);
  PackedRgba border = rgba(51, 59, 72);
  PackedRgba text_primary = rgba(230, 233, 239);
  PackedRgba text_secondary = rgba(167, 174, 187);
  PackedRgba text_muted = rgba(107, 115, 130);
  PackedRgba accent = rgba(91, 140, 255);
  PackedRgba warning = rgba(255, 200, 80);
  PackedRgba panel_raised = rgba(39, 42, 50);
  float corner_radius = 6.0f;
  float font_size_normal = 13.0f;
  float font_size_large = 16.0f;
  friend bool operator==(const LauncherTheme&, const LauncherTheme&) = default;
};

// Each channel 5.5 % of the way to white, alpha kept.
PackedRgba launcher_panel_raised(PackedRgba panel_background);

// The theme of a file's text: none when the text does not parse or a known key is bad.
std::optional<LauncherTheme> parse_launcher_theme(std::string_view text);

// config_dir / "theme.toml"; never fails, at most one log line.
LauncherTheme load_launcher_theme(const std::filesystem::path& config_dir);

}  // namespace korvid::launcher
