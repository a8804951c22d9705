// The GL side of the text layer: one coverage texture for the atlas and one instance buffer
// per pass; glyphs are blended in linear light on the sRGB target.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>
#include <fmt/format.h>

#include "korvid/ui/render/gl_util.h"
#include "korvid/ui/render/text/text_engine.h"

namespace korvid::ui::render {

namespace {

const char* kGlyphVs = R"(#version 330 core
layout(location = 0) in vec2 i_pos;
layout(location = 1) in vec2 i_size;
layout(location = 2) in vec2 i_uv0;
layout(location = 3) in vec2 i_uv1;
layout(location = 4) in vec4 i_color;
uniform vec2 screen;
out vec2 v_uv;
out vec4 v_color;
// Each glyph's record stands four times in the buffer, one a corner; the index buffer makes the
// two triangles of a list of six from them.
const vec2 corners[4] = vec2[4](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1));
void main() {
  vec2 c = corners[gl_VertexID & 3];
  vec2 p = i_pos + c * i_size;
  gl_Position = vec4(p.x / screen.x * 2.0 - 1.0, 1.0 - p.y / screen.y * 2.0, 0.0, 1.0);
  v_uv = mix(i_uv0, i_uv1, c);
  v_color = i_color;
}
)";

const char* kGlyphFs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D atlas;
out vec4 o_color;
void main() {
  float cov = texture(atlas, v_uv).r;
  if (cov <= 0.0) discard;
  o_color = vec4(v_color.rgb, v_color.a * cov);
}
)";

}  // namespace

struct TextEngine::GlAtlas {
  GLuint texture = 0;
  int size = 0;
  GLuint program = 0;
  GLint screen_loc = -1;
  GLint atlas_loc = -1;
  ~GlAtlas() {
    if (texture) glDeleteTextures(1, &texture);
    if (program) glDeleteProgram(program);
  }
};

// Glyphs are drawn as plain indexed triangles, not as instances: a software rasteriser runs its
// whole vertex pipeline once per instance, so a thousand glyph instances cost far more than
// four thousand vertices in one run.
struct GlRenderer {
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::size_t capacity = 0;  // glyphs the buffers hold
  std::size_t count = 0;
  std::vector<GlyphInstance> corners;  // each glyph four times, the upload's scratch
  std::vector<GlyphInstance> held;     // what the buffer holds, one record a glyph
  std::vector<GLsizei> draw_counts;    // a multi-draw's spans: indices, first vertices
  std::vector<GLint> draw_bases;
  std::vector<const void*> draw_offsets;
  ~GlRenderer() {
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
};

namespace {

// The vertex attributes of the bound vertex array, over the bound buffer (four vertices a glyph).
void point_attributes() {
  const auto stride = static_cast<GLsizei>(sizeof(GlyphInstance));
  const GLint sizes[5] = {2, 2, 2, 2, 4};
  const std::size_t offs[5] = {0, 8, 16, 24, 32};
  for (GLuint i = 0; i < 5; ++i)
    glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offs[i]));
}

Status ensure_gl(TextEngine& e) {
  if (!e.gl_atlas) {
    auto a = std::make_shared<TextEngine::GlAtlas>();
    auto p = gl_program("text shader", kGlyphVs, kGlyphFs);
    if (!p) return p.error();
    a->program = *p;
    a->screen_loc = glGetUniformLocation(a->program, "screen");
    a->atlas_loc = glGetUniformLocation(a->program, "atlas");
    glGenTextures(1, &a->texture);
    e.gl_atlas = std::move(a);
    e.atlas.reallocated = true;
  }
  for (auto* r : {&e.gl_main, &e.gl_overlay}) {
    if (*r) continue;
    auto g = std::make_unique<GlRenderer>();
    glGenVertexArrays(1, &g->vao);
    glGenBuffers(1, &g->vbo);
    glGenBuffers(1, &g->ibo);
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);  // held by the vertex array
    for (GLuint i = 0; i < 5; ++i) glEnableVertexAttribArray(i);
    point_attributes();
    glBindVertexArray(0);
    *r = std::move(g);
  }
  return {};
}

void upload_atlas(TextEngine& e) {
  GlyphAtlas& a = e.atlas;
  auto& g = *e.gl_atlas;
  glBindTexture(GL_TEXTURE_2D, g.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (a.reallocated || g.size != a.size()) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.size(), a.size(), 0, GL_RED, GL_UNSIGNED_BYTE, a.pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.size = a.size();
    a.reallocated = false;
  } else if (a.dirty_y1 > a.dirty_y0) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, a.dirty_y0, a.size(), a.dirty_y1 - a.dirty_y0, GL_RED, GL_UNSIGNED_BYTE,
                    a.pixels().data() + static_cast<std::size_t>(a.dirty_y0) * static_cast<std::size_t>(a.size()));
  }
  a.dirty_y0 = a.dirty_y1 = 0;
}

bool same_glyph(const GlyphInstance& a, const GlyphInstance& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes the glyphs that differ from what the buffer holds, in ranges (a short run of equal
// glyphs between two changes goes along: one call less costs more than the bytes).
void upload_changed(GlRenderer& r, const std::vector<GlyphInstance>& now) {
  constexpr std::size_t kJoined = 64;
  const std::size_t n = now.size(), held = std::min(r.held.size(), n);
  std::size_t i = 0;
  while (i < n) {
    while (i < held && same_glyph(now[i], r.held[i])) ++i;
    if (i == n) break;
    std::size_t end = i + 1, equal = 0;
    for (std::size_t j = end; j < n && equal <= kJoined; ++j) {
      if (j < held && same_glyph(now[j], r.held[j])) {
        ++equal;
      } else {
        equal = 0;
        end = j + 1;
      }
    }
    r.corners.clear();
    r.corners.reserve(4 * (end - i));
    for (std::size_t j = i; j < end; ++j) r.corners.insert(r.corners.end(), 4, now[j]);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(4 * i * sizeof(GlyphInstance)),
                    static_cast<GLsizeiptr>(r.corners.size() * sizeof(GlyphInstance)), r.corners.data());
    i = end;
  }
  r.held.assign(now.begin(), now.end());
}

}  // namespace

Status gl_prepare_pass(TextEngine& e, bool overlay, std::uint32_t, std::uint32_t) {
  gl_clear_errors();
  if (Status s = ensure_gl(e); !s) return s;
  upload_atlas(e);
  PreparedPass& pass = overlay ? e.overlay : e.main;
  GlRenderer& r = overlay ? *e.gl_overlay : *e.gl_main;
  glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
  const std::size_t n = pass.instances.size();
  if (n > r.capacity) {
    r.capacity = std::max<std::size_t>(n, 256);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(4 * r.capacity * sizeof(GlyphInstance)), nullptr,
                 GL_DYNAMIC_DRAW);
    gl_quad_indices(r.vao, r.ibo, r.capacity);
    r.held.clear();
  }
  upload_changed(r, pass.instances);
  r.count = pass.instances.size();
  Status s = gl_check(overlay ? "text prepare (overlay)" : "text prepare (main)");
  if (!s) {
    // What the buffers and the atlas texture hold is unknown now: nothing of this pass is
    // drawn, and the next preparation allocates and uploads everything again.
    r.capacity = 0;
    r.count = 0;
    r.held.clear();
    e.atlas.reallocated = true;
    pass.uploaded = false;
    return s;
  }
  pass.uploaded = true;
  return s;
}

Status gl_render_pass(TextEngine& e, bool overlay, std::uint32_t vw, std::uint32_t vh, std::span<const GlyphSpan> spans,
                      std::uint64_t& quads) {
  PreparedPass& pass = overlay ? e.overlay : e.main;
  if (!pass.uploaded || !e.gl_atlas) return Error(ErrorKind::Invalid, "text pass not prepared");
  GlRenderer& r = overlay ? *e.gl_overlay : *e.gl_main;
  r.draw_counts.clear();
  r.draw_bases.clear();
  for (const GlyphSpan& s : spans) {
    const std::size_t first = std::min(s.first, r.count);
    const std::size_t count = std::min(s.count, r.count - first);
    if (count == 0) continue;
    r.draw_counts.push_back(static_cast<GLsizei>(6 * count));
    r.draw_bases.push_back(static_cast<GLint>(4 * first));
    quads += count;
  }
  if (r.draw_counts.empty() || vw == 0 || vh == 0) return {};
  r.draw_offsets.assign(r.draw_counts.size(), nullptr);
  gl_clear_errors();
  auto& g = *e.gl_atlas;
  glUseProgram(g.program);
  glUniform2f(g.screen_loc, static_cast<float>(vw), static_cast<float>(vh));
  glUniform1i(g.atlas_loc, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.texture);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(r.vao);
  // Parts of the glyphs from their first vertices: the layout stays, so the driver has none to
  // check, and one call makes one validation for all.
  glMultiDrawElementsBaseVertex(GL_TRIANGLES, r.draw_counts.data(), GL_UNSIGNED_INT, r.draw_offsets.data(),
                                static_cast<GLsizei>(r.draw_counts.size()), r.draw_bases.data());
  glBindVertexArray(0);
  return gl_check(overlay ? "text render (overlay)" : "text render (main)");
}

}  // namespace korvid::ui::render

namespace korvid::ui::render {
// Here, where the GL objects are complete types.
TextEngine::TextEngine() = default;
TextEngine::~TextEngine() = default;
}  // namespace korvid::ui::render
