// GLSL 330 sources of the rect and texture shaders.
#pragma once

namespace korvid::ui::render {
extern const char* const kRectVertexShader;
extern const char* const kRectFragmentShader;
extern const char* const kTextureVertexShader;
extern const char* const kTextureFragmentShader;
}  // namespace korvid::ui::render
