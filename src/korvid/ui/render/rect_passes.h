// The rect shader split by what an instance needs, so that plain fills (most of a frame's
// pixels) run neither the outline maths nor blending, and the order in which a frame's rects
// go through those passes.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvid/ui/render/damage.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/pipelines.h"

namespace korvid::ui::render {

//   Solid: an opaque plain rect, written without blending; Plain: a translucent plain rect;
//   Ellipse, Capsule: those shapes with their coverage ramps;
//   a rounded box draws in two parts: InnerSolid or InnerPlain, the whole pixels inside its
//   outline, as a plain rect, then RoundedBands, the four bands around them with the ramp.
enum class RectPass : std::uint8_t { Solid, Plain, Ellipse, Capsule, RoundedBands, InnerSolid, InnerPlain };
inline constexpr std::size_t kRectPassCount = 7;

// One draw call of consecutive instances of a plan's `ordered` list through one pass.
struct RectDraw {
  RectPass pass = RectPass::Solid;
  std::uint64_t first = 0, count = 0;
  friend bool operator==(const RectDraw&, const RectDraw&) = default;
};

// A frame's rects in draw-call order. An instance may move before earlier ones of another
// pass only when their quads share no pixel, so the picture is the one of the list's order;
// a rounded box appears twice, once per part.
struct RectPlan {
  std::vector<RectInstance> ordered;
  std::vector<RectDraw> draws;
  void clear() {
    ordered.clear();
    draws.clear();
  }
};

// Appends the draws of items[first, first + count) to the plan, after its earlier draws.
void rect_plan_append(RectPlan& plan, std::span<const RectInstance> items, std::uint64_t first, std::uint64_t count);

// A rounded box whose outline lies wholly outside `box` (physical pixels; the instance in logical
// pixels times `scale`): there it is its inner part, a plain fill of its colour. None otherwise.
std::optional<RectInstance> rect_rounded_as_fill(const RectInstance& r, const PixelBox& box, float scale);

// The colour (linear) of the opaque fill an image with quad (x0, y0)-(x1, y1) queued before
// items[at] lies wholly on: the last of items[from, at) whose quad shares a pixel with it, when
// that is a fill whose whole pixels hold the quad, of sRGB levels (what the target holds of it
// is then the colour itself). `none` when another rect lies between or nothing is found within
// a bounded look back; `below` (when given) when no rect of items[from, at) touches the quad.
std::optional<std::array<float, 3>> rect_fill_under(std::span<const RectInstance> items, std::uint64_t from,
                                                    std::uint64_t at, const float quad[4],
                                                    std::optional<std::array<float, 3>> below);

// A rect that draws nothing and hides what is under its whole pixels: an image written
// unblended there.
RectInstance rect_cover_only(const float quad[4]);

// How many of the list's first rects are opaque plain fills covering the whole target (w, h):
// the clear can paint them, with the colour of the last of them (linear RGBA) in `color`.
std::uint64_t rect_leading_cover(std::span<const RectInstance> items, float w, float h, float color[4]);

// The pixels a draw of the plan's `ordered` list shades inside `box` (physical pixels; the
// instances are in logical pixels times `scale`): those whose centres its triangles cover.
std::uint64_t rect_draw_pixels(std::span<const RectInstance> ordered, const RectDraw& draw, const PixelBox& box,
                               float scale);

// What draws in a row leave bound, so that each sets only what changes, and how many draws and
// program switches they made (a software rasteriser copies its whole shading state into the
// frame at each new program). After any other GL draw, invalidate(): blending is known on then.
struct RectDrawState {
  std::optional<std::uint32_t> programs_of;  // the pipeline whose pass programs `programs` holds
  std::array<std::uint32_t, kRectPassCount + 2> programs{};
  const InstanceBuffer* pointed = nullptr;  // the buffer the corner attributes point at
  std::uint32_t program = 0, uniforms = 0;
  bool blending = true;
  std::uint64_t draws = 0, switches = 0;
  void invalidate() {
    pointed = nullptr;
    program = uniforms = 0;
    blending = true;
  }
};

// Records the draws into the bound framebuffer, from a buffer holding the plan's `ordered`
// list, from what `state` says is bound; the VAO, the program and blending stay as the last draw
// left them. With `srgb_bytes` the opaque passes give their colours as the sRGB bytes, for a
// target whose sRGB encoding is switched off (an opaque pixel is then written as is, which a
// software rasteriser does far faster). Needs the shared GL context current.
void draw_rect_plan(const RectPipeline& rp, const InstanceBuffer& buf, std::span<const RectDraw> draws, bool srgb_bytes,
                    RectDrawState& state);

}  // namespace korvid::ui::render
