// Drawn pieces the panels share above the primitives: column header cells, placeholders, row
// lines and column separators, the frame outline, scrollbars, and the width of a digit column.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::kit {

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

void draw_column_header_cell(const Rect& cell, std::string_view label, std::optional<PackedRgba> background,
                             std::optional<PackedRgba> text_color, Align align, float font_size,
                             PackedRgba default_text, std::optional<ClipRect> text_clip, DrawList& list,
                             TextContext& text);
void draw_centered_placeholder(const Rect& r, const UiMetrics& m, TextContext& text, std::string_view label);
void draw_no_instrument_placeholder(const Rect& r, const UiMetrics& m, TextContext& text);
void draw_row_lines(float top, std::uint64_t rows, float row_height, float x, float width, const UiMetrics& m,
                    DrawList& list);
void draw_column_separators(std::span<const float> xs, float top, float height, const UiMetrics& m, DrawList& list);
void frame_outline_push(float x, float y, float w, float h, const UiMetrics& m, DrawList& list);
void draw_scrollbar_thumb(float x, float y, float length, const UiMetrics& m, DrawList& list);
void draw_vertical_scrollbar(float right_x, float top, float track, float content, float view, float offset,
                             float max_offset, const UiMetrics& m, DrawList& list);
void draw_list_scrollbar(float x, float width, float top, float height, float row_height, std::uint64_t rows,
                         float scroll_px, const UiMetrics& m, DrawList& list);
// The look every popup shares: three soft shadows below it, a 1-px border, the fill.
void draw_popup_frame(const Rect& r, const UiMetrics& m, DrawList& list);

// The width in ems of a column of n characters (the kit's estimate of a digit column).
float chars_em_width(std::uint64_t chars);

}  // namespace korvid::ui::kit
