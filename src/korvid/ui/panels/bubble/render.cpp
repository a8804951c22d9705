// The bubble DOM's frame: footprint columns, ladder layers, print bubbles, profile, notices,
// the work block and the hovered-cell hints, pushed in a fixed order.
// Index: cell text fitting; footprint; ladder; print bubbles; profile and notices; frame pieces; hover,
// selection and read-outs.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvid/texts/date_texts.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/measure_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/panels/bubble/dispatch.h"
#include "korvid/ui/panels/common/dom_row.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::bubble {

namespace {

using settings::Rgba;

// The cap comes before the narrowing cast: 300 becomes 255, where the cast alone would wrap it to
// 44.
PackedRgba alpha(PackedRgba c, uint32_t a) { return with_alpha(c, static_cast<uint8_t>(std::min<uint32_t>(a, 255))); }
uint8_t alpha_of(PackedRgba c) { return static_cast<uint8_t>(c >> 24); }
// a scaled by the colour's own alpha byte.
PackedRgba scaled(PackedRgba c, uint32_t a) { return alpha(c, (std::min<uint32_t>(a, 255) * alpha_of(c) + 127) / 255); }
// A colour the user set is taken as it is, alpha included; the theme colour stands in only when
// the setting is empty.
PackedRgba pick(const std::optional<Rgba>& set, PackedRgba fallback) { return set ? set->packed() : fallback; }
// The alpha given here applies to the theme fallback alone. A set colour keeps its own alpha, so
// an opaque setting paints opaque even where the theme tint is faint.
PackedRgba pick_a(const std::optional<Rgba>& set, PackedRgba fallback, uint8_t a) {
  return set ? set->packed() : alpha(fallback, a);
}

// Colours resolved once a frame, so the drawing steps read plain values instead of repeating the
// setting-or-theme choice. Buy entries fall back to the theme's ask colours and sell entries to
// its bid colours.
struct Palette {
  PackedRgba buy, sell, buy_text, sell_text, mid, last_line, poc, readout_bg, readout_border, level_line, print_buy,
      print_sell, dot_buy, dot_sell, print_buy_text, print_sell_text, print_line, spread_up, spread_down;
};
Palette palette_of(const settings::BubbleDomSettings& s, const UiMetrics& t) {
  Palette p;
  p.buy = pick(s.buy_color, t.ask_bar);
  p.sell = pick(s.sell_color, t.bid_bar);
  p.buy_text = pick(s.buy_text_color, t.ask_color);
  p.sell_text = pick(s.sell_text_color, t.bid_color);
  p.mid = pick(s.mid_color, t.mid_color);
  // Shares its setting with `mid`: a set colour gives both the same value, while the theme
  // fallback draws the last-trade line at alpha 170.
  p.last_line = pick_a(s.mid_color, t.mid_color, 170);
  p.poc = pick(s.poc_color, t.warning);
  p.readout_bg = pick(s.readout_bg, t.panel_background);
  p.readout_border = pick(s.readout_border, t.border);
  p.level_line = pick(s.level_line_color, t.border);
  p.print_buy = pick(s.print_buy_color, t.ask_bar);
  p.print_sell = pick(s.print_sell_color, t.bid_bar);
  p.dot_buy = pick(s.print_dot_buy_color, t.ask_color);
  p.dot_sell = pick(s.print_dot_sell_color, t.bid_color);
  p.print_buy_text = pick(s.print_buy_text_color, kit::kWhite);
  p.print_sell_text = pick(s.print_sell_text_color, kit::kWhite);
  p.print_line = pick_a(s.print_line_color, t.mid_color, 70);
  p.spread_up = pick(s.spread_up_color, t.trade_sell);
  p.spread_down = pick(s.spread_down_color, t.trade_buy);
  return p;
}

// Zero, negative and non-finite sizes mean "not set" and give the fallback. A positive size is
// held to 5..40, so 3 becomes 5. The fallback is returned unclamped, which is why
// render_bubble_dom puts a floor of 1 on the result.
float font_or(float v, float fallback) { return std::isfinite(v) && v > 0 ? std::clamp(v, 5.0f, 40.0f) : fallback; }
// Centres a line of the given size in a box, then lifts it by 0.107 of the size. With h 20 and
// size 10 the result is y + 5 - 1.07. Texts placed without this helper mostly apply the same lift
// by hand.
float centred_y(float y, float h, float size) { return y + (h - size) / 2 - 0.107f * size; }

// Everything the drawing steps share for one frame. It mostly holds references to the caller's
// input and lists, so it must not outlive the render_bubble_dom call that builds it. Its methods
// are const yet still push, because the lists are reached through references.
struct Frame {
  const BubbleRenderInput& in;
  const BubbleDomLayout& l;
  const BubbleDomModel& m;
  const settings::BubbleDomSettings& s;
  const UiMetrics& t;
  Palette p;
  DrawList& main;
  DrawList& overlay;
  PanelText text;
  // Placeholder sizes: render_bubble_dom replaces all four before the first drawing step runs.
  float small = 11, cluster = 13, print_font = 13, cell_font = 13;
  // At most the model's row count, so an index below it is valid in m.rows.rows. The other per-row
  // vectors may be shorter and are checked against their own size where they are read.
  size_t rows = 0;  // drawable rows
  // The local zone, looked up once a frame: each lookup reads the system's zone link.
  const date::time_zone* zone = nullptr;
  // The time is capped at INT64_MAX before the signed cast, so a huge value cannot turn negative.
  // Callers pass 60 where minutes are enough and 1 where seconds matter.
  std::string local_time(uint64_t t, uint64_t resolution) const {
    return texts::format_axis_time_local(static_cast<int64_t>(std::min<uint64_t>(t, INT64_MAX)), resolution, zone);
  }

  float row_top(size_t r) const { return l.rows_start_y + static_cast<float>(r) * l.row_pitch; }
  // True only for a row that lies whole inside the rows band, give or take half a pixel for float
  // rounding. With the rows starting at 100, a pitch of 20 and the bottom at 150, row 1 ends at
  // 140 and is drawn; row 2 would end at 160 and is left out entirely.
  bool visible(size_t r) const {
    if (r >= rows) return false;
    const float top = row_top(r);
    return top >= l.rows_start_y - 0.5f && top + l.row_pitch <= l.rows_bottom + 0.5f;
  }
  void box(DrawList& d, float x, float y, float w, float h, PackedRgba c) const { kit::box_push(d, x, y, w, h, c); }
  void outline(DrawList& d, float x, float y, float w, float h, PackedRgba c) const {
    render::rect_outline_push_clipped(d, x, y, w, h, render::rgba_to_linear(c));
  }
  // Text goes to a queue, not to the draw list that boxes use; `over` chooses the overlay queue.
  // The string is copied into the run, so callers may pass temporaries.
  void queue(bool over, std::string_view s, float x, float y, float size, PackedRgba c, bool mono, bool bold = false,
             std::optional<ClipRect> clip = std::nullopt) const {
    render::TextRun run;
    run.text = std::string(s);
    run.x = x;
    run.y = y;
    run.size = size;
    run.color = c;
    run.monospace = mono;
    run.bold = bold;
    run.clip = clip;
    if (over) text.queues().overlay.push_back(std::move(run));
    else text.queues().main.push_back(std::move(run));
  }
  // Measure with the face the text is queued in: sans for runs with `mono` false, mono for the
  // others. A mismatch puts centred and right-aligned texts off their place.
  float sans(std::string_view s, float size) const { return measure_sans(text.measure, s, size); }
  float mono(std::string_view s, float size) const { return measure_mono(text.measure, s, size); }
};

// A print's shape: an ellipse that does not lie whole inside the list's clip (widened by half
// a pixel) is dropped, never cut; a rectangle is cut to the clip.
void bubble_shape_push(DrawList& d, bool rectangle, float cx, float cy, float rx, float ry, PackedRgba c) {
  // Written as !(rx > 0) so that NaN is refused too; the finite test then removes infinities.
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return;
  const Rect r{cx - rx, cy - ry, 2 * rx, 2 * ry};
  if (rectangle) return kit::box_push(d, r.x, r.y, r.w, r.h, c);
  // draw_bubbles relies on a dropped ellipse pushing nothing: it compares the rect count before
  // and after this call to decide whether the print also gets its number.
  if (d.clip) {
    const ClipRect& k = *d.clip;
    if (r.x < k.x0 - 0.5f || r.y < k.y0 - 0.5f || r.x + r.w > k.x1 + 0.5f || r.y + r.h > k.y1 + 0.5f) return;
  }
  render::ellipse_push(d, r, c);
}

// ---- cell text fitting ----

// The size a text fits at, with its width there (measured once: a footprint frame fits hundreds).
struct Fit {
  float size = 0, width = 0;
};

// Tries 100, 85, 70 and 55 percent of the base size, largest first, and takes the first that fits
// both ways. With base 13 and cell_h 12 the height limit is 10: 13 and 11.05 are too tall, 9.1 is
// measured, and 7.15 is tried if 9.1 is too wide.
std::optional<Fit> measured_fit(const Frame& f, std::string_view s, float avail, float base, float cell_h) {
  const float h = cell_h - 2;
  for (float c : {base, 0.85f * base, 0.7f * base, 0.55f * base}) {
    // The remaining candidates are smaller still, so the search ends here instead of moving on.
    if (c < 5) return std::nullopt;
    // Height is tested before measuring, because measuring is the costly part.
    if (c > h) continue;
    const float w = f.mono(s, c);
    if (w > avail) continue;
    return Fit{c, w};
  }
  return std::nullopt;
}

// The fit of the last frame when `memo` holds the same text in the same room.
std::optional<Fit> fit_size(const Frame& f, std::string_view s, float avail, float base, float cell_h,
                            FootprintFit* memo = nullptr) {
  // Exact float comparison is enough: an unchanged layout yields the same values again, and a
  // mismatch merely costs a new measurement. A text that did not fit is remembered too, through
  // `fits`, so it is not measured again every frame. The text context is not part of the key;
  // render_bubble_dom clears the memo when that changes.
  if (memo && memo->valid && memo->text == s && memo->avail == avail && memo->base == base && memo->cell_h == cell_h)
    return memo->fits ? std::optional<Fit>(Fit{memo->size, memo->width}) : std::nullopt;
  const std::optional<Fit> fit = measured_fit(f, s, avail, base, cell_h);
  if (memo) {
    *memo = FootprintFit{std::string(s), avail, base, cell_h, 0, 0, fit.has_value(), true};
    if (fit) memo->size = fit->size, memo->width = fit->width;
  }
  return fit;
}

// Places a text in the middle of the cell, or nothing when no candidate size fits. The 2 px taken
// off `avail` keep one pixel free on each side.
void centered_fit(const Frame& f, std::string_view s, const Rect& cell, float avail, float base, float limit_h,
                  PackedRgba c, bool bold, FootprintFit* memo = nullptr) {
  if (s.empty()) return;
  auto fit = fit_size(f, s, avail - 2, base, limit_h, memo);
  if (!fit) return;
  f.queue(false, s, cell.x + (cell.w - fit->width) / 2, centred_y(cell.y, cell.h, fit->size), fit->size, c, true, bold);
}

// ---- footprint ----

std::string volume_text(uint64_t v, uint8_t dec, bool shortened) {
  // Callers handle an empty result themselves: the statistics band writes 0 in its place, and the
  // cells skip it.
  return texts::format_volume(v, shortened ? settings::VolumeDisplayMode::Minimize : settings::VolumeDisplayMode::Spaced,
                              1, dec);
}

// Rows past this many fit their footprint texts without the memo (a panel shows far fewer).
constexpr size_t kFitRows = 1024;

// The cells of the rows in view: shade, text, point of control and imbalance marks.
void draw_footprint_cells(const Frame& f, uint32_t n, float w, float x0, float e, uint64_t F, uint8_t mode,
                          size_t first) {
  const auto& l = f.l;
  const auto& s = f.s;
  // Three bounds, since the drawable rows, the model's cell rows and the rows the footprint shows
  // are counted separately.
  for (size_t r = 0; r < f.rows && r < f.m.cells.size() && r < f.l.rows_shown; ++r) {
    if (!f.visible(r)) continue;
    const float top = f.row_top(r);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t c = first + i;
      const BubbleCell& cell = f.m.cells[r][c];
      // The inset `e` on every side leaves a gap of twice `e` between neighbours. The floors of 1
      // keep a very small cell from getting a zero or negative size.
      const Rect cr{x0 + static_cast<float>(i) * w + e, top + e, std::max(w - 2 * e, 1.0f),
                    std::max(l.row_pitch - 2 * e, 1.0f)};
      const uint64_t S = cell.sell, B = cell.buy, T = S + B;
      // Finds the memo slot for one text of a cell. Each cell owns two slots: Sum and Delta use
      // slot 0, and the two-sided style uses 0 for sell and 1 for buy. With ten cells a row, row
      // 2, column 7, side 1 is slot (2 * 10 + 7) * 2 + 1 = 55. A later call may resize the vector,
      // so the pointer is fetched for each fit and not kept.
      const auto memo = [&](size_t side) -> FootprintFit* {
        FootprintFits* fits = f.in.footprint_fits;
        if (fits == nullptr || r >= kFitRows) return nullptr;
        const size_t per_row = f.m.cells[r].size();
        // Grows by whole rows up to and including `r`, so the index below is in range for every
        // column of that row.
        if (fits->cells.size() < (r + 1) * per_row * 2) fits->cells.resize((r + 1) * per_row * 2);
        return &fits->cells[(r * per_row + c) * 2 + side];
      };
      if (T > 0) {
        // Shade runs from 36 for a tiny volume to 150 at full scale or above, so a cell with any
        // trade stays visible. Half of full scale gives 57 + 36 = 93.
        long a = std::lround(std::min(static_cast<double>(T) / static_cast<double>(F), 1.0) * 114 + 36);
        a = std::clamp<long>(a, 0, 255);
        const bool marked = s.mark_values_from != 0 && T >= s.mark_values_from;
        // The boost stops at 150, the full-scale shade: 100 becomes 130 and 140 becomes 150. A
        // cell already at 150 gets no darker and is told apart by its outline alone.
        if (marked) a = std::min<long>(a + 30, 150);
        PackedRgba col = f.p.mid;
        long al = a;
        if (mode >= 1) {
          // Mode 0 keeps the neutral colour, and modes 1 and 2 take the colour of the heavier
          // side. A tie stays neutral in every mode.
          col = S < B ? f.p.buy : S > B ? f.p.sell : f.p.mid;
          if (mode == 2 && S != B) {
            // Mode 2 also fades a cell whose sides are close. The ratio is held to 0.25..1, so the
            // factor is 0.625..1: sell 40 and buy 60 give a ratio of 0.2, raised to 0.25, and a
            // shade of 100 becomes 63. T is above zero in this branch, so the division is defined.
            const double k = std::clamp(std::abs(static_cast<double>(B) - static_cast<double>(S)) / static_cast<double>(T),
                                        0.25, 1.0);
            al = std::clamp<long>(std::lround(static_cast<double>(a) * (0.5 + 0.5 * k)), 0, 255);
          }
        }
        // Half the cell less half a pixel, leaving a one-pixel gap between the two bars. In a cell
        // 41 wide `h` is 20: the sell side covers 0..20 and the buy side 21..41.
        const float h = std::max(cr.w * 0.5f - 0.5f, 1.0f);
        if (s.footprint_style == settings::FootprintStyle::BidAsk) {
          const float ff = static_cast<float>(F);
          // The sell bar grows leftwards from the middle and the buy bar rightwards, each scaled
          // against F and at least 1 px long. Both use the plain volume shade `a`; the colour mode
          // affects only the single-fill styles.
          if (S != 0)
            f.box(f.main, cr.x + h - std::max(std::min(static_cast<float>(S) / ff, 1.0f) * h, 1.0f), cr.y + e,
                  std::max(std::min(static_cast<float>(S) / ff, 1.0f) * h, 1.0f), std::max(cr.h - 2 * e, 1.0f),
                  scaled(f.p.sell, static_cast<uint32_t>(a)));
          if (B != 0)
            f.box(f.main, cr.x + h + 1, cr.y + e, std::max(std::min(static_cast<float>(B) / ff, 1.0f) * h, 1.0f),
                  std::max(cr.h - 2 * e, 1.0f), scaled(f.p.buy, static_cast<uint32_t>(a)));
        } else {
          f.box(f.main, cr.x, cr.y, cr.w, cr.h, scaled(col, static_cast<uint32_t>(al)));
        }
        // Both this threshold and mark_values_from are compared with the traded quantity, even
        // when the text is then written as money.
        if (T >= s.show_values_from && s.show_volume) {
          // Money is in whole currency units: written without the quantity's decimals.
          const bool money = s.volume_in_money && r < f.m.rows.rows.size();
          const uint8_t cell_dec = money ? 0 : f.m.rows.qty_decimals;
          // Converts one side's quantity for display. In money mode it is priced at this row's
          // price, which is why `money` also requires the row to exist in the price table.
          auto value = [&](uint64_t q) -> uint64_t {
            if (!money) return q;
            return saturating_round<uint64_t>(fixed_qty_money(f.m.rows.rows[r].price, q, f.m.rows.qty_decimals));
          };
          if (s.footprint_style == settings::FootprintStyle::Sum) {
            centered_fit(f, volume_text(value(T), cell_dec, true), cr, cr.w - 2 * e, f.cell_font, l.row_pitch,
                         f.t.text_primary, s.cluster_bold, memo(0));
          } else if (s.footprint_style == settings::FootprintStyle::Delta) {
            // The sides are converted first and subtracted afterwards, so in money mode the
            // difference is between the same whole amounts that the two-sided style would print. A
            // zero difference writes nothing.
            const int64_t d = static_cast<int64_t>(value(B)) - static_cast<int64_t>(value(S));
            if (d != 0) {
              const std::string v = volume_text(static_cast<uint64_t>(d < 0 ? -d : d), cell_dec, true);
              // volume_text takes an unsigned magnitude, so the minus sign is added here and is
              // part of the text that gets fitted.
              centered_fit(f, d < 0 ? fmt::format("-{}", v) : v, cr, cr.w - 2 * e, f.cell_font, l.row_pitch,
                           f.t.text_primary, s.cluster_bold, memo(0));
            }
          } else {
            // Each side is fitted on its own, so a long sell number may come out smaller than the
            // short buy number next to it.
            for (int side = 0; side < 2; ++side) {
              const std::string v = volume_text(value(side == 0 ? S : B), cell_dec, true);
              if (v.empty()) continue;
              auto fit = fit_size(f, v, h - 2, f.cell_font, l.row_pitch, memo(static_cast<size_t>(side)));
              if (!fit) continue;
              // Sell text ends 2 px left of the middle. Buy text starts 3 px right of it: the
              // one-pixel gap and the same 2 px of padding.
              const float x = side == 0 ? cr.x + h - fit->width - 2 : cr.x + h + 3;
              f.queue(false, v, x, centred_y(cr.y, cr.h, fit->size), fit->size, f.t.text_primary, true, s.cluster_bold);
            }
          }
        }
        if (marked) f.outline(f.main, cr.x, cr.y, cr.w, cr.h, alpha(f.t.text_primary, 60));
      }
      // The point of control and the imbalance edge sit outside the T > 0 branch, so they are
      // pushed after the fill and do not depend on the cell having volume.
      const BubbleColumn& col = f.m.columns[c];
      if (s.show_poc && col.poc_row.found && col.poc_row.index == r && cr.w >= 1)
        f.outline(f.main, cr.x, cr.y, cr.w, cr.h, f.p.poc);
      if (s.show_imbalance && cell.imbalance != 0) {
        // The sign picks the edge: positive marks the right edge, on the buy side, and negative
        // the left edge, on the sell side. The value's size is not shown.
        if (cell.imbalance > 0) f.box(f.main, cr.x + cr.w - 2, cr.y, 2, cr.h, alpha(f.t.ask_color, 220));
        else f.box(f.main, cr.x, cr.y, 2, cr.h, alpha(f.t.bid_color, 220));
      }
    }
  }
}

void draw_footprint_ranges(const Frame& f, uint32_t n, float w, float x0, size_t first) {
  const auto& l = f.l;
  const auto& s = f.s;
  // Range bars and ticks.
  const uint64_t v = std::min<uint64_t>(l.rows_used, l.rows_shown);
  for (uint32_t i = 0; i < n; ++i) {
    const BubbleColumn& col = f.m.columns[first + i];
    // A column without an active range gets neither bar nor ticks. The order test also protects
    // the unsigned b - a below.
    if (!col.first_active_row || !col.last_active_row || *col.first_active_row > *col.last_active_row) continue;
    if (v == 0 || *col.first_active_row >= v) continue;
    // The bar is cut at the last shown row; `v` is at least 1 here, so v - 1 cannot wrap. With
    // rows 3 to 12 active and v = 10 it covers rows 3 to 9, seven rows.
    const uint64_t a = *col.first_active_row, b = std::min<uint64_t>(*col.last_active_row, v - 1);
    const bool rose = col.first_key && col.last_key ? *col.first_key > *col.last_key : col.buy_total >= col.sell_total;
    const float bx = std::round(x0 + static_cast<float>(i) * w + 1);
    f.box(f.main, bx, f.row_top(a), 3, std::max(static_cast<float>(b - a + 1) * l.row_pitch, 1.0f),
          alpha(rose ? f.t.trade_buy : f.t.trade_sell, 200));
    const float tw = std::max(0.35f * w, 3.0f);
    // Draws a one-pixel mark inside a row, and nothing for a row out of view. When the range runs
    // on below the view, the bar reaches the edge but the closing tick is missing, which tells the
    // two cases apart.
    auto tick = [&](const std::optional<uint64_t>& row, float off) {
      if (!row || *row >= v || !f.visible(*row)) return;
      f.box(f.main, std::round(x0 + static_cast<float>(i) * w + 1), std::round(f.row_top(*row) + off), tw, 1,
            alpha(f.t.text_muted, 220));
    };
    tick(col.first_active_row, 0);
    // The offset of pitch - 1 keeps the mark within the last row instead of on the top edge of the
    // next.
    tick(col.last_active_row, l.row_pitch - 1);
    if (col.first_key_row.found) tick(col.first_key_row.index, l.row_pitch / 2);
    if (col.last_key_row.found) tick(col.last_key_row.index, l.row_pitch / 2);
    // A body over the middle 60 percent of the column, over the same rows as the bar. At alpha 70
    // the cells under it stay readable.
    if (s.show_candle_body && f.visible(a))
      f.box(f.main, x0 + static_cast<float>(i) * w + 0.2f * w, f.row_top(a), 0.6f * w,
            std::max(static_cast<float>(b - a + 1) * l.row_pitch, 1.0f),
            alpha(col.buy_total < col.sell_total ? f.t.bid_color : f.t.ask_color, 70));
  }
}

void draw_footprint_stats(const Frame& f, uint32_t n, float w, float x0, size_t first, uint8_t dec) {
  const auto& l = f.l;
  const auto& s = f.s;
  // Separators and the statistics band.
  for (uint32_t i = 1; i < n; ++i)
    f.box(f.main, std::round(x0 + static_cast<float>(i) * w), l.rows_top, 1, l.stats_y - l.rows_top, alpha(f.p.mid, 18));
  // A zero height means the layout has no statistics band; the separators above are drawn either
  // way.
  if (l.stats_h > 0) {
    f.box(f.main, l.footprint_x, std::round(l.stats_y), l.footprint_w, 1, alpha(f.p.mid, 18));
    const float size = std::max(f.cluster - 1, 1.0f);
    for (uint32_t i = 0; i < n; ++i) {
      const BubbleColumn& col = f.m.columns[first + i];
      const float mid = x0 + (static_cast<float>(i) + 0.5f) * w;
      // The sum saturates instead of wrapping, so extreme totals show the largest value and not a
      // small one.
      const uint64_t tot = sat_add<uint64_t>(col.sell_total, col.buy_total);
      std::string lines[3];
      PackedRgba colors[3];
      lines[0] = volume_text(tot, dec, s.shorten_volumes);
      if (lines[0].empty()) lines[0] = "0";
      colors[0] = f.t.text_secondary;
      // The totals are compared first and the smaller is always subtracted from the larger, since
      // an unsigned difference the other way round would wrap. The sign is then written by hand.
      if (col.buy_total == col.sell_total) {
        lines[1] = "0";
        colors[1] = f.t.text_muted;
      } else if (col.buy_total < col.sell_total) {
        lines[1] = fmt::format("-{}", volume_text(col.sell_total - col.buy_total, dec, s.shorten_volumes));
        colors[1] = f.p.sell_text;
      } else {
        lines[1] = fmt::format("+{}", volume_text(col.buy_total - col.sell_total, dec, s.shorten_volumes));
        colors[1] = f.p.buy_text;
      }
      lines[2] = f.local_time(col.start_time, 60);
      colors[2] = f.t.text_muted;
      for (int k = 0; k < 3; ++k) {
        const float tw = f.mono(lines[k], size);
        // A line wider than its column is left out, not shrunk. The other lines of the column are
        // still drawn.
        if (lines[k].empty() || tw > w) continue;
        // Each line is centred in its third of the band: with a height of 36 the centres lie 6, 18
        // and 30 below the top.
        const float y = l.stats_y + l.stats_h / 3 * (static_cast<float>(k) + 0.5f) - 0.5f * size - 0.107f * size;
        f.queue(false, lines[k], mid - tw / 2, y, size, colors[k], true, s.cluster_bold);
      }
    }
  }
}

// Works out the geometry and scale once and hands them to the three passes. The column count must
// not exceed kBubbleColumns, or the unsigned `first` would wrap.
void draw_footprint(const Frame& f) {
  const uint32_t n = f.in.columns;
  const auto& l = f.l;
  const auto& s = f.s;
  if (n == 0) return;
  const float w = l.footprint_w / static_cast<float>(n);
  // Equals footprint_x except for float error; the maximum keeps that error from moving the
  // columns left of their zone.
  const float x0 = std::max(l.footprint_x + l.footprint_w - w * static_cast<float>(n), l.footprint_x);
  // Cells of 3 px or less get no inset, as it would eat most of their width.
  const float e = w > 3 ? 1.0f : 0.0f;
  // The volume that gets the full shade: a fixed setting, else the model's largest cell. The floor
  // of 1 keeps an empty footprint from dividing by zero.
  const uint64_t F = s.full_scale_volume != 0 ? s.full_scale_volume : std::max<uint64_t>(f.m.max_cell_volume, 1);
  // cluster_color, when set, overrides color_by_delta. The older-looking flag can only choose
  // between 0 and 1, so the fading of mode 2 is reached through cluster_color alone.
  const uint8_t mode = s.cluster_color ? static_cast<uint8_t>(*s.cluster_color) : (s.color_by_delta ? 1 : 0);
  const uint8_t dec = f.m.rows.qty_decimals;
  // The model's columns are shown from the right end: with n visible, the first kBubbleColumns - n
  // are skipped.
  const size_t first = kBubbleColumns - n;
  draw_footprint_cells(f, n, w, x0, e, F, mode, first);

  draw_footprint_ranges(f, n, w, x0, first);

  draw_footprint_stats(f, n, w, x0, first, dec);
}

// The last-trade price tag: its box and text, when the frame has room for it.
struct PriceTag {
  Rect box;
  std::string text;
};
// Both draw_ladder_rows and draw_last_trade call this. One shared answer guarantees that the price
// text under the tag is removed exactly when the tag is going to be drawn.
std::optional<PriceTag> last_trade_tag(const Frame& f) {
  const auto& l = f.l;
  const auto& lt = f.m.last_trade_row;
  if (!lt.found || !f.visible(lt.index) || l.prints_collapsed || !(l.prints_w > 1)) return std::nullopt;
  const float y = std::round(f.row_top(lt.index) + l.row_pitch / 2);
  std::string t = texts::format_price(f.m.rows.rows[lt.index].price, f.m.rows.price_digits, f.s.shorten_price_zeros);
  const float w = f.mono(t, f.small), bw = w + 8, bh = f.small + 4;
  // Right-aligned 2 px inside the ladder, but never left of the price column. With ladder_right
  // 300 and price_x 250, a tag 38 wide starts at 260. One 58 wide is pushed to 250, would end at
  // 308, and is refused by the next test.
  const float x = std::max(l.ladder_right - 2 - bw, l.price_x);
  // The height test also guarantees that the clamp below gets a lower bound no greater than its
  // upper one, which std::clamp requires.
  if (x + bw > l.ladder_right + 0.5f || l.rows_bottom - bh < l.rows_top) return std::nullopt;  // no room: no tag
  // Near the first or last row the tag slides to stay whole inside the rows band, so it is no
  // longer centred on its row.
  const float ty = std::clamp(y - bh / 2, l.rows_top, l.rows_bottom - bh);
  return PriceTag{Rect{x, ty, bw, bh}, std::move(t)};
}

// ---- ladder ----

// The steps of draw_ladder, in its order.

void draw_ladder_backgrounds(const Frame& f, float x0, float span) {
  const auto& l = f.l;
  const auto& s = f.s;
  const auto& rows = f.m.rows;
  // Level lines.
  const uint32_t minor = std::min<uint32_t>(s.level_line_minor, 1000), major = std::min<uint32_t>(s.level_line_major, 1000);
  if (minor != 0 || major != 0) {
    const uint8_t A = alpha_of(f.p.level_line);
    for (size_t r = 0; r < f.rows; ++r) {
      if (!f.visible(r)) continue;
      // Lines follow the price key and not the screen row, so they move with their prices when the
      // ladder scrolls. Rows beyond row_keys count down from the top key.
      const int64_t k = r < f.m.row_keys.size() ? f.m.row_keys[r] : f.m.top_row_key - static_cast<int64_t>(r);
      // Where both steps match, the major line wins. Alpha is scaled with rounding: an opaque
      // colour gives 70 for major and 26 for minor, and one at 128 gives 35 for major.
      if (major != 0 && k % major == 0) f.box(f.main, l.content.x, f.row_top(r), l.content.w, 2, alpha(f.p.level_line, (A * 70u + 127) / 255));
      else if (minor != 0 && k % minor == 0) f.box(f.main, l.content.x, f.row_top(r), l.content.w, 1, alpha(f.p.level_line, (A * 26u + 127) / 255));
    }
  }
  // Row backgrounds and the spread.
  for (size_t r = 0; r < f.rows; ++r) {
    if (!f.visible(r)) continue;
    const core::PriceLevelRow& row = rows.rows[r];
    const float top = f.row_top(r);
    if (s.row_background) {
      // Any ask quantity makes the row an ask row; a row with neither quantity takes the bid tint.
      const bool ask = row.ask_qty != 0;
      // The best price of the row's own side gets the stronger tint, 68 against 30. That
      // difference exists only with theme colours, because a set colour keeps its own alpha.
      const bool best = ask ? rows.best_ask && *rows.best_ask == row.price : rows.best_bid && *rows.best_bid == row.price;
      const PackedRgba c = ask ? pick_a(s.row_bg_buy_color, f.t.ask_bar, best ? 68 : 30)
                               : pick_a(s.row_bg_sell_color, f.t.bid_bar, best ? 68 : 30);
      f.box(f.main, x0, top, l.ladder_right - x0, l.row_pitch, c);
    }
    // Strictly between the best prices, so the two best rows themselves are not painted. Without a
    // mid, or exactly on it, the row counts as the lower half.
    if (s.spread_paint && rows.best_bid && rows.best_ask && row.price > *rows.best_bid && row.price < *rows.best_ask) {
      const bool up = rows.mid && row.price > *rows.mid;
      const PackedRgba c = up ? pick_a(s.spread_up_color, f.t.trade_sell, 28) : pick_a(s.spread_down_color, f.t.trade_buy, 28);
      f.box(f.main, x0, top, span, l.row_pitch, c);
    }
  }
}

void draw_ladder_rows(const Frame& f, float x0) {
  const auto& l = f.l;
  const auto& s = f.s;
  const auto& rows = f.m.rows;
  // Rows: the DOM's row routine over the ladder's two columns, left to right.
  const std::optional<PriceTag> tag = last_trade_tag(f);
  // Without a DOM view no row contents are drawn, but the backgrounds, marks and ruler of the
  // other steps still are.
  if (f.in.dom_view != nullptr) {
    common::DomLadderLayout g;
    g.content = l.content;
    const bool price_left = l.price_side == 1;
    // Positions and widths must stay in the same left-to-right order, because they are matched by
    // index.
    g.xs = price_left ? std::vector<float>{l.price_x, l.volume_x} : std::vector<float>{l.volume_x, l.price_x};
    g.widths = price_left ? std::vector<float>{l.price_w, l.volume_w} : std::vector<float>{l.volume_w, l.price_w};
    g.first_x = x0;
    g.rows_top = l.rows_start_y;
    // The extra pixel is the line between the two columns.
    g.visible_w = l.volume_w + 1 + l.price_w;
    g.visible_h = l.rows_block_h;
    g.row_h = l.row_pitch;
    g.font = f.in.ladder_font;
    g.small_font = f.small;
    g.scale = 1;
    g.header_h = 18;
    g.pad_y = 4;
    g.end = rows.rows.size();
    g.rows_bottom = l.content.y + l.content.h;
    const uint32_t min_visible = std::min<uint32_t>(s.ladder_min_visible, 1000000000);
    auto& runs = f.text.queues().main;
    common::DomRowDraw each{rows, g, *f.in.dom_view, f.t, f.in.pointer_x, f.in.pointer_y};
    if (f.in.ladder_cells != nullptr) {
      // Runs once, before the loop copies `each`, so every row's copy carries the same prepared
      // cache.
      common::dom_cell_cache_begin(*f.in.ladder_cells, each, f.text);
      each.cells = f.in.ladder_cells;
    }
    for (size_t r = 0; r < f.rows; ++r) {
      if (!f.visible(r)) continue;
      const core::PriceLevelRow& row = rows.rows[r];
      // A fresh copy for each row: the bar colour and the hidden-volume flag set below must not
      // carry over to the next row.
      common::DomRowDraw d = each;
      const uint8_t mk = r < f.m.big_marks.size() ? f.m.big_marks[r] : 0;
      if (s.big_volume_mark == settings::BigVolumeMark::BarColor && mk != 0)
        d.book_bar_override = mk == 1 ? f.t.warning : f.t.disconnected;
      // Added in 64 bits, so two large quantities cannot wrap below the threshold and hide a heavy
      // row.
      d.hide_volumes = uint64_t{row.bid_qty} + row.ask_qty < min_visible;
      // Remembers where this row's texts begin, so the removal below cannot touch the texts of
      // earlier rows or panels.
      const size_t before = runs.size();
      common::dom_row_render(d, r, r, 0, f.main, f.text);
      // The tag over the last trade's row writes its price itself: the text under it would show through.
      if (tag && f.m.last_trade_row.found && f.m.last_trade_row.index == r) {
        const Rect& b = tag->box;
        runs.erase(std::remove_if(runs.begin() + static_cast<std::ptrdiff_t>(before), runs.end(),
                                  [&](const render::TextRun& t) {
                                    const float w = f.mono(t.text, t.size);
                                    // Plain rectangle overlap with strict comparisons: a text that
                                    // only touches the tag's edge stays.
                                    return t.x < b.x + b.w && t.x + w > b.x && t.y < b.y + b.h && t.y + t.size > b.y;
                                  }),
                   runs.end());
      }
    }
  }
}

void draw_ladder_marks(const Frame& f) {
  const auto& l = f.l;
  const auto& s = f.s;
  // Big-volume caps and iceberg marks.
  if (s.big_volume_mark == settings::BigVolumeMark::Cap && l.row_pitch > 0) {
    // Half the row height, held to 1..3 px.
    const float w = std::max(std::min(l.row_pitch / 2, 3.0f), 1.0f);
    for (size_t r = 0; r < f.rows; ++r) {
      if (!f.visible(r)) continue;
      const uint8_t mk = r < f.m.big_marks.size() ? f.m.big_marks[r] : 0;
      if (mk != 0) f.box(f.main, l.volume_x, f.row_top(r), w, l.row_pitch, mk == 1 ? f.t.warning : f.t.disconnected);
      // Sits to the left of the cap with a one-pixel gap, so a row can show both marks.
      if (r < f.m.iceberg_marks.size() && f.m.iceberg_marks[r] != 0)
        f.box(f.main, std::max(l.volume_x - 1 - w, 0.0f), f.row_top(r), w, l.row_pitch, f.t.bid_color);
    }
  }
  // Order bands.
  const auto bands = order_band_rects(l, f.in.markers);
  for (const BubbleBandRect& b : bands) {
    // A band names its marker by index; the position in `bands` must not be used to look the
    // marker up.
    const BubbleOrderMarker& mk = f.in.markers[b.index];
    const PackedRgba c = mk.side == 0 ? f.t.ask_color : mk.side == 1 ? f.t.bid_color : f.t.warning;
    f.box(f.main, b.x, b.y, b.w, b.h, alpha(c, 70));
    f.box(f.main, b.x, b.y, std::min(b.w, 2.0f), b.h, c);
    // A picked order gets a one-pixel line along its top and bottom edges, on top of the fill and
    // the 2 px bar at the left.
    if (mk.picked) {
      f.box(f.main, b.x, std::round(b.y), b.w, 1, f.t.warning);
      f.box(f.main, b.x, std::round(b.y + b.h - 1), b.w, 1, f.t.warning);
    }
    const float fs = std::max(f.small, 5.0f);
    // The label is dropped unless it fits with 4 px before and 2 px after it; it is never cut or
    // shrunk.
    if (b.w >= fs && b.h >= fs && f.mono(mk.label, fs) <= b.w - 6)
      f.queue(false, mk.label, b.x + 4, centred_y(b.y, b.h, fs), fs, kit::kWhite, true);
  }
}

void draw_ladder_ruler(const Frame& f) {
  const auto& l = f.l;
  const auto& s = f.s;
  // Marked values and the ruler across the panel.
  for (const double price : f.in.ruler.marked) {
    // A price with no row in the ladder gives no result, and one whose row is out of view is
    // skipped as well.
    const auto r = bubble_row_for_price(f.m, f.rows, price);
    if (!r || !f.visible(*r)) continue;
    const float y = std::round(f.row_top(*r));
    f.box(f.main, l.content.x, y, l.content.w, 1, alpha(f.t.connected, 210));
    // A 5 px square on the right edge, with its centre close to the one-pixel line.
    f.box(f.main, l.content.x + l.content.w - 5, y - 2.5f, 5, 5, f.t.connected);
  }
  const BubbleRuler& ru = f.in.ruler.ruler;
  if (ru.state != BubbleRuler::State::Off) {
    std::optional<float> last;
    for (const auto& [on, price] : {std::pair{ru.state == BubbleRuler::State::First, ru.first},
                                    std::pair{ru.second_set, ru.second}}) {
      if (!on) continue;
      const auto r = bubble_row_for_price(f.m, f.rows, price);
      if (!r || !f.visible(*r)) continue;
      const float y = std::round(f.row_top(*r));
      const float end = l.content.x + l.content.w;
      // Dashes of 6 px every 12 px; the minimum cuts the last one at the content's right edge.
      for (float x = l.content.x; x < end; x += 12) f.box(f.main, x, y, std::min(6.0f, end - x), 1, alpha(f.t.connected, 190));
      // The distance text hangs above the last end that was really drawn, so it moves to the other
      // end when the second is out of view, and is not written when neither shows.
      last = y;
    }
    if (last && f.in.ruler.text) {
      const float w = f.mono(*f.in.ruler.text, f.small);
      if (w <= l.content.w)
        f.queue(false, *f.in.ruler.text, l.content.x + l.content.w - w - 2, *last - f.small - 2 - 0.107f * f.small,
                f.small, f.t.text_muted, false);
    }
  }
  // Spread dash line under the best bid's row top.
  if (s.ring_spread && !l.prints_collapsed && l.prints_w > 1 && f.m.best_bid_row.found && f.visible(f.m.best_bid_row.index)) {
    const float y = f.row_top(f.m.best_bid_row.index) - 0.5f;
    for (float x = l.prints_x; x < l.prints_x + l.prints_w; x += 8)
      f.box(f.main, x, y, std::min(4.0f, l.prints_x + l.prints_w - x), 1, f.p.mid);
  }
}

void draw_ladder(const Frame& f) {
  const auto& l = f.l;
  // The price column can be on either side, so the ladder's left edge is the smaller of the two.
  const float x0 = std::min(l.volume_x, l.price_x);
  const float span = std::max(std::max(l.ladder_right, l.volume_x + l.volume_w) - x0, 1.0f);
  // Backgrounds go first because the row contents, marks and ruler must lie over them.
  draw_ladder_backgrounds(f, x0, span);
  draw_ladder_rows(f, x0);
  draw_ladder_marks(f);
  draw_ladder_ruler(f);
}

// ---- print bubbles ----

uint32_t draw_bubbles(const Frame& f) {
  const auto& l = f.l;
  const auto& s = f.s;
  const auto& bs = f.m.bubbles;
  // Besides hiding the bubbles in a collapsed zone, this guarantees a non-empty list for the
  // bs.back() and size() - 1 uses below.
  if (l.prints_collapsed || !(l.prints_w > 1) || !f.m.has_prints || bs.empty()) return 0;
  std::vector<BubbleSize> size(bs.size());
  std::vector<float> rx(bs.size()), ry(bs.size());
  std::vector<std::string> label(bs.size());
  std::vector<bool> labelled(bs.size(), false);
  // Sized as the placement reaches them, newest first: the older bubbles it never reaches are
  // neither sized nor labelled.
  auto prepare = [&](size_t i) {
    const BubbleBubble& b = bs[i];
    // `prepare` must run for a bubble before its rx, ry or label is read; until then they hold
    // zeros and an empty text.
    size[i] = bubble_radius(s, b.qty, f.m.print_scale, f.m.max_print_qty);
    const double money = fixed_qty_money(b.price, b.qty, f.m.rows.qty_decimals);
    // A number needs every condition at once: a big bubble, not dimmed, both quantity floors met,
    // and the money floor met after rounding, so 99.6 passes a floor of 100.
    if (size[i].big && b.qty >= s.print_label_min_qty && !b.dimmed && s.print_numbers && b.qty >= s.print_numbers_from &&
        std::round(money) >= static_cast<double>(s.print_label_min_usd)) {
      label[i] = s.volume_in_money ? texts::format_volume_compact_f64(money)
                                   : texts::format_qty_compact(b.qty, f.m.rows.qty_decimals);
      labelled[i] = !label[i].empty();
      if (labelled[i]) {
        const float r = size[i].r;
        const float fs = std::isfinite(r) && r > 0 ? std::max(std::min(f.print_font, 0.9f * r), 5.0f) : 5.0f;
        const float w = f.sans(label[i], fs);
        // Half the diagonal of the text box with its padding: the radius of a circle around the
        // whole label. With r 8 and print_font 13 the text is 7.2 high; if it is 14 wide, the
        // result is about 9.2.
        const float grown = std::sqrt((w + 2) * (w + 2) + (fs + 2) * (fs + 2)) / 2;
        const float large = font_or(s.print_radius_large, 11);
        // A labelled bubble may grow to hold its text, but not past the large radius, and it never
        // shrinks. In the example above r goes from 8 to 9.2; with a large radius of 9 it would
        // stop at 9.
        size[i].r = std::max(size[i].r, std::min(grown, std::max(large, r)));
      }
    }
    // Merged prints stretch the shape, more in height than in width. A count of 3 gives k = 2: rx
    // is 1.24 r and ry 1.7 r. From 5 upwards the shape stays at 1.48 r by 2.4 r, and a count of 0
    // is treated as 1.
    const float k = static_cast<float>(std::min<uint32_t>(b.count == 0 ? 0 : b.count - 1, 4));
    rx[i] = size[i].r * (1 + 0.12f * k);
    ry[i] = size[i].r * (1 + 0.35f * k);
  };
  // The newest bubble is sized ahead of the loop because the slide-in distance depends on its
  // radius; the loop then skips it.
  prepare(bs.size() - 1);
  // Placement from the newest backwards.
  const uint64_t now = f.in.now_ms;
  const BubbleBubble& newest = bs.back();
  const uint64_t at = newest.time * 1000 + newest.millis;
  float slide = 0;
  // For its first 150 ms the newest bubble eases in from the right, its offset falling with the
  // square of the time left. With r 10 the full distance is 21 px, and after 75 ms a quarter of
  // it, 5.25, remains. A print stamped later than `now` waits at the full distance.
  if (at <= now + 0 && now - at <= 149) {
    const float age = static_cast<float>(now - at);
    slide = (1 - age / 150) * (1 - age / 150) * (2 * size.back().r + 1);
  } else if (at > now) {
    slide = 2 * size.back().r + 1;
  }
  float drift = 0;
  if (std::isfinite(s.print_blank_shift) && s.print_drift) {
    const float shift = std::clamp(s.print_blank_shift, 0.0f, 40.0f);
    // Guards the unsigned subtraction: a last print ahead of the clock counts as no time passed.
    const uint64_t e = now > f.m.last_print_time * 1000 ? now - f.m.last_print_time * 1000 : 0;
    const uint64_t tick = std::clamp<uint32_t>(s.print_tick_ms, 50, 10000);
    // Integer division makes the drift move in steps, not smoothly: with a shift of 2 and a tick
    // of 1000 ms, 3500 ms give 3 whole ticks and 6 px. The clamp on the tick keeps the divisor
    // above zero.
    if (shift > 0) drift = shift * static_cast<float>(e / tick);
  }
  // The gap between neighbours; a negative value lets them overlap. A setting that is not finite
  // becomes -3.
  const float d = std::isfinite(s.print_distance) ? std::clamp(s.print_distance, -20.0f, 40.0f) : -3.0f;
  const float o = slide - drift;
  const float R = l.prints_x + l.prints_w;
  std::vector<std::optional<float>> xs(bs.size());
  float x = 0, prev = 0;
  // Walks from the newest at the right edge towards older prints. With no offset, R = 200 and a
  // first half-width of 10, the newest sits at 190; a neighbour of half-width 6 with d = -3 lands
  // at 190 - (10 + 6 - 3) = 177.
  for (size_t j = bs.size(); j-- > 0;) {
    if (j + 1 < bs.size()) prepare(j);
    const float sp = std::max(rx[j], 1.0f);
    const float nx = j + 1 == bs.size() ? R - sp + o : x - (prev + sp + d) + o;
    // The first bubble that would cross the zone's left edge ends the placement. Older ones keep
    // an empty position, which is how the later passes know to skip them.
    if (nx < l.prints_x + sp) break;
    xs[j] = nx;
    x = nx;
    prev = sp;
  }
  auto centre_y = [&](size_t i) { return f.row_top(static_cast<size_t>(bs[i].row)) + l.row_pitch / 2; };
  // A negative row means the print has no row here; it is tested before the cast, which would turn
  // it into a huge index.
  auto on_row = [&](size_t i) { return bs[i].row >= 0 && f.visible(static_cast<size_t>(bs[i].row)); };
  // print_style decides when set; otherwise print_polyline chooses between lines with dots and
  // dots alone.
  const settings::PrintStyle style =
      s.print_style ? *s.print_style : (s.print_polyline ? settings::PrintStyle::Both : settings::PrintStyle::Dots);
  if (style != settings::PrintStyle::Dots) {
    const float th = static_cast<float>(std::clamp<uint8_t>(s.print_line_width == 0 ? 1 : s.print_line_width, 1, 3));
    const auto lc = render::rgba_to_linear(f.p.print_line);
    // A segment needs both of its neighbours placed and on a visible row, so the line breaks at a
    // print out of view instead of bridging over it. Lines are pushed before the shapes, so the
    // bubbles cover them.
    for (size_t i = 1; i < bs.size(); ++i)
      if (xs[i - 1] && xs[i] && on_row(i - 1) && on_row(i))
        render::line_segment_push(f.main, *xs[i - 1], centre_y(i - 1), *xs[i], centre_y(i), th, lc);
  }
  uint32_t drawn = 0;
  // The result counts bubbles only, so a lines-only tape reports zero.
  if (style == settings::PrintStyle::Lines) return 0;
  for (size_t i = 0; i < bs.size() && drawn < kMaxBubbles; ++i) {
    if (!xs[i] || !on_row(i)) continue;
    const float cy = centre_y(i);
    // A visible row is not enough: a stretched shape can be taller than its row, and one that
    // would stick out of the band is skipped whole.
    if (cy - ry[i] < l.rows_top - 0.5f || cy + ry[i] > l.rows_bottom + 0.5f) continue;
    const BubbleBubble& b = bs[i];
    PackedRgba c = b.side == 1 ? (size[i].big ? f.p.print_buy : f.p.dot_buy) : (size[i].big ? f.p.print_sell : f.p.dot_sell);
    if (b.dimmed) c = alpha(c, (alpha_of(c) * 90u + 127) / 255);
    const size_t before = f.main.rects.size();
    bubble_shape_push(f.main, s.print_marker == settings::PrintMarker::Rectangle, *xs[i], cy, rx[i], ry[i], c);
    if (f.main.rects.size() == before) continue;  // dropped at the zone's edge: no number either
    ++drawn;
    if (b.in_spread) f.box(f.main, *xs[i] - 1.5f, cy - 1.5f, 3, 3, alpha(f.t.text_primary, 60));
    if (labelled[i]) {
      // The label is sized by the base radius and not by the stretched rx and ry, so merged prints
      // do not get larger numbers.
      const float rr = size[i].r;
      const float fs = std::max(std::min(f.print_font, 0.9f * rr), 5.0f);
      const float room = 2 * rr - 2;
      // `room` is the diameter less 2 px. Below a text size of 5 the bubble stays without a
      // number; it was already counted as drawn.
      if (!(room > 0) || std::min(fs, room) < 5) continue;
      const float at_fs = f.sans(label[i], fs);
      if (at_fs > room + 0.001f) continue;
      // A text that is too wide is dropped above; only its height is shrunk to the room. The width
      // is measured again just when that changed the size.
      const float fs2 = std::min(fs, room);
      const float w = fs2 == fs ? at_fs : f.sans(label[i], fs2);
      if (w > room) continue;
      f.queue(false, label[i], *xs[i] - w / 2, cy - 0.5f * fs2 - 0.107f * fs2, fs2,
              b.side == 1 ? f.p.print_buy_text : f.p.print_sell_text, false, s.print_bold);
    }
  }
  return drawn;
}

// ---- profile and notices ----

void draw_profile(const Frame& f, bool digits) {
  // Called twice a frame: with `digits` false for the bars, before the bubbles, and with `digits`
  // true for the numbers after them.
  const auto& l = f.l;
  const auto& s = f.s;
  if (!s.show_profile || l.prints_collapsed || !(l.prints_w > 1) || f.m.profile_max == 0) return;
  const float share = std::isfinite(s.profile_share) ? std::clamp(s.profile_share, 0.1f, 1.0f) : 0.55f;
  const float L = std::max(l.prints_w * share, 1.0f);
  const float fs = std::min(f.small, std::max(l.row_pitch - 2, 1.0f));
  // The same test draw_lot_column uses for its size: only a lot column that will be drawn may push
  // numbers away.
  const bool wb = l.work_block.h > 0 && l.work_block.w >= 24;
  for (size_t r = 0; r < f.rows && r < f.m.profile.size(); ++r) {
    const uint64_t v = f.m.profile[r];
    if (v == 0 || !f.visible(r)) continue;
    const bool poc = f.m.profile_poc && *f.m.profile_poc == r;
    // Length in proportion to the largest row, at least 1 px: a volume of 50 with a maximum of 200
    // and L = 100 gives 25. profile_max is not zero here, as the first test returned otherwise.
    const float len = std::max(static_cast<float>(static_cast<double>(v) / static_cast<double>(f.m.profile_max)) * L, 1.0f);
    const float top = f.row_top(r);
    if (!digits) {
      const PackedRgba c = poc ? alpha(f.p.poc, static_cast<uint32_t>(std::lround(alpha_of(f.p.poc) * 120.0 / 255)))
                               : alpha(f.p.mid, 26);
      f.box(f.main, l.prints_x + 2, top + 1, len, std::max(l.row_pitch - 2, 1.0f), c);
      continue;
    }
    if (s.profile_digits == settings::ProfileDigits::Off) continue;
    const std::string t = s.profile_digits == settings::ProfileDigits::Full
                              ? texts::format_volume(v, settings::VolumeDisplayMode::Spaced, 1, f.m.rows.qty_decimals)
                              : texts::format_qty_compact(v, f.m.rows.qty_decimals);
    if (t.empty()) continue;
    const float w = f.sans(t, fs);
    const float x0 = l.prints_x;
    // Inside, the number ends 3 px before the bar's end but never starts left of x0 + 4; outside,
    // it starts 3 px after the bar and is pulled back to stay in the zone. With x0 0, a bar of 50
    // and a text of 20, it starts at 29 inside and 55 outside, or 48 in a zone 70 wide.
    const float x = s.profile_digits_inside ? std::max(x0 + 2 + len - 3 - w, x0 + 4)
                                            : std::min(x0 + 2 + len + 3, std::max(x0 + l.prints_w - 2 - w, x0 + 2));
    const float y = top + (l.row_pitch - fs) / 2;
    const Rect& b = l.work_block;
    // A number that would overlap the lot column is left out.
    if (wb && x < b.x + b.w && x + w > b.x && y < b.y + b.h && y + fs > b.y) continue;
    f.queue(false, t, std::round(x), y, fs, poc ? f.p.poc : f.t.text_primary, false, false,
            ClipRect{l.prints_x, l.rows_top, l.prints_x + l.prints_w, l.rows_bottom});
  }
}

void draw_notices(const Frame& f) {
  const auto& l = f.l;
  if (!f.s.show_notification_ribbon || f.in.ruler.recent.empty()) return;
  std::vector<std::string> lines;
  float w = 0;
  // The first pass builds and measures the lines, because the background needs the widest one and
  // must be pushed before the text.
  for (const auto& n : f.in.ruler.recent) {
    lines.push_back(texts::notification_text(n, f.m.rows.price_digits));
    w = std::max(w, f.sans(lines.back(), f.small));
  }
  // Each line takes the font size plus 2, and the box adds 4 px above and below: three lines at
  // size 11 give 47.
  const float h = static_cast<float>(lines.size()) * (f.small + 2) + 8;
  f.box(f.main, l.prints_x + 6, l.rows_top + 6, w + 8, h, f.t.panel_background);
  for (size_t i = 0; i < lines.size(); ++i)
    f.queue(false, lines[i], l.prints_x + 10, l.rows_top + 10 + static_cast<float>(i) * (f.small + 2), f.small,
            f.t.text_primary, false);
}

// ---- frame pieces ----

void draw_last_trade(const Frame& f, bool tag_only) {
  // Called twice a frame: first for the line, which goes under the footprint and ladder, and later
  // for the tag, which goes to the overlay.
  const auto& l = f.l;
  const auto& lt = f.m.last_trade_row;
  if (!lt.found || !f.visible(lt.index) || l.prints_collapsed || !(l.prints_w > 1)) return;
  if (!tag_only) {
    // Uses the same rounded row centre as last_trade_tag, so the line and the tag meet.
    f.box(f.main, l.prints_x, std::round(f.row_top(lt.index) + l.row_pitch / 2), l.prints_w, 1, f.p.last_line);
    return;
  }
  const std::optional<PriceTag> tag = last_trade_tag(f);
  if (!tag) return;
  const Rect& b = tag->box;
  f.box(f.overlay, b.x, b.y, b.w, b.h, f.t.panel_background);
  f.outline(f.overlay, b.x, b.y, b.w, b.h, f.p.mid);
  f.queue(true, tag->text, b.x + 4, b.y + 2 - 0.107f * f.small, f.small, f.t.text_secondary, true);
}

void draw_dividers(const Frame& f) {
  const auto& l = f.l;
  if (!(l.rows_h > 0)) return;
  const bool fp = l.footprint_shown && !l.footprint_collapsed;
  struct D {
    float x;
    bool on;
    // How near, in pixels, the pointer must be for the divider to show its grip.
    float reach;
  } ds[3] = {{l.divider_footprint, fp, 6}, {l.divider_ladder, !l.prints_collapsed, 6}, {l.divider_price, true, 10}};
  for (const D& d : ds)
    if (d.on) f.box(f.main, std::round(d.x), l.rows_top, 1, l.rows_h, alpha(f.p.mid, 90));
  // The grip appears only with the pointer inside the rows band; the plain lines above are drawn
  // regardless.
  if (!f.in.pointer_inside || f.in.pointer_y < l.rows_top || f.in.pointer_y >= l.rows_bottom) return;
  for (const D& d : ds) {
    // The first divider in reach takes the grip and the loop ends, so two close dividers never
    // light up together and the array order decides between them.
    if (!d.on || std::abs(f.in.pointer_x - d.x) > d.reach) continue;
    const float x = std::round(d.x);
    f.box(f.main, x - 1.5f, l.rows_top, 3, l.rows_h, alpha(f.t.text_secondary, 110));
    for (float dy : {-7.0f, 0.0f, 7.0f})
      bubble_shape_push(f.main, false, x, l.rows_top + l.rows_h / 2 + dy, 1.8f, 1.8f, alpha(f.t.text_primary, 230));
    break;
  }
}

void draw_header(const Frame& f) {
  const auto& l = f.l;
  size_t marks = 0;
  // Counts marked rows over the whole model, including those out of view.
  for (size_t r = 0; r < f.m.big_marks.size(); ++r) marks += f.m.big_marks[r] != 0;
  const std::string volume = marks > 0 ? fmt::format("{} · {}", "ОБЪЁМ", marks) : std::string("ОБЪЁМ");
  struct Cell {
    float x, w;
    std::string text;
    bool on;
  } cells[4] = {
      {l.footprint_x, l.footprint_w, "КЛАСТЕРЫ", l.footprint_shown && !l.footprint_collapsed},
      {l.prints_x, l.prints_w, l.narrow ? f.m.rows.symbol : std::string("ЛЕНТА СДЕЛОК"), !l.prints_collapsed},
      {l.volume_x, l.volume_w, volume, true},
      {l.price_x, l.price_w, "ЦЕНА", true},
  };
  for (const Cell& c : cells) {
    // A title that lacks 4 px on each side is dropped, not cut.
    if (!c.on || f.sans(c.text, f.small) + 8 > c.w) continue;
    const float w = f.sans(c.text, f.small);
    f.queue(false, c.text, c.x + (c.w - w) / 2, centred_y(l.header.y, l.header.h, f.small), f.small,
            f.t.text_secondary, false, false,
            ClipRect{f.in.layout.content.x - 6, l.header.y, l.content.x + l.content.w + 6, l.header.y + l.header.h});
  }
}

void draw_collapsed(const Frame& f) {
  const auto& l = f.l;
  auto strip = [&](float x, float w, std::string_view title) {
    const float h = l.rows_bottom - l.rows_top;
    if (!(w > 0) || !(h > 0)) return;
    f.box(f.main, x, l.rows_top, w, h, alpha(f.p.mid, 44));
    f.outline(f.main, x, l.rows_top, w, h, alpha(f.p.mid, 90));
    const float aw = f.sans("▸", f.small);
    f.queue(false, "▸", std::round(x + (w - aw) / 2), l.rows_top + 2, f.small, f.t.text_secondary, false);
    float t = l.rows_top + f.small + 6;
    // Writes the title downwards, one character to a line. The step is taken from the UTF-8 lead
    // byte, so a Cyrillic letter, which starts with 0xD0 or 0xD1, takes 2 bytes. Stepping by
    // single bytes would queue broken text.
    for (size_t i = 0; i < title.size();) {
      size_t n = 1;
      const auto c = static_cast<unsigned char>(title[i]);
      if (c >= 0xF0) n = 4;
      else if (c >= 0xE0) n = 3;
      else if (c >= 0xC0) n = 2;
      const std::string_view ch = title.substr(i, n);
      i += n;
      if (ch == " ") continue;
      // Stops 4 px above the bottom, so a long title in a low strip loses its tail.
      if (t + f.small + 1 > l.rows_bottom - 4) break;
      const float cw = f.sans(ch, f.small);
      f.queue(false, ch, std::round(x + (w - cw) / 2), t, f.small, f.t.text_secondary, false);
      t += f.small + 1;
    }
  };
  if (l.footprint_shown && l.footprint_collapsed) strip(l.footprint_x, l.footprint_w, "КЛАСТЕРЫ");
  if (l.prints_collapsed) strip(l.prints_x, l.prints_w, l.narrow ? std::string_view(f.m.rows.symbol) : "ЛЕНТА СДЕЛОК");
}

// ---- hover, selection and read-outs ----

struct HoverState {
  std::optional<size_t> row;                                   // the hovered row
  std::optional<std::pair<uint64_t, uint64_t>> bracket;        // row, column code
  // Set when the bracket came from the keyboard; the read-out is then anchored at the cell, since
  // the pointer may be elsewhere.
  bool from_keyboard = false;
};

HoverState hover_state(const Frame& f) {
  const auto& l = f.l;
  const HoverKey& h = f.in.hover;
  // 255 in either field means that nothing is hovered.
  const bool named = h.kind != 255 && h.tag != 255;
  HoverState out;
  // A named hover decides the row when that row is visible. Otherwise the row is computed from the
  // pointer's height: 47 px below the start with a pitch of 20 is row 2.
  if (named && h.kind != 4 && f.visible(h.row)) {
    out.row = h.row;
  } else if (f.in.pointer_inside && l.row_pitch > 0 && f.in.pointer_x >= l.content.x &&
             f.in.pointer_x <= l.content.x + l.content.w && f.in.pointer_y >= l.rows_top &&
             f.in.pointer_y >= l.rows_start_y && f.in.pointer_y < l.rows_bottom) {
    const double r = std::floor((f.in.pointer_y - l.rows_start_y) / l.row_pitch);
    if (r >= 0 && f.visible(static_cast<size_t>(r))) out.row = static_cast<size_t>(r);
  }
  // Suppression removes the bracket only; the hovered row is kept, so its guide line is still
  // drawn.
  if (f.in.suppress_selection) return out;
  // The keyboard's selection wins over the pointer, and without one only hover kinds 0 and 1 give
  // a bracket.
  if (f.in.keyboard_selection) {
    out.bracket = f.in.keyboard_selection;
    out.from_keyboard = true;
  } else if (named && (h.kind == 0 || h.kind == 1)) {
    out.bracket = std::make_pair(h.row, h.column);
  }
  return out;
}

// Where the link-group strip and the guide line start: right of any collapsed strip.
float strips_start(const Frame& f) {
  const auto& l = f.l;
  float x = l.content.x;
  // The extra pixel leaves the strip's right edge uncovered.
  if (l.footprint_shown && l.footprint_collapsed) x = std::max(x, l.footprint_x + l.footprint_w + 1);
  if (l.prints_collapsed) x = std::max(x, l.prints_x + l.prints_w + 1);
  return x;
}

void draw_link_guide_bracket(const Frame& f, const HoverState& h) {
  const auto& l = f.l;
  const float x0 = strips_start(f);
  if (f.s.link_group != 0) {
    static constexpr float kGroups[8][3] = {{0.9f, 0.3f, 0.3f},  {0.3f, 0.65f, 0.95f}, {0.4f, 0.8f, 0.4f},
                                            {0.95f, 0.75f, 0.25f}, {0.75f, 0.45f, 0.9f}, {0.25f, 0.85f, 0.85f},
                                            {0.95f, 0.55f, 0.25f}, {0.7f, 0.7f, 0.7f}};
    // Group 1 is the first entry, and numbers above 8 use the last. Group 0 means no group and
    // must not get here, as the index would be negative.
    const float* c = kGroups[std::min<uint8_t>(f.s.link_group, 8) - 1];
    const float right = l.content.x + l.content.w;
    // The table holds linear colours already, so they are pushed without the conversion the packed
    // colours need.
    if (right > x0) render::fill_rect_push_linear(f.main, Rect{x0, l.rows_top, right - x0, 3}, render::LinearColor{c[0], c[1], c[2], 1});
  }
  if (h.row) {
    const float y = std::round(f.row_top(*h.row) + l.row_pitch / 2);
    // The guide ends just left of the ladder's first column, whichever side the price is on.
    const float end = std::max(std::min(l.volume_x, l.price_x) - 1, l.prints_x);
    if (end > x0) f.box(f.main, x0, y, end - x0, 1, alpha(f.t.text_muted, 150));
  }
  if (f.in.selection_marks && h.bracket && f.visible(h.bracket->first)) {
    // Corner marks are 8 px long, or half the content when it is narrower than 16, so the left and
    // right ones never overlap.
    const float a = std::min(l.content.w / 2, 8.0f);
    const float top = f.row_top(h.bracket->first), bottom = top + l.row_pitch - 2;
    for (const float x : {l.content.x, l.content.x + l.content.w - a})
      for (const float y : {top, bottom}) f.box(f.main, x, y, a, 2, f.t.text_primary);
  }
}

// A box and its four 1 px edges, then the lines from its top-left corner.
struct ReadoutLine {
  std::string text;
  PackedRgba color;
};
// Sizes the box by its widest line and lets place_hover_box choose the corner near the anchor.
// Everything goes to the overlay. Three lines at size 13 give a height of 3 * 16 + 8 = 56.
void readout_box(const Frame& f, const Rect& area, float ax, float ay, const std::vector<ReadoutLine>& lines) {
  float w = 0;
  for (const auto& line : lines) w = std::max(w, f.sans(line.text, f.cluster));
  const float bw = w + 8, pitch = f.cluster + 3, bh = static_cast<float>(lines.size()) * pitch + 8;
  const auto [x, y] = place_hover_box(area, ax, ay, bw, bh);
  if (!(bw > 0) || !(bh > 0)) return;
  f.box(f.overlay, x, y, bw, bh, f.p.readout_bg);
  f.box(f.overlay, x, y, bw, 1, f.p.readout_border);
  f.box(f.overlay, x, y + bh - 1, bw, 1, f.p.readout_border);
  f.box(f.overlay, x, y, 1, bh, f.p.readout_border);
  f.box(f.overlay, x + bw - 1, y, 1, bh, f.p.readout_border);
  for (size_t i = 0; i < lines.size(); ++i)
    f.queue(true, lines[i].text, x + 4, y + 4 + static_cast<float>(i) * pitch, f.cluster, lines[i].color, false);
}

// The zone a read-out box stays in: the prints or footprint zone under the anchor when it is
// wide enough, else the content rectangle.
Rect readout_area(const Frame& f, float anchor_x, float box_w) {
  const auto& l = f.l;
  BubbleColumnsView v;
  v.panel = l.content;
  v.footprint_x = l.footprint_x;
  v.footprint_w = l.footprint_w;
  v.prints_x = l.prints_x;
  v.prints_w = l.prints_w;
  // A collapsed zone is reported as not shown, so that a box is not confined to its narrow strip.
  v.footprint_shown = l.footprint_shown && !l.footprint_collapsed;
  v.prints_shown = !l.prints_collapsed;
  v.b1 = l.divider_footprint;
  v.b2 = l.divider_ladder;
  v.b3 = l.divider_price;
  const Rect r = bubble_dom_tooltip_area(v, anchor_x, box_w);
  // Only the horizontal range comes from the zone; vertically the box may use the whole content.
  return Rect{r.x, l.content.y, r.w, l.content.h};
}

std::string volume_or_zero(uint64_t v, uint8_t dec) {
  std::string t = texts::format_volume(v, settings::VolumeDisplayMode::Spaced, 1, dec);
  return t.empty() ? std::string("0") : t;
}

// The tooltip of the newest print on the hovered row; false when the row has none.
bool draw_print_tooltip(const Frame& f, uint64_t row) {
  const BubbleBubble* newest = nullptr;
  uint64_t n = 0;
  for (const BubbleBubble& b : f.m.bubbles) {
    if (b.row < 0 || static_cast<uint64_t>(b.row) != row) continue;
    ++n;
    // With equal times the later entry in the list wins, because of the >=.
    if (!newest || std::make_pair(b.time, b.millis) >= std::make_pair(newest->time, newest->millis)) newest = &b;
  }
  // The false result lets draw_readouts fall back to the cell numbers for the same hover.
  if (!newest) return false;
  const uint8_t dec = std::max<uint8_t>(f.m.rows.price_digits, 2);
  std::vector<ReadoutLine> lines;
  lines.push_back({texts::fixed_decimals(newest->price, dec), f.t.text_primary});
  lines.push_back({fmt::format("{} {}", newest->side == 1 ? "A" : "B", volume_or_zero(newest->qty, f.m.rows.qty_decimals)),
                   f.t.text_primary});
  std::string t = f.local_time(newest->time, 1);
  // Milliseconds are written only when present, padded to three digits: 7 becomes .007. The cap at
  // 999 keeps a larger value from adding a digit.
  if (!t.empty() && newest->millis != 0) t += fmt::format(".{:03}", std::min<uint16_t>(newest->millis, 999));
  if (!t.empty()) lines.push_back({t, f.t.text_muted});
  lines.push_back({fmt::format("в строке: {}", n), f.t.text_muted});
  std::vector<std::string> tags;
  if (newest->in_spread) tags.emplace_back("в спреде");
  // The threshold is compared with `largest` and not with `qty`; a threshold of 0 turns the tag
  // off.
  if (f.s.print_big_qty >= 1 && newest->largest >= f.s.print_big_qty) tags.emplace_back("крупный");
  if (!tags.empty()) lines.push_back({fmt::format("{}", fmt::join(tags, " · ")), f.t.warning});
  // The width is needed here to choose the area, and the 8 px match the padding readout_box adds.
  float w = 0;
  for (const auto& line : lines) w = std::max(w, f.sans(line.text, f.cluster));
  readout_box(f, readout_area(f, f.in.pointer_x, w + 8), f.in.pointer_x, f.in.pointer_y, lines);
  return true;
}

// The numbers of one footprint cell, at the pointer or, from the keyboard, at the cell.
void draw_cell_readout(const Frame& f, uint64_t row, uint64_t column, bool keyboard) {
  const auto& l = f.l;
  const uint32_t n = f.in.columns;
  // Columns are numbered over all kBubbleColumns while only the last n are shown. With ten columns
  // and n = 4, columns 6 to 9 pass. The test for n = 0 comes before the subtraction that uses n.
  if (row >= f.rows || !f.visible(row) || column > 9 || n == 0 || column < kBubbleColumns - n ||
      row >= f.m.cells.size())
    return;
  const BubbleCell& c = f.m.cells[row][column];
  // In the text A stands for the buy side and B for the sell side, so the local names follow the
  // labels and not the field names.
  const uint64_t A = c.buy, B = c.sell, total = A + B;
  const uint8_t dec = f.m.rows.qty_decimals;
  std::vector<ReadoutLine> lines;
  lines.push_back({texts::fixed_decimals(f.m.rows.rows[row].price, std::max<uint8_t>(f.m.rows.price_digits, 2)),
                   f.t.text_primary});
  // The share of the heavier side, cut to a whole number: buy 2 and sell 1 print A 66%. A tie
  // prints A 50%, and an empty cell skips the division.
  lines.push_back({total > 0 ? fmt::format("V {}  {} {}%", volume_or_zero(total, dec), B > A ? "B" : "A",
                                           std::max(A, B) * 100 / total)
                             : std::string("V 0"),
                   f.t.text_secondary});
  lines.push_back({fmt::format("B {}  A {}", volume_or_zero(B, dec), volume_or_zero(A, dec)), f.t.text_primary});
  lines.push_back({A == B   ? std::string("Δ 0")
                   : A > B ? fmt::format("Δ+{}", volume_or_zero(A - B, dec))
                           : fmt::format("Δ-{}", volume_or_zero(B - A, dec)),
                   A > B ? f.p.buy_text : B > A ? f.p.sell_text : f.t.text_secondary});
  const BubbleColumn& col = f.m.columns[column];
  const uint64_t sum = sat_add(col.sell_total, col.buy_total);
  lines.push_back(
      {fmt::format("{}  {}",
                   f.local_time(col.start_time, 60),
                   volume_or_zero(sum, dec)),
       f.t.text_secondary});
  if (f.in.ruler.hover_distance) lines.push_back({*f.in.ruler.hover_distance, f.t.warning});
  const float cw = l.footprint_w / static_cast<float>(n);
  // Turns the model's column number into a position among the shown ones: with ten columns and n =
  // 4, column 7 is the second, one width from the left.
  const float cx = l.footprint_x + static_cast<float>(column - (kBubbleColumns - n)) * cw;
  const float top = f.row_top(row);
  float ax = f.in.pointer_x, ay = f.in.pointer_y;
  // From the keyboard the box is anchored at the middle of the cell's right edge, and the cell is
  // outlined because no pointer shows which one is meant.
  if (keyboard) {
    ax = cx + cw;
    ay = top + l.row_pitch / 2;
    f.outline(f.overlay, cx, top, cw, l.row_pitch, f.t.text_primary);
  }
  float w = 0;
  for (const auto& line : lines) w = std::max(w, f.sans(line.text, f.cluster));
  // The zone is looked up from the cell's centre: its right edge, where the box is anchored, may
  // already belong to the next zone.
  readout_box(f, readout_area(f, keyboard ? cx + cw / 2 : ax, w + 8), ax, ay, lines);
}

void draw_readouts(const Frame& f, const HoverState& h) {
  const HoverKey& k = f.in.hover;
  // A print tooltip is possible only for hover kind 1, with neither a keyboard selection nor
  // suppression. If the row has no print, the cell read-out takes its place.
  const bool tooltip = k.kind == 1 && k.tag != 255 && !f.in.keyboard_selection && !f.in.suppress_selection;
  if (tooltip && draw_print_tooltip(f, k.row)) return;
  if (h.bracket) draw_cell_readout(f, h.bracket->first, h.bracket->second, h.from_keyboard && !tooltip);
}

// The hovered book cell: outline, and for hover kinds 2 and 3 the action and the mouse hint.
void draw_hover_hint(const Frame& f) {
  const auto& l = f.l;
  const RowHoverLabel& h = f.in.hover_label;
  // A side above 1 means that no book cell is hovered.
  if (h.side > 1 || h.row >= l.rows_used) return;
  const float y = f.row_top(h.row);
  if (!(y >= l.rows_start_y - 0.5f && y + l.row_pitch <= l.rows_bottom + 0.5f)) return;
  // Which column a side falls on depends on where the price column is: the side equal to
  // price_side is the volume cell, and the other is the price cell.
  const bool vol = h.side == l.price_side;
  const float x = vol ? l.volume_x : l.price_x, w = vol ? l.volume_w : l.price_w;
  if (!(w > 0)) return;
  const float ch = std::max(l.row_pitch, 1.0f);
  const PackedRgba side = alpha(h.side == 0 ? f.t.ask_color : f.t.bid_color, 210);
  f.outline(f.main, x, y, w, ch, side);
  const uint8_t code = f.in.hover.tag == 255 || f.in.hover.kind == 4 ? 4 : f.in.hover.kind;
  const float W = std::max(f.small, 5.0f);
  // Other hover kinds, and rows lower than the text, get the outline alone.
  if ((code != 2 && code != 3) || l.row_pitch < W) return;
  // The overlay box covers the cell's own contents, so the title is not mixed with the numbers
  // under it.
  f.box(f.overlay, x, y, w, ch, f.p.readout_bg);
  f.outline(f.overlay, x, y, w, ch, side);
  float size = W;
  while (size > 5 && f.sans(h.title, size) > w - 4) size -= 1;
  // The shrinking stops near size 5 whether or not the title fits, so the fit is tested once more
  // before it is queued.
  if (f.sans(h.title, size) <= w - 4)
    f.queue(true, h.title, x + (w - f.sans(h.title, size)) / 2, y + (ch - size) / 2 - 0.107f * size, size, kit::kWhite,
            false);
  // The title text itself selects the hint, so this literal must match the one set where the label
  // is built; a change there alone would switch the hint without an error.
  const std::string hint = h.title == "Замена" ? "ЛКМ — заменить выбранную" : "ЛКМ Маркет · ПКМ Лимит";
  const float T = std::max(f.sans(h.detail, W), f.sans(hint, W));
  // First choice is left of the ladder, so the order book stays uncovered; without room there the
  // hint goes left of the pointer. The clamp then holds it inside the content, its inner maximum
  // keeping the upper bound from falling below the lower.
  float tx = l.divider_ladder - 4 - T;
  if (tx < l.content.x + 5) tx = f.in.pointer_x - T - 10;
  tx = std::clamp(tx, l.content.x + 5, std::max(l.content.x + l.content.w - T - 5, l.content.x + 5));
  const float top = std::max(y + (l.row_pitch - W) / 2 - 2, l.content.y + 1);
  f.box(f.overlay, tx - 4, top, T + 8, 2 * W + 6, f.p.readout_bg);
  f.outline(f.overlay, tx - 4, top, T + 8, 2 * W + 6, side);
  f.queue(true, h.detail, tx, top + 2 - 0.107f * W, W, alpha(side, 240), false);
  f.queue(true, hint, tx, top + W + 2 - 0.107f * W, W, alpha(f.t.text_secondary, 220), false);
}

// The lot column: the two units, then five working volumes of the active unit.
void draw_lot_column(const Frame& f) {
  const Rect& b = f.l.work_block;
  if (!(b.h > 0) || b.w < 24 || f.l.prints_collapsed) return;
  const WorkBlockInfo& wk = f.in.work;
  // Six equal bands: the unit switch, then the five volumes.
  const float r = b.h / 6;
  double vals[10];
  // The array takes ten values, so `volumes` must not hold more: the first five are for lots and
  // the next five for money.
  std::copy(wk.volumes.begin(), wk.volumes.end(), vals);
  std::string labels[5];
  for (size_t k = 0; k < 5; ++k) {
    labels[k] = texts::volume_choice_label(vals, k + (wk.money ? 5 : 0));
    // A money button shows the quantity it sends: "$100 · 0.002".
    if (wk.money && wk.money_quantities[k] > 0)
      labels[k] += " · " + texts::format_number_trimmed(wk.money_quantities[k]);
  }
  float size = std::max(r - 6, 5.0f);
  // Measures at size 10 and scales in proportion: 40 px wide at 10 with 30 available gives 7.5.
  // `size` only ever goes down, so all labels end up at the one size that suits the tightest.
  auto limit = [&](std::string_view t, float avail) {
    const float mw = f.sans(t, 10);
    if (mw > 0) size = std::min(size, avail * 10 / mw);
  };
  limit("ЛОТ", 0.6f * b.w - 6);
  limit("$", 0.4f * b.w - 6);
  for (const auto& lb : labels)
    if (!lb.empty()) limit(lb, b.w - 6);
  size = std::clamp(size, 5.0f, 40.0f);
  f.box(f.main, b.x, b.y, b.w, b.h, f.t.panel_background);
  f.box(f.main, b.x, b.y, b.w, b.h, alpha(f.t.border, 64));
  f.box(f.main, b.x, std::round(b.y), b.w, 1, alpha(f.t.border, 150));
  auto centred = [&](std::string_view t, float x, float y, float w, float h, PackedRgba c) {
    const float tw = f.sans(t, size);
    // The floor of 5 on the size can leave a label too wide for its cell; such a label is dropped
    // instead of running over its neighbours.
    if (t.empty() || tw > w || size > h) return;
    f.queue(false, t, x + (w - tw) / 2, centred_y(y, h, size), size, c, false);
  };
  const float lw = 0.6f * b.w;
  centred("ЛОТ", b.x, b.y, lw, r, wk.money ? f.t.text_muted : f.t.warning);
  centred("$", b.x + lw, b.y, b.w - lw, r, wk.money ? f.t.warning : f.t.text_muted);
  // The underline follows the active unit: the left 60 percent for lots, the right 40 for money.
  const float ux = wk.money ? b.x + lw : b.x, uw = wk.money ? b.w - lw : lw;
  f.box(f.main, ux + 2, b.y + r - 3, std::max(uw - 4, 1.0f), 1, alpha(f.t.warning, 200));
  f.box(f.main, b.x, b.y + r - 1, b.w, 1, alpha(f.t.border, 120));
  // A selection beyond the last volume is shown as the last one.
  const uint8_t sel = std::min<uint8_t>(wk.selected, 4);
  // Counts from 1 because band 0 holds the units; the matching volume is k - 1.
  for (size_t k = 1; k <= 5; ++k) {
    const float y = b.y + static_cast<float>(k) * r;
    const bool on = k - 1 == sel;
    if (on) f.box(f.main, b.x + 0.5f, y, std::max(b.w - 1, 1.0f), r, alpha(f.t.warning, 60));
    centred(labels[k - 1], b.x, y, b.w, r, on ? f.t.warning : f.t.text_muted);
  }
}

// The position summary along the status strip, the notice at its right end.
void draw_summary(const Frame& f) {
  const Rect& st = f.l.status_strip;
  const WorkBlockInfo& wk = f.in.work;
  const float s = f.small, h = st.h;
  const PackedRgba nc = wk.notice_ok ? f.t.connected : f.t.disconnected;
  // The strip is too low for the font or absent. Only the notice is kept, in the content's bottom
  // right corner, and it is given up when it would pass the left edge or reach the header.
  if (!(s > 0) || s > h) {
    if (wk.notice.empty()) return;
    const Rect& c = f.l.content;
    const float fs = std::max(s, 5.0f), w = f.mono(wk.notice, fs);
    const float x = c.x + c.w - 2 - w, y = c.y + c.h - s - 1;
    if (x < c.x + 2 || y - 1 < c.y + f.l.header.h) return;
    f.box(f.main, x - 3, y - 1 - 0.107f * s, w + 6, s + 2, f.t.panel_background);
    f.queue(false, wk.notice, x, y, fs, nc, true);
    return;
  }
  f.box(f.main, st.x, st.y, st.w, h, f.t.panel_background);
  f.box(f.main, st.x, st.y, st.w, 1, f.t.border);
  float end = st.x + 2;
  if (wk.summary) {
    // A notice leaves the summary 62 percent of the strip: of 400 px it gets 244 instead of 396.
    const float W = std::max(wk.notice.empty() ? st.w - 4 : 0.62f * st.w - 4, 0.0f);
    // X is the size to start from and V the smallest the first pass accepts, at most 8. A shorter
    // variant at a readable size is thus preferred to a longer one in tiny print.
    const float X = std::max(std::min(s, h - 4), 5.0f), V = std::min(X, 8.0f);
    auto joined = [](const SummaryLine& l) {
      std::string t;
      for (const auto& p : l) t += p.text;
      return t;
    };
    // Goes down in half-pixel steps to 5; zero means that no size fits.
    auto best = [&](const std::string& t) {
      for (float z = X; z >= 5; z -= 0.5f)
        if (f.mono(t, z) <= W - 2) return z;
      return 0.0f;
    };
    SummaryLine chosen;
    float size = 0;
    // Variants are tried in the order given and the first that fits wins, so the list has to run
    // from the preferred wording to the fallbacks.
    for (const SummaryLine& v : *wk.summary) {
      const float z = best(joined(v));
      if (z >= V) {
        chosen = v, size = z;
        break;
      }
    }
    if (size == 0)
      for (const SummaryLine& v : *wk.summary)
        if (f.mono(joined(v), V) <= W) {
          chosen = v, size = V;
          break;
        }
    if (size == 0 && W > 0) {
      // The last resort shortens the third variant, so a summary that is present must hold at
      // least three.
      std::string t = joined((*wk.summary)[2]);
      while (!t.empty() && f.mono(t + "…", V) > W) {
        // Steps back over UTF-8 continuation bytes to a lead byte, so a whole character is removed
        // each time and the ellipsis never follows half of one.
        size_t cut = t.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
        t.resize(cut);
      }
      chosen = {SummaryPiece{t + "…", 0}};
      size = V;
    }
    float x = st.x + 2;
    for (const SummaryPiece& p : chosen) {
      const float w = f.mono(p.text, size);
      if (x + w > st.x + W - 2 + 0.01f) break;
      PackedRgba c = p.tag == 1 ? f.t.text_primary : f.t.text_secondary;
      // Pieces with tag 2 are coloured by their leading sign; both the hyphen and the typographic
      // minus U+2212 count as negative. Without a sign the piece keeps the secondary colour.
      if (p.tag == 2 && !p.text.empty()) {
        if (p.text[0] == '+') c = f.t.trade_buy;
        else if (p.text[0] == '-' || p.text.starts_with("\u2212")) c = f.t.trade_sell;
      }
      f.queue(false, p.text, x, st.y + (h - size) / 2, size, c, true);
      x += w;
    }
    end = x;
  }
  if (!wk.notice.empty()) {
    const float w = f.mono(wk.notice, s);
    const float x = st.x + st.w - 2 - w;
    // The notice is written only when it starts at or after the summary's end, so the two never
    // overlap; otherwise it is left out.
    if (x >= st.x + 2 && x >= end) f.queue(false, wk.notice, x, st.y + (h - s) / 2, s, nc, true);
  }
}

}  // namespace

// Gives a print's radius and whether it counts as big, which decides its colour and whether it may
// carry a number.
BubbleSize bubble_radius(const settings::BubbleDomSettings& s, uint32_t qty, uint32_t scale, uint32_t max_qty) {
  auto rad = [](float v, float d) { return std::isfinite(v) ? std::clamp(v, 2.0f, 40.0f) : d; };
  const float small = rad(s.print_radius_small, 4), medium = rad(s.print_radius_medium, 7), large = rad(s.print_radius_large, 11);
  BubbleSize out;
  if (s.print_size_base == settings::PrintSizeBase::Absolute) {
    // The second threshold is raised to the first when set lower, so the tiers stay in order. With
    // 10 and 50, a quantity of 9 is small, 10 medium and 50 large; everything from 10 up is big.
    const uint32_t q2 = std::max<uint32_t>(s.print_size_2, 1), q3 = std::max(s.print_size_3, q2);
    out.r = std::max(qty < q2 ? small : qty >= q3 ? large : medium, 2.0f);
    out.big = qty >= q2;
    return out;
  }
  // A fixed scale wins over the largest print seen, and the floor of 1 keeps the division defined.
  const double P = scale != 0 ? scale : std::max<uint32_t>(max_qty, 1);
  double t = std::min(static_cast<double>(qty) / P, 1.0);
  // The square root gives small prints more size. With a scale of 100 and radii of 4 to 11, a
  // quantity of 25 has radius 5.75 on the linear scale and 7.5 here.
  if (s.scale == settings::BubbleScale::Sqrt) t = std::sqrt(t);
  // Raising the large radius to the small one keeps bubbles from shrinking as quantity grows when
  // the settings are reversed.
  const float S = std::max(small, 2.0f), L = std::max(large, S);
  out.r = qty == 0 ? S : S + static_cast<float>(t) * (L - S);
  // Big means reaching the medium radius; the small tolerance absorbs float error at the boundary.
  // With a medium of 7, the 7.5 above is big and the 5.75 is not.
  out.big = std::max(medium, small) <= out.r + 0.001f;
  return out;
}

uint32_t render_bubble_dom(const BubbleRenderInput& in, DrawList& main, DrawList& overlay, PanelText text) {
  const BubbleDomLayout& l = in.layout;
  // The fonts, zone and row count are filled in below and must be set before the first drawing
  // step reads them.
  Frame f{in, l, in.model, in.s, in.theme, palette_of(in.s, in.theme), main, overlay, text};
  f.small = std::max(in.font_small, 1.0f);
  f.zone = texts::local_time_zone();
  f.cluster = std::max(font_or(in.s.cluster_font_px, in.font_normal), 1.0f);
  f.print_font = std::max(font_or(in.s.print_font_px, in.font_normal), 1.0f);
  // Cell text starts from a size that already respects the row height, so low rows do not waste
  // their first fitting attempts.
  f.cell_font = std::min(f.cluster, std::max(l.row_pitch - 2, 1.0f));
  // Remembered widths belong to the text context they were measured with, so another context
  // empties the memo.
  if (in.footprint_fits != nullptr && in.footprint_fits->context != &text.context) {
    in.footprint_fits->context = &text.context;
    in.footprint_fits->cells.clear();
  }
  // Without rows there is nothing to index: the placeholder is drawn and the function leaves
  // before it has touched the clip.
  if (in.model.rows.rows.empty()) {
    const Rect whole{l.content.x - 6, l.content.y - 4, l.content.w + 12, l.content.h + 8};
    kit::draw_centered_placeholder(whole, in.theme, text.context, kLoadingText);
    return 0;
  }
  f.rows = std::min<size_t>(in.model.rows.rows.size(), l.rows_used);
  const std::optional<ClipRect> before = main.clip;
  const float right = l.content.x + l.content.w + 6, bottom = l.content.y + l.content.h + 4;
  // Rows may reach 6 px past the content at the sides and 4 below, but not above rows_top, where
  // the header is.
  main.clip = ClipRect{l.content.x - 6, l.rows_top, right, bottom};
  // The line goes first, so the footprint and ladder are drawn over it.
  draw_last_trade(f, false);
  draw_footprint(f);
  draw_ladder(f);
  draw_dividers(f);
  // The header lies outside the rows clip and would be cut away, so the caller's clip is put back
  // for it.
  main.clip = before;
  draw_header(f);
  main.clip = ClipRect{l.content.x - 6, l.rows_top, right, bottom};
  draw_collapsed(f);
  // The bars are pushed before the bubbles, so the prints stay on top of them.
  draw_profile(f, false);
  // The bubbles stay in their zone: none is drawn over the volume and price columns.
  main.clip = ClipRect{l.prints_x, l.rows_top, l.prints_x + l.prints_w, l.rows_bottom};
  const uint32_t drawn = draw_bubbles(f);
  // Back to the wide clip: the steps below draw across the whole panel again.
  main.clip = ClipRect{l.content.x - 6, l.rows_top, right, bottom};
  draw_last_trade(f, true);
  draw_profile(f, true);
  draw_notices(f);
  const HoverState hover = hover_state(f);
  draw_link_guide_bracket(f, hover);
  draw_readouts(f, hover);
  draw_hover_hint(f);
  // Comes after the profile and bubbles, so its background covers whatever of them lies beneath.
  draw_lot_column(f);
  draw_summary(f);
  // The list belongs to the caller and gets back the clip it came with.
  main.clip = before;
  return drawn;
}

}  // namespace korvid::ui::panels::bubble
