// The text layer: one TextContext shared by all windows. It measures texts (through a width
// cache), collects the runs of one frame in two queues, lays them out through a layout cache
// and prepares them for the main and the overlay text renderer.
//
// Sections: TextContext · creation · width measures · frame preparation · drawing.
//
// Fonts: "Hack" is the monospace family; texts without a family use fontconfig's sans-serif;
// "Ubuntu" is served by the first installed of "Ubuntu", "Noto Sans", "DejaVu Sans".
// Main thread only. No FreeType, HarfBuzz or GL types leak from this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/ui/render/damage.h"
#include "korvid/ui/render/text_run.h"
#include "korvid/util/result.h"

namespace korvid::ui::render {

// The ink of a text relative to its layout origin (a TextRun's position), y downwards, in
// pixels: the union of its rasterised glyph boxes (text/ink.h).
struct InkBounds {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const InkBounds&, const InkBounds&) = default;
};

struct TextLayout;  // a shaped, laid-out text (defined by the layout engine)
struct TextEngine;  // font database, glyph cache, atlas and renderers

class TextContext {
 public:
  TextContext();
  ~TextContext();
  TextContext(const TextContext&) = delete;
  TextContext& operator=(const TextContext&) = delete;

  TextQueues queues;  // main and overlay run queues of the frame being built

  // Set by text_prepare_frame: the last preparation made at least one text area.
  bool main_prepared = false;
  bool overlay_prepared = false;

  // The renderers' view of the surface (logical pixels) and how often its parameter block was
  // written.
  std::uint32_t viewport_width = 0;
  std::uint32_t viewport_height = 0;
  std::uint64_t viewport_writes = 0;

  // Measured ink by key (text/ink.h), bounded, least recently used out; `ink_clock` advances
  // on every lookup and stamps the entry it finds or adds; the frame log reports evictions.
  // A flat table: a panel looks up each of its cells' texts every frame (hundreds a frame),
  // and the scan for the smallest stamp on eviction stays within one block of memory.
  struct InkEntry {
    InkBounds bounds;
    std::uint64_t stamp = 0;
  };
  absl::flat_hash_map<std::uint64_t, InkEntry> ink_cache;
  std::uint64_t ink_clock = 0;
  std::uint64_t ink_evictions = 0;

  // Layouts shaped so far (the frame log reports its growth as shapings).
  std::uint64_t layouts_inserted() const;
  // Texts shaped for drawing or for a width measure (a text measured, then drawn, counts once).
  std::uint64_t shapings() const;
  std::size_t layout_cache_size() const;
  bool layout_cached(const TextLayoutKey& key) const;
  std::size_t width_cache_size() const;
  // Text areas and glyph quads of the last preparation.
  std::size_t main_area_count() const;
  std::size_t main_glyph_count() const;
  // The bounds of the text areas of the last preparation, in order (tests, tools).
  std::vector<TextBounds> main_area_bounds() const;

  // The font file a family resolves to ("" for the sans-serif default); empty when none.
  std::string family_file(std::string_view family) const;

  TextEngine& engine() { return *engine_; }
  const TextEngine& engine() const { return *engine_; }

 private:
  friend struct TextContextAccess;
  std::unique_ptr<TextEngine> engine_;
};

// ---- creation -------------------------------------------------------------------------------

// What the renderers are made for; glyphs blend in linear light, so an sRGB surface shows
// them colour-accurately.
struct TextGpuOptions {
  bool srgb_target = true;
};

// A text layer that draws: its GL objects are made on first use in the current GL context.
std::unique_ptr<TextContext> text_context_new(const TextGpuOptions& gpu);
// A text layer that only measures and lays out (no GL), e.g. the application's measurer.
std::unique_ptr<TextContext> text_measure_context_new();

// ---- width measures ---------------------------------------------------------------------------

float text_width_cached(TextContext& ctx, std::string_view text, float size);
float mono_text_width_cached(TextContext& ctx, std::string_view text, float size);
float text_width_cached_font(TextContext& ctx, std::string_view text, bool proportional, float size);

// Queueing on the context's own queues (see text_run.h).
inline void push_text_run_at(TextContext& ctx, std::string_view text, float x, float y, float size, PackedRgba color,
                             std::optional<ClipRect> clip) {
  push_text_run_at(ctx.queues, text, x, y, size, color, clip);
}
inline void text_queue_push_clipped(TextContext& ctx, std::string_view text, float x, float y, float size,
                                    PackedRgba color) {
  text_queue_push_clipped(ctx.queues, text, x, y, size, color);
}
inline void text_queue_push_overlay(TextContext& ctx, TextRun run) {
  text_queue_push_overlay(ctx.queues, std::move(run));
}
inline void text_queue_drop_in_rect(TextContext& ctx, float x, float y, float w, float h) {
  text_queue_drop_in_rect(ctx.queues, x, y, w, h);
}

// ---- frame preparation ----------------------------------------------------------------------

// Lays out every queued run (through the layout cache), builds the text areas, prepares both
// renderers and empties the queues.
void text_prepare_frame(TextContext& ctx, float width, float height);
// Lays out one run for the given window width (no cache).
std::shared_ptr<const TextLayout> shape_text_run(TextContext& ctx, const TextRun& run, float window_width);
// Widest line of a layout and its number of lines.
float text_layout_width(const TextLayout& layout);
std::size_t text_layout_lines(const TextLayout& layout);

// ---- drawing ------------------------------------------------------------------------------

// The pixels a run of a pass may touch, and its quads in the pass.
struct TextRunPixels {
  PixelBox box;
  std::size_t first = 0, count = 0;
};
// Adds the glyph quads the main or overlay render would draw now to a window's tiles, a box
// and a hash a run; `px` gets each run's box and quads (runs without quads left out).
// `take`, when given, sees each run first with the hash it would add: a run it takes goes to no
// tile, and the hash it leaves is the one added.
using TextRunTaker = std::function<bool(const TextRunPixels&, std::uint64_t& hash)>;
void text_damage_add(const TextContext& ctx, bool overlay, DamageTiles& tiles, std::vector<TextRunPixels>& px,
                     const TextRunTaker& take = {});
// The hash of a run's quads with `origin` taken off their vertical places: equal for the same
// quads moved by the origin's change; none when the pass's quads are not uploaded.
std::optional<std::uint64_t> text_run_moved_hash(const TextContext& ctx, bool overlay, const TextRunPixels& run,
                                                 float origin);
// For each of `boxes` in turn, runs of the pass's glyph quads (from the runs' pixels `px`)
// holding every one whose run reaches it (a span bridges a gap of a few quads only: a box's
// spans are drawn in one call), appended to `spans`, box b's ending at ends[b]; and drawing
// spans in one call (quads in them outside the box are left to the scissor) into the bound
// framebuffer of the current GL context, the whole pass for {0, SIZE_MAX}, adding the quads
// handed to the driver to `quads`.
struct GlyphSpan {
  std::size_t first = 0, count = 0;
};
void text_glyphs_reaching(std::span<const TextRunPixels> px, std::span<const PixelBox> boxes,
                          std::vector<GlyphSpan>& spans, std::vector<std::size_t>& ends);
Status text_render_spans(TextContext& ctx, bool overlay, std::span<const GlyphSpan> spans, std::uint64_t& quads);
// The pixels a span's quads shade inside `box` (physical; the quads are in logical pixels times
// `scale`).
std::uint64_t text_span_pixels(const TextContext& ctx, bool overlay, GlyphSpan span, const PixelBox& box, float scale);
// Changes whenever glyphs drawn before may have moved in the atlas.
std::uint64_t text_atlas_generation(const TextContext& ctx);

}  // namespace korvid::ui::render
