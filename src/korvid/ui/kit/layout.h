// Pure geometry shared by the panels: flex rows, the DOM ladder, the tape body, the instrument
// picker, the first-run callout and the bubble-DOM tooltip area. Nothing here draws; press
// handlers, accessibility and drawing call the same routine and get the same rectangles.
#pragma once

#include <cstdint>
#include <functional>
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

// ---- DOM ladder ----

// What the DOM column width routine answers for a body width and normal font size.
struct ColumnFit {
  std::vector<float> widths;
  float font_size = 13;  // the size at which the columns fit
};
using ColumnWidthFn = std::function<ColumnFit(float width, float font_normal)>;

struct LadderStyle {
  float row_height = 18, font_normal = 13, font_small = 11;
};

// What the ladder and the tape share: columns laid left to right from the body's left and
// the visible row range.
struct ColumnBody {
  std::vector<float> column_widths;
  std::vector<float> column_lefts;
  std::uint64_t first_row = 0, end_row = 0;  // end exclusive
  bool too_wide = false;                     // the columns are wider than the body
  float body_left = 0, body_right = 0;
  Rect body;
};

struct LadderGeometry : ColumnBody {
  float row_height = 0, font_normal = 0, font_small = 0, scale = 1, header_height = 0, header_gap = 0;
  float body_bottom = 0, clear_bar_top = 0, clear_bar_height = 0;
};
LadderGeometry dom_ladder_layout(const Rect& r, const LadderStyle& style, const ColumnWidthFn& widths,
                                 std::uint64_t levels, float scroll_px, bool clear_bar);

// ---- Tape body ----

struct TapeLayoutIn {
  std::vector<float> column_widths;
  float header_height = 0, pad_x = 0, pad_y = 0;
};
struct TapeGeometry : ColumnBody {
  float row_height = 0, header_height = 0, pad_y = 0, bottom = 0;
};
TapeGeometry tape_body_layout(const Rect& r, const TapeLayoutIn& in, float row_height, std::uint64_t rows,
                              float scroll_px);

// ---- Instrument picker and first-run callout ----

struct InstrumentPickerLayout {
  std::vector<Rect> buttons;
  Rect search, source, button_row, header, list;
};
InstrumentPickerLayout instrument_picker_layout(const Rect& body, std::uint64_t buttons);

struct TourCallout {
  std::vector<Rect> body_lines;
  Rect highlight;
  Rect dim_above, dim_below, dim_left, dim_right;
  Rect card, title, title_again, forward, back;
};
std::optional<TourCallout> tour_callout_layout(const Rect& window, const Rect& target);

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
