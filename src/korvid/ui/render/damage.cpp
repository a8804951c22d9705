/*
 * Finds the parts of a window that need redrawing by comparing per-tile hashes of two frames.
 * begin() sizes the grid and zeroes its hashes, add() chains a draw's hash into the tiles under
 * its pixel box, and changed() compares the result with the hashes kept by the last commit().
 * begin() has to open the frame because it clears the hashes and the forced marks, and commit()
 * has to close it because it swaps the frame's hashes away. The free functions supply pixel boxes,
 * counts of shaded pixels and hashes of raw bytes.
 */
#include "korvid/ui/render/damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvid::ui::render {

namespace {

// Each step can be undone (the multipliers are odd), so two different inputs never give the same
// output.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Joins the two boxes whose union adds the least area until at most `max` remain.
void merge_down(std::vector<PixelBox>& boxes, std::size_t max) {
  // A max of 0 counts as 1, so a change is never merged down to no box at all.
  while (boxes.size() > std::max<std::size_t>(max, 1)) {
    std::size_t bi = 0, bj = 1;
    long long best = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        long long extra = box_union(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
        if (best < 0 || extra < best) best = extra, bi = i, bj = j;
      }
    boxes[bi] = box_union(boxes[bi], boxes[bj]);
    // bj is greater than bi, so the erase leaves the merged box at bi where it is.
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
  }
}

}  // namespace

PixelBox box_union(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Only the tile's side is multiplied; a plain sum would give the same hash for two draws in either
// order.
std::uint64_t damage_chain(std::uint64_t tile, std::uint64_t draw) { return mix(tile * 0x9e3779b97f4a7c15ull + draw); }

std::uint64_t damage_hash(const void* bytes, std::size_t n, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  // The length goes into the start value because the tail below is padded with zeros: one zero
  // byte and no bytes at all would otherwise hash alike.
  std::uint64_t h = mix(seed ^ (n * 0x9e3779b97f4a7c15ull));
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t w;
    // memcpy reads the word at any alignment. The word has the machine's byte order, so hashes
    // compare only between machines of the same order.
    std::memcpy(&w, p, 8);
    h = (h ^ mix(w)) * 0x100000001b3ull;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return mix(h ^ tail);
}

PixelBox draw_pixel_box(float x0, float y0, float x1, float y1, float scale, int width, int height) {
  const PixelBox all{0, 0, width, height};
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(scale))
    return all;
  const double lx = std::min(x0, x1) * static_cast<double>(scale), hx = std::max(x0, x1) * static_cast<double>(scale);
  const double ly = std::min(y0, y1) * static_cast<double>(scale), hy = std::max(y0, y1) * static_cast<double>(scale);
  // Clamps while still a double, since casting a value outside int's range is undefined. A box
  // wholly outside the window collapses to an empty one, which add() ignores.
  auto clampi = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  // At scale 1.5, x from 10.2 to 20.5 becomes 15.3 to 30.75, which gives pixels 14 up to 32.
  return {clampi(std::floor(lx) - 1, width), clampi(std::floor(ly) - 1, height), clampi(std::ceil(hx) + 1, width),
          clampi(std::ceil(hy) + 1, height)};
}

namespace {

// Pixels i of [lo, hi) (physical) whose centres i + 0.5 lie in [a, b) times the scale.
long long centres_in(float a, float b, int lo, int hi, float scale) {
  // The first centre at or after a * scale belongs to pixel ceil(a * scale - 0.5). For 1 to 3 at
  // scale 1.5 this gives 1 and 4, so pixels 1, 2 and 3. Quads that share an edge never count a
  // pixel twice.
  const double from = std::ceil(static_cast<double>(a) * scale - 0.5), to = std::ceil(static_cast<double>(b) * scale - 0.5);
  if (!(from < to)) return 0;  // NaN too
  const double c0 = std::max(from, static_cast<double>(lo)), c1 = std::min(to, static_cast<double>(hi));
  return c1 > c0 ? static_cast<long long>(c1 - c0) : 0;
}

}  // namespace

std::uint64_t quad_pixels(float x0, float y0, float x1, float y1, const PixelBox& box, float scale) {
  return static_cast<std::uint64_t>(centres_in(std::fmin(x0, x1), std::fmax(x0, x1), box.x0, box.x1, scale) *
                                    centres_in(std::fmin(y0, y1), std::fmax(y0, y1), box.y0, box.y1, scale));
}

void DamageTiles::begin(std::uint32_t width, std::uint32_t height, float scale) {
  width_ = width;
  height_ = height;
  scale_ = scale;
  // Rounds up so that a partial tile covers the rest: a width of 100 gives 4 columns, the last one
  // 4 pixels wide.
  cols_ = static_cast<int>((width + kTile - 1) / kTile);
  rows_ = static_cast<int>((height + kTile - 1) / kTile);
  tiles_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), 0);
  forced_.assign(tiles_.size(), 0);
}

void DamageTiles::force(const PixelBox& px) {
  // Unlike add(), this accepts boxes that reach outside the window and cuts them to it.
  const PixelBox b{std::max(px.x0, 0), std::max(px.y0, 0), std::min(px.x1, static_cast<int>(width_)),
                   std::min(px.y1, static_cast<int>(height_))};
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  for (int y = b.y0 / kTile; y <= (b.y1 - 1) / kTile; ++y)
    for (int x = b.x0 / kTile; x <= (b.x1 - 1) / kTile; ++x)
      forced_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(x)] = 1;
}

PixelBox DamageTiles::pixels(float x0, float y0, float x1, float y1) const {
  return draw_pixel_box(x0, y0, x1, y1, scale_, static_cast<int>(width_), static_cast<int>(height_));
}

// px must already lie inside the window, as pixels() ensures; the tile indices are not checked
// here.
void DamageTiles::add(const PixelBox& px, std::uint64_t hash) {
  if (px.x0 >= px.x1 || px.y0 >= px.y1) return;
  // x1 is past the last pixel, hence the - 1: pixels 30 to 65 reach columns 0 to 2, and a box
  // ending at 32 stays out of column 1.
  const int tx1 = (px.x1 - 1) / kTile + 1, ty1 = (px.y1 - 1) / kTile + 1;
  for (int y = px.y0 / kTile; y < ty1; ++y) {
    std::uint64_t* row = tiles_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_);
    for (int x = px.x0 / kTile; x < tx1; ++x) row[x] = damage_chain(row[x], hash);
  }
}

void DamageTiles::add_everywhere(std::uint64_t hash) {
  for (std::uint64_t& t : tiles_) t = damage_chain(t, hash);
}

std::vector<PixelBox> DamageTiles::changed(std::size_t max_boxes) const {
  const int w = static_cast<int>(width_), h = static_cast<int>(height_);
  if (!kept_valid_ || kept_width_ != width_ || kept_height_ != height_ || kept_.size() != tiles_.size())
    return {PixelBox{0, 0, w, h}};
  // Runs of changed tiles per row, joined with the run of the row above when they span the same columns.
  std::vector<PixelBox> boxes;
  // Indices into boxes, not pointers, because push_back may move the elements. open holds the
  // boxes that reach the row above.
  std::vector<std::size_t> open, next_open;
  for (int y = 0; y < rows_; ++y) {
    next_open.clear();
    for (int x = 0; x < cols_;) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(x);
      auto differs = [&](std::size_t j) { return forced_[j] != 0 || tiles_[j] != kept_[j]; };
      if (!differs(i)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < cols_ && differs(i + static_cast<std::size_t>(end - x))) ++end;
      // Both ends must match: columns 2 to 5 in two rows make one box, while 2 to 6 below 2 to 5
      // starts another.
      auto above = std::find_if(open.begin(), open.end(), [&](std::size_t b) { return boxes[b].x0 == x && boxes[b].x1 == end; });
      if (above != open.end()) {
        boxes[*above].y1 = y + 1;
        next_open.push_back(*above);
      } else {
        boxes.push_back({x, y, end, y + 1});
        next_open.push_back(boxes.size() - 1);
      }
      x = end;
    }
    open.swap(next_open);
  }
  merge_down(boxes, max_boxes);
  // Boxes are in tiles up to here; the last column and row are cut at the window's edge.
  for (PixelBox& b : boxes)
    b = {b.x0 * kTile, b.y0 * kTile, std::min(b.x1 * kTile, w), std::min(b.y1 * kTile, h)};
  return boxes;
}

void DamageTiles::commit() {
  // The swap leaves the older frame's hashes in tiles_, so changed() means nothing again until
  // begin() and the draws of the next frame have run.
  kept_.swap(tiles_);
  kept_width_ = width_;
  kept_height_ = height_;
  kept_valid_ = true;
}

}  // namespace korvid::ui::render
