/*
 * Stores the theme section and lets its sixteen named colours also be handled as an array indexed
 * by slot. One table of member pointers fixes which slot is which field, and copying colours out,
 * copying them in and both palettes depend on that order. The graphite palette is taken from
 * ThemeSettings' own initializers, while the dark one is spelled out here. Scheme lookup and
 * palette recognition work on these arrays and never see the sizes.
 */
#include "korvid/settings/theme.h"

#include <algorithm>

#include "korvid/settings/kit.h"

namespace korvid::settings {

namespace {
using T = ThemeSettings;
// Slot order is a contract with dark_palette, whose values are listed by position: slot 6 is
// bid_color, so the dark bid colour is the seventh entry, 90, 170, 255. All the members have the
// same type, so a swapped pair would still compile and merely exchange two colours.
constexpr Rgba T::*COLOR_MEMBERS[16] = {
    &T::background, &T::panel_background, &T::border,       &T::text_primary, &T::text_secondary, &T::text_muted,
    &T::bid_color,  &T::bid_bar,          &T::ask_color,    &T::ask_bar,      &T::mid_color,      &T::trade_buy,
    &T::trade_sell, &T::connected,        &T::disconnected, &T::warning,
};
}  // namespace

const RecordDesc<ThemeSettings>& record_desc(const ThemeSettings*) {
  // A key marked required gets no help from its initializer when missing, so a further required
  // key would shut out stored themes that lack it. corner_radius shows the other way: left
  // optional, it may be missing.
  static const RecordDesc<T> d("ThemeSettings", {
                                                    field("background", &T::background).required(),
                                                    field("panel_background", &T::panel_background).required(),
                                                    field("border", &T::border).required(),
                                                    field("text_primary", &T::text_primary).required(),
                                                    field("text_secondary", &T::text_secondary).required(),
                                                    field("text_muted", &T::text_muted).required(),
                                                    field("bid_color", &T::bid_color).required(),
                                                    field("bid_bar", &T::bid_bar).required(),
                                                    field("ask_color", &T::ask_color).required(),
                                                    field("ask_bar", &T::ask_bar).required(),
                                                    field("mid_color", &T::mid_color).required(),
                                                    field("trade_buy", &T::trade_buy).required(),
                                                    field("trade_sell", &T::trade_sell).required(),
                                                    field("connected", &T::connected).required(),
                                                    field("disconnected", &T::disconnected).required(),
                                                    field("warning", &T::warning).required(),
                                                    field("font_size_small", &T::font_size_small).required(),
                                                    field("font_size_normal", &T::font_size_normal).required(),
                                                    field("font_size_large", &T::font_size_large).required(),
                                                    field("row_height", &T::row_height).required(),
                                                    field("padding", &T::padding).required(),
                                                    field("panel_header_height", &T::panel_header_height).required(),
                                                    field("corner_radius", &T::corner_radius),
                                                });
  return d;
}

ThemeColors theme_colors(const ThemeSettings& t) {
  ThemeColors c;
  for (size_t i = 0; i < 16; ++i) c[i] = t.*COLOR_MEMBERS[i];
  return c;
}

// Writes the colours only; font sizes, row height, padding and corner radius keep their values, so
// a palette can be applied to a theme whose sizes were changed.
void set_theme_colors(ThemeSettings& t, const ThemeColors& colors) {
  for (size_t i = 0; i < 16; ++i) t.*COLOR_MEMBERS[i] = colors[i];
}

const ThemeColors& dark_palette() {
  // Differs from graphite in slots 0 to 5 (backgrounds, border, texts), 13 and 14 (connected,
  // disconnected); the other eight colours are the same in both.
  static const ThemeColors p = {
      rgba(18, 18, 22),    rgba(28, 28, 34),    rgba(60, 60, 70),    rgba(230, 230, 235),
      rgba(170, 170, 180), rgba(120, 120, 130), rgba(90, 170, 255),  rgba(40, 80, 130),
      rgba(255, 130, 90),  rgba(130, 60, 40),   rgba(200, 200, 210), rgba(80, 220, 130),
      rgba(255, 90, 90),   rgba(80, 220, 130),  rgba(255, 90, 90),   rgba(255, 200, 80),
  };
  return p;
}

const ThemeColors& graphite_palette() {
  // Derived from a default ThemeSettings so that palette and factory theme cannot drift apart.
  // Editing a colour initializer in the struct therefore also changes what scheme 1 returns and
  // what counts as graphite below.
  static const ThemeColors p = theme_colors(ThemeSettings{});
  return p;
}

Rgba color_scheme_color(uint8_t scheme, uint8_t slot) {
  // Every scheme but 1 falls back to dark, THEME_SCHEME_CUSTOM included, so the colours of a
  // custom theme must come from its ThemeSettings. A slot past the end is clamped: 200 reads slot
  // 15, the warning colour.
  const ThemeColors& palette = scheme == 1 ? graphite_palette() : dark_palette();
  return palette[std::min<size_t>(slot, 15)];
}

uint8_t theme_colors_are_default(const ThemeColors& colors) {
  // The palettes differ already in their background, 18, 18, 22 against 15, 17, 21, so at most one
  // test can match and their order does not matter. One changed channel in one slot is enough to
  // give 255.
  if (colors == dark_palette()) return THEME_SCHEME_DARK;
  if (colors == graphite_palette()) return THEME_SCHEME_GRAPHITE;
  return THEME_SCHEME_CUSTOM;
}

}  // namespace korvid::settings
