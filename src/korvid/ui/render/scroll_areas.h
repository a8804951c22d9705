// Parts of a window whose content moves up or down as a whole (a list whose rows move down when
// a new one comes on top). A frame moves the pixels the kept picture holds there instead of
// drawing them again, and draws only what the move does not bring: the draws wholly inside an
// area are hashed in the content's own tiles (which move with it), every other draw that reaches
// the area is drawn again where it is and where the move took its old pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvid/ui/render/damage.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {

// What a frame kept of one area: where it stood, where its content stood and the content's
// tile hashes (rows of columns from `first_row`, in content pixels), and the boxes other draws
// painted inside it.
struct ScrollAreaKept {
  PixelBox box;
  double origin_px = 0;
  std::int64_t first_row = 0;
  int rows = 0, cols = 0;
  std::vector<std::uint64_t> hashes;
  std::vector<PixelBox> foreign;
};

// A move of the kept picture inside `box` by `dy` physical pixels (down when positive).
struct ScrollMove {
  PixelBox box;
  int dy = 0;
};

// One copy of a move made inside the picture itself: `rows` rows from screen row `from` to `to`.
struct RowCopy {
  int from = 0, to = 0, rows = 0;
  friend bool operator==(const RowCopy&, const RowCopy&) = default;
};
// A move of rows [y0, y1) by `dy` as copies within the same picture, in the order to make them:
// none reads rows an earlier one wrote, and none overlaps itself (a copy within one picture must
// not), so each is at most |dy| rows.
std::vector<RowCopy> move_row_copies(int y0, int y1, int dy);

class ScrollFrame {
 public:
  // Starts a frame of the draw list's areas against the areas the kept picture holds.
  void begin(std::span<const ScrollArea> areas, float scale, int width, int height,
             std::span<const ScrollAreaKept> kept);
  bool empty() const { return now_.empty(); }

  // A rect of the main pass: true when it lies wholly inside an area and is hashed there (not in
  // the window's tiles); else `hash` gets what the window's tiles should take.
  bool take_rect(const RectInstance& r, const PixelBox& px, std::uint64_t& hash, bool overlay);
  // A glyph run: `moved` hashes its quads with the content's origin taken off (none when the
  // quads are not at hand); the same contract as take_rect.
  template <class Moved>
  bool take_run(const PixelBox& px, std::uint64_t& hash, bool overlay, Moved&& moved) {
    const int a = inside(px);
    if (a >= 0 && !overlay) {
      if (auto h = moved(now_[a].origin)) {
        add_region(a, px, *h);
        return true;
      }
    }
    note_foreign(px, hash, false);
    return false;
  }
  // Any other draw (an image) that reaches an area.
  void add_foreign(const PixelBox& px) {
    std::uint64_t unused = 0;
    note_foreign(px, unused, false);
  }

  // Marks in `tiles` what the moves do not bring: changed content tiles, the rows a move opens,
  // other draws' pixels old and new, and the whole of an area with no move from the kept one.
  void force_damage(DamageTiles& tiles) const;
  // The moves to make on the kept picture before drawing.
  std::vector<ScrollMove> moves() const;
  // What the next frame compares against, once this one is on the screen.
  std::vector<ScrollAreaKept> kept() const;

 private:
  // What the next frame keeps of it, and what this frame needs besides.
  struct Area : ScrollAreaKept {
    ClipRect area;  // logical pixels, as the draw list gave it
    float origin = 0;
    std::uint64_t regions = 0, foreigns = 0;  // draws of each kind so far, for their order
    const ScrollAreaKept* before = nullptr;   // the same area in the kept picture
    std::optional<int> dy;                    // the move from it, when one can be made
  };
  int inside(const PixelBox& px) const;
  void add_region(int area, const PixelBox& px, std::uint64_t hash);
  void note_foreign(const PixelBox& px, std::uint64_t& hash, bool vertical_uniform);

  std::vector<Area> now_;
  std::vector<PixelBox> gone_;  // kept areas this frame has not
};

// Content coordinate `y - origin`, exact.
double content_y(float y, float origin);

}  // namespace korvid::ui::render
