// What the DOM, tape and heatmap panels share: the fixed character advance their texts are laid
// out by, the text layer's measures as plain callables (so layout and drawing need no window)
// and the placeholders of a list panel; header cells, separators, row lines and the scrollbar
// are the kit's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/panel_style.h"
#include "korvid/settings/record.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/text_run.h"

namespace korvid::ui::panels {

using render::ClipRect;
using render::DrawList;
using render::PackedRgba;
using render::Rect;
using render::TextQueues;
using render::UiMetrics;

// Advance of one character of the monospace face, in em (1233 / 2048).
inline constexpr float kAdvance = 0.60205078125f;

// Code points of a UTF-8 text (continuation bytes are not counted).
size_t utf8_chars(std::string_view text);
// Width of a text laid out by the fixed advance.
inline float fixed_text_width(std::string_view text, float size) {
  return static_cast<float>(utf8_chars(text)) * kAdvance * size;
}

// Ink top and bottom of a text, from the top of its laid-out line.
struct InkSpan {
  float top = 0;
  float bottom = 0;
};

// The text layer's measures; any member may be empty. Without a width measure texts count by
// the fixed advance; without ink bounds the digits of the monospace face stand in.
struct TextMeasure {
  std::function<float(std::string_view, float)> sans_width;
  std::function<float(std::string_view, float)> mono_width;
  std::function<std::optional<InkSpan>(std::string_view, float)> ink;
};

float measure_sans(const TextMeasure& m, std::string_view text, float size);
float measure_mono(const TextMeasure& m, std::string_view text, float size);
InkSpan ink_span(const TextMeasure& m, std::string_view text, float size);

// Where the drawing of one panel goes: the frame's text layer (its queues take the runs, the
// kit's pieces measure through it) and the measures the ladder and tape lay their texts out by.
struct PanelText {
  render::TextContext& context;
  const TextMeasure& measure;
  TextQueues& queues() const { return context.queues; }
};

struct TextStyle {
  float size = 13.0f;
  PackedRgba color = 0;
  bool mono = false;
  bool bold = false;
  std::optional<ClipRect> clip;
};
// The run queue_text queues.
render::TextRun text_run_of(std::string_view text, float x, float y, const TextStyle& style);
void queue_text(TextQueues& q, std::string_view text, float x, float y, const TextStyle& style);

constexpr PackedRgba packed(const settings::Rgba& c) { return c.packed(); }
constexpr kit::Align kit_align(settings::TextAlign a) {
  return a == settings::TextAlign::Left ? kit::Align::Left
         : a == settings::TextAlign::Right ? kit::Align::Right
                                            : kit::Align::Center;
}
using kit::with_alpha;
// The list's clip intersected with (x, y, w, h) pushed as one filled rect.
inline void fill_clipped(DrawList& list, float x, float y, float w, float h, PackedRgba color) {
  kit::box_push(list, x, y, w, h, color);
}

// Index of the first of `items` (each with x, y, w, h) containing (x, y), edges left and top
// included; 255 for none.
template <class Item>
uint8_t first_hit(const std::vector<Item>& items, float x, float y) {
  for (size_t i = 0; i < items.size() && i < 255; ++i) {
    const Item& b = items[i];
    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<uint8_t>(i);
  }
  return 255;
}

inline constexpr std::string_view kLoadingText = "загрузка данных…";

// The two placeholders of a list panel: no instrument (empty symbol), then no rows yet. True
// when one was drawn and the panel draws nothing else.
bool draw_list_placeholder(PanelText text, const Rect& r, bool no_symbol, bool no_rows, const UiMetrics& theme);

// The frame's sizes under a zoom: clamped to 0.5..2 (1 when not finite); away from 1 the fonts
// and the row height scale, with floors of 7, 6 and 9 px and a row at least the font + 3.
settings::PanelStyle zoomed_style(settings::PanelStyle style, float zoom);

}  // namespace korvid::ui::panels
