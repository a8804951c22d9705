// Pure geometry shared by the panels: flex rows. Nothing here draws; press handlers,
// accessibility and drawing call the same routine and get the same rectangles.
#pragma once

#include <cstdint>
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

}  // namespace korvid::ui::kit
