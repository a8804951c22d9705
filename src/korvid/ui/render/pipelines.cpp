// The GL pipelines of rects and textures, the rect plans that skip hidden pixels, and the draws.
// Index: gl objects and buffers; pipelines; rect plans; hidden pixels; draws.
#include "korvid/ui/render/pipelines.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/gl_util.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/rect_passes.h"
#include "korvid/ui/render/shaders.h"

namespace korvid::ui::render {

// ---- gl objects and buffers ----

namespace {

// GL objects may only be released while a context is current (at exit the device may be
// gone first; the driver frees everything with the context then).
bool gl_alive() { return SDL_GL_GetCurrentContext() != nullptr; }

void label(GLenum kind, GLuint name, const char* text) {
  if (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug")) glObjectLabel(kind, name, -1, text);
}

struct Attr {
  GLint components;
  std::size_t offset;
};
constexpr Attr kRectAttrs[] = {{2, 0}, {2, 8}, {4, 16}, {4, 32}};
constexpr Attr kTextureAttrs[] = {{2, 0}, {2, 8}, {2, 16}, {2, 24}, {4, 32}, {4, 48}};

template <std::size_t N>
void point_attrs(const InstanceBuffer& b, const Attr (&attrs)[N], GLsizei stride, std::size_t base,
                 GLuint divisor = 1) {
  glBindVertexArray(b.vao);
  glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
  for (GLuint i = 0; i < N; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, attrs[i].components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + attrs[i].offset));
    glVertexAttribDivisor(i, divisor);
  }
}

// Rects are drawn as plain indexed triangles, not as instances: a software rasteriser runs its
// whole vertex pipeline once per instance. Each rect's record stands four times in the buffer,
// one a corner, and the element buffer makes corners 0, 1, 2 and 2, 1, 3 of each quad.
constexpr std::size_t kRectCorners = 4;

void rect_indices(InstanceBuffer& b, std::uint64_t quads) {
  if (!b.indices) glGenBuffers(1, &b.indices);
  gl_quad_indices(b.vao, b.indices, static_cast<std::size_t>(quads));
}

template <std::size_t N>
InstanceBuffer make_instance_buffer(const Attr (&attrs)[N], GLsizei stride, std::uint64_t capacity, const char* name) {
  InstanceBuffer b;
  glGenVertexArrays(1, &b.vao);
  glGenBuffers(1, &b.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * static_cast<std::uint64_t>(stride)), nullptr,
               GL_DYNAMIC_DRAW);
  label(GL_BUFFER, b.buffer, name);
  b.capacity = capacity;
  point_attrs(b, attrs, stride, 0);
  glBindVertexArray(0);
  return b;
}

void release(InstanceBuffer& b) {
  if (!gl_alive()) return;
  if (b.indices) glDeleteBuffers(1, &b.indices);
  if (b.buffer) glDeleteBuffers(1, &b.buffer);
  if (b.vao) glDeleteVertexArrays(1, &b.vao);
  b = {};
}

GLuint make_uniforms(const char* name) {
  GLuint u = 0;
  glGenBuffers(1, &u);
  glBindBuffer(GL_UNIFORM_BUFFER, u);
  glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
  label(GL_BUFFER, u, name);
  return u;
}

struct PassSource {
  const char* vertex_defines;
  const char* fragment_define;
  const char* label;
};
// The pipeline's own program: every shape in one quad.
constexpr PassSource kAnyShape = {"#define RECT_QUAD\n", "#define SHAPE_ANY\n", "rect pipeline"};
// In RectPass order.
constexpr PassSource kPassSources[kRectPassCount + 2] = {
    {"#define RECT_QUAD\n", "#define SHAPE_FLAT\n", "rect pipeline (solid)"},
    {"#define RECT_QUAD\n", "#define SHAPE_FLAT\n", "rect pipeline (plain)"},
    {"#define RECT_QUAD\n", "#define SHAPE_ELLIPSE\n", "rect pipeline (ellipse)"},
    {"#define RECT_QUAD\n", "#define SHAPE_CAPSULE\n", "rect pipeline (capsule)"},
    {"#define RECT_BANDS\n", "#define SHAPE_ROUNDED\n", "rect pipeline (rounded bands)"},
    {"#define RECT_INNER\n", "#define SHAPE_FLAT\n", "rect pipeline (rounded inner, solid)"},
    {"#define RECT_INNER\n", "#define SHAPE_FLAT\n", "rect pipeline (rounded inner)"},
    // The opaque passes giving their colour as sRGB bytes, after the others.
    {"#define RECT_QUAD\n#define SRGB_BYTES\n", "#define SHAPE_FLAT\n", "rect pipeline (solid, sRGB bytes)"},
    {"#define RECT_INNER\n#define SRGB_BYTES\n", "#define SHAPE_FLAT\n", "rect pipeline (rounded inner, solid, sRGB bytes)"},
};
constexpr std::size_t kProgramCount = kRectPassCount + 2;
std::size_t program_of(RectPass pass, bool srgb_bytes) {
  if (srgb_bytes && pass == RectPass::Solid) return kRectPassCount;
  if (srgb_bytes && pass == RectPass::InnerSolid) return kRectPassCount + 1;
  return static_cast<std::size_t>(pass);
}

Result<GLuint> rect_program(const PassSource& src) {
  std::string vs = std::string("#version 330 core\n") + src.vertex_defines + kRectVertexShader;
  std::string fs = std::string("#version 330 core\n") + src.fragment_define + kRectFragmentShader;
  auto prog = gl_program("rect shader", vs.c_str(), fs.c_str());
  if (!prog) return prog.error();
  label(GL_PROGRAM, *prog, src.label);
  glUniformBlockBinding(*prog, glGetUniformBlockIndex(*prog, "Screen"), 0);
  return *prog;
}

// The pass programs of each rect pipeline, by the pipeline's own program.
using PassPrograms = std::array<GLuint, kProgramCount>;
std::mutex pass_programs_mutex;
std::unordered_map<GLuint, PassPrograms>& pass_programs() {
  static std::unordered_map<GLuint, PassPrograms> m;
  return m;
}

void release_pass_programs(GLuint owner, bool delete_them) {
  std::lock_guard lock(pass_programs_mutex);
  auto it = pass_programs().find(owner);
  if (it == pass_programs().end()) return;
  if (delete_them)
    for (GLuint p : it->second)
      if (p) glDeleteProgram(p);
  pass_programs().erase(it);
}

template <class T>
void upload(InstanceBuffer& buf, std::span<const T> items, const char* grown_label) {
  if (items.empty()) return;  // keeps the old contents; the draw is skipped
  glBindBuffer(GL_ARRAY_BUFFER, buf.buffer);
  if (auto cap = grown_capacity(buf.capacity, items.size())) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(*cap * sizeof(T)), nullptr, GL_DYNAMIC_DRAW);
    label(GL_BUFFER, buf.buffer, grown_label);
    buf.capacity = *cap;
    ++buf.replaced;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(items.size_bytes()), items.data());
}

}  // namespace

// ---- pipelines ----

RectPipeline::RectPipeline(RectPipeline&& o) noexcept
    : program(std::exchange(o.program, 0)),
      uniforms(std::exchange(o.uniforms, 0)),
      main(std::exchange(o.main, {})),
      overlay(std::exchange(o.overlay, {})) {}
RectPipeline& RectPipeline::operator=(RectPipeline&& o) noexcept {
  if (this != &o) {
    this->~RectPipeline();
    new (this) RectPipeline(std::move(o));
  }
  return *this;
}
RectPipeline::~RectPipeline() {
  if (!program) return;
  const bool alive = gl_alive();
  release_pass_programs(program, alive);
  if (!alive) return;
  release(main);
  release(overlay);
  if (uniforms) glDeleteBuffers(1, &uniforms);
  glDeleteProgram(program);
}

TexturePipeline::TexturePipeline(TexturePipeline&& o) noexcept
    : program(std::exchange(o.program, 0)),
      over_program(std::exchange(o.over_program, 0)),
      under_location(std::exchange(o.under_location, -1)),
      uniforms(std::exchange(o.uniforms, 0)),
      sampler(std::exchange(o.sampler, 0)),
      buffer(std::exchange(o.buffer, {})) {}
TexturePipeline& TexturePipeline::operator=(TexturePipeline&& o) noexcept {
  if (this != &o) {
    this->~TexturePipeline();
    new (this) TexturePipeline(std::move(o));
  }
  return *this;
}
TexturePipeline::~TexturePipeline() {
  if (!gl_alive()) return;
  release(buffer);
  if (sampler) glDeleteSamplers(1, &sampler);
  if (uniforms) glDeleteBuffers(1, &uniforms);
  if (program) glDeleteProgram(program);
  if (over_program) glDeleteProgram(over_program);
}

MapTexture::MapTexture(MapTexture&& o) noexcept
    : version(o.version), texture(std::exchange(o.texture, 0)), width(o.width), height(o.height) {}
MapTexture::~MapTexture() {
  if (texture && gl_alive()) glDeleteTextures(1, &texture);
}

Result<RectPipeline> rect_pipeline_new(const GpuContext&) {
  gl_clear_errors();
  RectPipeline p;
  auto own = rect_program(kAnyShape);
  if (!own) return own.error();
  p.program = *own;
  PassPrograms passes{};
  for (std::size_t i = 0; i < kProgramCount; ++i) {
    auto prog = rect_program(kPassSources[i]);
    if (!prog) {
      for (GLuint q : passes)
        if (q) glDeleteProgram(q);
      return prog.error();  // p releases its own program
    }
    passes[i] = *prog;
  }
  {
    std::lock_guard lock(pass_programs_mutex);
    pass_programs()[p.program] = passes;
  }
  p.uniforms = make_uniforms("rect uniforms");
  p.main = make_instance_buffer(kRectAttrs, 48, kRectCorners * kRectInitialCapacity, "rect vertex buffer (main)");
  p.overlay = make_instance_buffer(kRectAttrs, 48, kRectCorners * kRectInitialCapacity, "rect vertex buffer (overlay)");
  for (InstanceBuffer* b : {&p.main, &p.overlay}) {
    b->capacity = kRectInitialCapacity;  // in rects
    rect_indices(*b, b->capacity);
  }
  if (Status s = gl_check("rect_pipeline_new"); !s) return s.error();
  return p;
}

Result<TexturePipeline> texture_pipeline_new(const GpuContext&) {
  gl_clear_errors();
  TexturePipeline p;
  auto prog = gl_program("texture shader", kTextureVertexShader, kTextureFragmentShader);
  if (!prog) return prog.error();
  p.program = *prog;
  std::string over = kTextureFragmentShader;
  over.insert(over.find('\n') + 1, "#define OVER\n");
  auto over_prog = gl_program("texture shader (over a fill)", kTextureVertexShader, over.c_str());
  if (!over_prog) return over_prog.error();
  p.over_program = *over_prog;
  label(GL_PROGRAM, p.program, "texture pipeline");
  label(GL_PROGRAM, p.over_program, "texture pipeline (over a fill)");
  for (const std::uint32_t program : {p.program, p.over_program}) {
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Screen"), 0);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
  }
  p.under_location = glGetUniformLocation(p.over_program, "under");
  glUseProgram(0);
  p.uniforms = make_uniforms("texture uniforms");
  glGenSamplers(1, &p.sampler);
  glSamplerParameteri(p.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(p.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(p.sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(p.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(p.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameterf(p.sampler, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(p.sampler, GL_TEXTURE_MAX_LOD, 32.0f);
  label(GL_SAMPLER, p.sampler, "texture sampler");
  p.buffer = make_instance_buffer(kTextureAttrs, 64, kTextureInitialCapacity, "texture vertex buffer");
  if (Status s = gl_check("texture_pipeline_new"); !s) return s.error();
  return p;
}

void pipeline_write_uniforms(std::uint32_t ubo, float width, float height) {
  float block[4] = {width, height, 0.0f, 0.0f};
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
}

void rect_buffer_upload(InstanceBuffer& buf, std::span<const RectInstance> items, const char* grown_label) {
  if (items.empty()) return;  // keeps the old contents; the draw is skipped
  glBindBuffer(GL_ARRAY_BUFFER, buf.buffer);
  if (auto cap = grown_capacity(buf.capacity, items.size())) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kRectCorners * *cap * sizeof(RectInstance)), nullptr,
                 GL_DYNAMIC_DRAW);
    label(GL_BUFFER, buf.buffer, grown_label);
    buf.capacity = *cap;
    ++buf.replaced;
    rect_indices(buf, *cap);
    glBindBuffer(GL_ARRAY_BUFFER, buf.buffer);
  }
  thread_local std::vector<RectInstance> corners;
  corners.clear();
  corners.reserve(kRectCorners * items.size());
  for (const RectInstance& r : items) corners.insert(corners.end(), kRectCorners, r);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(corners.size() * sizeof(RectInstance)), corners.data());
}

void texture_vertex_buffer_grow(TexturePipeline& tp, std::span<const TextureInstance> items) {
  upload(tp.buffer, items, "texture vertex buffer (grown)");
}

// ---- rect plans ----

namespace {

struct Bounds {
  float x0, y0, x1, y1;
};

Bounds quad_bounds(const RectInstance& r) {
  if (r.shape[0] > 1.5f && r.shape[0] < 2.5f) {  // a capsule: its end points, padded as the shader pads them
    float pad = std::fmax(r.shape[1], 0.5f) + 1.0f;
    return {std::fmin(r.pos[0], r.size[0]) - pad, std::fmin(r.pos[1], r.size[1]) - pad,
            std::fmax(r.pos[0], r.size[0]) + pad, std::fmax(r.pos[1], r.size[1]) + pad};
  }
  float x1 = r.pos[0] + r.size[0], y1 = r.pos[1] + r.size[1];
  return {std::fmin(r.pos[0], x1), std::fmin(r.pos[1], y1), std::fmax(r.pos[0], x1), std::fmax(r.pos[1], y1)};
}

// Quads that share an edge share no pixel; a NaN counts as overlapping everything.
bool overlap(const Bounds& a, const Bounds& b) {
  return !(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0);
}

Bounds join(const Bounds& a, const Bounds& b) {
  return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

// An instance of a batch: what is drawn, its quad, and the part of the quad it leaves alone
// (a rounded box's bands leave its inner part; empty for the others).
struct Item {
  RectInstance r;
  Bounds quad;
  Bounds hole;
};

struct Batch {
  RectPass pass;
  Bounds bounds;
  std::vector<Item> items;
};

bool inside(const Bounds& b, const Bounds& o) { return b.x0 >= o.x0 && b.x1 <= o.x1 && b.y0 >= o.y0 && b.y1 <= o.y1; }

// Whether a quad `b` shares a pixel with what the item draws.
bool draws_on(const Item& it, const Bounds& b) { return overlap(it.quad, b) && !inside(b, it.hole); }

// Pair tests one instance may spend looking for its place; past it, it goes last.
constexpr int kPlaceBudget = 512;

// ---- hidden pixels ----
// A software rasteriser shades every pixel of every quad, and with an sRGB target each costs a
// conversion. The parts of a large rect that a later opaque fill paints over never reach the
// screen, so they are not drawn: a plain fill is cut to what stays visible, the inner part of a
// rounded box too, and any rect wholly painted over is dropped.

// The mode of a rect that only hides (rect_cover_only): a plain fill to solid_region.
constexpr float kCoverOnly = -1;

// Quads smaller than this are drawn whole: their pixels cost less than looking for covers.
constexpr float kCullArea = 4096;
// A cut into more pieces than this is not made (the rect is drawn whole).
constexpr std::size_t kMaxPieces = 16;

float area(const Bounds& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }
bool whole(float v) { return v == std::floor(v); }  // false for NaN
bool whole_pixels(const Bounds& b) {
  return whole(b.x0) && whole(b.y0) && whole(b.x1) && whole(b.y1) && std::isfinite(area(b));
}

// A rounded box without radius on whole pixels: every pixel's coverage is 1, a plain rect.
bool square_box(const RectInstance& r) { return r.shape[0] > 2.5f && !(r.shape[1] > 0) && whole_pixels(quad_bounds(r)); }

// The whole pixels inside a rounded box's outline past its corner arcs, as the vertex shader
// computes them; none when the box is too small to have any.
std::optional<Bounds> rounded_inner(const RectInstance& r) {
  const Bounds b = quad_bounds(r);
  const float hx = std::fmax((b.x1 - b.x0) * 0.5f, 0.5f), hy = std::fmax((b.y1 - b.y0) * 0.5f, 0.5f);
  const float rad = std::clamp(std::fmax(r.shape[1], 0.0f), 0.0f, std::fmin(hx, hy));
  const Bounds in{std::ceil(b.x0 + rad + 0.5f), std::ceil(b.y0 + rad + 0.5f), std::floor(b.x1 - rad - 0.5f),
                  std::floor(b.y1 - rad - 0.5f)};
  if (!(in.x0 < in.x1 && in.y0 < in.y1)) return std::nullopt;
  return in;
}

// Whole pixels an instance writes as its own colour without blending: of a fill on fractional
// edges, the whole pixels inside them (at any scale their pixels' centres lie inside the fill).
std::optional<Bounds> solid_region(const RectInstance& r) {
  if (r.color[3] != 1.0f) return std::nullopt;
  const float mode = r.shape[0];
  if (mode > 2.5f && !square_box(r)) return rounded_inner(r);
  if (mode > 0.5f && mode <= 2.5f) return std::nullopt;
  const Bounds q = quad_bounds(r);
  const Bounds b{std::ceil(q.x0), std::ceil(q.y0), std::floor(q.x1), std::floor(q.y1)};
  if (!whole_pixels(b) || !(b.x0 < b.x1 && b.y0 < b.y1)) return std::nullopt;
  return b;
}

struct Cover {
  std::uint64_t index;  // in the list
  Bounds b;
};

// What of `b` the covers (all later in the list than it) leave visible: `b` itself when the cut
// would take too many pieces, nothing when they paint over all of it.
void visible_pieces(const Bounds& b, std::span<const Cover> covers, std::vector<Bounds>& out) {
  out.assign(1, b);
  thread_local std::vector<Bounds> next;
  for (const Cover& c : covers) {
    const Bounds& o = c.b;
    if (!overlap(o, b)) continue;
    next.clear();
    for (const Bounds& p : out) {
      if (!overlap(p, o)) {
        next.push_back(p);
        continue;
      }
      if (o.y0 > p.y0) next.push_back({p.x0, p.y0, p.x1, o.y0});
      if (o.y1 < p.y1) next.push_back({p.x0, o.y1, p.x1, p.y1});
      const float y0 = std::fmax(p.y0, o.y0), y1 = std::fmin(p.y1, o.y1);
      if (o.x0 > p.x0) next.push_back({p.x0, y0, o.x0, y1});
      if (o.x1 < p.x1) next.push_back({o.x1, y0, p.x1, y1});
    }
    if (next.size() > kMaxPieces) {
      out.assign(1, b);
      return;
    }
    out.swap(next);
    if (out.empty()) return;
  }
}

RectInstance piece_of(const RectInstance& r, const Bounds& p) {
  RectInstance out = r;
  out.pos[0] = p.x0;
  out.pos[1] = p.y0;
  out.size[0] = p.x1 - p.x0;
  out.size[1] = p.y1 - p.y0;
  out.shape[0] = 0;  // plain: a piece is a fill, also of a rounded box's inner part
  out.shape[1] = 0;
  return out;
}

}  // namespace

void rect_plan_append(RectPlan& plan, std::span<const RectInstance> items, std::uint64_t first, std::uint64_t count) {
  thread_local std::vector<Batch> batches;
  thread_local std::vector<Cover> covers;
  thread_local std::vector<Bounds> pieces;
  std::size_t used = 0;  // batches in use; their item vectors keep their allocations
  auto place = [&](RectPass pass, const RectInstance& r, const Bounds& b, const Bounds& hole = Bounds{0, 0, 0, 0}) {
    // The last batch holding a quad this one touches: it must be drawn after it.
    std::size_t after = 0;  // batches [0, after) are before the last touching one, inclusive
    int budget = kPlaceBudget;
    for (std::size_t j = used; j-- > 0;) {
      const Batch& bt = batches[j];
      bool touches = false;
      if (--budget < 0) {
        touches = true;
      } else if (overlap(bt.bounds, b)) {
        for (const auto& it : bt.items) {
          if (--budget < 0 || draws_on(it, b)) {
            touches = true;
            break;
          }
        }
      }
      if (touches) {
        after = j + (bt.pass == pass ? 0 : 1);
        break;
      }
    }
    std::size_t k = after;
    while (k < used && batches[k].pass != pass) ++k;
    if (k == used) {
      if (used == batches.size()) batches.emplace_back();
      Batch& nb = batches[used++];
      nb.pass = pass;
      nb.bounds = b;
      nb.items.clear();
    }
    Batch& bt = batches[k];
    bt.bounds = join(bt.bounds, b);
    bt.items.push_back(Item{r, b, hole});
  };
  // Draws the visible pieces of `region` as plain fills of `r` through `pass`; false when the
  // region is drawn whole (no cut worth making).
  auto place_cut = [&](RectPass pass, const RectInstance& r, const Bounds& region) {
    if (pieces.size() == 1 && pieces[0].x0 == region.x0 && pieces[0].y0 == region.y0 && pieces[0].x1 == region.x1 &&
        pieces[0].y1 == region.y1)
      return false;
    for (const Bounds& p : pieces) place(pass, piece_of(r, p), p);
    return true;
  };
  const std::uint64_t end = std::min<std::uint64_t>(first + count, items.size());
  covers.clear();
  for (std::uint64_t i = first; i < items.size(); ++i)
    if (auto b = solid_region(items[i])) covers.push_back({i, *b});
  std::size_t later = 0;  // covers[later..] are later in the list than the instance at hand
  for (std::uint64_t i = first; i < end; ++i) {
    const RectInstance& r = items[i];
    float mode = r.shape[0];
    if (mode == kCoverOnly) continue;
    if (square_box(r)) mode = 0;
    // Alpha exactly 1: blending would give the source colour itself.
    const bool opaque = r.color[3] == 1.0f;
    const Bounds b = quad_bounds(r);
    while (later < covers.size() && covers[later].index <= i) ++later;
    const std::span<const Cover> after = std::span<const Cover>(covers).subspan(later);
    const bool cull = !after.empty() && area(b) >= kCullArea;
    if (cull) {
      visible_pieces(b, after, pieces);
      if (pieces.empty()) continue;  // painted over
    }
    // The thresholds are the shader's own.
    if (mode > 2.5f) {
      const std::optional<Bounds> inner = rounded_inner(r);
      // An opaque inner part is a plain fill, so that opaque fills over it join its draw; the
      // bands then leave the fills inside the inner part free to come before them.
      if (inner && cull) visible_pieces(*inner, after, pieces);
      if (inner && cull && place_cut(opaque ? RectPass::Solid : RectPass::Plain, r, *inner)) {
      } else if (inner && opaque) {
        place(RectPass::Solid, piece_of(r, *inner), *inner);
      } else {
        place(opaque ? RectPass::InnerSolid : RectPass::InnerPlain, r, b);
      }
      place(RectPass::RoundedBands, r, b, inner.value_or(Bounds{0, 0, 0, 0}));
    } else if (mode > 1.5f) {
      place(RectPass::Capsule, r, b);
    } else if (mode > 0.5f) {
      place(RectPass::Ellipse, r, b);
    } else {
      const RectPass pass = opaque ? RectPass::Solid : RectPass::Plain;
      const RectInstance plain = square_box(r) ? piece_of(r, b) : r;
      if (!(cull && place_cut(pass, plain, b))) place(pass, plain, b);
    }
  }
  // Batches next to each other never share a pass: each batch is one draw.
  for (std::size_t j = 0; j < used; ++j) {
    const Batch& bt = batches[j];
    plan.draws.push_back(RectDraw{bt.pass, plan.ordered.size(), bt.items.size()});
    for (const Item& it : bt.items) plan.ordered.push_back(it.r);
  }
}

std::optional<RectInstance> rect_rounded_as_fill(const RectInstance& r, const PixelBox& box, float scale) {
  if (!(r.shape[0] > 2.5f) || !(scale > 0)) return std::nullopt;
  const std::optional<Bounds> in = rounded_inner(r);
  if (!in) return std::nullopt;
  const Bounds q = quad_bounds(r);
  const Bounds part{std::fmax(q.x0, static_cast<float>(box.x0) / scale), std::fmax(q.y0, static_cast<float>(box.y0) / scale),
                    std::fmin(q.x1, static_cast<float>(box.x1) / scale), std::fmin(q.y1, static_cast<float>(box.y1) / scale)};
  if (!inside(part, *in)) return std::nullopt;
  return piece_of(r, *in);
}

std::optional<std::array<float, 3>> rect_fill_under(std::span<const RectInstance> items, std::uint64_t from,
                                                    std::uint64_t at, const float quad[4],
                                                    std::optional<std::array<float, 3>> below) {
  const Bounds q{std::fmin(quad[0], quad[2]), std::fmin(quad[1], quad[3]), std::fmax(quad[0], quad[2]),
                 std::fmax(quad[1], quad[3])};
  if (!(area(q) > 0)) return std::nullopt;
  int budget = kPlaceBudget;
  for (std::uint64_t i = std::min<std::uint64_t>(at, items.size()); i-- > from;) {
    if (--budget < 0) return std::nullopt;
    const RectInstance& r = items[i];
    if (!overlap(quad_bounds(r), q)) continue;
    const std::optional<Bounds> solid = solid_region(r);
    if (!solid || !inside(q, *solid) || !linear_is_srgb_levels(r.color)) return std::nullopt;
    return std::array<float, 3>{r.color[0], r.color[1], r.color[2]};
  }
  return below;
}

RectInstance rect_cover_only(const float quad[4]) {
  RectInstance r = make_rect_instance(quad[0], quad[1], quad[2] - quad[0], quad[3] - quad[1], LinearColor{0, 0, 0, 1});
  r.shape[0] = kCoverOnly;
  return r;
}

std::uint64_t rect_leading_cover(std::span<const RectInstance> items, float w, float h, float color[4]) {
  std::uint64_t n = 0;
  for (const RectInstance& r : items) {
    const bool plain = !(r.shape[0] > 0.5f);
    const bool covers = r.pos[0] <= 0 && r.pos[1] <= 0 && r.pos[0] + r.size[0] >= w && r.pos[1] + r.size[1] >= h;
    if (!plain || r.color[3] != 1.0f || !covers) break;
    std::copy(r.color, r.color + 4, color);
    ++n;
  }
  return n;
}

std::uint64_t rect_draw_pixels(std::span<const RectInstance> ordered, const RectDraw& d, const PixelBox& box,
                               float scale) {
  std::uint64_t n = 0;
  const std::size_t end = std::min<std::size_t>(ordered.size(), d.first + d.count);
  for (std::size_t i = d.first; i < end; ++i) {
    const RectInstance& r = ordered[i];
    const Bounds b = quad_bounds(r);
    const std::uint64_t whole = quad_pixels(b.x0, b.y0, b.x1, b.y1, box, scale);
    if (d.pass != RectPass::InnerSolid && d.pass != RectPass::InnerPlain && d.pass != RectPass::RoundedBands) {
      n += whole;
      continue;
    }
    // A box with no inner part draws its bands as the whole quad and no inner part.
    const std::optional<Bounds> in = rounded_inner(r);
    const std::uint64_t inner = in ? quad_pixels(in->x0, in->y0, in->x1, in->y1, box, scale) : 0;
    n += d.pass == RectPass::RoundedBands ? whole - std::min(whole, inner) : inner;
  }
  return n;
}

// ---- draws ----

void draw_rect_plan(const RectPipeline& rp, const InstanceBuffer& buf, std::span<const RectDraw> draws, bool srgb_bytes,
                    RectDrawState& st) {
  if (draws.empty()) return;
  if (!st.programs_of || *st.programs_of != rp.program) {
    std::lock_guard lock(pass_programs_mutex);
    auto it = pass_programs().find(rp.program);
    if (it == pass_programs().end()) return;
    std::copy(it->second.begin(), it->second.end(), st.programs.begin());
    st.programs_of = rp.program;
  }
  if (st.uniforms != rp.uniforms) {
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, rp.uniforms);
    st.uniforms = rp.uniforms;
  }
  // The corners from the buffer's start: each draw then only names its first vertex, so the
  // driver does not validate a new vertex layout per draw (bands, below, point their own).
  auto point_corners = [&] {
    if (st.pointed == &buf) return;
    point_attrs(buf, kRectAttrs, static_cast<GLsizei>(sizeof(RectInstance)), 0, 0);
    st.pointed = &buf;
  };
  for (const RectDraw& d : draws) {
    // The target's sRGB encoding stays as it is: switching it costs the software rasteriser
    // a flush of everything queued, more than the encoding of the solid fills.
    const bool solid = d.pass == RectPass::Solid || d.pass == RectPass::InnerSolid;
    if (st.blending == solid) {
      st.blending = !solid;
      if (st.blending) {
        glEnable(GL_BLEND);
      } else {
        glDisable(GL_BLEND);
      }
    }
    // A software rasteriser copies its whole shading state into the frame at each new program.
    const GLuint program = st.programs[program_of(d.pass, srgb_bytes)];
    if (st.program != program) {
      glUseProgram(program);
      st.program = program;
      ++st.switches;
    }
    ++st.draws;
    // The first rect's first corner; bands point at it themselves (GL 3.3 has no base instance).
    const std::size_t first = kRectCorners * static_cast<std::size_t>(d.first);
    if (d.pass == RectPass::RoundedBands) {
      // Four bands of six vertices each, one instance a rect (every fourth record).
      point_attrs(buf, kRectAttrs, static_cast<GLsizei>(kRectCorners * sizeof(RectInstance)),
                  first * sizeof(RectInstance), 1);
      st.pointed = nullptr;
      glDrawArraysInstanced(GL_TRIANGLES, 0, 24, static_cast<GLsizei>(d.count));
    } else {
      point_corners();
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(6 * d.count), GL_UNSIGNED_INT, nullptr,
                               static_cast<GLint>(first));
    }
  }
}

void draw_texture_instance(const TexturePipeline& tp, const MapTexture& tex, std::uint64_t index, const float* under) {
  if (under) {
    glUseProgram(tp.over_program);
    glUniform3fv(tp.under_location, 1, under);
    glDisable(GL_BLEND);
  } else {
    glUseProgram(tp.program);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, tp.uniforms);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex.texture);
  glBindSampler(0, tp.sampler);
  point_attrs(tp.buffer, kTextureAttrs, 64, static_cast<std::size_t>(index) * sizeof(TextureInstance));
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
  glBindVertexArray(0);
  glBindSampler(0, 0);
  if (under) glEnable(GL_BLEND);
}

std::optional<MapTexture> heatmap_map_texture_update(const TexturePipeline&, std::uint32_t width, std::uint32_t height,
                                                     std::uint64_t version, std::span<const std::uint8_t> pixels,
                                                     std::optional<MapTexture> previous) {
  if (width == 0 || height == 0 ||
      pixels.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u) {
    return std::nullopt;  // `previous` is released here
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (previous && previous->width == width && previous->height == height) {
    glBindTexture(GL_TEXTURE_2D, previous->texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.data());
    previous->version = version;
    return previous;
  }
  previous.reset();
  MapTexture t;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.data());
  label(GL_TEXTURE, t.texture, "heatmap map texture");
  t.version = version;
  t.width = width;
  t.height = height;
  return t;
}

}  // namespace korvid::ui::render

