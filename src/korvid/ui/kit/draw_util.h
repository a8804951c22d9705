// Small shared rules of the kit's drawing: colours with a set alpha, boxes clipped without a
// minimum size, the two corner radii the widgets derive from the theme, and queued labels.
#pragma once

#include <string_view>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit {

using render::ClipRect;
using render::DrawList;
using render::LinearColor;
using render::PackedRgba;
using render::Rect;
using render::TextContext;
using render::UiMetrics;

// The colour with its alpha byte replaced.
constexpr PackedRgba with_alpha(PackedRgba c, std::uint8_t a) { return (c & 0x00ffffffu) | (PackedRgba{a} << 24); }
inline constexpr PackedRgba kWhite = 0xffffffffu;

// clamp(corner_radius x 5/6, 0, 12) and clamp(corner_radius x 4/6, 0, 12); 0 when not finite.
float radius_five_sixths(const UiMetrics& m);
float radius_four_sixths(const UiMetrics& m);

// A plain box cut to the list's clip; nothing when empty or outside (no 1-px minimum).
void box_push(DrawList& list, float x, float y, float w, float h, PackedRgba color);
// box_push with the colour already linear, for loops that push many boxes of a few colours.
void box_push_linear(DrawList& list, float x, float y, float w, float h, const render::LinearColor& color);
// A rounded box cut to the clip, its radius at most half the smaller side after cutting.
void rounded_box_push(DrawList& list, float x, float y, float w, float h, float radius, PackedRgba color);

// Queues one plain label on the main queue: sans-serif, regular, unbounded width.
void label_push(TextContext& text, std::string_view label, float x, float y, float size, PackedRgba color,
                std::optional<ClipRect> clip = std::nullopt);
// The label vertically centred by its ink in a row of height h at top y (by size when inkless).
void push_text_centered(TextContext& text, std::string_view label, float x, float y, float h, float size,
                        PackedRgba color);

}  // namespace korvid::ui::kit
