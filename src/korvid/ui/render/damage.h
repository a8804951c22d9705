// Which parts of a window a frame changes. The window is cut into square tiles of physical
// pixels; each tile keeps a hash of the draws that reach it, in drawing order. A draw's pixels
// depend only on its own record and on what lies under it, so a tile whose hash is the one of
// the frame on the screen shows the same pixels again, and only the other tiles need drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvid::ui::render {

// Physical pixels, origin top-left; x1 and y1 are past the last pixel.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  long long area() const { return static_cast<long long>(x1 - x0) * (y1 - y0); }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// The smallest box holding both.
PixelBox box_union(const PixelBox& a, const PixelBox& b);

std::uint64_t damage_hash(const void* bytes, std::size_t n, std::uint64_t seed);
// A tile's hash after one more draw: order matters, the same draws in another order may paint
// other pixels.
std::uint64_t damage_chain(std::uint64_t tile, std::uint64_t draw);

// The pixels a draw may touch, from its logical box (either corner first) and the
// logical-to-physical scale, with a pixel of margin; everything for a box that is not finite.
PixelBox draw_pixel_box(float x0, float y0, float x1, float y1, float scale, int width, int height);

// The pixels of `box` whose centres the quad (x0, y0)-(x1, y1), in logical pixels times `scale`,
// covers: what a draw of it shades there.
std::uint64_t quad_pixels(float x0, float y0, float x1, float y1, const PixelBox& box, float scale);

class DamageTiles {
 public:
  static constexpr int kTile = 32;

  // Starts a frame of width x height physical pixels whose draws come in logical pixels
  // times `scale`.
  void begin(std::uint32_t width, std::uint32_t height, float scale);
  // The pixels a draw of this logical box may touch in the frame begun.
  PixelBox pixels(float x0, float y0, float x1, float y1) const;
  // One draw over at most `px` (from pixels()); `hash` stands for all that decides its pixels.
  void add(const PixelBox& px, std::uint64_t hash);
  void add(float x0, float y0, float x1, float y1, std::uint64_t hash) { add(pixels(x0, y0, x1, y1), hash); }
  // A draw over the whole window (the clear).
  void add_everywhere(std::uint64_t hash);
  // The tiles `px` reaches are drawn again whatever their hashes say.
  void force(const PixelBox& px);
  // Whether a draw over `px` reaches `box`.
  static bool reaches(const PixelBox& px, const PixelBox& box) {
    return px.x0 < box.x1 && box.x0 < px.x1 && px.y0 < box.y1 && box.y0 < px.y1;
  }

  // What the frame begun changes against the kept one, in at most `max_boxes` boxes: none when
  // it changes nothing, the whole window when no frame of this size is kept.
  std::vector<PixelBox> changed(std::size_t max_boxes) const;
  // The frame begun is the one on the screen now.
  void commit();
  // The kept picture is gone (a new target, a lost surface, a failed draw).
  void forget() { kept_valid_ = false; }

 private:
  std::uint32_t width_ = 0, height_ = 0, kept_width_ = 0, kept_height_ = 0;
  int cols_ = 0, rows_ = 0;
  float scale_ = 1;
  bool kept_valid_ = false;
  std::vector<std::uint64_t> tiles_, kept_;
  std::vector<std::uint8_t> forced_;
};

}  // namespace korvid::ui::render
