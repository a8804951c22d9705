/*
 * Holds the colour picker's logic without drawing: geometry, hit testing, and the changes that
 * presses, drags and keys make to ColorPickerState. The colour lives in s.fields as hue,
 * saturation, value and alpha, and picker_color packs it on request. A press hit-tests the layout,
 * commits any typed text, then starts a drag, focuses a field or takes a swatch; picker_drag
 * continues only a drag that a press started. Applying and closing are returned to the caller as a
 * PickerAction, while an empty result means the input was not taken.
 */
#include "korvid/ui/dialogs/color_picker/picker.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/color_picker/names.h"
#include "korvid/util/numeric.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::color_picker {
namespace {

constexpr float kSquareAspect = 0.5952381f;  // height / width at most 1/1.68

// Red goes in the lowest byte, alpha in the highest: 0xFF, 0x52, 0x52 with alpha 255 gives
// 0xFF5252FF.
PackedRgba pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

// Half-open on the right and bottom.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }
// The square and the alpha bar count their right and bottom edges in.
bool inside_closed(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

// Position along a control as 0 to 1; points beyond either end are clamped. The minimum length of
// 1 avoids dividing by zero.
float unit(float v, float from, float len) { return std::clamp((v - from) / std::max(len, 1.0f), 0.0f, 1.0f); }

// Replaces alpha too, so taking an opaque preset ends any transparency set before.
void take_color(ColorPickerState& s, PackedRgba c) {
  kit::rgb_bytes_to_hsv(render::rgba_red(c), render::rgba_green(c), render::rgba_blue(c), s.fields.hue,
                        s.fields.saturation, s.fields.value);
  s.fields.alpha = render::rgba_alpha(c);
}

// The dragged control takes the point, clamped.
void follow(ColorPickerState& s, const ColorPickerLayout& l, uint8_t control, float x, float y) {
  if (control == kDragSquare) {
    s.fields.saturation = unit(x, l.square.x, l.square.w);
    // Inverted because y grows downwards: the top edge is full value.
    s.fields.value = 1 - unit(y, l.square.y, l.square.h);
  } else if (control == kDragHue) {
    // Keeps hue below a full turn: the right end gives 359.99, not 360.
    s.fields.hue = std::min(unit(x, l.hue_bar.x, l.hue_bar.w) * 360.0f, 359.99f);
  } else if (control == kDragAlpha) {
    // The top of the bar gives 255, the bottom 0.
    s.fields.alpha = saturating_round<uint8_t>((1 - unit(y, l.alpha_bar.y, l.alpha_bar.h)) * 255.0f);
  }
}

}  // namespace

const std::array<PackedRgba, 24> kPresets = [] {
  constexpr uint32_t hex[24] = {0xFFFFFF, 0xB0B0B0, 0x808080, 0x404040, 0x000000, 0xFF5252, 0xFF9800, 0xFFC107,
                                0xFFEB3B, 0x8BC34A, 0x4CAF50, 0x00BFA5, 0x00BCD4, 0x03A9F4, 0x2196F3, 0x3F51B5,
                                0x9C27B0, 0xE91E63, 0x795548, 0x607D8B, 0x2E7D32, 0xB71C1C, 0x1A237E, 0x263238};
  std::array<PackedRgba, 24> out{};
  // The table is written as 0xRRGGBB while the packed form has red lowest, so 0xFF9800 becomes
  // 0xFF0098FF. The casts keep just the low byte of each shifted value.
  for (size_t i = 0; i < 24; ++i)
    out[i] = pack(static_cast<uint8_t>(hex[i] >> 16), static_cast<uint8_t>(hex[i] >> 8), static_cast<uint8_t>(hex[i]), 255);
  return out;
}();

// Points an open or new picker at another colour. Typed text, focus and drag are dropped so they
// can't act on the new target; 255 means no field has focus. The recent colours stay.
void picker_retarget(ColorPickerState& s, PickerTarget target, uint64_t target_panel, kit::ColorTarget ct,
                     PackedRgba initial) {
  s.target = target;
  s.target_panel = target_panel;
  s.color_target = ct;
  s.fields.edit.clear();
  s.fields.focused = 255;
  s.drag = kDragNone;
  take_color(s, initial);
}

PackedRgba picker_color(const ColorPickerState& s) {
  const auto rgb = kit::hsv_to_rgb_bytes(s.fields.hue, s.fields.saturation, s.fields.value);
  return pack(rgb[0], rgb[1], rgb[2], s.fields.alpha);
}

ColorPickerLayout color_picker_layout(const Rect& c) {
  ColorPickerLayout l;
  l.panel = c;
  const float L = c.x + 10, T = c.y + 10, CW = std::max(c.w - 20, 1.0f);
  const float available = std::max(c.h - 36, 1.0f);
  // The presets end 216 px below the square; with the 10 px top margin and 10 px to spare that
  // makes 236. A content height of 420 leaves 384 above the bottom 36 px, so the square may be 148
  // high. At heights under 320 the 48 px minimum applies.
  const float sh0 = std::clamp(available - 236, 48.0f, 200.0f);
  // Leaves 26 px for the 6 px gap and the 20 px alpha bar.
  float sw = std::max(CW - 26, 40.0f);
  sw = std::min(sh0 / kSquareAspect, sw);
  // Lowers the height again when width is the limit: a width of 100 gives about 59.5, whatever
  // height was available.
  const float sh = std::min(sh0, std::max(48.0f, kSquareAspect * sw));
  const float B = T + sh + 4, P = B + 68;
  l.square = {L, T, sw, sh};
  l.alpha_bar = {L + sw + 6, T, 20, sh};
  // Ends at the same right edge as the alpha bar above it.
  l.alpha_field = {L + sw - 18, B, 44, 22};
  l.hue_bar = {L, B + 28, CW, 20};
  l.hue_label = {L, B + 48, CW, 14};
  l.preview = {L, P, 40, 40};
  l.hex_label = {L + 46, P + 9, 26, 22};
  l.hex_field = {L + 76, P + 9, 60, 22};
  for (size_t i = 0; i < 3; ++i) {
    // One step is a 12 px label, a 34 px field and two 4 px gaps.
    const float dx = 54 * static_cast<float>(i);
    l.channel_labels[i] = {L + 142 + dx, P + 9, 12, 22};
    l.channel_fields[i] = {L + 158 + dx, P + 9, 34, 22};
  }
  l.recent_label = {L, P + 46, CW, 14};
  for (size_t i = 0; i < 8; ++i) l.recent[i] = {L + 24 * static_cast<float>(i), P + 60, 20, 20};
  l.presets_label = {L, P + 86, CW, 14};
  // Two rows of twelve: preset 13 lands in the second column of the second row.
  for (size_t i = 0; i < 24; ++i)
    l.presets[i] = {L + 24 * static_cast<float>(i % 12), P + 100 + 24 * static_cast<float>(i / 12), 20, 20};
  l.button_bar = dialogs::common::dialog_footer_bar(c);
  l.cancel = dialogs::common::dialog_footer_button(c, 196);
  l.ok = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterConfirm);
  return l;
}

// The first match wins. A point on no control but inside the panel gives Inside, which is still a
// hit.
PickerHitResult color_picker_hit(const ColorPickerLayout& l, float x, float y, size_t recent_count) {
  using H = PickerHit;
  if (!inside(l.panel, x, y)) return {H::Outside};
  if (inside(l.ok, x, y)) return {H::Ok};
  if (inside(l.cancel, x, y)) return {H::Cancel};
  if (inside_closed(l.square, x, y)) return {H::Square};
  if (inside_closed(l.alpha_bar, x, y)) return {H::AlphaBar};
  if (inside(l.alpha_field, x, y)) return {H::AlphaField};
  if (inside(l.hue_bar, x, y)) return {H::HueBar};
  if (inside(l.hex_field, x, y)) return {H::HexField};
  const H channels[3] = {H::RedField, H::GreenField, H::BlueField};
  for (size_t i = 0; i < 3; ++i)
    if (inside(l.channel_fields[i], x, y)) return {channels[i]};
  // Only filled slots can be hit, so h.index is valid for s.recent in picker_press.
  for (size_t i = 0; i < std::min<size_t>(recent_count, 8); ++i)
    if (inside(l.recent[i], x, y)) return {H::Recent, i};
  for (size_t i = 0; i < 24; ++i)
    if (inside(l.presets[i], x, y)) return {H::Preset, i};
  return {H::Inside};
}

std::optional<PickerAction> picker_press(ColorPickerState& s, const Rect& content, float x, float y) {
  using H = PickerHit;
  const ColorPickerLayout l = color_picker_layout(content);
  const PickerHitResult h = color_picker_hit(l, x, y, s.recent.size());
  // Outside presses return before the commit and leave typed text pending. For the others the
  // commit comes first, so OK applies what was typed and a swatch then overrides it.
  if (h.hit == H::Outside) return std::nullopt;
  (void)kit::color_field_commit(s.fields);
  switch (h.hit) {
    case H::Ok: return PickerAction::Apply;
    case H::Cancel: return PickerAction::Close;
    case H::Square: s.drag = kDragSquare; break;
    case H::HueBar: s.drag = kDragHue; break;
    case H::AlphaBar: s.drag = kDragAlpha; break;
    case H::HexField: kit::color_field_focus(s.fields, 0); break;
    case H::RedField: kit::color_field_focus(s.fields, 1); break;
    case H::GreenField: kit::color_field_focus(s.fields, 2); break;
    case H::BlueField: kit::color_field_focus(s.fields, 3); break;
    case H::AlphaField: kit::color_field_focus(s.fields, 4); break;
    case H::Recent: take_color(s, s.recent[h.index]); break;
    case H::Preset:
      take_color(s, kPresets[h.index]);
      // Presets join the recent colours when picked; picking a recent colour leaves that list
      // alone.
      kit::recent_colors_push(s.recent, kPresets[h.index]);
      break;
    default: break;
  }
  // The control jumps to the pressed point at once, without waiting for the pointer to move.
  if (s.drag != kDragNone) follow(s, l, s.drag, x, y);
  return PickerAction::None;
}

// No hit test here: a drag goes on outside the control, clamped to its ends.
bool picker_drag(ColorPickerState& s, const Rect& content, float x, float y) {
  if (s.drag == kDragNone) return false;
  follow(s, color_picker_layout(content), s.drag, x, y);
  return true;
}

// Enter commits the typed text and applies; Escape closes without committing.
std::optional<PickerAction> picker_key(ColorPickerState& s, const kit::KeyEditInput& k) {
  if (k.enter) {
    (void)kit::color_field_commit(s.fields);
    return PickerAction::Apply;
  }
  if (k.escape) return PickerAction::Close;
  // With no field focused the key is not taken and may go elsewhere.
  if (s.fields.focused == 255) return std::nullopt;
  const uint32_t c = k.character;
  const bool hex = c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!k.select_all && !k.backspace && !hex) return std::nullopt;
  // The edit text is moved into a temporary field for the shared key handling, so it and the
  // selected flag must be put back afterwards or the typing is lost.
  texts::TextField f{std::move(s.fields.edit), 0, true, false, s.fields.edit_selected};
  (void)kit::field_key(f, k);
  s.fields.edit = std::move(f.text);
  s.fields.edit_selected = f.selected;
  return PickerAction::None;
}

// The order matters: color_picker_a11y_controls numbers its buttons by position in this list.
std::vector<PickerNode> color_picker_nodes(const ColorPickerState& s, const Rect& content) {
  const ColorPickerLayout l = color_picker_layout(content);
  const auto rgb = kit::hsv_to_rgb_bytes(s.fields.hue, s.fields.saturation, s.fields.value);
  std::vector<PickerNode> out;
  out.push_back({"Насыщенность и яркость", l.square});
  out.push_back({"Прозрачность", l.alpha_bar});
  out.push_back({"Тон", l.hue_bar});
  out.push_back({fmt::format("HEX: {:02X}{:02X}{:02X}", rgb[0], rgb[1], rgb[2]), l.hex_field});
  const char* names[3] = {"R", "G", "B"};
  for (size_t i = 0; i < 3; ++i) out.push_back({fmt::format("{}: {}", names[i], rgb[i]), l.channel_fields[i]});
  out.push_back({fmt::format("Альфа: {}", s.fields.alpha), l.alpha_field});
  // Stops at eight, the number of slots in the layout, even if more colours are stored.
  for (size_t i = 0; i < s.recent.size() && i < 8; ++i) {
    const PackedRgba c = s.recent[i];
    out.push_back({recent_color_name(render::rgba_red(c), render::rgba_green(c), render::rgba_blue(c)), l.recent[i]});
  }
  for (size_t i = 0; i < 24; ++i) {
    const PackedRgba c = kPresets[i];
    out.push_back({fmt::format("Цвет #{:02X}{:02X}{:02X}", render::rgba_red(c), render::rgba_green(c),
                               render::rgba_blue(c)),
                   l.presets[i]});
  }
  return out;
}

std::string recent_color_name(uint8_t r, uint8_t g, uint8_t b) {
  return fmt::format("Недавний цвет #{:02X}{:02X}{:02X}", r, g, b);
}

}  // namespace korvid::ui::dialogs::color_picker
