// The picker's drawing: plain rect instances into the panel's list, texts into the main queue.
#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::dialogs::color_picker {
namespace {

// The dark colour frames the controls, the light one marks the current value on them.
const render::LinearColor kBlack70{0, 0, 0, 0.7f}, kWhite90{1, 1, 1, 0.9f};
constexpr PackedRgba kCheckDark = 0xFF4E4646u, kCheckLight = 0xFF786E6Eu;  // sRGB (70,70,78), (110,110,120)

void fill(render::DrawList& list, float x, float y, float w, float h, PackedRgba c) {
  list.rects.push_back(render::make_rect_instance(x, y, w, h, render::rgba_to_linear(c)));
}

// Red sits in the lowest byte and alpha in the highest: {0x12, 0x34, 0x56} with alpha 0xFF gives
// 0xFF563412.
PackedRgba rgb_with(const std::array<uint8_t, 3>& rgb, uint8_t a) {
  return uint32_t{rgb[0]} | (uint32_t{rgb[1]} << 8) | (uint32_t{rgb[2]} << 16) | (uint32_t{a} << 24);
}

// Averages each byte on its own, alpha included, so no carry reaches the next channel. Halves
// round down: 0x10 and 0x21 give 0x18.
PackedRgba average(PackedRgba a, PackedRgba b) {
  PackedRgba out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  return out;
}

// Text wider than r starts at its left edge and runs over on the right only. Vertically a line
// counts as 1.2 times the size: size 12 in a 22 px box starts 3.8 px down.
void centred_text(render::TextContext& text, std::string_view s, const Rect& r, float size, PackedRgba c) {
  const float w = render::text_width_cached(text, s, size);
  render::push_text_run_at(text, s, std::max(r.x + (r.w - w) / 2, r.x), r.y + (r.h - 1.2f * size) / 2, size, c,
                           std::nullopt);
}

// Draws one edit box. id is compared with s.fields.focused: 0 is hex, 1 to 3 are red, green and
// blue, 4 is alpha. The focused box shows the text being typed instead of value, so an unfinished
// entry stays visible.
void field(const ColorPickerState& s, const Rect& r, uint8_t id, std::string value, const render::UiMetrics& m,
           uint64_t unix_ms, render::DrawList& list, render::TextContext& text) {
  render::rounded_rect_push_inner_border(list, {r.x - 1, r.y - 1, r.w + 2, r.h + 2}, m.corner_radius / 2,
                                         m.control_fill, m.border);
  const bool open = s.fields.focused == id;
  if (open) kit::caret_blink_mark();
  const std::string& shown = open ? s.fields.edit : value;
  const float size = m.font_size_normal;
  if (open && s.fields.edit_selected && !shown.empty()) {
    // The highlight is 2 px wider than the text but keeps 2 px clear of each side: in a 60 px box,
    // 100 px of text gets 56 px starting at r.x + 2.
    const float w = std::min(render::text_width_cached(text, shown, size) + 2, r.w - 4);
    fill(list, std::max(r.x + (r.w - w) / 2, r.x + 2), r.y + 4, w, r.h - 8, kit::with_alpha(m.accent, 0x66));
  }
  centred_text(text, shown, r, size, m.text_primary);
  if (open && kit::caret_shown_at(static_cast<int64_t>(unix_ms))) {
    const float w = render::text_width_cached(text, shown, size);
    // Repeats the left edge used by centred_text, so the caret stands right after the text; change
    // the two together. For long text the caret stops 2 px before the box's right edge.
    const float end = std::max(r.x + (r.w - w) / 2, r.x) + w;
    fill(list, std::min(end + 1, r.x + r.w - 2), r.y + 4, 1, r.h - 8, m.text_primary);
  }
}

// The square's cells hang on the hue and the square alone: a frame that changes neither (a
// hover, the caret's blink) takes the last frame's cells instead of 4,000 conversions.
struct SquareCells {
  // Outside the hue range, so a fresh cache matches no real hue.
  float hue = -1;
  Rect square{};
  std::vector<render::RectInstance> cells;
};

const std::vector<render::RectInstance>& square_cells(float hue, const Rect& sq) {
  // Holds one entry. The returned reference points into it and its contents change on the next
  // call with another hue or square, so the caller copies the cells at once.
  static SquareCells cache;  // UI thread only
  if (cache.hue == hue && cache.square.x == sq.x && cache.square.y == sq.y && cache.square.w == sq.w &&
      cache.square.h == sq.h && !cache.cells.empty())
    return cache.cells;
  render::DrawList cells;
  // Cells are at most 4 px a side and divide the square evenly: 334 px wide gives 84 columns of
  // about 3.98 px. The minimum of 1 keeps the divisions below valid.
  const int cols = std::max(static_cast<int>(std::ceil(sq.w / 4)), 1), rows = std::max(static_cast<int>(std::ceil(sq.h / 4)), 1);
  const float cw = sq.w / static_cast<float>(cols), ch = sq.h / static_cast<float>(rows);
  cells.rects.reserve(static_cast<size_t>(cols * rows));
  for (int i = 0; i < rows; ++i) {
    // Each cell takes the colour at its centre, brightest at the top: with 50 rows the first has
    // value 0.99 and the last 0.01.
    const float v = std::clamp(1 - (static_cast<float>(i) + 0.5f) / static_cast<float>(rows), 0.0f, 1.0f);
    for (int j = 0; j < cols; ++j) {
      const float sj = std::clamp((static_cast<float>(j) + 0.5f) / static_cast<float>(cols), 0.0f, 1.0f);
      fill(cells, sq.x + cw * static_cast<float>(j), sq.y + ch * static_cast<float>(i), cw + 0.5f, ch + 0.5f,
           rgb_with(kit::hsv_to_rgb_bytes(hue, sj, v), 255));
    }
  }
  cache = SquareCells{hue, sq, std::move(cells.rects)};
  return cache.cells;
}

}  // namespace

// Rects are pushed back to front: checkers before the translucent colours over them, frames and
// markers last. px and py serve hover highlighting only, unix_ms only the caret.
void color_picker_render(const ColorPickerState& s, const Rect& content, const render::UiMetrics& m, float px,
                         float py, uint64_t unix_ms, render::DrawList& list, render::TextContext& text) {
  // The same layout that hit testing uses, so each control is drawn where it is pressed.
  const ColorPickerLayout l = color_picker_layout(content);
  const float hue = s.fields.hue, sat = s.fields.saturation, val = s.fields.value;
  render::draw_panel_background(list, content, m);
  const Rect& bar = l.button_bar;
  fill(list, bar.x, bar.y, bar.w, bar.h, average(m.background, m.panel_background));
  fill(list, bar.x + 1, bar.y, std::max(bar.w - 2, 0.0f), 1, m.border);

  // The square: up to 84 x 50 cells, each a little larger than its pitch so no seams show.
  const Rect& sq = l.square;
  const std::vector<render::RectInstance>& cells = square_cells(hue, sq);
  // The extra 400 is only a capacity estimate for the rects that follow.
  list.rects.reserve(list.rects.size() + cells.size() + 400);
  list.rects.insert(list.rects.end(), cells.begin(), cells.end());
  render::rect_outline_push(list, sq.x, sq.y, sq.w, sq.h, kBlack70);
  // The 8 px marker is centred on the current colour but kept inside the square: at saturation 1
  // in a 336 px square its left edge is 328, not 332. The clamp needs sides of at least 8 px, and
  // the layout gives at least 40 by 48 or so.
  render::rect_outline_push(list, std::clamp(sq.x + sat * sq.w - 4, sq.x, sq.x + sq.w - 8),
                            std::clamp(sq.y + (1 - val) * sq.h - 4, sq.y, sq.y + sq.h - 8), 8, 8, kWhite90);

  // The alpha bar over a checker, opaque at the top.
  const auto rgb = kit::hsv_to_rgb_bytes(hue, sat, val);
  const Rect& ab = l.alpha_bar;
  // Two-pixel rows, the last one cut to fit: a 49 px bar has 25 rows and the last is 1 px high.
  const int arows = std::max(static_cast<int>(std::ceil(ab.h / 2)), 1);
  for (int i = 0; i < arows; ++i) {
    const float y = ab.y + 2 * static_cast<float>(i);
    const float h = std::min(2.0f, ab.y + ab.h - y);
    if (h <= 0) break;
    fill(list, ab.x, y, ab.w / 2, h, i % 2 == 0 ? kCheckDark : kCheckLight);
    fill(list, ab.x + ab.w / 2, y, ab.w / 2, h, i % 2 == 0 ? kCheckLight : kCheckDark);
    // Opacity is taken at the row's centre: with 100 rows the first gets alpha 254 and the last 1.
    const float a = 1 - (static_cast<float>(i) + 0.5f) / static_cast<float>(arows);
    fill(list, ab.x, y, ab.w, h, rgb_with(rgb, static_cast<uint8_t>(std::lround(a * 255))));
  }
  render::rect_outline_push(list, ab.x, ab.y, ab.w, ab.h, kBlack70);
  // Reaches 2 px past the bar on both sides and stays within its height, so at alpha 255 it sits
  // flush with the top.
  render::rect_outline_push(list, ab.x - 2,
                            std::clamp(ab.y + ab.h * (1 - s.fields.alpha / 255.0f) - 3, ab.y, ab.y + ab.h - 6),
                            ab.w + 4, 6, kWhite90);

  // The hue bar in 2-px columns.
  const Rect& hb = l.hue_bar;
  const int hcols = std::max(static_cast<int>(std::ceil(hb.w / 2)), 1);
  for (int j = 0; j < hcols; ++j) {
    const float x = hb.x + 2 * static_cast<float>(j);
    const float w = std::min(2.0f, hb.x + hb.w - x);
    if (w <= 0) break;
    // Shown at full saturation and value whatever the current colour is. With 150 columns the
    // first stands for 1.2 degrees.
    fill(list, x, hb.y, w, hb.h,
         rgb_with(kit::hsv_to_rgb_bytes((static_cast<float>(j) + 0.5f) / static_cast<float>(hcols) * 360, 1, 1), 255));
  }
  render::rect_outline_push(list, hb.x, hb.y, hb.w, hb.h, kBlack70);
  render::rect_outline_push(list, hb.x + hue / 360 * hb.w - 1, hb.y - 2, 3, hb.h + 4, kWhite90);

  // The preview over a checker of 8-px cells.
  const Rect& pv = l.preview;
  // Five cells of 8 px fill the layout's 40 px preview; a change of its size needs a change here.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      fill(list, pv.x + 8 * static_cast<float>(c), pv.y + 8 * static_cast<float>(r), 8.5f, 8.5f,
           (r + c) % 2 == 0 ? kCheckDark : kCheckLight);
  // Uses the colour's own alpha, so the checker shows through unless it is 255.
  fill(list, pv.x, pv.y, pv.w, pv.h, rgb_with(rgb, s.fields.alpha));
  render::rect_outline_push(list, pv.x, pv.y, pv.w, pv.h, kBlack70);

  // Slots without a recent colour are drawn as empty framed boxes.
  for (size_t i = 0; i < 8; ++i) {
    const Rect& r = l.recent[i];
    fill(list, r.x, r.y, r.w, r.h, i < s.recent.size() ? s.recent[i] : m.panel_background);
    render::rect_outline_push_rgba8(r, m.border, list);
  }
  for (size_t i = 0; i < 24; ++i) {
    const Rect& r = l.presets[i];
    fill(list, r.x, r.y, r.w, r.h, kPresets[i]);
    // The preset under the pointer gets the brighter frame.
    render::rect_outline_push_rgba8(r, r.contains(px, py) ? m.text_primary : m.border, list);
  }

  // The ids must match those picker_press passes to color_field_focus, or the wrong box would show
  // the edit text.
  field(s, l.alpha_field, 4, std::to_string(s.fields.alpha), m, unix_ms, list, text);
  field(s, l.hex_field, 0, fmt::format("{:02X}{:02X}{:02X}", rgb[0], rgb[1], rgb[2]), m, unix_ms, list, text);
  for (uint8_t i = 0; i < 3; ++i)
    field(s, l.channel_fields[i], static_cast<uint8_t>(i + 1), std::to_string(rgb[i]), m, unix_ms, list, text);

  const float small = m.font_size_small;
  centred_text(text, "Hue", l.hue_label, small, m.text_muted);
  centred_text(text, "Hex", l.hex_label, small, m.text_muted);
  const char* names[3] = {"R", "G", "B"};
  for (size_t i = 0; i < 3; ++i) centred_text(text, names[i], l.channel_labels[i], small, m.text_muted);
  for (const auto& [label, r] : {std::pair<std::string_view, Rect>{"Недавние", l.recent_label}, {"Готовые цвета", l.presets_label}})
    render::text_queue_push_clipped(text, label, r.x, r.y + (r.h - 1.2f * small) / 2, small, m.text_muted);

  // Given the pointer position as well as the style, on the same footer rectangles that the hit
  // test checks.
  kit::draw_themed_button(list, text, l.cancel, "Отмена", kit::ButtonStyle::Flat, m, px, py);
  kit::draw_themed_button(list, text, l.ok, "ОК", kit::ButtonStyle::Primary, m, px, py);
}

}  // namespace korvid::ui::dialogs::color_picker
