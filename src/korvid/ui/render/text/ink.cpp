/*
 * Measures the box that a text's rasterised glyphs cover and builds text runs whose origin puts
 * that box in the middle of a rectangle. A measurement goes through the context's ink cache first;
 * a miss lays the text out unwrapped, fetches its glyph images from the atlas and unites their
 * boxes. The boxes are relative to the run's origin, so the placing functions subtract the ink's
 * near edge to get the origin. One of them queues its run, while the others hand theirs back to
 * the caller.
 */
#include "korvid/ui/render/text/ink.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/ui/render/text/text_engine.h"

namespace korvid::ui::render {

std::uint64_t ink_key(std::string_view text, float size, std::uint8_t monospace) {
  const std::uint64_t h = fnv1a64(text);
  return ((h ^ std::uint64_t{float_bits(size)}) * kFnvPrime) ^ monospace;
}

namespace {

// The union of the glyph images of the laid-out text, placed as the text pass places them.
std::optional<InkBounds> measure_ink(TextEngine& e, std::string_view text, float size, bool monospace) {
  const FaceChain& chain = e.fonts.chain(monospace ? "Hack" : "", 400, 0);
  if (chain.empty()) return std::nullopt;
  const std::shared_ptr<const TextLayout> laid = unwrapped_glyphs(e, text, size, monospace);
  const TextLayout& lay = *laid;
  const std::uint32_t size_bits = float_bits(size);
  std::optional<InkBounds> ink;
  for (const LaidGlyph& g : lay.glyphs) {
    if (!std::isfinite(g.x) || !std::isfinite(g.baseline)) continue;
    const float fl = std::floor(g.x);
    // For a tiny negative x the difference to its floor can round up to 1.0, which would select a
    // bin past the last; the minimum prevents that.
    const auto bin = static_cast<std::uint8_t>(
        std::min<int>(GlyphAtlas::kSubpixelBins - 1, static_cast<int>((g.x - fl) * GlyphAtlas::kSubpixelBins)));
    const GlyphAtlas::Key key{g.face, g.glyph, size_bits, bin};
    int left = 0, top = 0, w = 0, h = 0;
    // The glyph stays in the atlas, where a later draw with the same face, size and bin finds it.
    if (const GlyphAtlas::Entry* ent = e.atlas.get(e.fonts, key, size, e.frame)) {
      left = ent->left, top = ent->top, w = ent->w, h = ent->h;
    } else if (auto img = glyph_rasterize(e.fonts, key, size)) {  // atlas full: measure only
      left = img->left, top = img->top, w = img->width, h = img->height;
    }
    if (w <= 0 || h <= 0) continue;
    InkBounds b;
    b.left = fl + static_cast<float>(left);
    // As in build_run, the baseline snaps to a whole pixel while x keeps its subpixel bin. `top`
    // counts upwards from the baseline: a baseline of 17.4 and a top of 12 put the upper edge at
    // 5.
    b.top = std::round(g.baseline) - static_cast<float>(top);
    b.right = b.left + static_cast<float>(w);
    b.bottom = b.top + static_cast<float>(h);
    if (!ink) {
      ink = b;
    } else {
      // std::fmin/fmax drop a NaN operand.
      ink->left = std::fmin(ink->left, b.left);
      ink->top = std::fmin(ink->top, b.top);
      ink->right = std::fmax(ink->right, b.right);
      ink->bottom = std::fmax(ink->bottom, b.bottom);
    }
  }
  return ink;
}

// Without ink the box is empty at the origin, so the callers centre the origin itself.
InkBounds ink_or_zero(TextContext& ctx, std::string_view text, float size, std::uint8_t monospace) {
  return text_ink_bounds_cached(ctx, text, size, monospace).value_or(InkBounds{});
}

// Centres an extent of ink [lo, hi) in [start, start + extent); never before start.
float centred_origin(float start, float extent, float lo, float hi) {
  const float ink = std::max(hi - lo, 0.0f);
  // With start 10, extent 20 and ink from 2 to 8, the origin is 10 + 7 - 2 = 15 and the ink covers
  // 17 to 23. With ink from 2 to 32 the first term gives 3, so start - lo = 8 wins and the ink
  // begins exactly at 10.
  return std::max(start + (extent - ink) * 0.5f - lo, start - lo);
}

TextRun white_run(std::string_view text, const Rect& rect, float x, float y, float size, std::uint8_t monospace) {
  TextRun run;
  run.text.assign(text);
  run.clip = ClipRect{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
  run.x = x;
  run.y = y;
  // The run sets no width limit of its own, because its ink was measured on an unwrapped layout.
  run.max_width = std::numeric_limits<float>::infinity();
  run.size = size;
  run.color = packed_rgba(255, 255, 255, 255);
  run.monospace = monospace != 0;
  return run;
}

}  // namespace

std::optional<InkBounds> text_ink_bounds_cached(TextContext& ctx, std::string_view text, float size,
                                                std::uint8_t monospace) {
  const std::uint64_t key = ink_key(text, size, monospace);
  const std::uint64_t stamp = ++ctx.ink_clock;
  if (auto it = ctx.ink_cache.find(key); it != ctx.ink_cache.end()) {
    it->second.stamp = stamp;
    return it->second.bounds;
  }
  if (text.empty() || !(size > 0) || !std::isfinite(size)) return std::nullopt;
  std::optional<InkBounds> ink = measure_ink(ctx.engine(), text, size, monospace != 0);
  if (!ink) return std::nullopt;
  // Hits renew their stamp, so the smallest one marks the least recently used entry. The scan over
  // the whole cache runs only when a newly measured text meets a full cache.
  if (ctx.ink_cache.size() >= kInkCacheCapacity) {
    auto oldest = std::min_element(ctx.ink_cache.begin(), ctx.ink_cache.end(),
                                   [](const auto& a, const auto& b) { return a.second.stamp < b.second.stamp; });
    ctx.ink_cache.erase(oldest);
    ++ctx.ink_evictions;
  }
  ctx.ink_cache.emplace(key, TextContext::InkEntry{*ink, stamp});
  return ink;
}

void push_text_ink_centered(TextContext& ctx, std::string_view text, float x, const Rect& rect, float size,
                            std::uint8_t monospace, PackedRgba color) {
  const InkBounds ink = ink_or_zero(ctx, text, size, monospace);
  TextRun run = white_run(text, rect, x, centred_origin(rect.y, rect.h, ink.top, ink.bottom), size, monospace);
  run.color = color;
  ctx.queues.main.push_back(std::move(run));
}

TextRun text_run_ink_centered(TextContext& ctx, std::string_view text, const Rect& rect, float size,
                              std::uint8_t monospace) {
  const InkBounds ink = ink_or_zero(ctx, text, size, monospace);
  return white_run(text, rect, centred_origin(rect.x, rect.w, ink.left, ink.right),
                   centred_origin(rect.y, rect.h, ink.top, ink.bottom), size, monospace);
}

std::vector<float> stacked_line_offsets(std::span<const float> sizes) {
  std::vector<float> out(sizes.size());
  // Sizes 10, 20 and 15 give offsets 0, 12 and 36; the last size moves nothing.
  for (std::size_t i = 1; i < sizes.size(); ++i) out[i] = out[i - 1] + sizes[i - 1] * 1.2f;
  return out;
}

std::vector<TextRun> align_text_baselines(TextContext& ctx, const Rect& rect, const std::vector<InkTextLine>& lines) {
  std::vector<TextRun> out;
  // The front() and back() calls below need at least one line.
  if (lines.empty()) return out;
  std::vector<float> sizes(lines.size());
  std::vector<InkBounds> inks(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    sizes[i] = lines[i].size;
    inks[i] = ink_or_zero(ctx, lines[i].text, lines[i].size, lines[i].monospace);
  }
  const std::vector<float> offsets = stacked_line_offsets(sizes);
  // The block runs from the first line's upper ink edge to the last line's lower one; the ink of
  // the lines between is not considered. With offsets 0 and 12, a first top of 3 and a last bottom
  // of 18, it is 27 tall. In a rect at y 0 and 47 high, top becomes 10 - 3 = 7, and the ink covers
  // 10 to 37. A block taller than the rect sticks out equally at both ends, and the clip cuts it.
  const float block = offsets.back() + inks.back().bottom - inks.front().top;
  const float top = rect.y + (rect.h - block) * 0.5f - inks.front().top;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float x = centred_origin(rect.x, rect.w, inks[i].left, inks[i].right);
    out.push_back(white_run(lines[i].text, rect, x, top + offsets[i], lines[i].size, lines[i].monospace));
  }
  return out;
}

}  // namespace korvid::ui::render
