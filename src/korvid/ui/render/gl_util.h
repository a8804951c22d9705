// Small GL helpers shared by the text layer and the pipelines. Include only from .cpp files.
#pragma once

#include <cstddef>
#include <string>

#include <epoxy/gl.h>

#include "korvid/util/result.h"

namespace korvid::ui::render {

// Compiles and links a vertex + fragment program; the error carries the GL info log.
Result<GLuint> gl_program(const char* label, const char* vertex_src, const char* fragment_src);
// The first pending GL error as a status ("GL error 0x0502 in <where>").
Status gl_check(const char* where);
// Clears pending GL errors (before a step whose errors are reported).
void gl_clear_errors();
// Fills `indices` (bound to `vao` as its element buffer) for `quads` quads of four vertices each:
// corners 0, 1, 2 and 2, 1, 3, the two triangles of a quad whose record stands once per corner
// (a software rasteriser runs its vertex pipeline once per instance, so quads are not instanced).
void gl_quad_indices(GLuint vao, GLuint indices, std::size_t quads);

}  // namespace korvid::ui::render
