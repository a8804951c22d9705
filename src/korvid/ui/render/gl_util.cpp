/*
 * Builds shader programs, turns GL's error flags into statuses and fills quad index buffers. A GL
 * context must be current for all of it. gl_program hands its caller a program to delete, and on
 * failure it leaves no shader or program behind. To blame a step for its errors, call
 * gl_clear_errors before it and gl_check after it, since GL keeps errors pending until they are
 * read.
 */
#include "korvid/ui/render/gl_util.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace korvid::ui::render {

namespace {

Result<GLuint> compile(GLenum kind, const char* label, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    glDeleteShader(s);
    return Error(ErrorKind::Invalid,
                 fmt::format("{} ({}): {}", label, kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log));
  }
  return s;
}

}  // namespace

Result<GLuint> gl_program(const char* label, const char* vs, const char* fs) {
  auto v = compile(GL_VERTEX_SHADER, label, vs);
  if (!v) return v.error();
  auto f = compile(GL_FRAGMENT_SHADER, label, fs);
  if (!f) {
    // The vertex shader has already compiled here and no program owns it yet.
    glDeleteShader(*v);
    return f.error();
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, *v);
  glAttachShader(p, *f);
  glLinkProgram(p);
  // GL only marks attached shaders for deletion, so they go away together with the program.
  glDeleteShader(*v);
  glDeleteShader(*f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    glDeleteProgram(p);
    return Error(ErrorKind::Invalid, fmt::format("{} (link): {}", label, log));
  }
  return p;
}

Status gl_check(const char* where) {
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return {};
  // Drains the remaining flags so that a later check doesn't report them as its own; only the
  // first is named.
  while (glGetError() != GL_NO_ERROR) {
  }
  return Error(ErrorKind::Other, fmt::format("GL error 0x{:04x} in {}", e, where));
}

void gl_clear_errors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

void gl_quad_indices(GLuint vao, GLuint indices, std::size_t quads) {
  std::vector<GLuint> six_each(6 * quads);
  for (std::size_t q = 0; q < quads; ++q) {
    const auto v = static_cast<GLuint>(4 * q);
    // Quad 1 starts at vertex 4 and gives 4, 5, 6 and 6, 5, 7.
    const GLuint six[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
    std::copy(six, six + 6, six_each.begin() + static_cast<std::ptrdiff_t>(6 * q));
  }
  glBindVertexArray(vao);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);  // held by the vertex array
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(six_each.size() * sizeof(GLuint)), six_each.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
}

}  // namespace korvid::ui::render
