// A frame showing every rect shape, a textured image and text in both families and both
// passes, with the pixels it must produce at chosen points. Shared by the offscreen pixel
// test, the screenshot tool and the frame benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::render::demo {

inline constexpr std::uint32_t kWidth = 480;
inline constexpr std::uint32_t kHeight = 320;
inline constexpr PackedRgba kBackground = packed_rgba(18, 20, 26, 255);

struct Scene {
  DrawList main;
  std::vector<RectInstance> overlay;
  std::vector<std::uint8_t> raster;  // 2 x 2 RGBA
  RasterMap rasters;
};

struct Probe {
  const char* what;
  int x, y;
  std::uint8_t r, g, b;
  int tolerance;
};

// Regions where text must (or must not) show.
struct TextRegion {
  const char* what;
  int x0, y0, x1, y1;
};

// Fills `scene` and queues the scene's texts on `text`.
void build(Scene& scene, TextContext& text);
std::vector<Probe> probes();

// sRGB byte of a linear blend of two sRGB bytes: a over b with coverage t.
std::uint8_t blend_srgb(std::uint8_t a, std::uint8_t b, float t);

inline constexpr TextRegion kSansText{"sans text", 28, 112, 300, 136};
inline constexpr TextRegion kMonoText{"mono text", 28, 140, 236, 164};
inline constexpr TextRegion kClippedBeyond{"clipped text beyond its clip", 131, 176, 236, 200};
inline constexpr TextRegion kClippedInside{"clipped text inside its clip", 28, 176, 128, 200};
inline constexpr TextRegion kUnderOverlay{"main text under the overlay", 250, 96, 470, 120};
inline constexpr TextRegion kOverlayText{"overlay text", 250, 128, 470, 152};

}  // namespace korvid::ui::render::demo
