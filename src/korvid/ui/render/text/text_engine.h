// Internal to the text layer: laid-out texts, the glyph atlas and the GL text renderers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/ui/render/text/font_db.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::render {

struct LaidGlyph {
  std::uint16_t face;
  std::uint32_t glyph;
  float x;         // pen position from the layout's left
  float baseline;  // from the layout's top
};

struct TextLayout {
  float size = 0;
  std::vector<LaidGlyph> glyphs;
  std::vector<float> line_widths;
  float width() const;
  // A hash of the glyphs and size, made the first time a frame's damage asks (layouts are
  // shared and never change once made; only the UI thread reads them).
  mutable std::optional<std::uint64_t> content_hash;
};

// Lays out `text` with size, line height 1.2 x size and the given wrap width (none: lines
// end only at line breaks).
TextLayout layout_text(FontDb& db, std::string_view text, float size, const FaceChain& chain,
                       std::optional<float> wrap_width);

// One glyph quad of the text shader.
struct GlyphInstance {
  float pos[2];
  float size[2];
  float uv0[2];
  float uv1[2];
  float color[4];  // linear
};
static_assert(sizeof(GlyphInstance) == 48);

// Rasterised glyphs packed into one coverage texture (rows of shelves).
class GlyphAtlas {
 public:
  struct Entry {
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    std::int16_t left = 0, top = 0;  // bitmap offset from the pen and the baseline
    std::uint64_t used_frame = 0;
  };
  struct Key {
    std::uint16_t face;
    std::uint32_t glyph;
    std::uint32_t size_bits;
    std::uint8_t subpixel;
    friend bool operator==(const Key&, const Key&) = default;
    template <class H>
    friend H AbslHashValue(H h, const Key& k) {
      return H::combine(std::move(h), k.face, k.glyph, k.size_bits, k.subpixel);
    }
  };

  explicit GlyphAtlas(int size = 1024) { reset(size); }
  void reset(int size);
  // The glyph's entry, rasterising it on a miss; none when the atlas is full.
  const Entry* get(FontDb& db, const Key& key, float px, std::uint64_t frame);
  // Whether any glyph held was not used in `frame` (a full atlas can then be emptied).
  bool has_stale(std::uint64_t frame) const;

  int size() const { return size_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Rows touched since the last upload; cleared by the uploader.
  int dirty_y0 = 0, dirty_y1 = 0;
  bool reallocated = true;
  // Counts resets: after one, a glyph's texture coordinates may hold another glyph.
  std::uint64_t generation = 0;

  static constexpr int kMaxSize = 4096;
  static constexpr int kSubpixelBins = 4;

 private:
  int size_ = 0;
  std::vector<std::uint8_t> pixels_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  absl::flat_hash_map<Key, Entry> entries_;
};

// A glyph rendered into its face's slot (valid until the face renders again): bitmap offset
// from the pen and the baseline, size in whole pixels. None when FreeType gives no grey image.
struct GlyphImage {
  int left = 0, top = 0, width = 0, height = 0;
  const unsigned char* buffer = nullptr;
  int pitch = 0;
};
std::optional<GlyphImage> glyph_rasterize(FontDb& db, const GlyphAtlas::Key& key, float px);

struct GlRenderer;  // GL objects of one pass (text_gl.cpp)

// A run's quads as one preparation built them: a later run with the same layout, position,
// area and colour takes a copy while the atlas keeps its generation; one moved only down or up
// by whole pixels (a tape's rows) takes them moved, when no quad is cut by its area either time.
struct KeptRun {
  std::shared_ptr<const TextLayout> layout;  // held, so no other layout takes its address
  std::uint32_t x_bits = 0, y_bits = 0;
  TextBounds bounds;
  PackedRgba color = 0;
  std::size_t first = 0, count = 0;
  bool whole = false;         // no quad cut or dropped by the area
  float top = 0, bottom = 0;  // of the quads, when whole
};

struct KeptRuns {
  std::vector<KeptRun> runs;
  std::vector<GlyphInstance> instances;  // the runs' quads (for the current ones: the pass's)
  absl::flat_hash_map<std::uint64_t, std::uint32_t> by_key;  // run key -> index in `runs`
  // Whole runs by all of their key but the height: layout, x, colour, left and right of the area.
  absl::flat_hash_map<std::uint64_t, std::uint32_t> by_column;
  std::uint64_t generation = 0;
  void clear() {
    runs.clear();
    instances.clear();
    by_key.clear();
    by_column.clear();
  }
};

struct PreparedPass {
  std::vector<GlyphInstance> instances;
  // Per run of the pass, in order: the end of its quads in `instances`, and a hash of all that
  // decides their pixels (the layout, position, area and colour), which the damage tiles take.
  std::vector<std::size_t> run_ends;
  std::vector<std::uint64_t> run_keys;
  std::vector<TextBounds> area_bounds;
  std::size_t areas = 0;
  bool uploaded = false;
  // The runs of this preparation and of the one before (whose quads this one may copy).
  KeptRuns kept, before;
  std::size_t reused = 0;  // runs of this preparation that copied their quads
};

// Width cache in two generations: a full young map becomes the old one, so the cache stays
// bounded and texts in use survive.
class WidthCache {
 public:
  static constexpr std::size_t kGenerationSize = 32768;
  const float* find(std::uint64_t key);
  void put(std::uint64_t key, float width);
  std::size_t size() const { return young_.size() + old_.size(); }

 private:
  absl::flat_hash_map<std::uint64_t, float> young_, old_;
};

struct TextEngine {
  FontDb fonts;
  GlyphAtlas atlas;
  LayoutCache<std::shared_ptr<const TextLayout>> layouts;
  WidthCache widths;
  // Layouts that width measures shaped since the last preparation, so a text measured and
  // then drawn in the same frame is shaped once. Only what is drawn moves on to `layouts`;
  // the rest goes at the end of the preparation (or when the table is full).
  std::unordered_map<TextLayoutKey, std::shared_ptr<const TextLayout>, TextLayoutKeyHash> measured;
  static constexpr std::size_t kMeasuredMax = 1024;
  std::uint64_t shapings = 0;  // every layout_text call: measures and runs
  std::uint64_t frame = 0;
  PreparedPass main, overlay;
  bool with_gpu = false;
  TextGpuOptions gpu_options;
  std::unique_ptr<GlRenderer> gl_main, gl_overlay;
  struct GlAtlas;
  std::shared_ptr<GlAtlas> gl_atlas;

  TextEngine();
  ~TextEngine();
};

// Hands a layout a measure shaped to the frame's preparation (unless one is cached).
void offer_measured(TextEngine& e, TextLayoutKey k, std::shared_ptr<const TextLayout> layout);
// The glyphs of the text unwrapped in the default weight of the sans-serif or "Hack" family:
// a cached layout's when it places them so, else shaped now and offered to the preparation
// (a text measured for its ink, then drawn, is shaped once).
std::shared_ptr<const TextLayout> unwrapped_glyphs(TextEngine& e, std::string_view text, float size, bool mono);

// GL side (text_gl.cpp).
Status gl_prepare_pass(TextEngine& e, bool overlay, std::uint32_t vw, std::uint32_t vh);
// Draws the spans of the pass's instances (each clamped to those there are) in one call,
// adding the quads drawn to `quads`.
Status gl_render_pass(TextEngine& e, bool overlay, std::uint32_t vw, std::uint32_t vh, std::span<const GlyphSpan> spans,
                      std::uint64_t& quads);

}  // namespace korvid::ui::render
