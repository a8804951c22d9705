// What the DOM, tape and heatmap panels share: the fixed character advance their texts are laid
// out by, the text layer's measures as plain callables (so layout and drawing need no window),
// a small least-recently-used cache for built rows, and the list primitives every list panel
// draws (separators, row lines, scrollbar, header cell, placeholders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/panel_style.h"
#include "korvid/settings/record.h"
#include "korvid/ui/render/draw_list.h"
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

// Where the drawing of one panel goes.
struct PanelText {
  TextQueues& queues;
  const TextMeasure& measure;
};

struct TextStyle {
  float size = 13.0f;
  PackedRgba color = 0;
  bool mono = false;
  bool bold = false;
  std::optional<ClipRect> clip;
};
void queue_text(TextQueues& q, std::string_view text, float x, float y, const TextStyle& style);

constexpr PackedRgba packed(const settings::Rgba& c) { return c.packed(); }
constexpr PackedRgba with_alpha(PackedRgba c, uint8_t alpha) { return (c & 0x00ffffffu) | (PackedRgba{alpha} << 24); }
// x0 <= x < x1 of a clip as a full-height ClipRect.
ClipRect horizontal_clip(float x0, float x1);
// The list's clip intersected with (x, y, w, h) pushed as one filled rect.
void fill_clipped(DrawList& list, float x, float y, float w, float h, PackedRgba color);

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

// ---- list primitives ----

// 1-px lines centred on every x but the first, in the border colour at alpha 128.
void draw_column_separators(DrawList& list, const std::vector<float>& xs, float top, float height,
                            const UiMetrics& theme);
// 1-px lines on the bottom edge of `count` rows of height `row_h` from `top`, alpha 80.
void draw_row_lines(DrawList& list, float x, float width, float top, float row_h, uint64_t count,
                    const UiMetrics& theme);
// A 3-px scrollbar at the right edge of (x, width) when the rows exceed the visible count; thumb
// at least 20 px.
void draw_list_scrollbar(DrawList& list, float x, float width, float top, float height, float row_h, uint64_t rows,
                         float scroll, const UiMetrics& theme);
// A header cell: optional fill, the title 4 px from the aligned edge (monospace, fixed advance),
// vertically centred, clipped to the cell and to `clip_x` when given.
void draw_column_header_cell(DrawList& list, TextQueues& q, const Rect& cell, std::string_view title,
                             std::optional<PackedRgba> fill, std::optional<PackedRgba> text_color,
                             settings::TextAlign align, float size, PackedRgba default_color,
                             std::optional<std::pair<float, float>> clip_x);
void draw_centered_placeholder(PanelText text, const Rect& r, std::string_view message, const UiMetrics& theme);
// "Выберите инструмент" with its hint below.
void draw_no_instrument_placeholder(PanelText text, const Rect& r, const UiMetrics& theme);

inline constexpr std::string_view kLoadingText = "загрузка данных…";

// The two placeholders of a list panel: no instrument (empty symbol), then no rows yet. True
// when one was drawn and the panel draws nothing else.
bool draw_list_placeholder(PanelText text, const Rect& r, bool no_symbol, bool no_rows, const UiMetrics& theme);

// The frame's sizes under a zoom: clamped to 0.5..2 (1 when not finite); away from 1 the fonts
// and the row height scale, with floors of 7, 6 and 9 px and a row at least the font + 3.
settings::PanelStyle zoomed_style(settings::PanelStyle style, float zoom);

// ---- least-recently-used cache ----

template <class K, class V, class H = std::hash<K>>
class LruCache {
 public:
  explicit LruCache(size_t capacity = 64) : capacity_(capacity == 0 ? 1 : capacity) {}

  // The value of the key, made the most recent; null when absent.
  V* get(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }
  // Replaces a present key's value, or evicts the least recent entry when full and adds it.
  V& insert(K k, V v) {
    if (auto it = index_.find(k); it != index_.end()) {
      it->second->second = std::move(v);
      order_.splice(order_.begin(), order_, it->second);
      return it->second->second;
    }
    if (order_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(k, std::move(v));
    index_.emplace(std::move(k), order_.begin());
    return order_.front().second;
  }
  size_t size() const { return order_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  std::list<std::pair<K, V>> order_;
  std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, H> index_;
};

}  // namespace korvid::ui::panels
