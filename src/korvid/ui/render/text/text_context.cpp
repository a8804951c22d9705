#include "korvid/ui/render/text/text_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvid/ui/render/damage.h"
#include "korvid/ui/render/scroll_areas.h"
#include "korvid/ui/render/text/text_engine.h"
#include "korvid/util/log.h"

namespace korvid::ui::render {

TextContext::TextContext() : engine_(std::make_unique<TextEngine>()) {}
TextContext::~TextContext() = default;

std::uint64_t TextContext::layouts_inserted() const { return engine_->layouts.inserted(); }
std::uint64_t TextContext::shapings() const { return engine_->shapings; }
std::size_t TextContext::layout_cache_size() const { return engine_->layouts.size(); }
bool TextContext::layout_cached(const TextLayoutKey& k) const { return engine_->layouts.contains(k); }
std::size_t TextContext::width_cache_size() const { return engine_->widths.size(); }
std::size_t TextContext::main_area_count() const { return engine_->main.areas; }
std::size_t TextContext::main_glyph_count() const { return engine_->main.instances.size(); }
std::vector<TextBounds> TextContext::main_area_bounds() const { return engine_->main.area_bounds; }

std::string TextContext::family_file(std::string_view family) const {
  const FaceChain& c = engine_->fonts.chain(family, 400, 0);
  return c.empty() ? std::string() : engine_->fonts.face(c.front()).path;
}

std::unique_ptr<TextContext> text_context_new(const TextGpuOptions& gpu) {
  auto ctx = std::make_unique<TextContext>();
  ctx->engine().with_gpu = true;
  ctx->engine().gpu_options = gpu;
  return ctx;
}

std::unique_ptr<TextContext> text_measure_context_new() { return std::make_unique<TextContext>(); }

// ---- widths ---------------------------------------------------------------------------------

namespace {

std::shared_ptr<const TextLayout> shape_unwrapped(TextEngine& e, std::string_view text, float size,
                                                  std::string_view family, int weight) {
  ++e.shapings;
  const FaceChain& chain = e.fonts.chain(family, weight, 0);
  return std::make_shared<TextLayout>(layout_text(e.fonts, text, size, chain, std::nullopt));
}

// The layout key a run drawn in the measured family would have.
TextLayoutKey measured_key(std::string_view text, float size, std::optional<std::string_view> family, bool mono,
                           bool bold) {
  TextLayoutKey k;
  k.text = std::string(text);
  if (family) k.family = std::string(*family);
  k.size_bits = float_bits(size);
  k.monospace = mono;
  k.bold = bold;
  return k;
}

// A miss shapes the text once: the width goes to the width cache and the layout waits for
// the frame's preparation, which takes it instead of shaping the text again.
float cached(TextEngine& e, std::uint64_t wkey, std::string_view text, float size,
             std::optional<std::string_view> key_family, bool mono, bool bold) {
  if (const float* w = e.widths.find(wkey)) return *w;
  if (text.empty()) {
    e.widths.put(wkey, 0.0f);
    return 0.0f;
  }
  const std::string_view family = mono ? std::string_view("Hack") : key_family.value_or(std::string_view());
  auto layout = shape_unwrapped(e, text, size, family, bold ? 700 : 400);
  const float w = layout->width();
  e.widths.put(wkey, w);
  offer_measured(e, measured_key(text, size, key_family, mono, bold), std::move(layout));
  return w;
}

// Lines a layout of the text has when no line is wrapped.
std::size_t paragraphs(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

void offer_measured(TextEngine& e, TextLayoutKey k, std::shared_ptr<const TextLayout> layout) {
  if (e.layouts.contains(k)) return;
  if (e.measured.size() >= TextEngine::kMeasuredMax) e.measured.clear();
  e.measured.insert_or_assign(std::move(k), std::move(layout));
}

std::shared_ptr<const TextLayout> unwrapped_glyphs(TextEngine& e, std::string_view text, float size, bool mono) {
  TextLayoutKey k = measured_key(text, size, std::nullopt, mono, false);
  // A wrapped layout that broke no line places its glyphs as the unwrapped one does.
  if (const auto* laid = e.layouts.find(k); laid && (*laid)->line_widths.size() == paragraphs(text)) return *laid;
  if (auto m = e.measured.find(k); m != e.measured.end()) return m->second;
  auto layout = shape_unwrapped(e, text, size, mono ? std::string_view("Hack") : std::string_view(), 400);
  offer_measured(e, std::move(k), layout);
  return layout;
}

float text_width_cached(TextContext& ctx, std::string_view text, float size) {
  return cached(ctx.engine(), width_key_sans(text, size), text, size, std::nullopt, false, false);
}

float mono_text_width_cached(TextContext& ctx, std::string_view text, float size) {
  return cached(ctx.engine(), width_key_mono(text, size), text, size, std::nullopt, true, false);
}

float text_width_cached_font(TextContext& ctx, std::string_view text, bool proportional, float size) {
  return proportional ? text_width_cached(ctx, text, size) : mono_text_width_cached(ctx, text, size);
}

// ---- layout -------------------------------------------------------------------------------------

std::shared_ptr<const TextLayout> shape_text_run(TextContext& ctx, const TextRun& run, float window_width) {
  TextEngine& e = ctx.engine();
  std::string_view family = run.monospace ? std::string_view("Hack")
                            : run.family  ? std::string_view(*run.family)
                                          : std::string_view();
  const FaceChain& chain = e.fonts.chain(family, run.bold ? 700 : 400, run.style);
  ++e.shapings;
  return std::make_shared<TextLayout>(
      layout_text(e.fonts, run.text, run.size, chain, run_wrap_width(run, window_width)));
}

float text_layout_width(const TextLayout& l) { return l.width(); }
std::size_t text_layout_lines(const TextLayout& l) { return l.line_widths.size(); }

// ---- preparation ----------------------------------------------------------------------------------

namespace {

// Glyph quads of one queue; false when a glyph did not fit the atlas.
using Laid = std::shared_ptr<const TextLayout>;

std::uint64_t layout_hash(const TextLayout& lay) {
  if (!lay.content_hash) {
    std::uint64_t h = damage_hash(&lay.size, sizeof lay.size, 0x6c61u);
    for (const LaidGlyph& g : lay.glyphs) {
      const std::uint64_t one[3] = {g.face, g.glyph, (std::uint64_t{float_bits(g.x)} << 32) | float_bits(g.baseline)};
      h = damage_hash(one, sizeof one, h);
    }
    lay.content_hash = h;
  }
  return *lay.content_hash;
}

// What decides the pixels of a run's quads besides the atlas (whose every change redraws all).
std::uint64_t run_key(const TextLayout& lay, const TextRun& run, const TextBounds& b) {
  auto pair = [](std::uint32_t hi, std::uint32_t lo) { return (std::uint64_t{hi} << 32) | lo; };
  const std::uint64_t words[5] = {layout_hash(lay), pair(float_bits(run.x), float_bits(run.y)),
                                  pair(static_cast<std::uint32_t>(b.left), static_cast<std::uint32_t>(b.top)),
                                  pair(static_cast<std::uint32_t>(b.right), static_cast<std::uint32_t>(b.bottom)),
                                  run.color};
  return damage_hash(words, sizeof words, 0x726eu);
}

// Appends the run's glyph quads; false when a glyph did not fit the atlas. `whole` tells whether
// the area cut or dropped none of them.
bool build_run(TextEngine& e, const TextLayout& lay, const TextRun& run, const TextBounds& b,
               std::vector<GlyphInstance>& out, bool& whole) {
  bool fit = true;
  whole = std::isfinite(run.y);
  const float atlas = static_cast<float>(e.atlas.size());
  const LinearColor c = rgba_to_linear(run.color);
  const float px = lay.size;
  const std::uint32_t size_bits = float_bits(px);
  for (const LaidGlyph& g : lay.glyphs) {
    float pen = run.x + g.x;
    if (!std::isfinite(pen) || !std::isfinite(run.y)) continue;
    float fl = std::floor(pen);
    auto bin = static_cast<std::uint8_t>(
        std::min<int>(GlyphAtlas::kSubpixelBins - 1, static_cast<int>((pen - fl) * GlyphAtlas::kSubpixelBins)));
    const GlyphAtlas::Entry* ent = e.atlas.get(e.fonts, {g.face, g.glyph, size_bits, bin}, px, e.frame);
    if (!ent) {
      fit = false;
      continue;
    }
    if (ent->w == 0 || ent->h == 0) continue;
    float x0 = fl + static_cast<float>(ent->left);
    float y0 = std::round(run.y + g.baseline) - static_cast<float>(ent->top);
    float x1 = x0 + ent->w, y1 = y0 + ent->h;
    float u0 = ent->x / atlas, v0 = ent->y / atlas;
    float u1 = (ent->x + ent->w) / atlas, v1 = (ent->y + ent->h) / atlas;
    // Clip the quad to the area bounds, moving the texture coordinates with it.
    float cx0 = std::max(x0, static_cast<float>(b.left)), cy0 = std::max(y0, static_cast<float>(b.top));
    float cx1 = std::min(x1, static_cast<float>(b.right)), cy1 = std::min(y1, static_cast<float>(b.bottom));
    whole = whole && cx0 == x0 && cy0 == y0 && cx1 == x1 && cy1 == y1;
    if (cx0 >= cx1 || cy0 >= cy1) continue;
    float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
    GlyphInstance gi{{cx0, cy0},
                     {cx1 - cx0, cy1 - cy0},
                     {u0 + (cx0 - x0) * du, v0 + (cy0 - y0) * dv},
                     {u1 - (x1 - cx1) * du, v1 - (y1 - cy1) * dv},
                     {c.r, c.g, c.b, c.a}};
    out.push_back(gi);
  }
  return fit;
}

// The quads the last preparation built for a run like this one, if the atlas has not been
// reset since (the key is a hash: the fields it covers are compared too).
const KeptRun* kept_like(const KeptRuns& before, std::uint64_t key, const Laid& lay, const TextRun& run,
                         const TextBounds& b) {
  auto it = before.by_key.find(key);
  if (it == before.by_key.end()) return nullptr;
  const KeptRun& k = before.runs[it->second];
  const bool same = k.layout == lay && k.x_bits == float_bits(run.x) && k.y_bits == float_bits(run.y) &&
                    k.bounds == b && k.color == run.color;
  return same ? &k : nullptr;
}

std::uint64_t column_key(const TextLayout& lay, const TextRun& run, const TextBounds& b) {
  const std::uint64_t words[4] = {layout_hash(lay), float_bits(run.x), run.color,
                                  (std::uint64_t{static_cast<std::uint32_t>(b.left)} << 32) |
                                      static_cast<std::uint32_t>(b.right)};
  return damage_hash(words, sizeof words, 0x636fu);
}

// A whole run of the last preparation this run's quads are, moved by `dy` whole pixels: every
// glyph's baseline rounds `dy` lower (or higher) and no quad leaves the area.
const KeptRun* kept_moved(const KeptRuns& before, const Laid& lay, const TextRun& run, const TextBounds& b,
                          float& dy) {
  auto it = before.by_column.find(column_key(*lay, run, b));
  if (it == before.by_column.end() || !std::isfinite(run.y)) return nullptr;
  const KeptRun& k = before.runs[it->second];
  if (k.layout != lay || k.x_bits != float_bits(run.x) || k.color != run.color || k.bounds.left != b.left ||
      k.bounds.right != b.right || lay->glyphs.empty()) {
    return nullptr;
  }
  float was_y = 0;
  std::memcpy(&was_y, &k.y_bits, sizeof was_y);
  dy = std::round(run.y + lay->glyphs.front().baseline) - std::round(was_y + lay->glyphs.front().baseline);
  for (const LaidGlyph& g : lay->glyphs)
    if (std::round(run.y + g.baseline) - std::round(was_y + g.baseline) != dy) return nullptr;
  const bool inside = k.top + dy >= static_cast<float>(b.top) && k.bottom + dy <= static_cast<float>(b.bottom);
  return inside ? &k : nullptr;
}

void keep_run(PreparedPass& out, std::uint64_t key, const Laid& lay, const TextRun& run, const TextBounds& b,
              std::size_t first, bool whole) {
  const auto index = static_cast<std::uint32_t>(out.kept.runs.size());
  KeptRun& k = out.kept.runs.emplace_back(
      KeptRun{lay, float_bits(run.x), float_bits(run.y), b, run.color, first, out.instances.size() - first});
  out.kept.by_key.try_emplace(key, index);
  if (!whole) return;
  k.whole = true;
  k.top = k.bottom = 0;
  for (std::size_t q = first; q < out.instances.size(); ++q) {
    const GlyphInstance& g = out.instances[q];
    k.top = q == first ? g.pos[1] : std::min(k.top, g.pos[1]);
    k.bottom = q == first ? g.pos[1] + g.size[1] : std::max(k.bottom, g.pos[1] + g.size[1]);
  }
  out.kept.by_column.try_emplace(column_key(*lay, run, b), index);
}

// Builds the pass's quads; with `reuse`, a run unchanged since the last preparation copies
// its quads from it (its glyphs then keep the frame they were last used in).
bool build_pass(TextEngine& e, const std::vector<TextRun>& runs, const std::vector<const Laid*>& laid, float width,
                float height, PreparedPass& out, bool reuse) {
  KeptRuns& before = out.before;
  before.runs.swap(out.kept.runs);
  before.by_key.swap(out.kept.by_key);
  before.by_column.swap(out.kept.by_column);
  before.instances.swap(out.instances);
  before.generation = out.kept.generation;
  if (before.generation != e.atlas.generation) before.clear();
  out.kept.runs.clear();
  out.kept.by_key.clear();
  out.kept.by_column.clear();
  out.kept.generation = e.atlas.generation;
  out.instances.clear();
  out.run_ends.clear();
  out.run_keys.clear();
  out.area_bounds.clear();
  out.areas = 0;
  out.reused = 0;
  out.uploaded = false;
  bool fit = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!laid[i]) continue;  // evicted during this preparation
    const Laid& lay = *laid[i];
    const TextRun& run = runs[i];
    TextBounds b = text_area_bounds(run.clip, width, height);
    out.area_bounds.push_back(b);
    ++out.areas;
    const std::uint64_t key = run_key(*lay, run, b);
    const std::size_t first = out.instances.size();
    bool run_fit = true, whole = false;
    float dy = 0;
    const KeptRun* k = reuse ? kept_like(before, key, lay, run, b) : nullptr;
    if (!k && reuse) k = kept_moved(before, lay, run, b, dy);
    if (k) {
      const auto from = before.instances.begin() + static_cast<std::ptrdiff_t>(k->first);
      out.instances.insert(out.instances.end(), from, from + static_cast<std::ptrdiff_t>(k->count));
      for (std::size_t q = first; q < out.instances.size(); ++q) out.instances[q].pos[1] += dy;
      whole = k->whole;
      ++out.reused;
    } else {
      run_fit = build_run(e, *lay, run, b, out.instances, whole);
      fit = fit && run_fit;
    }
    out.run_ends.push_back(out.instances.size());
    out.run_keys.push_back(key);
    if (!run_fit) continue;  // a glyph missing: built again next time
    keep_run(out, key, lay, run, b, first, whole);
  }
  return fit;
}

// Every run's cached layout, marked as queued by this frame, so that no layout of the frame
// makes room for another while an older one can go.
std::vector<const Laid*> mark_queue(TextEngine& e, const std::vector<TextLayoutKey>& keys) {
  std::vector<const Laid*> laid(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) laid[i] = e.layouts.mark_queued(keys[i]);
  return laid;
}

void lay_out_queue(TextContext& ctx, const std::vector<TextRun>& runs, const std::vector<TextLayoutKey>& keys,
                   float width, std::vector<const Laid*>& laid) {
  TextEngine& e = ctx.engine();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (laid[i]) continue;
    if (const Laid* again = e.layouts.find(keys[i])) {  // the same text earlier in the queue
      laid[i] = again;
      continue;
    }
    // A layout a measure made this frame serves when the run's wrap width would not break it.
    if (auto m = e.measured.find(keys[i]);
        m != e.measured.end() && m->second->width() <= run_wrap_width(runs[i], width)) {
      laid[i] = e.layouts.put(keys[i], std::move(m->second));
      e.measured.erase(m);
      continue;
    }
    laid[i] = e.layouts.put(keys[i], shape_text_run(ctx, runs[i], width));
  }
}

// After a frame that queued more than the cache holds, its own evicted layouts are gone.
void refind(TextEngine& e, const std::vector<TextLayoutKey>& keys, std::vector<const Laid*>& laid) {
  for (std::size_t i = 0; i < keys.size(); ++i) laid[i] = e.layouts.find(keys[i]);
}

}  // namespace

void text_prepare_frame(TextContext& ctx, float width, float height) {
  TextEngine& e = ctx.engine();
  ++e.frame;
  std::uint32_t vw = viewport_extent(width), vh = viewport_extent(height);
  if (vw != ctx.viewport_width || vh != ctx.viewport_height) {
    ctx.viewport_width = vw;
    ctx.viewport_height = vh;
    ++ctx.viewport_writes;
  }
  auto& q = ctx.queues;
  std::vector<TextLayoutKey> main_keys = text_layout_keys(q.main);
  std::vector<TextLayoutKey> over_keys = text_layout_keys(q.overlay);
  e.layouts.begin_frame();
  std::vector<const Laid*> main_laid = mark_queue(e, main_keys);
  std::vector<const Laid*> over_laid = mark_queue(e, over_keys);
  lay_out_queue(ctx, q.main, main_keys, width, main_laid);
  lay_out_queue(ctx, q.overlay, over_keys, width, over_laid);
  if (e.layouts.evicted_queued()) {
    refind(e, main_keys, main_laid);
    refind(e, over_keys, over_laid);
  }

  bool main_fit = true, over_fit = true, reuse = true;
  for (int attempt = 0; attempt < 5; ++attempt) {
    main_fit = build_pass(e, q.main, main_laid, width, height, e.main, reuse);
    over_fit = build_pass(e, q.overlay, over_laid, width, height, e.overlay, reuse);
    if (main_fit && over_fit) break;
    if (reuse && e.main.reused + e.overlay.reused > 0) {
      // Copied runs left their glyphs unmarked: build every quad, so the stale test is exact.
      reuse = false;
      continue;
    }
    // Full: drop glyphs the frame does not use, else grow, then build again.
    if (e.atlas.has_stale(e.frame)) {
      e.atlas.reset(e.atlas.size());
    } else if (e.atlas.size() < GlyphAtlas::kMaxSize) {
      e.atlas.reset(e.atlas.size() * 2);
    } else {
      break;
    }
  }
  ctx.main_prepared = e.main.areas > 0;
  ctx.overlay_prepared = e.overlay.areas > 0;

  auto& prep = log::get("korvid::ui::render::text::prepare");
  if (e.main.areas > 0) {
    Status s = main_fit ? Status{} : Status(Error("атлас глифов заполнен"));
    if (s && e.with_gpu) s = gl_prepare_pass(e, false, vw, vh);
    if (!s) prep.warn("text prepare (main) failed: {}", s.error().message);
  }
  if (e.overlay.areas > 0) {
    Status s = over_fit ? Status{} : Status(Error("атлас глифов заполнен"));
    if (s && e.with_gpu) s = gl_prepare_pass(e, true, vw, vh);
    if (!s) prep.warn("text prepare (overlay) failed: {}", s.error().message);
  }
  q.main.clear();
  q.overlay.clear();
  e.measured.clear();
  // Glyphs carry the frame that last used them; a full atlas may drop the others.
}

void text_damage_add(const TextContext& ctx, bool overlay, DamageTiles& tiles, std::vector<TextRunPixels>& px,
                     const TextRunTaker& take) {
  const TextEngine& e = ctx.engine();
  const PreparedPass& pass = overlay ? e.overlay : e.main;
  px.clear();
  // One box a run, around its quads: a run's pixels change only with its key.
  std::size_t first = 0;
  for (std::size_t r = 0; r < pass.run_ends.size(); ++r) {
    const std::size_t end = pass.run_ends[r];
    if (end > first) {
      float x0 = pass.instances[first].pos[0], y0 = pass.instances[first].pos[1], x1 = x0, y1 = y0;
      for (std::size_t i = first; i < end; ++i) {
        const GlyphInstance& g = pass.instances[i];
        x0 = std::min(x0, g.pos[0]);
        y0 = std::min(y0, g.pos[1]);
        x1 = std::max(x1, g.pos[0] + g.size[0]);
        y1 = std::max(y1, g.pos[1] + g.size[1]);
      }
      px.push_back({tiles.pixels(x0, y0, x1, y1), first, end - first});
      std::uint64_t hash = pass.run_keys[r] ^ (overlay ? 0x6f76u : 0x6d61u);
      if (pass.uploaded && !(take && take(px.back(), hash))) tiles.add(px.back().box, hash);
    }
    first = end;
  }
}

std::optional<std::uint64_t> text_run_moved_hash(const TextContext& ctx, bool overlay, const TextRunPixels& run,
                                                 float origin) {
  const PreparedPass& pass = overlay ? ctx.engine().overlay : ctx.engine().main;
  if (!pass.uploaded || run.first + run.count > pass.instances.size()) return std::nullopt;
  // One record a glyph: its quad with the vertical place zeroed, and that place in the content.
  struct Moved {
    GlyphInstance g;
    double y;
  };
  static_assert(sizeof(Moved) == sizeof(GlyphInstance) + sizeof(double));  // no padding hashed
  thread_local std::vector<Moved> moved;
  moved.resize(run.count);
  for (std::size_t i = 0; i < run.count; ++i) {
    moved[i].g = pass.instances[run.first + i];
    moved[i].y = content_y(moved[i].g.pos[1], origin);
    moved[i].g.pos[1] = 0;
  }
  return damage_hash(moved.data(), moved.size() * sizeof(Moved), 0x6d6f76u);
}

void text_glyphs_reaching(std::span<const TextRunPixels> px, std::span<const PixelBox> boxes,
                          std::vector<GlyphSpan>& spans, std::vector<std::size_t>& ends) {
  // A few glyphs outside the box cost the driver less than another span of the call.
  constexpr std::size_t kBridged = 4;
  spans.clear();
  ends.clear();
  for (const PixelBox& box : boxes) {
    const std::size_t start = spans.size();
    for (const TextRunPixels& run : px) {
      if (!DamageTiles::reaches(run.box, box)) continue;
      if (spans.size() > start && run.first - (spans.back().first + spans.back().count) <= kBridged) {
        spans.back().count = run.first + run.count - spans.back().first;
      } else {
        spans.push_back({run.first, run.count});
      }
    }
    ends.push_back(spans.size());
  }
}

Status text_render_spans(TextContext& ctx, bool overlay, std::span<const GlyphSpan> spans, std::uint64_t& quads) {
  TextEngine& e = ctx.engine();
  if (!e.with_gpu) return Error(ErrorKind::Invalid, "text layer without GPU");
  return gl_render_pass(e, overlay, ctx.viewport_width, ctx.viewport_height, spans, quads);
}

std::uint64_t text_span_pixels(const TextContext& ctx, bool overlay, GlyphSpan span, const PixelBox& box, float scale) {
  const PreparedPass& pass = overlay ? ctx.engine().overlay : ctx.engine().main;
  if (!pass.uploaded) return 0;
  const std::size_t first = std::min(span.first, pass.instances.size());
  const std::size_t end = first + std::min(span.count, pass.instances.size() - first);
  std::uint64_t n = 0;
  for (std::size_t i = first; i < end; ++i) {
    const GlyphInstance& g = pass.instances[i];
    n += quad_pixels(g.pos[0], g.pos[1], g.pos[0] + g.size[0], g.pos[1] + g.size[1], box, scale);
  }
  return n;
}

std::uint64_t text_atlas_generation(const TextContext& ctx) {
  return ctx.engine().atlas.generation;
}

}  // namespace korvid::ui::render
