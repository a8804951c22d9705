// The small controls of settings windows, dialogs, pickers and chart overlays: themed button,
// labelled check box, reset cross, colour swatch, section header, framed label, chip button,
// the main toolbar with its hit test, and the scrollbar drag. Immediate mode: each call draws
// the control for this frame from the state and pointer it is given; callers hit-test the
// same rectangles in their press handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::kit {

enum class ButtonStyle : std::uint8_t { Primary = 0, Secondary = 1, Flat = 2, Danger = 3 };
void draw_themed_button(DrawList& list, TextContext& text, const Rect& r, std::string_view label, ButtonStyle style,
                        const UiMetrics& m, float px, float py);

struct CheckItem {
  std::string_view label;
  bool checked = false;
};
// The 14-px box at (x, y); its hover area takes the 8-px gap and the label.
Rect labelled_toggle_area(TextContext& text, const CheckItem& item, float x, float y, const UiMetrics& m);
void draw_labelled_toggle(const CheckItem& item, float x, float y, const UiMetrics& m, float px, float py,
                          DrawList& list, TextContext& text);

// The 16-px box at (x, y + 3).
inline Rect reset_cross_rect(float x, float y) { return {x, y + 3, 16, 16}; }
void draw_reset_cross(bool enabled, float x, float y, const UiMetrics& m, float px, float py, DrawList& list);

struct SwatchValue {
  std::optional<PackedRgba> own;
  std::optional<PackedRgba> fallback;
};
// The 18-px swatch at (x, y + 2).
inline Rect color_swatch_rect(float x, float y) { return {x, y + 2, 18, 18}; }
// "#RRGGBB" of the shown colour (alpha not shown), "#------" without one.
std::string swatch_hex_text(const SwatchValue& v);
void draw_color_swatch(const SwatchValue& v, float x, float y, const UiMetrics& m, float px, float py, bool show_text,
                       DrawList& list, TextContext& text);

struct SectionItem {
  std::string_view title;
  bool collapsed = false;
};
void draw_section_header(const SectionItem& item, float x, float y, float width, const UiMetrics& m, float px,
                         float py, DrawList& list, TextContext& text);

void draw_framed_box(const Rect& r, const UiMetrics& m, DrawList& list);
// The label 4 px in, centred by its ink and never above the box, clipped to it.
void draw_framed_label(std::string_view label, const Rect& r, float font_size, const UiMetrics& m, DrawList& list,
                       TextContext& text);

// A choice chip with its label centred by ink; `custom` replaces the theme's border and text.
void draw_chip_button(const Rect& r, std::string_view label, float font_size, bool enabled, bool selected,
                      const UiMetrics& m, DrawList& list, TextContext& text,
                      std::optional<PackedRgba> custom = std::nullopt);

struct ToolbarItem {
  std::string label;
  std::uint32_t id = 0;
  bool enabled = true;
  friend bool operator==(const ToolbarItem&, const ToolbarItem&) = default;
};
// "Connect" (0), "Window" (1), "Settings" (2), all enabled.
std::vector<ToolbarItem> default_toolbar_items();

// The main toolbar's state: its items and the connection word beside them.
struct ToolbarState {
  std::vector<ToolbarItem> items;
  std::optional<std::string> connection_name;
  bool live = false;
  bool demo = false;
  std::string status_label = "OFFLINE";  // "ДЕМО" when demo, else "LIVE" when live
  friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};
ToolbarState toolbar_state_default(std::optional<std::string> connection_name, bool live, bool demo);

inline Rect main_toolbar_button_rect(std::size_t i) { return {92 + 72 * static_cast<float>(i), 3, 68, 22}; }
void draw_main_toolbar(const std::vector<ToolbarItem>& items, const UiMetrics& m, float px, float py, DrawList& list,
                       TextContext& text);
std::optional<std::uint32_t> main_toolbar_hit(const std::vector<ToolbarItem>& items, float px, float py);

// The first visible row for a thumb dragged to py on the track.
std::uint64_t scrollbar_drag_offset(const Rect& track, std::uint64_t total, std::uint64_t visible, float py);

// Chips of one font size under one pointer: each drawn with the kit's chip look and tinted
// while the pointer is over it. A coloured chip is drawn unselected: the kit's selected fill
// over its coloured border hides the label.
struct HoverChips {
  const UiMetrics& m;
  DrawList& list;
  TextContext& text;
  float size;  // the chips' font size
  float px, py;
  void operator()(const Rect& r, std::string_view label, bool enabled,
                  std::optional<PackedRgba> colour = std::nullopt) const;
};

// The check box of draw_labelled_toggle, centred at the rect's left edge, with its label 20 px in.
void draw_checkbox(const Rect& r, bool checked, std::string_view label, float size, const UiMetrics& m,
                   DrawList& list, TextContext& text);

}  // namespace korvid::ui::kit
