/*
 * GLSL text for two shader pairs, one drawing rects of several shapes and one drawing images, both
 * placing instances through the shared Screen block. That mapping flips y: on an 800 by 600
 * screen, pixel (200, 0) lands at (-0.5, 1). For rects, the vertex side hands on the place within
 * the whole box (v_local) and its size, and the fragment side turns these into a distance from the
 * outline and scales alpha by it. The rect sources carry no #version line, so one must be put
 * before the pass's defines. The image sources begin with theirs, and GLSL lets only comments and
 * blanks precede it, so OVER has to go after it.
 */
#include "korvid/ui/render/shaders.h"

namespace korvid::ui::render {

// Instances: pos, size, colour (linear), shape (mode, parameter). Coverage is an analytic
// one-pixel ramp on the outline, so no multisampling is needed.
//
// The sources are compiled once per rect pass (see pipelines.h) with a define in front: the
// vertex side with RECT_QUAD, RECT_INNER or RECT_BANDS (which part of the instance it covers),
// the fragment side with SHAPE_FLAT, SHAPE_ELLIPSE, SHAPE_CAPSULE, SHAPE_ROUNDED or SHAPE_ANY
// (every shape, by the instance's mode). A software rasteriser runs every branch of a shader
// for every pixel, so each pass carries only its own. The opaque passes are also built with
// SRGB_BYTES, for a target whose sRGB encoding is off.
const char* const kRectVertexShader = R"(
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
#ifdef RECT_BANDS
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));
#define CORNER corners[gl_VertexID % 6]
#else
// Each rect's record stands four times, one a corner; the index buffer makes the triangles.
const vec2 corners[4] = vec2[4](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1));
#define CORNER corners[gl_VertexID & 3]
#endif
float pick(bool second, float a, float b) { return second ? b : a; }
#ifdef SRGB_BYTES
// Drawn with the target's sRGB encoding off: the colour goes out as the bytes the encoding gives.
vec3 srgb_bytes(vec3 c) {
  vec3 s = mix(1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055, c * 12.92, lessThanEqual(c, vec3(0.0031308)));
  return floor(clamp(s, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
}
#endif
void main() {
  vec2 corner = CORNER;
  float mode = i_shape.x;
  vec2 lo = i_pos;
  vec2 hi = i_pos + i_size;
  if (mode > 1.5 && mode < 2.5) {
    float pad = max(i_shape.y, 0.5) + 1.0;
    lo = min(i_pos, i_size) - vec2(pad);
    hi = max(i_pos, i_size) + vec2(pad);
  }
  vec2 size = hi - lo;
  vec2 pixel = lo + corner * size;
  vec2 local = corner;
#ifndef RECT_QUAD
  // A rounded box's inner part: whole pixels whose centres lie at least a pixel inside the
  // outline past the corner arcs, so their coverage is 1.
  vec2 half_size = max(size * 0.5, vec2(0.5));
  float r = clamp(max(i_shape.y, 0.0), 0.0, min(half_size.x, half_size.y));
  vec2 in_lo = ceil(lo + vec2(r + 0.5));
  vec2 in_hi = floor(hi - vec2(r + 0.5));
  bool inner = in_lo.x < in_hi.x && in_lo.y < in_hi.y;
#endif
#ifdef RECT_INNER
  pixel = inner ? vec2(pick(corner.x > 0.5, in_lo.x, in_hi.x), pick(corner.y > 0.5, in_lo.y, in_hi.y)) : lo;
#endif
#ifdef RECT_BANDS
  // Four bands around the inner part: top and bottom full width, left and right between them.
  // Outer edges are the quad's own, inner edges whole pixels, so the five parts tile the quad.
  int band = gl_VertexID / 6;
  vec2 outer = lo + corner * size;
  if (!inner) {
    pixel = band == 0 ? outer : lo;
  } else {
    bool cx = corner.x > 0.5, cy = corner.y > 0.5;
    if (band == 0) {
      pixel = vec2(outer.x, pick(cy, outer.y, in_lo.y));
      local = vec2(corner.x, pick(cy, 0.0, (in_lo.y - lo.y) / size.y));
    } else if (band == 1) {
      pixel = vec2(outer.x, pick(cy, in_hi.y, outer.y));
      local = vec2(corner.x, pick(cy, (in_hi.y - lo.y) / size.y, 1.0));
    } else if (band == 2) {
      pixel = vec2(pick(cx, outer.x, in_lo.x), pick(cy, in_lo.y, in_hi.y));
      local = vec2(pick(cx, 0.0, (in_lo.x - lo.x) / size.x), pick(cy, (in_lo.y - lo.y) / size.y, (in_hi.y - lo.y) / size.y));
    } else {
      pixel = vec2(pick(cx, in_hi.x, outer.x), pick(cy, in_lo.y, in_hi.y));
      local = vec2(pick(cx, (in_hi.x - lo.x) / size.x, 1.0), pick(cy, (in_lo.y - lo.y) / size.y, (in_hi.y - lo.y) / size.y));
    }
  }
#endif
  gl_Position = vec4(pixel.x / screen.x * 2.0 - 1.0, 1.0 - pixel.y / screen.y * 2.0, 0.0, 1.0);
#ifdef SRGB_BYTES
  v_color = vec4(srgb_bytes(i_color.rgb), i_color.a);
#else
  v_color = i_color;
#endif
  v_local = local;
  v_size = size;
  v_mode = vec4(mode, max(i_shape.y, 0.0), lo.x, lo.y);
  v_segment = vec4(i_pos, i_size);
}
)";

// Each coverage function estimates a signed distance to the outline in logical pixels, negative
// inside, and the ramp gives 1 half a pixel inside, 0.5 on the outline and 0 half a pixel outside.
// For a 20 by 10 rounded box of radius 4, the middle of the right edge has p = (10, 0), q = (4,
// -1), so dist = 4 + 0 - 4 = 0 and coverage 0.5. The ellipse divides its implicit function by the
// gradient's length, an approximation; the floors on divisors cover its centre and a capsule whose
// end points coincide. Modes are floats, hence the comparisons at half steps: 0 plain, 1 ellipse,
// 2 capsule, 3 rounded.
const char* const kRectFragmentShader = R"(
in vec4 v_color;
in vec2 v_local;
in vec2 v_size;
flat in vec4 v_mode;
flat in vec4 v_segment;
out vec4 o_color;
float rounded_coverage() {
  vec2 half_size = max(v_size * 0.5, vec2(0.5));
  float r = clamp(v_mode.y, 0.0, min(half_size.x, half_size.y));
  vec2 p = v_local * v_size - half_size;
  vec2 q = abs(p) - (half_size - vec2(r));
  float dist = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
  return clamp(0.5 - dist, 0.0, 1.0);
}
float capsule_coverage() {
  vec2 pixel = v_mode.zw + v_local * v_size;
  vec2 a = v_segment.xy;
  vec2 ab = v_segment.zw - a;
  vec2 ap = pixel - a;
  float t = clamp(dot(ap, ab) / max(dot(ab, ab), 0.000001), 0.0, 1.0);
  float dist = length(ap - ab * t);
  return clamp(v_mode.y + 0.5 - dist, 0.0, 1.0);
}
float ellipse_coverage() {
  vec2 radii = max(v_size * 0.5, vec2(0.5));
  vec2 p = v_local * 2.0 - 1.0;
  float f = dot(p, p) - 1.0;
  float g = length(vec2(2.0 * p.x / radii.x, 2.0 * p.y / radii.y));
  float dist = f / max(g, 0.00001);
  return clamp(0.5 - dist, 0.0, 1.0);
}
void main() {
#ifdef SHAPE_FLAT
  o_color = v_color;
#else
#if defined(SHAPE_ROUNDED)
  float coverage = rounded_coverage();
#elif defined(SHAPE_CAPSULE)
  float coverage = capsule_coverage();
#elif defined(SHAPE_ELLIPSE)
  float coverage = ellipse_coverage();
#else
  float mode = v_mode.x;
  float coverage = 1.0;
  if (mode > 2.5) {
    coverage = rounded_coverage();
  } else if (mode > 1.5) {
    coverage = capsule_coverage();
  } else if (mode > 0.5) {
    coverage = ellipse_coverage();
  }
  if (mode > 0.5 && coverage <= 0.0) discard;
#endif
#ifndef SHAPE_ANY
  if (coverage <= 0.0) discard;
#endif
  o_color = vec4(v_color.rgb, v_color.a * coverage);
#endif
}
)";

// Instances: pos, size, uv0, uv1, shade_a (min_alpha, ratio, fade_min, columns), shade_b
// (scroll). The fade eases the oldest raster columns out. Built also with OVER (see below).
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
const vec2 corners[4] = vec2[4](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1));  // a strip
void main() {
  vec2 corner = corners[gl_VertexID];
  vec2 pixel = i_pos + corner * i_size;
  gl_Position = vec4(pixel.x / screen.x * 2.0 - 1.0, 1.0 - pixel.y / screen.y * 2.0, 0.0, 1.0);
  v_uv = i_uv0 + (i_uv1 - i_uv0) * corner;
  v_shade_a = i_shade_a;
  v_shade_b = i_shade_b;
}
)";

// Alpha is first pulled towards min_alpha by ratio and clamped, then multiplied by the fade, so a
// faded texel can end below min_alpha. With min_alpha 0.2, ratio 0.5 and texel alpha 0.6, the
// first step gives 0.4. With 5 columns and scroll 1, denom is 5 and t equals v_uv.x; halfway
// across, s = 0.5, and fade_min 0.2 gives a fade of 0.2 + 0.8 * 0.25 = 0.4, so alpha is 0.16.
// Ratio 1 with fade_min 1 leaves the texel's alpha as it is. The lower bounds on columns and denom
// keep the division finite for a single column or none.
const char* const kTextureFragmentShader = R"(#version 330 core
in vec2 v_uv;
flat in vec4 v_shade_a;
flat in vec4 v_shade_b;
uniform sampler2D image;
#ifdef OVER
// Over an opaque fill of this colour (linear): the blend is made here, the pixel written whole.
uniform vec3 under;
#endif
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
#ifdef OVER
  o_color = vec4(texel.rgb * alpha + under * (1.0 - alpha), 1.0);  // the blend's own sum
#else
  o_color = vec4(texel.rgb, alpha);
#endif
}
)";

}  // namespace korvid::ui::render
