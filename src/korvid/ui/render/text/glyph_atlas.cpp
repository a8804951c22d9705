/*
 * Packs greyscale glyph images into one square sheet and keeps measured text widths across frames.
 * A glyph lookup returns the stored entry, or rasterises through FreeType, copies the image onto
 * the current shelf and widens the range of dirty rows. A null result means the sheet has no room;
 * text_prepare_frame then resets it, at the same size if entries of other frames can go, else
 * larger, and builds its quads again.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvid/ui/render/text/text_engine.h"

namespace korvid::ui::render {

void GlyphAtlas::reset(int size) {
  size_ = size;
  pixels_.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  shelf_x_ = shelf_y_ = shelf_h_ = 0;
  entries_.clear();
  dirty_y0 = 0;
  dirty_y1 = 0;
  reallocated = true;
  // build_pass compares this number and drops its kept quads, whose texture coordinates belong to
  // the old contents.
  ++generation;
}

bool GlyphAtlas::has_stale(std::uint64_t frame) const {
  for (const auto& [k, e] : entries_)
    if (e.used_frame != frame) return true;
  return false;
}

const GlyphAtlas::Entry* GlyphAtlas::get(FontDb& db, const Key& key, float px, std::uint64_t frame) {
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second.used_frame = frame;
    return &it->second;
  }
  Entry e;
  e.used_frame = frame;
  if (auto img = glyph_rasterize(db, key, px); img && img->width > 0 && img->height > 0) {
    int w = img->width, h = img->height;
    // Each glyph takes one blank pixel more to the right and below. A failure stores nothing, so
    // the next lookup tries again.
    if (w + 1 > size_ || h + 1 > size_) return nullptr;
    if (shelf_x_ + w + 1 > size_) {
      shelf_y_ += shelf_h_;
      shelf_x_ = 0;
      shelf_h_ = 0;
    }
    if (shelf_y_ + h + 1 > size_) return nullptr;
    for (int row = 0; row < h; ++row) {
      std::memcpy(&pixels_[static_cast<std::size_t>(shelf_y_ + row) * static_cast<std::size_t>(size_) +
                           static_cast<std::size_t>(shelf_x_)],
                  img->buffer + static_cast<std::ptrdiff_t>(row) * img->pitch, static_cast<std::size_t>(w));
    }
    e.x = static_cast<std::uint16_t>(shelf_x_);
    e.y = static_cast<std::uint16_t>(shelf_y_);
    e.w = static_cast<std::uint16_t>(w);
    e.h = static_cast<std::uint16_t>(h);
    e.left = static_cast<std::int16_t>(img->left);
    e.top = static_cast<std::int16_t>(img->top);
    if (dirty_y1 <= dirty_y0) {
      dirty_y0 = shelf_y_;
      dirty_y1 = shelf_y_ + h;
    } else {
      dirty_y0 = std::min(dirty_y0, shelf_y_);
      dirty_y1 = std::max(dirty_y1, shelf_y_ + h);
    }
    shelf_x_ += w + 1;
    shelf_h_ = std::max(shelf_h_, h + 1);
  }
  // A glyph without pixels, such as a space, is stored with zero size: it takes no room and is not
  // rasterised again.
  return &entries_.emplace(key, e).first->second;
}

// The image borrows the buffer of the face's glyph slot, so it must be used before the next load
// on that face.
std::optional<GlyphImage> glyph_rasterize(FontDb& db, const GlyphAtlas::Key& key, float px) {
  FontFace& face = db.face(key.face);
  if (face.current_px != px) {
    FT_Set_Char_Size(face.ft, 0, static_cast<FT_F26Dot6>(std::lround(px * 64.0f)), 72, 72);
    face.current_px = px;
  }
  // In 26.6 fixed point: with four bins, bin 3 would shift the outline by 3 * 64 / 4 = 48, three
  // quarters of a pixel.
  FT_Vector delta{static_cast<FT_Pos>(key.subpixel * 64 / GlyphAtlas::kSubpixelBins), 0};
  FT_Set_Transform(face.ft, nullptr, &delta);
  std::optional<GlyphImage> out;
  if (FT_Load_Glyph(face.ft, key.glyph, FT_LOAD_TARGET_LIGHT) == 0 &&
      FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_GlyphSlot slot = face.ft->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
      out = GlyphImage{slot->bitmap_left, slot->bitmap_top, static_cast<int>(bm.width), static_cast<int>(bm.rows),
                       bm.buffer, bm.pitch};
  }
  FT_Set_Transform(face.ft, nullptr, nullptr);
  return out;
}

const float* WidthCache::find(std::uint64_t key) {
  if (auto it = young_.find(key); it != young_.end()) return &it->second;
  if (auto it = old_.find(key); it != old_.end()) {
    // Copied first, because put may rotate the maps and invalidate the iterator.
    float w = it->second;
    put(key, w);  // still in use: keep it through the next rotation
    return &young_.find(key)->second;
  }
  return nullptr;
}

void WidthCache::put(std::uint64_t key, float width) {
  // A width not asked for again survives one rotation in old_ and is gone after the second.
  if (young_.size() >= kGenerationSize) {
    old_ = std::move(young_);
    young_.clear();
  }
  young_[key] = width;
}

}  // namespace korvid::ui::render
