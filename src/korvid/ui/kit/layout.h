// Pure geometry shared by the panels: flex rows and the bubble-DOM tooltip area. Nothing here
// draws; press handlers, accessibility and drawing call the same routine and get the same
// rectangles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {

using render::Rect;

// ---- Flex rows ----

struct FlexItem {
  enum class Tag : std::uint8_t { Fixed = 0, Share = 1, Chars = 2 };
  Tag tag = Tag::Fixed;
  float value = 0;          // Fixed: px; Share: weight
  std::uint64_t chars = 0;  // Chars: N
  static FlexItem fixed(float px) { return {Tag::Fixed, px, 0}; }
  static FlexItem share(float w) { return {Tag::Share, w, 0}; }
  static FlexItem text(std::uint64_t n) { return {Tag::Chars, 0, n}; }
};
struct FlexRow {
  std::vector<FlexItem> items;
  float gap = 0;
};
// (offset from the row's left, width) per item.
std::vector<std::pair<float, float>> flex_row_layout(const FlexRow& row, float available, float font_size);

// ---- Bubble DOM ----

// What the kit reads of the bubble-DOM layout (the bubble panel builds the full one).
struct BubbleColumnsView {
  Rect panel;
  float top = 0, header_height = 0, body_bottom = 0;
  float footprint_x = 0, footprint_w = 0, prints_x = 0, prints_w = 0;
  bool footprint_shown = false, footprint_enabled = false, prints_shown = false;
  float b1 = 0, b2 = 0, b3 = 0;  // column boundaries
  std::uint8_t side = 0;         // side selector
};
Rect bubble_dom_tooltip_area(const BubbleColumnsView& l, float anchor_x, float tooltip_w);

}  // namespace korvid::ui::kit
