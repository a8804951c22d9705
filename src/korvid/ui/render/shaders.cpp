#include "korvid/ui/render/shaders.h"

namespace korvid::ui::render {

// Instances: pos, size, colour (linear), shape (mode, parameter). Coverage is an analytic
// one-pixel ramp on the outline, so no multisampling is needed.
const char* const kRectVertexShader = R"(#version 330 core
layout(std140) uniform Screen { vec2 screen; };
layout(location = 0) in vec2 i_pos;
layout(location = 1) in vec2 i_size;
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec4 i_shape;
out vec4 v_color;
out vec2 v_local;
out vec2 v_size;
flat out vec4 v_mode;
flat out vec4 v_segment;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void main() {
  vec2 corner = corners[gl_VertexID];
  float mode = i_shape.x;
  vec2 lo = i_pos;
  vec2 hi = i_pos + i_size;
  if (mode > 1.5 && mode < 2.5) {
    float pad = max(i_shape.y, 0.5) + 1.0;
    lo = min(i_pos, i_size) - vec2(pad);
    hi = max(i_pos, i_size) + vec2(pad);
  }
  vec2 pixel = lo + corner * (hi - lo);
  gl_Position = vec4(pixel.x / screen.x * 2.0 - 1.0, 1.0 - pixel.y / screen.y * 2.0, 0.0, 1.0);
  v_color = i_color;
  v_local = corner;
  v_size = hi - lo;
  v_mode = vec4(mode, max(i_shape.y, 0.0), lo.x, lo.y);
  v_segment = vec4(i_pos, i_size);
}
)";

const char* const kRectFragmentShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_local;
in vec2 v_size;
flat in vec4 v_mode;
flat in vec4 v_segment;
out vec4 o_color;
void main() {
  float mode = v_mode.x;
  float coverage = 1.0;
  if (mode > 2.5) {
    vec2 half_size = max(v_size * 0.5, vec2(0.5));
    float r = clamp(v_mode.y, 0.0, min(half_size.x, half_size.y));
    vec2 p = v_local * v_size - half_size;
    vec2 q = abs(p) - (half_size - vec2(r));
    float dist = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    coverage = clamp(0.5 - dist, 0.0, 1.0);
  } else if (mode > 1.5) {
    vec2 pixel = v_mode.zw + v_local * v_size;
    vec2 a = v_segment.xy;
    vec2 ab = v_segment.zw - a;
    vec2 ap = pixel - a;
    float t = clamp(dot(ap, ab) / max(dot(ab, ab), 0.000001), 0.0, 1.0);
    float dist = length(ap - ab * t);
    coverage = clamp(v_mode.y + 0.5 - dist, 0.0, 1.0);
  } else if (mode > 0.5) {
    vec2 radii = max(v_size * 0.5, vec2(0.5));
    vec2 p = v_local * 2.0 - 1.0;
    float f = dot(p, p) - 1.0;
    float g = length(vec2(2.0 * p.x / radii.x, 2.0 * p.y / radii.y));
    float dist = f / max(g, 0.00001);
    coverage = clamp(0.5 - dist, 0.0, 1.0);
  }
  if (mode > 0.5 && coverage <= 0.0) discard;
  o_color = vec4(v_color.rgb, v_color.a * coverage);
}
)";

// Instances: pos, size, uv0, uv1, shade_a (min_alpha, ratio, fade_min, columns), shade_b
// (scroll). The fade eases the oldest raster columns out.
const char* const kTextureVertexShader = R"(#version 330 core
layout(std140) uniform Screen { vec2 screen; };
layout(location = 0) in vec2 i_pos;
layout(location = 1) in vec2 i_size;
layout(location = 2) in vec2 i_uv0;
layout(location = 3) in vec2 i_uv1;
layout(location = 4) in vec4 i_shade_a;
layout(location = 5) in vec4 i_shade_b;
out vec2 v_uv;
flat out vec4 v_shade_a;
flat out vec4 v_shade_b;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
void main() {
  vec2 corner = corners[gl_VertexID];
  vec2 pixel = i_pos + corner * i_size;
  gl_Position = vec4(pixel.x / screen.x * 2.0 - 1.0, 1.0 - pixel.y / screen.y * 2.0, 0.0, 1.0);
  v_uv = i_uv0 + (i_uv1 - i_uv0) * corner;
  v_shade_a = i_shade_a;
  v_shade_b = i_shade_b;
}
)";

const char* const kTextureFragmentShader = R"(#version 330 core
in vec2 v_uv;
flat in vec4 v_shade_a;
flat in vec4 v_shade_b;
uniform sampler2D image;
out vec4 o_color;
void main() {
  vec4 texel = texture(image, v_uv);
  float min_alpha = v_shade_a.x;
  float ratio = v_shade_a.y;
  float fade_min = v_shade_a.z;
  float columns = max(v_shade_a.w, 1.0);
  float scroll = clamp(v_shade_b.x, 0.0, 1.0);
  float denom = max(columns - 1.0 + scroll, 1.0);
  float t = clamp(v_uv.x * columns / denom, 0.0, 1.0);
  float s = t * t * (3.0 - 2.0 * t);
  float fade = fade_min + (1.0 - fade_min) * s * s;
  float alpha = clamp(min_alpha + (texel.a - min_alpha) * ratio, 0.0, 1.0) * fade;
  o_color = vec4(texel.rgb, alpha);
}
)";

}  // namespace korvid::ui::render
