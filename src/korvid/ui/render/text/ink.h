// Texts placed by their ink (the union of their rasterised glyph boxes) instead of their
// line box: a "−" or "A+" sits visibly centred in its cell. Each window's TextContext keeps a
// small cache of measured ink. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::render {

struct InkTextLine {
  std::string_view text;
  float size = 0;
  std::uint8_t monospace = 0;
};

inline constexpr std::size_t kInkCacheCapacity = 512;

// The cache key: FNV-1a of the bytes, then the size's bit pattern and the family flag.
std::uint64_t ink_key(std::string_view text, float size, std::uint8_t monospace);

// None for an empty text, a size that is not positive and finite, or a text without any
// rasterised glyph (not cached, so measured again next time).
std::optional<InkBounds> text_ink_bounds_cached(TextContext& ctx, std::string_view text, float size,
                                                std::uint8_t monospace);

// Queues one main run at x, centred vertically in `rect` by its ink, clipped to `rect`.
void push_text_ink_centered(TextContext& ctx, std::string_view text, float x, const Rect& rect, float size,
                            std::uint8_t monospace, PackedRgba color);

// A run centred on both axes by its ink, opaque white, not queued.
TextRun text_run_ink_centered(TextContext& ctx, std::string_view text, const Rect& rect, float size,
                              std::uint8_t monospace);

// The top offsets of stacked lines of these sizes, each line 1.2 times its size tall.
std::vector<float> stacked_line_offsets(std::span<const float> sizes);

// A stack of lines centred as a block (each line horizontally by its own ink); opaque white,
// not queued.
std::vector<TextRun> align_text_baselines(TextContext& ctx, const Rect& rect, const std::vector<InkTextLine>& lines);

}  // namespace korvid::ui::render
