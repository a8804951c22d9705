// The two own pipelines of every window: rect shapes and textured images. GL names are kept
// as plain integers so this header needs no GL include.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvid/ui/render/draw_list.h"
#include "korvid/util/result.h"

namespace korvid::ui::render {

struct GpuContext;

inline constexpr std::uint64_t kRectInitialCapacity = 1024;
inline constexpr std::uint64_t kTextureInitialCapacity = 16;

// One instance buffer with its vertex layout.
struct InstanceBuffer {
  std::uint32_t vao = 0;
  std::uint32_t buffer = 0;
  std::uint32_t indices = 0;  // rects: the two triangles of each quad (see rect_buffer_upload)
  std::uint64_t capacity = 0;  // instances it holds
  std::uint64_t replaced = 0;  // times it grew (tests, logs)
};

struct RectPipeline {
  std::uint32_t program = 0;
  std::uint32_t uniforms = 0;  // "rect uniforms": screen size, 8 zero bytes
  InstanceBuffer main;         // "rect vertex buffer (main)"
  InstanceBuffer overlay;      // "rect vertex buffer (overlay)"
  RectPipeline() = default;
  RectPipeline(RectPipeline&&) noexcept;
  RectPipeline& operator=(RectPipeline&&) noexcept;
  ~RectPipeline();
};

struct TexturePipeline {
  std::uint32_t program = 0;
  std::uint32_t over_program = 0;  // an image over an opaque fill of a known colour, unblended
  std::int32_t under_location = -1;
  std::uint32_t uniforms = 0;  // "texture uniforms"
  std::uint32_t sampler = 0;   // "texture sampler": nearest, clamp to edge
  InstanceBuffer buffer;       // "texture vertex buffer"
  TexturePipeline() = default;
  TexturePipeline(TexturePipeline&&) noexcept;
  TexturePipeline& operator=(TexturePipeline&&) noexcept;
  ~TexturePipeline();
};

// The GPU copy of one heatmap raster.
struct MapTexture {
  std::uint64_t version = 0;
  std::uint32_t texture = 0;  // "heatmap map texture", sRGB RGBA8
  std::uint32_t width = 0, height = 0;
  MapTexture() = default;
  MapTexture(MapTexture&&) noexcept;
  MapTexture& operator=(MapTexture&&) = delete;
  ~MapTexture();
};

// Need the shared GL context current.
Result<RectPipeline> rect_pipeline_new(const GpuContext& gpu);
Result<TexturePipeline> texture_pipeline_new(const GpuContext& gpu);

// Writes the 16-byte uniform block (screen size, then zeros).
void pipeline_write_uniforms(std::uint32_t uniform_buffer, float width, float height);

// Uploads instances, first growing the buffer to the next power of two when they do not fit.
void rect_buffer_upload(InstanceBuffer& buf, std::span<const RectInstance> instances, const char* label);
void texture_vertex_buffer_grow(TexturePipeline& tp, std::span<const TextureInstance> instances);

// Record draws into the bound framebuffer. With `under` (a linear colour) the image lies wholly
// over an opaque fill of that colour: it is blended over it in the shader and written unblended.
void draw_texture_instance(const TexturePipeline& tp, const MapTexture& tex, std::uint64_t index,
                           const float* under = nullptr);

// A texture for width x height RGBA pixels, reusing `previous` when its size matches; none
// for an empty raster or pixels of another length.
std::optional<MapTexture> heatmap_map_texture_update(const TexturePipeline& tp, std::uint32_t width,
                                                     std::uint32_t height, std::uint64_t version,
                                                     std::span<const std::uint8_t> pixels,
                                                     std::optional<MapTexture> previous);

}  // namespace korvid::ui::render
