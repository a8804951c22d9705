/*
 * Fills a theme with distinct values and checks that each colour and size arrives in its own
 * render field. Colours go in by index and are read back by name, so two swapped fields cannot
 * pass.
 */
#include "korvid/ui/theme_values.h"

#include <gtest/gtest.h>

namespace korvid::ui {
namespace {

namespace st = settings;

TEST(ThemeValues, EveryColourAndSizeLandsInItsOwnField) {
  st::ThemeSettings t;
  st::ThemeColors c;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto v = static_cast<uint8_t>(i + 1);
    // Each channel has its own range, so mixed-up channels show as well as mixed-up colours.
    c[i] = st::rgba(v, static_cast<uint8_t>(0x10 + v), static_cast<uint8_t>(0x20 + v), static_cast<uint8_t>(0xf0 - v));
  }
  st::set_theme_colors(t, c);
  t.font_size_small = 9.5f;
  t.font_size_normal = 12.5f;
  t.row_height = 21.0f;
  t.corner_radius = 40.0f;  // as stored: the renderer bounds it
  t.font_size_large = 99.0f;

  const render::ThemeValues v = theme_values(t);
  // Must follow the index order of ThemeColors, as entry i is compared with colour i.
  const render::PackedRgba got[] = {v.background,     v.panel_background, v.border,       v.text_primary,
                                    v.text_secondary, v.text_muted,       v.bid_color,    v.bid_bar,
                                    v.ask_color,      v.ask_bar,          v.mid_color,    v.trade_buy,
                                    v.trade_sell,     v.connected,        v.disconnected, v.warning};
  for (size_t i = 0; i < c.size(); ++i) {
    SCOPED_TRACE(i);
    // Red in the low byte, alpha in the high one.
    const auto n = static_cast<uint32_t>(i + 1);
    // For the first colour n is 1, which gives 0xef211101.
    EXPECT_EQ(got[i], n | ((0x10 + n) << 8) | ((0x20 + n) << 16) | ((0xf0 - n) << 24));
  }
  EXPECT_EQ(v.font_size_small, 9.5f);
  EXPECT_EQ(v.font_size_normal, 12.5f);
  EXPECT_EQ(v.row_height, 21.0f);
  EXPECT_EQ(v.corner_radius, 40.0f);
  // The stored 40 passes through unchanged and is cut to 12 when the header style is derived.
  EXPECT_EQ(render::derive_header_style(v).corner_radius, 12.0f);
}

}  // namespace
}  // namespace korvid::ui
