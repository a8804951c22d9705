/*
 * Covers the text side of a colour picker: focusing a field fills its edit text from the current
 * colour, and a commit parses that text back into the colour. The recent-colour list is checked
 * last, for order, duplicates and its limit of 8.
 */
#include <gtest/gtest.h>

#include "korvid/ui/kit/color_fields.h"

namespace korvid::ui::kit {
namespace {

TEST(KitColorFields, FocusCommitAndRecent) {
  ColorPickerFields p{0, 1, 1, 255, 255, {}};
  color_field_focus(p, 0);
  EXPECT_EQ(p.edit, "FF0000");
  // Value 0 is black whatever the hue, so the field reads a plain 0.
  ColorPickerFields dark{120, 1, 0, 255, 255, {}};
  color_field_focus(dark, 2);
  EXPECT_EQ(dark.edit, "0");

  struct Case {
    const char* text;
    bool ok;
    uint8_t red;
  } cases[] = {{"+12", true, 12}, {"012", true, 12}, {" 7 ", true, 7}, {"256", false, 255},
               {"-1", false, 255}, {"+", false, 255}, {"", false, 255}, {"1x", false, 255}};
  for (const auto& c : cases) {
    ColorPickerFields f{0, 1, 1, 200, 255, {}};
    f.focused = 1;
    f.edit = c.text;
    EXPECT_EQ(color_field_commit(f), c.ok) << c.text;
    // Rejected text leaves the starting pure red, hence 255.
    EXPECT_EQ(hsv_to_rgb_bytes(f.hue, f.saturation, f.value)[0], c.red) << c.text;
    // 255 means no field is focused; a commit ends there whether or not it parsed.
    EXPECT_EQ(f.focused, 255);
    EXPECT_EQ(f.alpha, 200);
  }
  ColorPickerFields hex{};
  hex.focused = 0;
  hex.edit = "#5b8cff80";
  ASSERT_TRUE(color_field_commit(hex));
  EXPECT_EQ(hsv_to_rgb_bytes(hex.hue, hex.saturation, hex.value), (std::array<uint8_t, 3>{0x5b, 0x8c, 0xff}));
  EXPECT_EQ(hex.alpha, 0x80);
  // The successful commit dropped the focus, so it is set again.
  hex.focused = 0;
  hex.edit = "12345";
  EXPECT_FALSE(color_field_commit(hex));
  float h, s, v;
  rgb_bytes_to_hsv(90, 90, 90, h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_FALSE(color_field_commit(hex));  // nothing focused

  std::vector<render::PackedRgba> recent;
  for (render::PackedRgba c = 1; c <= 8; ++c) recent_colors_push(recent, c);
  recent_colors_push(recent, 3);
  EXPECT_EQ(recent, (std::vector<render::PackedRgba>{3, 8, 7, 6, 5, 4, 2, 1}));
  // A ninth colour pushes out the oldest, 1, leaving 2 last.
  recent_colors_push(recent, 9);
  EXPECT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent.back(), 2u);
}

}  // namespace
}  // namespace korvid::ui::kit
