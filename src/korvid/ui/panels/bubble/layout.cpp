/*
 * Turns a content rectangle, a row height and a set of size shares into one BubbleDomLayout, then
 * answers geometric questions about it. bubble_dom_layout replaces bad numbers, places the zones
 * across, then the rows down, and last the work block, which needs the prints zone from the first
 * step and the row pitch from the second. The hit tests, the hover and the order bands read the
 * finished layout and keep no state between calls. The read-out helpers at the end take plain
 * numbers or a smaller view instead of the layout.
 */
#include "korvid/ui/panels/bubble/layout.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/pieces.h"

namespace korvid::ui::panels::bubble {

namespace {

// The lower bound wins: a range with lo above hi gives lo, and so does a NaN v, because both
// comparisons with it fail.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
float share(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? clampf(v, lo, hi) : fallback; }
// Half-open, so two zones that share an edge never both claim the pixel on it; a NaN v is in
// neither.
bool inside(float v, float lo, float hi) { return v >= lo && v < hi; }

// The steps of bubble_dom_layout: the zones across, then the rows down.

void layout_zones(BubbleDomLayout& l, const BubbleLayoutInputs& in, float X, float W, float rh, float ff, float pf,
                  float lf, float qf, bool fs, bool fc, bool pc) {
  // From 480 px the ladder is sized first and the footprint and prints take what is left. Below
  // that all three compete for the width and are shrunk in turn.
  const bool wide = W >= 480;
  float L = 0, f = 0;
  if (wide) {
    // The 62 px are two collapsed stubs of 30 px and the two divider pixels that frame the
    // ladder's first column.
    if (fc && pc) L = std::max(W - 62, 110.0f);
    else if (!fs && pc) L = std::max(W - 32, 110.0f);
    else L = std::min(clampf(lf * W, 110, 300), W * 0.5f);
  } else {
    f = !fs ? 0 : fc ? 30 : clampf(W * ff, 44, 460);
    // One pixel goes to the divider between the ladder columns, and a second to the footprint's
    // divider when it is shown.
    const float avail = std::max(fs ? W - 2 : W - 1, 3.0f);
    float p = pc ? 30 : std::min(std::max(44.0f, pf * W), std::max(avail - 110, 44.0f));
    // The ladder wants 110 px. A shortage is taken from the prints down to 44 px, then from an
    // open footprint down to 44. With W 300 and the default shares, footprint 126 + prints 114 +
    // 110 exceeds 298 by 52, so the prints drop to 62 and the ladder gets exactly 110.
    float excess = f + p + 110 - avail;
    if (excess > 0) {
      const float give = std::min(excess, std::max(p - 44, 0.0f));
      p -= give;
      excess -= give;
      if (excess > 0 && fs && !fc) f -= std::min(excess, std::max(f - 44, 0.0f));
    }
    L = std::max(avail - f - p, 1.0f);
    if (L > 300 && !fc && !pc) L = 300;
    f = std::max(std::min(f, avail - L), 0.0f);
  }
  // The least width of the price column: it follows the row height within 36 to 64 px but takes at
  // most 35% of the ladder.
  const float price0 = std::max(std::min(clampf(rh * 5.5f, 36, 64), L * 0.35f), 1.0f);
  const float vol0 = std::max(L - price0, price0);
  // Both columns keep at least price0, whatever the share says. With a ladder of 270 and 20 px
  // rows, price0 is 64, so a share of 0.42 gives the price 113.4 and the volume 156.6, while the
  // price could not pass 206.
  l.price_w = std::min(std::max(price0, qf * L), vol0);
  l.volume_w = std::max(L - l.price_w, 1.0f);
  if (in.price_side == 0) {
    l.price_x = X + W - l.price_w;
    l.divider_price = l.price_x - 1;
    l.volume_x = l.price_x - 1 - l.volume_w;
  } else {
    l.price_x = X + W - L - 1;
    l.divider_price = l.price_x + l.price_w;
    l.volume_x = l.price_x + l.price_w + 1;
  }
  // The ladder's left edge, whichever column is on that side, so the code that follows need not
  // look at price_side.
  l.divider_ladder = std::min(l.price_x, l.volume_x) - 1;
  float fw = 0;
  l.prints_x = X;
  if (wide) {
    if (fs && !fc && !pc) {
      const float a = std::max(l.divider_ladder - X, 1.0f);
      // Taking 45 px off the space left of the ladder leaves the prints 44 px after the
      // footprint's divider pixel.
      fw = std::min({clampf(ff * W, 160, 460), std::max(a - 45, 160.0f), std::max(a - 1, 160.0f)});
    } else if (fs && !fc) {
      // With the prints collapsed the footprint stretches up to their 30 px stub, within 160 to
      // 460 px, and its share is ignored.
      fw = clampf(l.divider_ladder - 32 - X, 160, 460);
    } else if (fc) {
      fw = 30;
    }
    if (fw > 0) l.prints_x = X + fw + 1;
  } else {
    fw = fs ? f : 0;
    if (fs) l.prints_x = X + fw + 1;
  }
  l.footprint_x = X;
  l.footprint_w = fw;
  l.footprint_col_w = in.footprint_col_w > 0 ? in.footprint_col_w : 0;
  l.prints_w = pc ? 30 : std::max(l.divider_ladder - l.prints_x, 1.0f);
  // Without a footprint the divider sits on the left content edge, so no x inside the content
  // falls before it.
  l.divider_footprint = fs ? X + fw : X;
  l.ladder_right = X + W;
}

void layout_rows(BubbleDomLayout& l, const BubbleLayoutInputs& in, float rh, uint64_t row_count, bool fs, bool fc) {
  l.rows_fit = std::max<uint64_t>(static_cast<uint64_t>(std::floor(l.rows_h / rh)), 1);
  l.rows_used = row_count == 0 ? l.rows_fit : std::max<uint64_t>(std::min(row_count, l.rows_fit), 1);
  // When rows fill the area the pitch stretches to leave no gap: 410 px at a row height of 20 fits
  // 20 rows of 20.5 px. Fewer rows keep the requested height and are centred below. Hit tests must
  // therefore use row_pitch, not the input height.
  l.row_pitch = l.rows_used == l.rows_fit ? l.rows_h / static_cast<float>(l.rows_fit) : rh;
  float b = 0;
  const bool band = fs && !fc, automatic = !(in.footer_h > 0);
  // An automatic band takes up to 36 px but leaves one row. A given height is raised to 30.6 px
  // first, and that minimum holds even where it leaves less than a row.
  if (band) {
    b = automatic ? clampf(l.rows_h - l.row_pitch, 0, 36)
                  : std::min(std::max(in.footer_h, 30.6f), std::max(l.rows_h - l.row_pitch, 30.6f));
  }
  float band_top = l.rows_bottom - b;
  float room = 0;
  if (l.rows_used < l.rows_fit) {
    const float top2 = std::max(l.rows_bottom - b, l.rows_top + 1);
    // Centres a short list in the space above the band, or starts it at the top when it does not
    // fit there.
    l.rows_start_y = l.rows_top + std::max(top2 - l.rows_top - rh * static_cast<float>(l.rows_used), 0.0f) * 0.5f;
    room = top2 - l.rows_start_y;
    l.rows_block_h = rh * static_cast<float>(l.rows_used);
  } else {
    l.rows_start_y = l.rows_top;
    room = l.rows_bottom - b - l.rows_top;
    l.rows_block_h = l.rows_h;
  }
  l.rows_shown = std::min(static_cast<uint64_t>(std::floor(std::max(room / l.row_pitch, 0.0f))), l.rows_used);
  if (band && b > 0) {
    if (automatic && std::fabs(l.rows_start_y - l.rows_top) <= 0.5f) {
      const float need = std::min(std::max(l.rows_h, 1.0f), 30.6f);
      // Gives up rows until the band has the room it needs. In 40 px with a 20 px pitch one row
      // would leave 20 px, so no row is shown and the band takes all 40.
      while (l.rows_shown > 0 &&
             l.rows_bottom - (static_cast<float>(l.rows_shown) * l.row_pitch + l.rows_start_y) < need)
        --l.rows_shown;
      // The band's top snaps to the bottom of the last shown row, so no partial row lies between
      // them. With 410 px and a pitch of 20.5, 18 rows end at 369 and the band grows from 36 to 41
      // px.
      band_top = std::min(static_cast<float>(l.rows_shown) * l.row_pitch + l.rows_start_y, l.rows_bottom);
    } else if (!automatic) {
      l.rows_shown = std::min(
          static_cast<uint64_t>(std::floor(std::max(band_top - l.rows_start_y, 0.0f) / l.row_pitch)), l.rows_fit);
    }
  }
  // With no band this is rows_bottom and the height is 0, which is what switches off the footer
  // hit test.
  l.stats_y = band_top;
  l.stats_h = std::max(l.rows_bottom - l.stats_y, 0.0f);
}

}  // namespace

// Sizes are kept at 1 px or more and a bad row height becomes 20, so a zero-sized content still
// gives a layout without a division by zero.
BubbleDomLayout bubble_dom_layout(const Rect& c, float row_height, const BubbleLayoutInputs& in, uint64_t row_count) {
  BubbleDomLayout l;
  const float X = c.x + 6, Y = c.y + 4;
  const float W = std::max(std::max(c.w, 1.0f) - 12, 1.0f), H = std::max(std::max(c.h, 1.0f) - 8, 1.0f);
  const float rh = std::isfinite(row_height) && row_height > 0 ? row_height : 20;
  const float ff = share(in.footprint_share, 0.12f, 0.72f, 0.42f);
  const float pf = share(in.prints_share, 0.15f, 0.8f, 0.38f);
  const float lf = share(in.ladder_share, 0.12f, 0.45f, 0.27f);
  const float qf = share(in.price_share, 0.25f, 0.75f, 0.42f);
  l.content = {X, Y, W, H};
  const float hh = std::min(H, 18.0f);
  l.header = {X, Y, W, hh};
  // The strip is 18 px high until less than 60 px remain under the header, then shrinks to 30% of
  // the rest.
  const float s = in.status_strip ? clampf((H - hh) * 0.3f, 0, 18) : 0;
  l.status_strip = {X, Y + H - s, W, s};
  l.rows_top = Y + hh;
  l.rows_bottom = Y + H - s;
  l.rows_h = std::max(l.rows_bottom - l.rows_top, 1.0f);

  // Zones across.
  const bool fs = in.show_clusters == 1 || (in.show_clusters == 0 && W >= 480);
  // Collapsing counts only for a footprint that is shown, so a hidden one leaves no stub.
  const bool fc = fs && in.collapse_footprint, pc = in.collapse_prints;
  layout_zones(l, in, X, W, rh, ff, pf, lf, qf, fs, fc, pc);

  // Rows.
  layout_rows(l, in, rh, row_count, fs, fc);

  // Work block.
  float wb = in.work_block_h > 0 ? clampf(in.work_block_h, 60, 400) : 120;
  // The block is dropped unless two whole rows fit above it: at the default 120 px and a 20 px
  // pitch the rows area must be at least 160 px.
  if (l.rows_h < 2 * l.row_pitch + wb) wb = 0;
  l.work_block = {l.prints_x, l.rows_bottom - wb, std::min(clampf(wb * 0.5f, 48, 110), std::max(l.prints_w, 1.0f)), wb};

  l.price_side = in.price_side;
  l.footprint_collapsed = fc;
  l.prints_collapsed = pc;
  l.footprint_shown = fs;
  l.narrow = W < 480;
  return l;
}

// Tests the dividers from left to right, so each test relies on the earlier ones having failed. It
// looks at x alone; the caller checks y.
uint8_t bubble_zone_under(const BubbleDomLayout& l, float x) {
  if (l.footprint_shown && x < l.divider_footprint) return 0;
  if (x < l.divider_ladder) return 1;
  const bool left_of_divider = x < l.divider_price;
  // The volume column is left of the divider unless the price column is.
  return (left_of_divider == (l.price_side == 0)) ? 2 : 3;
}

// Without a set column width, one is derived from the font; the fallback equals the formula at 13
// px.
uint32_t bubble_footprint_columns_visible(const BubbleDomLayout& l, float cluster_font_px, uint32_t footprint_columns) {
  const bool given = l.footprint_col_w > 0;
  float w = l.footprint_col_w;
  if (!given) {
    w = std::isfinite(cluster_font_px) && cluster_font_px > 0 ? clampf(cluster_font_px, 5, 40) * 3.766151f + 2
                                                              : 50.95996f;
  }
  const float n = l.footprint_w / w;
  // A set width is rounded and a derived one floored: 430 px over a set 50 px gives 9 columns,
  // over the derived 50.96 px only 8.
  const float r = given ? std::round(n) : std::floor(n);
  // Limiting to 1e6 before the cast keeps the conversion in range; a non-finite or small ratio
  // gives 1, so callers can divide by the count.
  uint32_t count = std::isfinite(r) && r > 1 ? static_cast<uint32_t>(std::min(r, 1e6f)) : 1;
  const uint32_t cap = footprint_columns >= 1 && footprint_columns <= 9 ? footprint_columns : 10;
  return std::min(count, cap);
}

std::vector<BubbleBandRect> order_band_rects(const BubbleDomLayout& l, const std::vector<BubbleOrderMarker>& m) {
  struct Column {
    float x = 0, w = 0;
  };
  const auto column = [&](uint8_t side) -> Column {
    if (side == 2) {
      const float x = std::min(l.volume_x, l.price_x);
      return {x, std::max(std::max(l.ladder_right, l.volume_x + l.volume_w) - x, 0.0f)};
    }
    // Side 0 is thus the left column and side 1 the right one, wherever the price column is.
    const bool volume = (side == 0) == (l.price_side == 0);
    return volume ? Column{l.volume_x, std::max(l.volume_w, 0.0f)} : Column{l.price_x, std::max(l.price_w, 0.0f)};
  };
  const auto same = [](const Column& a, const Column& b) {
    return std::fabs(a.x - b.x) <= 0.5f && std::fabs(a.w - b.w) <= 0.5f;
  };
  std::vector<BubbleBandRect> out;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].row >= l.rows_used) continue;
    const float t = l.rows_start_y + static_cast<float>(m[i].row) * l.row_pitch;
    // The half pixel absorbs rounding in the last row, whose bottom may land just past
    // rows_bottom.
    if (!(t >= l.rows_start_y - 0.5f && t + l.row_pitch <= l.rows_bottom + 0.5f)) continue;
    const Column c = column(m[i].side);
    size_t n = 0, k = 0;
    for (size_t j = 0; j < m.size(); ++j) {
      if (m[j].row != m[i].row || !same(column(m[j].side), c)) continue;
      // n counts the marker itself, so the division is by at least 1, and k is how many come
      // before it. Three markers in one 20 px row get 6.67 px each, the second starting 6.67 px
      // down.
      ++n;
      if (j < i) ++k;
    }
    const float h = l.row_pitch / static_cast<float>(n);
    // The marker's index is stored because skipped markers make positions in the result differ
    // from those in the input.
    out.push_back({c.x, t + h * static_cast<float>(k), c.w, h, i});
  }
  return out;
}

std::optional<uint64_t> bubble_row_at(const BubbleDomLayout& l, float y) {
  if (!(l.row_pitch > 0) || !inside(y, l.rows_start_y, l.rows_bottom)) return std::nullopt;
  const auto row = static_cast<uint64_t>(std::floor((y - l.rows_start_y) / l.row_pitch));
  if (row >= l.rows_shown) return std::nullopt;
  return row;
}

// The order of the tests is the priority where targets overlap: dividers beat the work block,
// which beats the order bands, which beat the rows. Moving a test changes what a press does there.
BubblePress bubble_press_hit(const BubbleDomLayout& l, float x, float y, uint32_t columns,
                             const std::vector<BubbleBandRect>& bands) {
  using K = BubblePress::Kind;
  const bool body = inside(y, l.rows_top, l.rows_bottom);
  const bool fp_open = l.footprint_shown && !l.footprint_collapsed;
  const float d2 = std::fabs(x - l.divider_price);
  if (body) {
    if (l.footprint_shown && !l.footprint_collapsed && std::fabs(x - l.divider_footprint) <= 6) return {K::Splitter, 0};
    if (!l.prints_collapsed && std::fabs(x - l.divider_ladder) <= 6) return {K::Splitter, 1};
    if (d2 <= 10) return {K::Splitter, 2};
    // Reached only from over 10 to 16 px off the divider, so a near miss of the splitter does not
    // fall through to a row.
    if (d2 <= 16) return {K::DeadBand};
  }
  if (l.stats_h > 0 && fp_open && x >= l.footprint_x && x <= l.footprint_x + l.footprint_w &&
      std::fabs(y - l.stats_y) <= 7)
    return {K::Footer};
  const Rect& b = l.work_block;
  if (b.h > 0 && b.w >= 24 && !l.prints_collapsed && inside(x, b.x, b.x + b.w) && inside(y, b.y, b.y + b.h)) {
    // Six equal strips: the unit on top, then five entries. In a 120 px block, a press 50 px down
    // is floor((50 - 20) / 20), entry 1.
    const float strip = b.h / 6;
    if (y < b.y + strip) return {K::VolumeUnit, x < b.x + 0.6f * b.w ? 0u : 1u};
    const float e = std::floor((y - (b.y + strip)) / strip);
    return {K::VolumeEntry, static_cast<uint64_t>(clampf(e, 0, 4))};
  }
  if (body && columns > 1 && fp_open) {
    const float edge = l.footprint_x + static_cast<float>(columns - 1) * l.footprint_w / static_cast<float>(columns);
    if (std::fabs(x - edge) <= 6) return {K::ColumnDivider};
  }
  const Rect& h = l.header;
  if (x >= h.x && x <= h.x + h.w && y >= h.y && y <= h.y + h.h) return {K::Zone, bubble_zone_under(l, x)};
  if (y >= l.rows_top && y < l.rows_bottom) {
    if (l.footprint_shown && l.footprint_collapsed && inside(x, l.footprint_x, l.footprint_x + l.footprint_w))
      return {K::Zone, 0};
    if (l.prints_collapsed && inside(x, l.prints_x, l.prints_x + l.prints_w)) return {K::Zone, 1};
  }
  const Rect& s = l.status_strip;
  if (inside(x, s.x, s.x + s.w) && inside(y, s.y, s.y + s.h)) return {K::StatusStrip};
  for (size_t i = 0; i < bands.size(); ++i) {
    const BubbleBandRect& r = bands[i];
    // The index returned is the place in `bands`; the marker is found through that rect's own
    // index.
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return {K::Band, i};
  }
  if (auto row = bubble_row_at(l, y)) {
    const float left = std::min(l.volume_x, l.price_x);
    const float right = std::max(l.ladder_right, l.volume_x + l.volume_w);
    if (x >= left && x <= right) {
      // The gap between the two columns splits the sides.
      const bool volume_left = l.volume_x <= l.price_x;
      const float left_end = volume_left ? l.volume_x + l.volume_w : l.price_x + l.price_w;
      const float right_start = volume_left ? l.price_x : l.volume_x;
      return {K::Row, *row, x >= (left_end + right_start) / 2};
    }
  }
  return {K::Other};
}

// Rows are limited by `rows`, but footprint cells also by rows_shown, so the ladder can still
// report a row that the statistics band covers.
std::optional<HoverKey> bubble_hover_at(const BubbleDomLayout& l, float x, float y, uint64_t rows,
                                             uint32_t k) {
  const Rect& c = l.content;
  if (!(l.row_pitch > 0) || !(y >= l.rows_start_y) || !(y < l.rows_bottom) || y < l.rows_top) return std::nullopt;
  const double rd = std::floor((y - l.rows_start_y) / l.row_pitch);
  if (!(rd >= 0) || rd >= static_cast<double>(rows)) return std::nullopt;
  const auto row = static_cast<uint64_t>(rd);
  if (!(x >= c.x) || x >= c.x + c.w) return HoverKey{row, 9, 2, 4};
  const float ladder_left = std::min(l.volume_x, l.price_x);
  if (x < ladder_left && !l.footprint_shown) return HoverKey{row, 9, 2, 1};
  if (x < l.divider_footprint || x < ladder_left) {
    if (x >= l.divider_footprint) return HoverKey{row, 9, 2, 1};
    if (!l.footprint_shown || l.footprint_collapsed || k == 0) return std::nullopt;
    const float cw = l.footprint_w / static_cast<float>(k);
    if (!(cw > 0)) return std::nullopt;
    const float start = std::max(l.footprint_x + l.footprint_w - static_cast<float>(k) * cw, l.footprint_x);
    const double i = std::floor((x - start) / cw);
    if (!(i >= 0) || i >= k || row >= l.rows_shown) return std::nullopt;
    // Columns are numbered from the right, so the last is 9 however many fit: with 4 visible they
    // are 6 to 9.
    return HoverKey{row, uint64_t{10} - k + static_cast<uint64_t>(i), 2, 0};
  }
  const bool mirrored = l.price_side == 1;
  // The two side bands left to right: volume then price, or price then volume when mirrored.
  const float ax = mirrored ? l.price_x : l.volume_x, aw = mirrored ? l.price_w : l.volume_w;
  const float bx = mirrored ? l.volume_x : l.price_x, bw = mirrored ? l.volume_w : l.price_w;
  const bool left_of_split = x < l.divider_price;
  const uint8_t zone = static_cast<uint8_t>(left_of_split != mirrored ? 2 : 3);
  uint8_t side = 2;
  // The sides split halfway across the gap between the columns, as they do for a row press, so
  // hover and press agree on the side.
  if (x >= std::min(ax, bx) && x <= std::max(ax + aw, bx + bw)) side = x >= ((ax + aw) + bx) / 2 ? 1 : 0;
  return HoverKey{row, 9, side, zone};
}

// Only an anchor over the prints or the shown footprint confines the box to that zone; over the
// ladder it may use the whole panel.
Rect bubble_dom_tooltip_area(const BubbleColumnsView& l, float a, float tw) {
  const Rect& P = l.panel;
  if (!(a >= P.x && a <= P.x + P.w)) return P;
  const Rect F{l.footprint_x, P.y, l.footprint_w, P.h};
  const Rect R{l.prints_x, P.y, l.prints_w, P.h};
  std::optional<Rect> cand;
  if (a < l.b2 && !l.footprint_shown) {
    cand = R;
  } else {
    std::uint8_t k = a >= l.b1 ? 1 : 0;
    if (a >= l.b1 && a >= l.b2)
      k = a < l.b3 ? static_cast<std::uint8_t>(l.side | 2) : static_cast<std::uint8_t>(l.side ^ 3);
    if (k == 1) cand = R;
    else if (k == 0 && l.footprint_shown) cand = F;
  }
  if (!cand) return P;
  // The 8 px are the 4 px margins place_hover_box keeps on both sides: a 190 px box fits a 200 px
  // zone, a 193 px one gets the panel.
  return tw + 8 <= cand->w ? *cand : P;
}

float bubble_column_split(float available, float largest, std::span<const std::uint64_t> column_chars) {
  float per_em = 0;
  for (auto n : column_chars) per_em += kit::chars_em_width(n);
  const float big = largest > 0 && std::isfinite(largest) ? largest : 13.0f;
  const float avail = std::isfinite(available) ? available : 0.0f;
  float size = big;
  if (per_em > 0 && avail > 0) {
    const float fit = avail / per_em;
    if (fit < big) size = fit;
  }
  // The floor of 9 wins over fitting: 200 px over 20 em gives 10, but 150 px gives 9, not 7.5, and
  // the columns then overrun the space.
  return big >= 9 ? std::fmax(size, 9.0f) : big;
}

std::pair<float, float> place_hover_box(const Rect& a, float px, float py, float bw, float bh) {
  const float L = a.x + 4, T = a.y + 4, R = a.x + a.w - 4, B = a.y + a.h - 4;
  // The box goes 14 px right of the pointer, or flips to its left when it would pass the edge:
  // with R 296, px 200 and bw 100, 314 is too far, so it starts at 86.
  float bx = R < px + 14 + bw ? px - bw - 14 : px + 14;
  float by = B < py + 14 + bh ? py - bh - 14 : py + 14;
  // max/min keep the first value when a comparison meets a NaN.
  bx = std::min(std::max(bx, L), R - bw);
  by = std::min(std::max(by, T), B - bh);
  return {bx, by};
}

}  // namespace korvid::ui::panels::bubble
