/*
 * Draws each small control for the current frame from the state, rectangle and pointer it is
 * given, and keeps nothing between calls. Most colours come from the metrics argument. Shapes go
 * into the draw list back to front, so a hover tint that should sit behind a box is pushed before
 * it, and labels go through the text context. The toggle, cross, swatch and toolbar take their
 * boxes from the same rect helpers that hit tests can call, so a size changed in a helper must
 * also be changed in the offsets written out in the draw code.
 */
#include "korvid/ui/kit/widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

using render::text_width_cached;

namespace {

// The label on an accent fill is this one dark colour under every theme; UiMetrics is not
// consulted for it.
constexpr PackedRgba kPrimaryLabel = render::packed_rgba(0x0b, 0x0e, 0x13, 0xff);

// Fill and outline are either both set or both absent: draw_themed_button tests only the fill
// before it reads the outline as well.
struct ButtonColors {
  std::optional<PackedRgba> fill, outline;
  PackedRgba label;
};

ButtonColors button_colors(ButtonStyle s, const UiMetrics& m) {
  switch (s) {
    case ButtonStyle::Primary:
      return {m.accent, m.accent, kPrimaryLabel};
    case ButtonStyle::Secondary:
      return {m.control_fill, m.border, m.text_primary};
    case ButtonStyle::Flat:
      return {std::nullopt, std::nullopt, m.text_secondary};
    case ButtonStyle::Danger:
      // Danger leaves the switch for the return below, which also gives the function a result for
      // a value outside the enum. Its fill is the sell colour at alpha 31 of 255, about 12 %, and
      // its outline the same colour at 102 of 255, 40 %.
      break;
  }
  return {with_alpha(m.trade_sell, 0x1f), with_alpha(m.trade_sell, 0x66), m.trade_sell};
}

}  // namespace

void draw_themed_button(DrawList& list, TextContext& text, const Rect& r, std::string_view label, ButtonStyle style,
                        const UiMetrics& m, float px, float py) {
  const float rad = radius_five_sixths(m);
  const ButtonColors c = button_colors(style, m);
  if (c.fill) render::rounded_rect_push_outer_border(list, r.x, r.y, r.w, r.h, rad, *c.fill, *c.outline);
  // A flat button has no fill of its own, so its hover tint is stronger, alpha 10 against 4 over a
  // filled one.
  if (r.contains(px, py))
    render::rounded_rect_push(list, r, rad, with_alpha(kWhite, style == ButtonStyle::Flat ? 10 : 4));
  const float s = m.font_size_normal;
  const float tw = text_width_cached(text, label, s);
  // The label is centred by its measured width and the font size: in a 100-px button a 40-px label
  // starts 30 px in.
  label_push(text, label, r.x + (r.w - tw) / 2, r.y + (r.h - s) / 2, s, c.label);
}

// The width is measured at font_size_normal, the size draw_labelled_toggle writes with; a
// different size in either place would make the hover area miss the end of the label.
Rect labelled_toggle_area(TextContext& text, const CheckItem& item, float x, float y, const UiMetrics& m) {
  return {x, y, text_width_cached(text, item.label, m.font_size_normal) + 22, 14};
}

namespace {
// The one check box of the program, 14 x 14 at (x, y): on, a filled accent box with a white
// tick; off, an empty outlined box.
void check_box_push(DrawList& list, float x, float y, bool checked, const UiMetrics& m) {
  if (checked) {
    render::rounded_rect_push(list, {x, y, 14, 14}, 3, m.accent);
    const LinearColor white{1, 1, 1, 1};
    // The tick is two strokes that meet at (x + 6, y + 9), a short one going down and a longer one
    // going up, so that point must move in both calls together.
    icon_stroke_push(list, x + 3.5f, y + 6.5f, x + 6, y + 9, 0.75f, white);
    icon_stroke_push(list, x + 6, y + 9, x + 10.5f, y + 4.5f, 0.75f, white);
  } else {
    // The outline is two filled boxes: the second, inset by 1 px, covers the middle of the first
    // and leaves a 1-px ring. In the other order the border colour would fill the whole box.
    render::rounded_rect_push(list, {x, y, 14, 14}, 3, m.border);
    render::rounded_rect_push(list, {x + 1, y + 1, 12, 12}, 2, m.panel_background);
  }
}
}  // namespace

void draw_labelled_toggle(const CheckItem& item, float x, float y, const UiMetrics& m, float px, float py,
                          DrawList& list, TextContext& text) {
  const bool hot = labelled_toggle_area(text, item, x, y, m).contains(px, py);
  // The pointer is tested against box and label together, but the tint is only an 18-px square
  // behind the 14-px box, showing as a 2-px halo because it is pushed first.
  if (hot) render::rounded_rect_push(list, {x - 2, y - 2, 18, 18}, 4, with_alpha(kWhite, 10));
  check_box_push(list, x, y, item.checked, m);
  const float s = m.font_size_normal;
  label_push(text, item.label, x + 22, y + (14 - s) / 2, s, hot ? m.text_primary : m.text_secondary);
}

// A disabled cross stays muted and ignores the pointer; an enabled one brightens and gains a
// tinted box under the pointer.
void draw_reset_cross(bool enabled, float x, float y, const UiMetrics& m, float px, float py, DrawList& list) {
  const Rect box = reset_cross_rect(x, y);
  PackedRgba icon = m.text_muted;
  if (enabled && box.contains(px, py)) {
    render::rounded_rect_push(list, box, radius_four_sixths(m), with_alpha(kWhite, 10));
    icon = m.text_primary;
  } else if (enabled) {
    icon = m.text_secondary;
  }
  draw_icon_close_x(list, box, icon);
}

// The own colour wins over the fallback, as in draw_color_swatch, so text and swatch agree.
// Channels of 11, 14 and 19 read "#0B0E13".
std::string swatch_hex_text(const SwatchValue& v) {
  const auto c = v.own ? v.own : v.fallback;
  if (!c) return "#------";
  return fmt::format("#{:02X}{:02X}{:02X}", render::rgba_red(*c), render::rgba_green(*c), render::rgba_blue(*c));
}

void draw_color_swatch(const SwatchValue& v, float x, float y, const UiMetrics& m, float px, float py, bool show_text,
                       DrawList& list, TextContext& text) {
  const Rect sw = color_swatch_rect(x, y);
  // The 20-px square lies 1 px outside the 18-px swatch on each side; pushed first, it shows only
  // as an accent ring.
  if (sw.contains(px, py))
    render::rounded_rect_push(list, {x - 1, y + 1, 20, 20}, radius_four_sixths(m) + 1, with_alpha(m.accent, 150));
  const auto shown = v.own ? v.own : v.fallback;
  render::rounded_rect_push_inner_border(list, sw, 4, shown.value_or(m.panel_background), m.border);
  // Without a colour, eighteen 1-px boxes form a diagonal from the top left corner to the bottom
  // right one, telling "none" from a real colour equal to the background.
  if (!shown)
    for (int i = 0; i < 18; ++i) box_push(list, x + static_cast<float>(i), y + 2 + static_cast<float>(i), 1, 1, m.border);
  if (show_text) {
    const float s = m.font_size_normal;
    label_push(text, swatch_hex_text(v), x + 22, y + 2 + (18 - s) / 2, s, m.text_secondary);
  }
}

void draw_section_header(const SectionItem& item, float x, float y, float width, const UiMetrics& m, float px,
                         float py, DrawList& list, TextContext& text) {
  render::draw_hover_tint(list, {x, y, width, 21}, 0, px, py);
  // The 12-px chevron from y + 5 has its middle at y + 11, the middle of the 22 px that the title
  // is centred in: 21 for the tinted row and 1 for the rule below it.
  const Rect chev{x + 4, y + 5, 12, 12};
  if (item.collapsed) draw_icon_chevron_right(false, list, chev, m.text_muted);
  else draw_icon_chevron_down(list, chev, m.text_muted);
  const float s = m.font_size_normal;
  label_push(text, item.title, x + 22, y + (22 - s) / 2, s, m.text_secondary);
  if (width > 0) box_push(list, x, y + 21, width, 1, m.border);
}

void draw_framed_box(const Rect& r, const UiMetrics& m, DrawList& list) {
  // An empty rectangle gets no fill, while the outline call is made for any size.
  if (r.w > 0 && r.h > 0) box_push(list, r.x, r.y, r.w, r.h, m.panel_background);
  render::rect_outline_push_rgba8(r, m.border, list);
}

void draw_framed_label(std::string_view label, const Rect& r, float font_size, const UiMetrics& m, DrawList& list,
                       TextContext& text) {
  draw_framed_box(r, m, list);
  const auto ink = render::text_ink_bounds_cached(text, label, font_size, 0).value_or(render::InkBounds{});
  const float t = ink.top, b = ink.bottom;
  // The ink bounds are offsets from the text origin, so the top is subtracted to place the visible
  // glyphs. In a 20-px box, ink from 3 to 11 gives y = r.y + 3 and covers r.y + 6 to r.y + 14. Ink
  // taller than the box starts at its top edge, and the clip cuts the bottom.
  const float y = std::max(r.y + (r.h - std::max(b - t, 0.0f)) / 2 - t, r.y - t);
  label_push(text, label, r.x + 4, y, font_size, m.text_primary, ClipRect{r.x, r.y, r.x + r.w, r.y + r.h});
}

namespace {
// `over` at alpha a/255 on the opaque `base`, per sRGB byte.
PackedRgba mix_over(PackedRgba base, PackedRgba over, unsigned a) {
  // Starting from full alpha makes the result opaque; the loop visits only the three colour bytes,
  // so the alpha bytes of both inputs are ignored.
  PackedRgba out = 0xff000000u;
  for (unsigned shift : {0u, 8u, 16u}) {
    const unsigned b = (base >> shift) & 0xff, o = (over >> shift) & 0xff;
    // Adding 127 before the division rounds to the nearest value: 100 under 200 at alpha 38 is
    // (21700 + 7600 + 127) / 255 = 115.
    out |= PackedRgba{(b * (255 - a) + o * a + 127) / 255} << shift;
  }
  return out;
}
}  // namespace

void draw_chip_button(const Rect& r, std::string_view label, float font_size, bool enabled, bool selected,
                      const UiMetrics& m, DrawList& list, TextContext& text, std::optional<PackedRgba> custom) {
  const float rad = radius_five_sixths(m);
  // A disabled chip is drawn unselected even when it is the current choice.
  const bool sel = selected && enabled;
  PackedRgba border, fill, ink_color;
  if (custom) {
    border = *custom;
    // The tint mixed over the background here: a see-through fill over the border box below
    // it would show the border's full colour and hide the label drawn in that colour.
    fill = sel ? mix_over(m.panel_background, *custom, 38) : m.panel_background;
    // A disabled custom chip keeps its coloured border and loses only the label colour.
    ink_color = enabled ? *custom : m.text_muted;
  } else {
    border = m.border;
    fill = sel ? with_alpha(kWhite, 10) : m.panel_background;
    ink_color = !enabled ? m.text_muted : sel ? m.text_primary : m.text_secondary;
  }
  render::rounded_rect_push_inner_border(list, r, rad, fill, border);
  const auto ink = render::text_ink_bounds_cached(text, label, font_size, 0).value_or(render::InkBounds{});
  const float iw = ink.right - ink.left, ih = ink.bottom - ink.top;
  // The max keeps a label wider than the chip starting at the left edge, so its beginning stays
  // readable and the clip cuts its end.
  const float x = std::max(r.x + (r.w - iw) / 2 - ink.left, r.x - ink.left);
  const float y = std::max(r.y + (r.h - ih) / 2 - ink.top, r.y - ink.top);
  label_push(text, label, x, y, font_size, ink_color, ClipRect{r.x, r.y, r.x + r.w, r.y + r.h});
}

std::vector<ToolbarItem> default_toolbar_items() {
  return {{"Connect", 0, true}, {"Window", 1, true}, {"Settings", 2, true}};
}

ToolbarState toolbar_state_default(std::optional<std::string> connection_name, bool live, bool demo) {
  ToolbarState t;
  t.items = default_toolbar_items();
  t.connection_name = std::move(connection_name);
  t.live = live;
  t.demo = demo;
  // The word is worked out once from the two flags; code that changes live or demo later must set
  // it again.
  t.status_label = std::string(texts::connection_mode_label(live, demo));
  return t;
}

void draw_main_toolbar(const std::vector<ToolbarItem>& items, const UiMetrics& m, float px, float py, DrawList& list,
                       TextContext& text) {
  const float s = m.font_size_small;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Rect b = main_toolbar_button_rect(i);
    PackedRgba c = m.text_muted;
    if (items[i].enabled && b.contains(px, py)) {
      // The tint is inset 1 px at the sides and 2 px above and below, 66 x 18 inside the 68 x 22
      // button.
      render::rounded_rect_push(list, {b.x + 1, b.y + 2, std::max(b.w - 2, 1.0f), std::max(b.h - 4, 1.0f)},
                                radius_four_sixths(m), with_alpha(kWhite, 10));
      c = m.text_primary;
    } else if (items[i].enabled) {
      c = m.text_secondary;
    }
    const float tw = text_width_cached(text, items[i].label, s);
    // The 68, 3 and 22 repeat main_toolbar_button_rect and must change with it.
    label_push(text, items[i].label, b.x + (68 - tw) / 2, 3 + (22 - s) / 2, s, c);
  }
}

// Buttons are placed by index, but the answer is the item's id. The 4-px gaps between 68-px
// buttons set 72 px apart give none.
std::optional<std::uint32_t> main_toolbar_hit(const std::vector<ToolbarItem>& items, float px, float py) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (main_toolbar_button_rect(i).contains(px, py)) return items[i].id;
  return std::nullopt;
}

// The thumb's middle follows the pointer. With a 100-px track at y 0, 1000 rows and 100 visible,
// the thumb is raised from 10 to 18 px and 82 px stay free; py 50 gives 50 - 9 = 41, and 41 / 82
// of the 900 hidden rows is row 450.
std::uint64_t scrollbar_drag_offset(const Rect& track, std::uint64_t total, std::uint64_t visible, float py) {
  if (visible >= total || visible == 0) return 0;
  const float thumb = std::min(std::max(static_cast<float>(visible) / static_cast<float>(total) * track.h, 18.0f), track.h);
  const float free = std::max(track.h - thumb, 0.0f);
  // A track no longer than the thumb leaves no travel; returning here avoids dividing by zero
  // below.
  if (!(free > 0)) return 0;
  const float pos = std::max(py - track.y - thumb / 2, 0.0f);
  // Clamping to the free length stops a drag past the track's end at total - visible, the last
  // full page.
  return saturating_round<std::uint64_t>(std::min(free, pos) / free * static_cast<float>(total - visible));
}

void HoverChips::operator()(const Rect& r, std::string_view label, bool enabled,
                            std::optional<PackedRgba> colour) const {
  // The label is five sixths of the kit's size, at most 12: size 12 gives 10, and size 15 would
  // give 12.5 but gets 12.
  draw_chip_button(r, label, std::min(size * 5 / 6, 12.0f), enabled, false, m, list, text, colour);
  if (px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h)
    render::draw_hover_tint(list, r, radius_five_sixths(m), px, py);
}

// Unlike the labelled toggle it takes no pointer; the label brightens when checked, not when
// hovered.
void draw_checkbox(const Rect& r, bool checked, std::string_view label, float size, const UiMetrics& m,
                   DrawList& list, TextContext& text) {
  check_box_push(list, r.x, r.y + (r.h - 14) / 2, checked, m);
  render::push_text_ink_centered(text, label, r.x + 20, r, size, 0, checked ? m.text_primary : m.text_secondary);
}

}  // namespace korvid::ui::kit
