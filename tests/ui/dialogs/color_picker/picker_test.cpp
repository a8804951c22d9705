/*
 * Drives the colour picker without a window: state goes in, and its functions return actions or
 * change the state. A packed colour is loaded into the edit fields by picker_retarget and rebuilt
 * from them by picker_color, so most cases open on a colour, press, drag or type at points taken
 * from the layout, then read the colour back. The last two cases check where a chosen colour goes:
 * into a panel's settings, or into a theme slot. The rest share one panel size, and the state
 * carries the drag, the focused field's text and the recent list from call to call.
 */
#include <gtest/gtest.h>

#include <random>

#include "korvid/settings/settings.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/dialogs/color_picker/targets.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::color_picker {
namespace {

// Red sits in the lowest byte and alpha in the highest, so rgba(255, 0, 0) is 0xFF0000FF.
PackedRgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  // Each byte is widened before its shift: as a promoted int, an alpha of 128 or more shifted by
  // 24 would reach the sign bit.
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

// Goes through picker_retarget, so the hue, saturation and alpha fields are filled from c just as
// for a real target, here theme slot 15.
ColorPickerState open_on(PackedRgba c) {
  ColorPickerState s;
  picker_retarget(s, PickerTarget::Global, 0, {kit::ColorTargetKind::ThemeColor, 15, 0}, c);
  return s;
}

const Rect kPanel{0, 0, 380, 500};

// The three flags after the character are, as the cases below use them, erase, close and apply, in
// that order.
kit::KeyEditInput ch(char c) { return {static_cast<uint32_t>(c), false, false, false}; }

// The fields must hold enough precision that splitting a colour and joining it again changes no
// bit. Greys get a full sweep because they have no hue to recover.
TEST(ColorPicker, RgbHsvRoundTripIsExact) {
  for (int v = 0; v < 256; ++v) {
    const auto g = static_cast<uint8_t>(v);
    EXPECT_EQ(picker_color(open_on(rgba(g, g, g))), rgba(g, g, g)) << v;
  }
  // A fixed seed gives the same colours on each run; the 32 random bits vary the alpha too.
  std::mt19937 rng(7);
  for (int i = 0; i < 10000; ++i) {
    const PackedRgba c = rng();
    EXPECT_EQ(picker_color(open_on(c)), c) << std::hex << c;
  }
}

// The square keeps its 1.68 ratio when the panel is small: 336 / 200 and 80.64 / 48 agree, the
// second being 0.24 of the first.
TEST(ColorPicker, LayoutOfTheWindowAndSmallPanels) {
  struct Case {
    Rect panel;
    float sw, sh;
  } cases[] = {{{0, 0, 400, 500}, 336, 200}, {{0, 0, 300, 300}, 80.64f, 48}};
  for (const Case& c : cases) {
    const ColorPickerLayout l = color_picker_layout(c.panel);
    EXPECT_NEAR(l.square.w, c.sw, 0.01f);
    EXPECT_NEAR(l.square.h, c.sh, 0.01f);
  }
}

// The square's right edge belongs to it, while the hue bar's does not. With three recent colours,
// slot 2 is the last filled one, and a point in slot 5 counts as plain panel.
TEST(ColorPicker, HitEdgesAndRecentSlots) {
  const ColorPickerLayout l = color_picker_layout(kPanel);
  EXPECT_EQ(color_picker_hit(l, l.square.x + l.square.w, l.square.y + 5, 0).hit, PickerHit::Square);
  EXPECT_NE(color_picker_hit(l, l.hue_bar.x + l.hue_bar.w, l.hue_bar.y + 5, 0).hit, PickerHit::HueBar);
  EXPECT_EQ(color_picker_hit(l, l.recent[5].x + 2, l.recent[5].y + 2, 3).hit, PickerHit::Inside);
  EXPECT_EQ(color_picker_hit(l, l.recent[2].x + 2, l.recent[2].y + 2, 3).hit, PickerHit::Recent);
  EXPECT_EQ(color_picker_hit(l, -1, 5, 0).hit, PickerHit::Outside);
  EXPECT_EQ(color_picker_hit(l, l.ok.x + 1, l.ok.y + 1, 0).hit, PickerHit::Ok);
}

TEST(ColorPicker, HueBarNeverGives360AndAlphaFollowsTheBar) {
  ColorPickerState s = open_on(rgba(255, 0, 0));
  const ColorPickerLayout l = color_picker_layout(kPanel);
  ASSERT_EQ(picker_press(s, kPanel, l.hue_bar.x + 1, l.hue_bar.y + 2), PickerAction::None);
  EXPECT_TRUE(picker_drag(s, kPanel, l.hue_bar.x + l.hue_bar.w + 50, l.hue_bar.y));
  EXPECT_FLOAT_EQ(s.fields.hue, 359.99f);
  // Ends the hue drag by hand, as a button release would, before the alpha bar is pressed.
  s.drag = kDragNone;
  ASSERT_EQ(picker_press(s, kPanel, l.alpha_bar.x + 2, l.alpha_bar.y), PickerAction::None);
  // The top of the alpha bar is opaque and the bottom is 0, so 40 px below the bar still gives 0.
  EXPECT_EQ(s.fields.alpha, 255);
  (void)picker_drag(s, kPanel, l.alpha_bar.x, l.alpha_bar.y + l.alpha_bar.h + 40);
  EXPECT_EQ(s.fields.alpha, 0);
  ColorPickerState idle = open_on(0);
  // No press came first, so there is no drag to follow.
  EXPECT_FALSE(picker_drag(idle, kPanel, 5, 5));
}

// Pressing a preset twice leaves one entry. Eight more presets, 6 to 13, would make nine; the list
// holds eight, so the oldest, preset 5, drops out.
TEST(ColorPicker, PresetsGoToTheFrontOfRecentOnce) {
  ColorPickerState s = open_on(0);
  const ColorPickerLayout l = color_picker_layout(kPanel);
  auto press_preset = [&](size_t i) { (void)picker_press(s, kPanel, l.presets[i].x + 1, l.presets[i].y + 1); };
  press_preset(5);
  press_preset(5);
  ASSERT_EQ(s.recent.size(), 1u);
  EXPECT_EQ(s.recent[0], rgba(0xFF, 0x52, 0x52));
  for (size_t i = 6; i < 14; ++i) press_preset(i);
  EXPECT_EQ(s.recent.size(), 8u);
  EXPECT_EQ(std::count(s.recent.begin(), s.recent.end(), rgba(0xFF, 0x52, 0x52)), 0);
}

// A leading # and lower case are accepted, and eight digits carry alpha last: 80 is 128. Five
// digits are no colour, so the red stays, yet Enter still answers Apply.
TEST(ColorPicker, HexFieldTypedThenEnterApplies) {
  struct Case {
    std::string typed;
    PackedRgba expect;
  } cases[] = {{"#00ff0080", rgba(0, 255, 0, 128)}, {"00FF00", rgba(0, 255, 0)}, {"00FF0", rgba(255, 0, 0)}};
  for (const Case& c : cases) {
    ColorPickerState s = open_on(rgba(255, 0, 0));
    const ColorPickerLayout l = color_picker_layout(kPanel);
    ASSERT_EQ(picker_press(s, kPanel, l.hex_field.x + 2, l.hex_field.y + 2), PickerAction::None);
    EXPECT_EQ(s.fields.edit, "FF0000");
    // Six erasures empty the field, which opened with the six digits of an opaque colour.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(picker_key(s, {0, true, false, false}), PickerAction::None);
    for (char k : c.typed) EXPECT_EQ(picker_key(s, ch(k)), PickerAction::None) << k;
    EXPECT_EQ(picker_key(s, {0, false, false, true}), PickerAction::Apply);
    EXPECT_EQ(picker_color(s), c.expect) << c.typed;
  }
}

// Text is judged when it is committed, and a value outside 0 to 255 leaves the channel at 10. A
// plus sign is allowed.
TEST(ColorPicker, ChannelFieldRejectsOutOfRange) {
  struct Case {
    std::string typed;
    uint8_t red;
  } cases[] = {{"300", 10}, {"-1", 10}, {"+255", 255}};
  for (const Case& c : cases) {
    ColorPickerState s = open_on(rgba(10, 20, 30));
    const ColorPickerLayout l = color_picker_layout(kPanel);
    (void)picker_press(s, kPanel, l.channel_fields[0].x + 1, l.channel_fields[0].y + 1);
    // Set directly instead of through picker_key, so that only the commit decides.
    s.fields.edit = c.typed;
    (void)picker_press(s, kPanel, l.panel.x + 5, l.panel.y + l.panel.h - 5);  // a press elsewhere commits
    EXPECT_EQ(render::rgba_red(picker_color(s)), c.red) << c.typed;
  }
}

// nullopt means the picker did not take the key, unlike None, which means it was handled. The
// close key works without a focused field.
TEST(ColorPicker, KeysWithoutAFieldAreNotTheirs) {
  ColorPickerState s = open_on(0);
  EXPECT_EQ(picker_key(s, ch('a')), std::nullopt);
  EXPECT_EQ(picker_key(s, {0, true, false, false}), std::nullopt);
  EXPECT_EQ(picker_key(s, {0, false, true, false}), PickerAction::Close);
}

// A new target replaces the fields and the panel id but not the recent list. Black has no hue or
// saturation, and both read as 0.
TEST(ColorPicker, RetargetKeepsRecent) {
  ColorPickerState s = open_on(rgba(1, 2, 3));
  s.recent = {rgba(9, 9, 9)};
  picker_retarget(s, PickerTarget::Panel, 7, {kit::ColorTargetKind::SettingColor, 0, 0}, rgba(0, 0, 0));
  EXPECT_EQ(s.recent.size(), 1u);
  EXPECT_EQ(s.target_panel, 7u);
  EXPECT_FLOAT_EQ(s.fields.saturation, 0);
  EXPECT_FLOAT_EQ(s.fields.hue, 0);
}

TEST(ColorPicker, TargetWritesBySlotRule) {
  using kit::ColorTargetKind;
  PanelColorRecord dom{settings::DomPanelSettings{}};
  // This slot is always opaque: alpha 40 goes in and 255 comes back. DomBid below keeps its 40.
  ASSERT_TRUE(color_target_write(dom, {ColorTargetKind::SettingColor, 10, 0}, rgba(1, 2, 3, 40)));  // DomMarked
  EXPECT_EQ(color_target_read(dom, {ColorTargetKind::SettingColor, 10, 0}), rgba(1, 2, 3, 255));
  ASSERT_TRUE(color_target_write(dom, {ColorTargetKind::SettingColor, 0, 0}, rgba(1, 2, 3, 40)));  // DomBid
  EXPECT_EQ(color_target_read(dom, {ColorTargetKind::SettingColor, 0, 0}), rgba(1, 2, 3, 40));
  EXPECT_FALSE(color_target_write(dom, {ColorTargetKind::SettingColor, 14, 0}, 0));  // a tape slot
  PanelColorRecord tape{settings::TapePanelSettings{}};
  ASSERT_TRUE(color_target_write(tape, {ColorTargetKind::SettingColor, 19, 0}, rgba(5, 6, 7, 90)));  // TapeAlternate
  EXPECT_EQ(color_target_read(tape, {ColorTargetKind::SettingColor, 19, 0}), rgba(5, 6, 7, 90));
  EXPECT_EQ(color_target_read(tape, {ColorTargetKind::ColumnColor, 2, 0}), std::nullopt);  // no bar colour
  // The last number is the column's index; 99 is past the end and gives nullopt.
  EXPECT_EQ(color_target_read(tape, {ColorTargetKind::ColumnColor, 0, 99}), std::nullopt);
  auto& d = std::get<settings::DomPanelSettings>(dom);
  // Nothing was written for this column, and its bar colour reads the same as the panel's bid_bar.
  EXPECT_EQ(color_target_read(dom, {ColorTargetKind::ColumnColor, 2, 0}), d.colors.bid_bar.packed());
  ASSERT_TRUE(color_target_write(dom, {ColorTargetKind::ColumnColor, 1, 0}, rgba(8, 8, 8)));
  EXPECT_EQ(color_target_read(dom, {ColorTargetKind::ColumnColor, 1, 0}), rgba(8, 8, 8));
}

TEST(ColorPicker, ThemeColorSlotsAndLabels) {
  settings::ThemeSettings t;
  set_theme_color(t, 15, rgba(0, 255, 0, 128));
  EXPECT_EQ(t.warning, (settings::Rgba{0, 255, 0, 128}));
  // Reading a slot past the end gives slot 0's colour.
  EXPECT_EQ(theme_color(t, 99), theme_color(t, 0));
  const std::pair<uint8_t, std::string_view> labels[] = {
      {0, "Фон окна"}, {7, "Бид: бар"}, {13, "Подключено"}, {15, "Предупреждение"}, {16, ""}};
  for (auto [slot, label] : labels) EXPECT_EQ(korvid::texts::theme_color_label(slot), label) << int(slot);
  render::UiMetrics m{};
  m.trade_sell = rgba(10, 20, 30);
  // Takes the red, green and blue of trade_sell but its own alpha, 28 instead of 255.
  EXPECT_EQ(color_slot_theme_default(22, m), rgba(10, 20, 30, 28));  // BubbleSpreadUp
  EXPECT_EQ(color_slot_theme_default(14, m), std::nullopt);          // TapeBuy has none
}

}  // namespace
}  // namespace korvid::ui::dialogs::color_picker
