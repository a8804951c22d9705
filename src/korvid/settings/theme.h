// The `theme` section: sixteen colours and seven sizes every panel, dialog and frame is drawn
// with; and the test of which built-in palette the colours equal.
#pragma once

#include <array>
#include <cstdint>

#include "korvid/settings/record.h"

namespace korvid::settings {

// Defaults are the graphite palette, the default colour scheme. Every key but corner_radius
// must be present in a stored `theme` table.
struct ThemeSettings {
  Rgba background = rgba(15, 17, 21);
  Rgba panel_background = rgba(26, 30, 38);
  Rgba border = rgba(51, 59, 72);
  Rgba text_primary = rgba(230, 233, 239);
  Rgba text_secondary = rgba(167, 174, 187);
  Rgba text_muted = rgba(107, 115, 130);
  Rgba bid_color = rgba(90, 170, 255);
  Rgba bid_bar = rgba(40, 80, 130);
  Rgba ask_color = rgba(255, 130, 90);
  Rgba ask_bar = rgba(130, 60, 40);
  Rgba mid_color = rgba(200, 200, 210);
  Rgba trade_buy = rgba(80, 220, 130);
  Rgba trade_sell = rgba(255, 90, 90);
  Rgba connected = rgba(61, 220, 151);
  Rgba disconnected = rgba(255, 92, 108);
  Rgba warning = rgba(255, 200, 80);
  float font_size_small = 11.0f;      // px
  float font_size_normal = 13.0f;     // px
  float font_size_large = 16.0f;      // px
  float row_height = 18.0f;           // px
  float padding = 6.0f;               // px
  float panel_header_height = 24.0f;  // px
  float corner_radius = 6.0f;         // px; may be missing in a stored table
  friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};
const RecordDesc<ThemeSettings>& record_desc(const ThemeSettings*);

// The sixteen colours in field order, background first, warning last.
using ThemeColors = std::array<Rgba, 16>;
ThemeColors theme_colors(const ThemeSettings& t);
void set_theme_colors(ThemeSettings& t, const ThemeColors& colors);

// The two built-in palettes (all alpha 255).
const ThemeColors& dark_palette();
const ThemeColors& graphite_palette();
// A slot (0-15, higher reads 15) of a built-in scheme: 1 graphite, 0 and 2 dark.
Rgba color_scheme_color(uint8_t scheme, uint8_t slot);

// Which palette the colours equal, byte for byte, alpha included.
inline constexpr uint8_t THEME_SCHEME_DARK = 0;
inline constexpr uint8_t THEME_SCHEME_GRAPHITE = 1;
inline constexpr uint8_t THEME_SCHEME_CUSTOM = 255;
uint8_t theme_colors_are_default(const ThemeColors& colors);

}  // namespace korvid::settings
