#include "korvid/ui/render/scroll_areas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvid::ui::render {

namespace {

constexpr int kTile = DamageTiles::kTile;
constexpr std::uint64_t kBucketSeed = 0x7363726fu;

bool overlaps(const PixelBox& a, const PixelBox& b) { return DamageTiles::reaches(a, b); }

PixelBox meet(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::int64_t floor_div(double v) { return static_cast<std::int64_t>(std::floor(v / kTile)); }

}  // namespace

// A double holds the difference of two floats exactly: equal ones at two origins are the same
// place, moved by the origins' difference.
std::vector<RowCopy> move_row_copies(int y0, int y1, int dy) {
  std::vector<RowCopy> out;
  const int d = std::abs(dy);
  if (dy == 0 || y1 - y0 <= d) return out;
  if (dy > 0) {  // down: from the bottom up, so that no copy reads rows already written
    for (int end = y1; end > y0 + d;) {
      const int start = std::max(y0 + d, end - d);
      out.push_back(RowCopy{start - d, start, end - start});
      end = start;
    }
  } else {
    for (int start = y0; start < y1 - d;) {
      const int end = std::min(y1 - d, start + d);
      out.push_back(RowCopy{start + d, start, end - start});
      start = end;
    }
  }
  return out;
}

double content_y(float y, float origin) { return static_cast<double>(y) - static_cast<double>(origin); }

namespace {

// The hash of a record whose vertical coordinates (zeroed in it) are `ys`, in content coordinates.
std::uint64_t moved_hash(const void* record, std::size_t n, std::span<const double> ys, std::uint64_t seed) {
  return damage_hash(ys.data(), ys.size_bytes(), damage_hash(record, n, seed));
}

// The hash of a rect's record with `origin` taken off its vertical coordinates: equal for the
// same rect moved by the origin's change.
std::uint64_t moved_rect_hash(const RectInstance& r, float origin, std::uint64_t seed) {
  RectInstance m = r;
  double ys[2] = {content_y(r.pos[1], origin), 0};
  m.pos[1] = 0;
  const float mode = r.shape[0];
  if (mode > 1.5f && mode < 2.5f) {  // a capsule's size is its other end point
    ys[1] = content_y(r.size[1], origin);
    m.size[1] = 0;
  }
  return moved_hash(&m, sizeof m, ys, seed);
}

}  // namespace

void ScrollFrame::begin(std::span<const ScrollArea> areas, float scale, int width, int height,
                        std::span<const ScrollAreaKept> kept) {
  now_.clear();
  gone_.clear();
  for (const ScrollArea& s : areas) {
    if (!std::isfinite(s.origin) || !std::isfinite(s.area.x0) || !std::isfinite(s.area.y0) ||
        !std::isfinite(s.area.x1) || !std::isfinite(s.area.y1))
      continue;
    // As the draws' own boxes are taken, margin included: a draw that fills the area lies inside.
    const PixelBox box = draw_pixel_box(s.area.x0, s.area.y0, s.area.x1, s.area.y1, scale, width, height);
    if (box.x1 - box.x0 < kTile || box.y1 - box.y0 < kTile) continue;
    // Areas that overlap would move each other's pixels: the first keeps its place.
    if (std::any_of(now_.begin(), now_.end(), [&](const Area& a) { return overlaps(a.box, box); })) continue;
    Area a;
    a.area = s.area;
    a.box = box;
    a.origin = s.origin;
    a.origin_px = static_cast<double>(s.origin) * scale;
    a.first_row = floor_div(box.y0 - a.origin_px);
    a.rows = static_cast<int>(floor_div(box.y1 - 1 - a.origin_px) - a.first_row + 1);
    a.cols = (box.x1 - box.x0 + kTile - 1) / kTile;
    a.hashes.assign(static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(a.cols), kBucketSeed);
    for (const ScrollAreaKept& k : kept)
      if (k.box == box && k.cols == a.cols) a.before = &k;
    if (a.before) {
      const double d = a.origin_px - a.before->origin_px;
      const double r = std::round(d);
      if (std::abs(d - r) < 1e-3 && std::abs(r) < box.y1 - box.y0) a.dy = static_cast<int>(r);
    }
    now_.push_back(std::move(a));
  }
  // A kept area gone from this frame: its draws were in no tile of the window.
  for (const ScrollAreaKept& k : kept)
    if (std::none_of(now_.begin(), now_.end(), [&](const Area& a) { return a.before == &k; })) gone_.push_back(k.box);
}

int ScrollFrame::inside(const PixelBox& px) const {
  for (std::size_t i = 0; i < now_.size(); ++i) {
    const PixelBox& b = now_[i].box;
    if (px.x0 >= b.x0 && px.y0 >= b.y0 && px.x1 <= b.x1 && px.y1 <= b.y1 && px.x0 < px.x1 && px.y0 < px.y1)
      return static_cast<int>(i);
  }
  return -1;
}

void ScrollFrame::add_region(int index, const PixelBox& px, std::uint64_t hash) {
  Area& a = now_[static_cast<std::size_t>(index)];
  // The other draws that came before it decide what lies under it.
  const std::uint64_t h = damage_chain(hash, a.foreigns);
  const std::int64_t r0 = floor_div(px.y0 - a.origin_px) - a.first_row;
  const std::int64_t r1 = floor_div(px.y1 - 1 - a.origin_px) - a.first_row;
  const int c0 = (px.x0 - a.box.x0) / kTile, c1 = (px.x1 - 1 - a.box.x0) / kTile;
  for (std::int64_t r = std::max<std::int64_t>(r0, 0); r <= std::min<std::int64_t>(r1, a.rows - 1); ++r)
    for (int c = std::max(c0, 0); c <= std::min(c1, a.cols - 1); ++c) {
      std::uint64_t& t = a.hashes[static_cast<std::size_t>(r) * static_cast<std::size_t>(a.cols) + static_cast<std::size_t>(c)];
      t = damage_chain(t, h);
    }
  ++a.regions;
}

void ScrollFrame::note_foreign(const PixelBox& px, std::uint64_t& hash, bool vertical_uniform) {
  for (Area& a : now_) {
    if (!overlaps(px, a.box)) continue;
    // Which of the area's draws it lies over decides its pixels there.
    hash = damage_chain(hash, a.regions);
    ++a.foreigns;
    if (!vertical_uniform) a.foreign.push_back(meet(px, a.box));
  }
}

bool ScrollFrame::take_rect(const RectInstance& r, const PixelBox& px, std::uint64_t& hash, bool overlay) {
  if (now_.empty()) return false;
  const int a = inside(px);
  if (a >= 0 && !overlay) {
    add_region(a, px, moved_rect_hash(r, now_[static_cast<std::size_t>(a)].origin, 0x6d72u));
    return true;
  }
  // A fill over the area's whole height (a rounded one with its corners above and below it)
  // looks the same on every row of it, so the move keeps its pixels.
  const float mode = r.shape[0];
  const bool box_shaped = !(mode > 0.5f) || mode > 2.5f;
  const float corner = mode > 2.5f ? std::max(r.shape[1], 0.0f) : 0.0f;
  bool uniform = false;
  if (box_shaped && r.size[0] >= 0 && r.size[1] >= 0)
    for (const Area& ar : now_)
      uniform = uniform || (overlaps(px, ar.box) && r.pos[1] + corner <= ar.area.y0 &&
                            r.pos[1] + r.size[1] - corner >= ar.area.y1);
  note_foreign(px, hash, uniform);
  return false;
}

void ScrollFrame::force_damage(DamageTiles& tiles) const {
  for (const PixelBox& g : gone_) tiles.force(g);
  for (const Area& a : now_) {
    if (!a.before || !a.dy) {
      tiles.force(a.box);
      continue;
    }
    const ScrollAreaKept& k = *a.before;
    const int dy = *a.dy;
    // Moved: the rows the move opens, where nothing kept comes, and the box's first and last
    // rows, past the area itself: what fills the area's height need not fill them. An area that
    // stands still keeps every pixel its hashes did not change.
    if (dy > 0) tiles.force({a.box.x0, a.box.y0, a.box.x1, a.box.y0 + dy});
    if (dy < 0) tiles.force({a.box.x0, a.box.y1 + dy, a.box.x1, a.box.y1});
    if (dy != 0) {
      tiles.force({a.box.x0, a.box.y0, a.box.x1, a.box.y0 + 2});
      tiles.force({a.box.x0, a.box.y1 - 2, a.box.x1, a.box.y1});
    }
    for (int r = 0; r < a.rows; ++r) {
      const std::int64_t row = a.first_row + r;
      const bool known = row >= k.first_row && row < k.first_row + k.rows;
      const double top = static_cast<double>(row) * kTile + a.origin_px;
      for (int c = 0; c < a.cols; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(a.cols) + static_cast<std::size_t>(c);
        if (known && a.hashes[i] == k.hashes[static_cast<std::size_t>(row - k.first_row) * static_cast<std::size_t>(k.cols) +
                                             static_cast<std::size_t>(c)])
          continue;
        const PixelBox tile{a.box.x0 + c * kTile, static_cast<int>(std::floor(top)), a.box.x0 + (c + 1) * kTile,
                            static_cast<int>(std::ceil(top + kTile))};
        tiles.force(meet(tile, a.box));
      }
    }
    if (dy == 0) continue;
    // Other draws' pixels: where they are now, and where the move took their old ones.
    for (const PixelBox& f : a.foreign) tiles.force(f);
    for (const PixelBox& f : k.foreign) tiles.force(meet({f.x0, f.y0 + dy, f.x1, f.y1 + dy}, a.box));
  }
}

std::vector<ScrollMove> ScrollFrame::moves() const {
  std::vector<ScrollMove> out;
  for (const Area& a : now_)
    if (a.before && a.dy && *a.dy != 0) out.push_back({a.box, *a.dy});
  return out;
}

std::vector<ScrollAreaKept> ScrollFrame::kept() const {
  std::vector<ScrollAreaKept> out;
  out.reserve(now_.size());
  for (const Area& a : now_) out.push_back(a);
  return out;
}

}  // namespace korvid::ui::render
