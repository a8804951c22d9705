/*
 * Turns a panel's level history into a drawn heatmap with its price line, last-trade dot, grid,
 * axis labels, chip and hover readout. `heatmap_dispatch` brings the view's model up to date,
 * derives the scroll fraction and the shading from it, then hands all of it to `heatmap_render`,
 * which paints the layers in order. One `HeatmapPlot` turns prices and columns into pixels for the
 * map, lines, labels and readout, which keeps them aligned. The scroll and the dot's pulse advance
 * in discrete steps, not continuously with the clock.
 */
#include "korvid/ui/panels/heatmap/dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "korvid/core/price.h"
#include "korvid/texts/date_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/panels/heatmap/levels.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::heatmap {

namespace {

constexpr std::string_view kLogTarget = "korvid::ui::render::panels::heatmap::dispatch";

// Refuses zero, negative, subnormal, infinite and NaN values, so callers can divide by what
// passes.
bool normal_positive(double v) { return std::isnormal(v) && v > 0; }

// A market precision of 0 or 1 is raised to 2 decimals; higher ones are kept.
std::string price_text(double p, uint8_t decimals) { return texts::format_price(p, std::max<uint8_t>(decimals, 2)); }

std::string qty_text(uint64_t q) {
  return q == 0 ? std::string("0") : texts::format_volume(q, settings::VolumeDisplayMode::Minimize, 1, 0);
}

std::string time_text(uint64_t t, uint64_t resolution, const date::time_zone* zone) {
  // Capped before the cast, which would turn a larger time negative.
  return texts::format_axis_time_local(t > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(t),
                                       resolution, zone);
}

// Binary search within one column, whose cells lie together from `first_cell` on and must be
// sorted by ascending `row_key`. Null when the column is out of range or has no cell for the row.
const HeatmapCell* cell_at(const HeatmapModel& m, uint32_t c, uint64_t key) {
  if (c >= m.columns.size()) return nullptr;
  const auto& col = m.columns[c];
  auto first = m.cells.begin() + col.first_cell;
  auto last = first + col.cell_count;
  auto it = std::lower_bound(first, last, key, [](const HeatmapCell& x, uint64_t k) { return x.row_key < k; });
  return it != last && it->row_key == key ? &*it : nullptr;
}

// Paused, the pill offers the way back: "Живой".
void live_chip(const Rect& r, bool paused, float fs, const UiMetrics& theme, DrawList& list, PanelText text) {
  draw_live_pause_chip(r, paused, fs, theme, list, text.queues(),
                       [&m = text.measure](std::string_view s, float size) { return measure_sans(m, s, size); });
}

}  // namespace

void draw_live_pause_chip(const Rect& r, bool live, float font_size, const UiMetrics& m, DrawList& list,
                          TextQueues& queues, const SansWidth& width) {
  // Clipped to the list, the radius then kept within half the smaller side.
  if (r.w > 0 && r.h > 0)
    kit::rounded_box_push(list, r.x, r.y, r.w, r.h, std::isfinite(r.h) ? r.h / 2 : 0.0f, with_alpha(m.warning, 77));
  const std::string_view label = live ? "Живой" : "Пауза";
  // Without a width function the label counts as zero wide and so starts at the chip's middle.
  const float tw = width ? width(label, font_size) : 0.0f;
  render::push_text_run_at(queues, label, r.x + (r.w - tw) / 2, r.y + (r.h - font_size) / 2, font_size, m.warning,
                           std::nullopt);
}

// The plot leaves 6 px on the left and 70 on the right, 64 of them for the price axis, and 4 px
// above and 22 below, 18 of them for the time axis. A 500 x 300 content gives a 424 x 274 plot.
// The plot keeps at least 1 px a side, so in a tiny panel the axes can reach past the content.
HeatmapLayout heatmap_layout(const Rect& c) {
  HeatmapLayout l;
  l.plot = Rect{c.x + 6, c.y + 4, std::max(c.w - 76, 1.0f), std::max(c.h - 26, 1.0f)};
  l.price_axis = Rect{l.plot.x + l.plot.w, l.plot.y, 64, l.plot.h};
  l.time_axis = Rect{l.plot.x, l.plot.y + l.plot.h, l.plot.w, 18};
  l.chip = Rect{l.plot.x + 4, l.plot.y + 4, 76, 18};
  return l;
}

// Linear, with the top price on the upper edge: for 100 to 110 on a 200-px plot, 107.5 lies 50 px
// down. A price beyond the range lands outside the plot, so callers have to clip or test the
// result. An unusable price or range gives the plot's middle.
float HeatmapPlot::y_of(double p) const {
  const double span = top - bottom;
  if (!std::isfinite(p) || !std::isfinite(span) || !(span > 0)) return plot.y + plot.h / 2;
  return static_cast<float>(plot.y + plot.h * (top - p) / span);
}

HeatmapPlot heatmap_plot(const Rect& plot, const HeatmapModel& m, float scroll) {
  HeatmapPlot p;
  p.plot = plot;
  // An empty, reversed or non-finite range leaves the default `bottom` and `top` in place.
  if (std::isfinite(m.bottom_price) && std::isfinite(m.top_price) && m.bottom_price < m.top_price) {
    p.bottom = m.bottom_price;
    p.top = m.top_price;
  }
  const double rp = core::key_price(m.step);
  // The readout divides by the row price, so a step without a usable price falls back to 0.01.
  p.row_price = normal_positive(rp) ? rp : 0.01;
  p.columns = std::max<uint32_t>(static_cast<uint32_t>(m.columns.size()), 1);
  p.scroll = scroll;
  // The last column takes up just `scroll` of a column: 5 columns at 0.5 share the width as 4.5,
  // so 450 px give 100 px each. The lower bound of 1 keeps a lone column from growing wider than
  // the plot.
  p.cw = plot.w / std::max(static_cast<float>(p.columns) - 1 + scroll, 1.0f);
  return p;
}

std::optional<ImageQuad> heatmap_image_quad(const HeatmapPlot& p, const HeatmapRaster& r, const HeatmapModel& m) {
  // The raster's texel rows group rows_per_texel model rows of m.step each.
  const ImagePlacement at = heatmap_image_rect(
      {p.plot, p.bottom, p.top}, {r.height, r.width, r.rows_per_texel, r.top_row_key, p.scroll}, m.step);
  if (!at.found) return std::nullopt;
  ImageQuad q;
  q.rect = at.rect;
  q.uv0[0] = at.u_left;
  q.uv0[1] = at.v_top;
  q.uv1[0] = at.u_right;
  q.uv1[1] = at.v_bottom;
  return q;
}

// About one line per 55 px, held between 4 and 14: 440 px give 8, 100 px give 4 and 1000 px give
// 14.
uint32_t heatmap_grid_lines(float plot_h) {
  if (!std::isfinite(plot_h) || plot_h == 0) return 4;
  return static_cast<uint32_t>(std::clamp(std::round(plot_h / 55.0), 4.0, 14.0));
}

// Rounds the raw spacing up to 1, 2, 2.5, 5 or 10 times a power of ten. A span of 30 over 8 lines
// is 3.75 raw with magnitude 1, so the step is 5. An unusable range gives 0, which `grid_of` takes
// as no price lines.
double heatmap_grid_step(double bottom, double top, uint32_t n) {
  const double span = top - bottom;
  if (!std::isfinite(span) || !(span > 0) || n == 0) return 0;
  const double raw = span / n;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double q = raw / mag;
  const double nice = q <= 1 ? 1 : q <= 2 ? 2 : q <= 2.5 ? 2.5 : q <= 5 ? 5 : 10;
  return mag * nice;
}

// Keeps neighbouring time labels at least 56 px apart: at 10 px a column, every 6th is taken. With
// many columns a fifth of their count wins, so 100 columns are stepped by 20. The result is at
// least 1, which the loops that add it to their index need in order to end.
uint32_t heatmap_column_step(float cw, uint32_t columns) {
  uint32_t k = 1;
  if (normal_positive(cw)) k = std::max<uint32_t>(saturating_trunc<uint32_t>(std::ceil(56.0 / cw)), 1);
  return std::max(k, columns / 5);
}

// Share of one column's duration that has passed since `window_end`. At 5 s a column, 2 s past the
// end give 0.4. A window off the live edge, or a clock not yet past the end, gives 1: the last
// column at full width.
float heatmap_scroll_fraction(const HeatmapModel& m, unsigned __int128 now_ms) {
  const unsigned __int128 end_ms = static_cast<unsigned __int128>(m.window_end) * 1000;
  // Returning here when the end is not behind `now_ms` also keeps the unsigned subtraction below
  // from wrapping.
  if (!m.live_edge || !(end_ms < now_ms)) return 1;
  const double d = static_cast<double>(now_ms - end_ms) / (static_cast<double>(std::max<uint64_t>(m.resolution, 1)) * 1000);
  return static_cast<float>(std::min(1.0, d));
}

// Rounds the scroll fraction down to steps of about a pixel and works out when the next step
// falls. With 11 columns over 400 px a column is at most 40 px wide, so there are 40 steps; a
// fraction of 0.37 gives k = 14 and becomes 0.35. With 10-s columns the next step then comes 3750
// ms after the window's end. A full fraction has no next step and returns the default.
HeatmapScrollStep heatmap_scroll_step(const HeatmapModel& m, float plot_w, unsigned __int128 now_ms) {
  HeatmapScrollStep s;
  const float f = heatmap_scroll_fraction(m, now_ms);
  if (!(f < 1)) return s;
  // The fraction moves the last column's start by about the widest column width per unit.
  const double n = static_cast<double>(std::max<size_t>(m.columns.size(), 2) - 1);
  const double widest = std::isfinite(plot_w) && plot_w > 0 ? plot_w / n : 1.0;
  // At least one step, as the count divides below; the upper bound limits how fine the steps get
  // on a very wide plot.
  const double steps = std::clamp(std::ceil(widest), 1.0, 4096.0);
  const double k = std::floor(static_cast<double>(std::max(f, 0.0f)) * steps);
  s.fraction = static_cast<float>(k / steps);
  const double span_ms = static_cast<double>(std::max<uint64_t>(m.resolution, 1)) * 1000;
  const unsigned __int128 end_ms = static_cast<unsigned __int128>(m.window_end) * 1000;
  const unsigned __int128 next = end_ms + static_cast<unsigned __int128>(std::ceil((k + 1) / steps * span_ms));
  // The sum is made in 128 bits and saturates here instead of losing its high bits.
  s.next_ms = next > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                           : static_cast<uint64_t>(next);
  return s;
}

// The texts for the cell under (`cx`, `cy`), given in the plot's own coordinates. A point on no
// column gives no lines and leaves `hot` untouched; a column without a cell for the row still
// gives lines, with zero quantities.
std::vector<std::string> heatmap_readout_lines(const HeatmapModel& m, const HeatmapPlot& p, float cx, float cy,
                                               const date::time_zone* zone, bool* hot) {
  std::vector<std::string> lines;
  const double fc = std::floor((cx - p.plot.x) / p.cw);
  // Tested as floating point because casting a NaN or an out-of-range value to an integer is
  // undefined. The model's own column count is checked too, since `p.columns` is 1 even for a
  // model with none.
  if (!(p.plot.h > 0) || !normal_positive(p.cw) || !std::isfinite(fc) || fc < 0 || fc >= p.columns ||
      fc >= static_cast<double>(m.columns.size()))
    return lines;
  const auto c = static_cast<uint32_t>(fc);
  const double span = p.top - p.bottom;
  // The inverse of `y_of`: a quarter of the way down a plot from 110 to 100 is 107.5. A point
  // above or below the plot takes the nearest edge's price.
  double hp = std::isfinite(span) && span > 0
                  ? p.top - std::clamp(static_cast<double>((cy - p.plot.y) / p.plot.h), 0.0, 1.0) * span
                  : p.bottom;
  hp = std::max(hp, 0.0);
  // Rows are numbered in whole row prices from zero: 107.5 at a row price of 0.5 is row 215.
  const double q = std::floor(hp / p.row_price);
  const uint64_t key = std::isinf(q) ? 0 : saturating_trunc<uint64_t>(q);
  const HeatmapCell* cell = cell_at(m, c, key);
  const uint64_t bid = cell ? cell->bid : 0, ask = cell ? cell->ask : 0;
  const uint16_t run = cell ? cell->run : 0;
  if (hot) *hot = cell && heatmap_level_over_threshold({bid, ask, run}, m.scale_max);
  lines.push_back("P " + price_text(hp, m.price_decimals));
  lines.push_back("B " + qty_text(bid) + "  A " + qty_text(ask));
  lines.push_back("V " + qty_text(sat_add(bid, ask)));
  // At 5 s a column, a run of 3 reads as 15 s. A shorter run has no such line, and the lines after
  // it move up one place.
  if (run >= 2) lines.push_back(fmt::format("держ. {} с", m.resolution * run));
  lines.push_back(fmt::format("{}  колонка {}", time_text(m.columns[c].start, m.resolution, zone), c + 1));
  // The larger side against the scale: 300 with a scale of 200 reads x1.5. A zero scale drops the
  // line, so nothing is divided by it.
  if (m.scale_max != 0)
    lines.push_back(fmt::format("x{:.1f} к масштабу", static_cast<double>(std::max(bid, ask)) / static_cast<double>(m.scale_max)));
  return lines;
}

namespace {

// Draws the crosshair, the hovered cell's outline and the text box. The outline repeats the price
// arithmetic of `heatmap_readout_lines`, so a change to one has to be made in the other, or box
// and outline would describe different rows.
void readout(const HeatmapModel& m, const HeatmapPlot& p, float cx, float cy, float fs, const UiMetrics& theme,
             const date::time_zone* zone, DrawList& list, PanelText text) {
  const Rect& pl = p.plot;
  if (!(cx >= pl.x && cx < pl.x + pl.w && cy >= pl.y && cy < pl.y + pl.h)) return;
  fill_clipped(list, cx, pl.y, 1, pl.h, theme.text_muted);
  fill_clipped(list, pl.x, cy, pl.w, 1, theme.text_muted);
  bool hot = false;
  const std::vector<std::string> lines = heatmap_readout_lines(m, p, cx, cy, zone, &hot);
  // Having lines also proves that the column width and index are usable, which the cast below
  // relies on.
  if (lines.empty()) return;
  const auto c = static_cast<uint32_t>(std::floor((cx - pl.x) / p.cw));
  // The outline of the hovered cell.
  const double hp = std::max(p.top - std::clamp(static_cast<double>((cy - pl.y) / pl.h), 0.0, 1.0) * (p.top - p.bottom), 0.0);
  const double key = std::floor(hp / p.row_price);
  const float x0 = static_cast<float>(c) * p.cw + pl.x;
  // The last column is outlined only as wide as it is scrolled in, but with at least 5% of a
  // column so that the outline does not vanish.
  const float w = c + 1 == p.columns ? p.cw * std::max(p.scroll, 0.05f) : p.cw;
  // Prices grow upwards, so the next row's price gives the upper edge. Both edges are held inside
  // the plot, and a row left with no height gets no outline.
  const float top = std::max(p.y_of((key + 1) * p.row_price), pl.y);
  const float bottom = std::min(p.y_of(key * p.row_price), pl.y + pl.h);
  const PackedRgba outline = with_alpha(theme.text_primary, 150);
  if (top < bottom) {
    fill_clipped(list, x0, top, w, 1, outline);
    fill_clipped(list, x0, bottom - 1, w, 1, outline);
    fill_clipped(list, x0, top, 1, bottom - top, outline);
    fill_clipped(list, x0 + w - 1, top, 1, bottom - top, outline);
  }
  const float lh = fs + 3;
  float bw = 0;
  for (const auto& l : lines) bw = std::max(bw, measure_sans(text.measure, l, fs));
  bw += 8;
  const float bh = static_cast<float>(lines.size()) * lh + 8;
  // The box stands 14 px right of and below the pointer, and flips over when it would come within
  // 4 px of the plot's edge. On a plot from 0 to 400, a 100-px box at pointer 300 would end at
  // 414, so it starts at 186 instead.
  float bx = cx + 14 + bw > pl.x + pl.w - 4 ? cx - 14 - bw : cx + 14;
  float by = cy + 14 + bh > pl.y + pl.h - 4 ? cy - 14 - bh : cy + 14;
  // The right and lower bounds are applied last, so a box too large for the plot sticks out to the
  // left and above.
  bx = std::min(std::max(bx, pl.x + 4), pl.x + pl.w - 4 - bw);
  by = std::min(std::max(by, pl.y + 4), pl.y + pl.h - 4 - bh);
  if (bw > 0 && bh > 0) fill_clipped(list, bx, by, bw, bh, theme.panel_background);
  kit::frame_outline_push(bx, by, bw, bh, theme, list);
  // Without a hold line the time line can be the fourth of five, so the text is tested as well as
  // the count.
  const bool held_line = lines.size() >= 5 && lines[3].starts_with("держ.");
  for (size_t i = 0; i < lines.size(); ++i) {
    const PackedRgba color = held_line && i == 3 && hot ? theme.warning : theme.text_primary;
    queue_text(text.queues(), lines[i], bx + 4, by + 4 + static_cast<float>(i) * lh,
               TextStyle{fs, color, false, false, std::nullopt});
  }
}

struct LastTrade {
  uint32_t column = 0;
  double price = 0;
};

// The column the newest trade falls in: with a window from 1000 and 5 s a column, a trade at 1012
// is in column 2. None when it lies before the window or past its last column.
std::optional<LastTrade> last_trade_column(const HeatmapModel& m, const HeatmapSnapshot& snap) {
  // The start is compared before the unsigned subtraction below, which would wrap for an earlier
  // trade.
  if (!snap.last_trade || snap.last_trade->first < m.window_start || m.resolution == 0) return std::nullopt;
  const uint64_t c = (snap.last_trade->first - m.window_start) / m.resolution;
  if (c >= m.columns.size()) return std::nullopt;
  return LastTrade{static_cast<uint32_t>(c), snap.last_trade->second};
}

// The map's texture over the plot, shaded as the map shade says.
void map_image(uint64_t panel_id, const HeatmapModel& m, const settings::HeatmapPanelSettings& s,
               const UiMetrics& theme, const HeatmapPlot& p, const MapShade& shade, DrawList& list,
               HeatmapRenderCache& cache) {
  const HeatmapRaster* r = heatmap_raster(cache, panel_id, m, s.heatmap, theme, p.plot.h);
  if (!r) return;
  auto q = heatmap_image_quad(p, *r, m);
  // A quad without area is not pushed to the list.
  if (!q || !(q->rect.w > 0) || !(q->rect.h > 0)) return;
  render::ImageDraw img;
  img.shade_a[0] = shade.min_alpha;
  img.shade_a[1] = shade.ratio;
  img.shade_a[2] = shade.fade_min;
  img.shade_a[3] = shade.columns;
  img.shade_b[0] = shade.scroll;
  img.pos[0] = q->rect.x;
  img.pos[1] = q->rect.y;
  img.size[0] = q->rect.w;
  img.size[1] = q->rect.h;
  img.uv0[0] = q->uv0[0];
  img.uv0[1] = q->uv0[1];
  img.uv1[0] = q->uv1[0];
  img.uv1[1] = q->uv1[1];
  // `heatmap_raster_map` finds the pixels in the cache by this key, so it has to be the key the
  // raster is stored under.
  img.image_key = panel_id;
  img.version = r->version;
  img.width = r->width;
  img.height = r->height;
  list.push_image(img);
}

float column_centre(const HeatmapPlot& p, uint32_t c) { return static_cast<float>(c) * p.cw + p.plot.x + p.cw / 2; }

// The price line through the columns' prices, the last trade's column taking its price.
void price_line(const HeatmapModel& m, const std::optional<LastTrade>& lt, const HeatmapPlot& p,
                const UiMetrics& theme, DrawList& list) {
  // A copy, since the trade's price replaces a point for this frame only and the model keeps its
  // own.
  std::vector<HeatmapPricePoint> points = m.price_points;
  if (lt) {
    auto it = std::find_if(points.begin(), points.end(), [&](const auto& q) { return q.column == lt->column; });
    if (it != points.end()) it->price = lt->price;
    else points.push_back({lt->price, static_cast<uint16_t>(lt->column)});
  }
  for (size_t i = 1; i < points.size(); ++i) {
    // Just neighbouring columns are joined, so a column without a price leaves a gap in the line.
    if (points[i].column != points[i - 1].column + 1) continue;
    const float x0 = column_centre(p, points[i - 1].column), x1 = column_centre(p, points[i].column);
    const float y0 = p.y_of(points[i - 1].price), y1 = p.y_of(points[i].price);
    // One 1-px dot for each whole x between the two column centres, with y interpolated.
    for (float X = std::ceil(x0); X <= std::floor(x1); X += 1) {
      const float Y = y0 + (X - x0) / (x1 - x0) * (y1 - y0);
      // Columns of zero width have coinciding centres and divide zero by zero; the test drops that
      // NaN.
      if (std::isfinite(Y)) fill_clipped(list, std::floor(X), std::floor(Y), 1, 1, theme.mid_color);
    }
  }
}

// The pulsing dot of the last trade, still while paused.
void live_dot(const LastTrade& lt, const HeatmapPlot& p, bool paused, unsigned __int128 now_ms, const UiMetrics& theme,
              DrawList& list) {
  const float x = column_centre(p, lt.column), y = p.y_of(lt.price);
  if (!p.plot.contains(x, y)) return;
  // The 1.6-s pulse moves in 100-ms steps: with a phase of its own every millisecond, each
  // frame of a live map differed from the one before, and every data frame brought a
  // second one 16 ms later for the dot alone (a third of the frames presented).
  const uint64_t phase_ms = static_cast<uint64_t>(now_ms % 1600) / kLiveDotStepMs * kLiveDotStepMs;
  // Swings between 0.35 and 0.85 while live and rests at the middle value, 0.6, while paused.
  const double k = paused ? 0.6 : 0.6 + 0.25 * std::sin(2 * std::numbers::pi * static_cast<double>(phase_ms) / 1600);
  // Three squares on one centre, the largest and faintest first so that the bright 2-px core ends
  // on top. At k = 0.6 their alphas are 15, 43 and 145.
  for (auto [size, factor] : {std::pair{7.0f, 0.10}, {4.0f, 0.28}, {2.0f, 0.95}}) {
    const uint8_t a = saturating_round<uint8_t>(std::clamp(factor * k * 255, 0.0, 255.0));
    fill_clipped(list, x - size / 2, y - size / 2, size, size, with_alpha(theme.mid_color, a));
  }
}

// The grid's prices (at most 64) and the column step its vertical lines and time labels take.
struct Grid {
  std::vector<double> prices;
  uint32_t column_step = 1;
};

Grid grid_of(const HeatmapPlot& p) {
  Grid g;
  const double gstep = heatmap_grid_step(p.bottom, p.top, heatmap_grid_lines(p.plot.h));
  g.column_step = heatmap_column_step(p.cw, p.columns);
  // Starts at the first multiple of the step inside the range: from 101.3 with a step of 2.5 that
  // is 102.5. The cap of 64 also ends the loop if the step is too small to change `y`.
  if (gstep > 0)
    for (double y = std::ceil(p.bottom / gstep) * gstep; y <= p.top && g.prices.size() < 64; y += gstep)
      g.prices.push_back(y);
  return g;
}

void grid_lines(const Grid& g, const HeatmapPlot& p, const UiMetrics& theme, DrawList& list) {
  const Rect& pl = p.plot;
  for (double price : g.prices) {
    const float yg = std::floor(p.y_of(price));
    if (yg >= pl.y && yg <= pl.y + pl.h) fill_clipped(list, pl.x, yg, pl.w, 1, with_alpha(theme.border, 90));
  }
  for (uint32_t i = 0; i < p.columns; i += g.column_step)
    fill_clipped(list, std::floor(static_cast<float>(i) * p.cw + pl.x), pl.y, 1, pl.h, with_alpha(theme.border, 60));
}

// The current price (last trade, else the mid) as a band, a dashed line and a tag on the axis;
// the tag's top when it shows.
std::optional<float> current_price(const HeatmapModel& m, const HeatmapSnapshot& snap, const HeatmapPlot& p,
                                   float fs, const UiMetrics& theme, DrawList& list, PanelText text) {
  // Of the two mids, the history's current one goes before the one kept in the model.
  std::optional<double> current;
  if (snap.last_trade) current = snap.last_trade->second;
  else if (snap.mid) current = snap.mid;
  else if (m.mid) current = m.mid;
  if (!current) return std::nullopt;
  const Rect& pl = p.plot;
  const float y = p.y_of(*current);
  // The clip in force during this call is wider than the plot, so the band is trimmed by hand. It
  // can still show at the edge when the price itself is just outside and the line and tag are left
  // out.
  const float b0 = std::max(y - 1, pl.y), b1 = std::min(y + 2, pl.y + pl.h);
  if (b1 > b0) fill_clipped(list, pl.x, b0, pl.w, b1 - b0, with_alpha(theme.mid_color, 34));
  const float yd = std::floor(y);
  if (!(yd >= pl.y && yd < pl.y + pl.h)) return std::nullopt;
  // Dashes of 4 px every 8 px, the last one cut at the plot's right edge.
  for (float x = pl.x; x < pl.x + pl.w; x += 8) fill_clipped(list, x, yd, std::min(4.0f, pl.x + pl.w - x), 1, theme.mid_color);
  const float tag_y = yd - fs / 2;
  queue_text(text.queues(), price_text(*current, m.price_decimals), pl.x + pl.w + 4, tag_y,
             TextStyle{fs, with_alpha(theme.text_primary, 255), false, false, std::nullopt});
  return tag_y;
}

// The grid's price labels (none over the current price's tag) and the columns' time labels.
void axis_labels(const HeatmapModel& m, const Grid& g, const HeatmapPlot& p, std::optional<float> tag_y,
                 float fs, const UiMetrics& theme, const date::time_zone* zone, PanelText text) {
  const Rect& pl = p.plot;
  for (double price : g.prices) {
    const float y = p.y_of(price) - fs / 2;
    // Both values are tops of text of the same size. At size 11, a label 12 px from the tag is
    // dropped and one 13 px away is kept.
    if (tag_y && std::fabs(y - *tag_y) < fs + 2) continue;
    if (y >= pl.y && y + fs <= pl.y + pl.h)
      queue_text(text.queues(), price_text(price, m.price_decimals), pl.x + pl.w + 4, y,
                 TextStyle{fs, theme.text_muted, false, false, std::nullopt});
  }
  for (uint32_t i = 0; i < p.columns && i < m.columns.size(); i += g.column_step) {
    const std::string t = time_text(m.columns[i].start, m.resolution, zone);
    const float wt = measure_sans(text.measure, t, fs);
    const float x = static_cast<float>(i) * p.cw + pl.x + p.cw / 2 - wt / 2;
    // A time label that would reach past either side of the plot is left out whole, not cut.
    if (x >= pl.x && x + wt <= pl.x + pl.w)
      queue_text(text.queues(), t, x, pl.y + pl.h + (18 - fs) / 2, TextStyle{fs, theme.text_muted, false, false, std::nullopt});
  }
}

// `crosshair` is relative to `content`, while everything drawn here is in the list's coordinates.
// The clip is state on the shared list: it is changed between layers and has to be reset before
// returning, or it would cut whatever is drawn next.
void heatmap_render(uint64_t panel_id, const HeatmapModel& m, const HeatmapSnapshot& snap,
                    const settings::HeatmapPanelSettings& s, const UiMetrics& theme, const Rect& content, bool paused,
                    std::optional<std::pair<float, float>> crosshair, float M, unsigned __int128 now_ms,
                    const MapShade& shade, const date::time_zone* zone, DrawList& list, PanelText text,
                    HeatmapRenderCache& cache) {
  const HeatmapLayout lay = heatmap_layout(content);
  const float fs = std::max(s.style.font_size_small, 1.0f);
  // Without cells there is no scale to draw against, yet the chip stays so that the pause state
  // shows during loading.
  if (m.cells.empty()) {
    live_chip(lay.chip, paused, fs, theme, list, text);
    kit::draw_centered_placeholder(content, theme, text.context, kLoadingText);
    return;
  }
  const HeatmapPlot p = heatmap_plot(lay.plot, m, M);
  const Rect& pl = p.plot;
  map_image(panel_id, m, s, theme, p, shade, list, cache);
  // The price line and the dot's squares do not trim themselves to the plot, so the clip does it
  // for them.
  list.clip = ClipRect{pl.x, pl.y, pl.x + pl.w, pl.y + pl.h};
  const auto lt = last_trade_column(m, snap);
  price_line(m, lt, p, theme, list);
  if (lt) live_dot(*lt, p, paused, now_ms, theme, list);
  list.clip.reset();
  live_chip(lay.chip, paused, fs, theme, list, text);
  // Widened to the content's full width and down over the time axis for the grid and the current
  // price.
  list.clip = ClipRect{content.x, content.y, content.x + content.w, pl.y + pl.h + 18};
  // Kept outside the branch because the axis labels reuse its prices and column step, which puts
  // them at the lines drawn.
  Grid grid;
  if (s.heatmap.show_grid) {
    grid = grid_of(p);
    grid_lines(grid, p, theme, list);
  }
  const std::optional<float> tag_y = current_price(m, snap, p, fs, theme, list, text);
  if (s.heatmap.show_crosshair && crosshair) {
    // Back to the plot alone, which keeps the crosshair lines and the box's fill off the axes.
    list.clip = ClipRect{pl.x, pl.y, pl.x + pl.w, pl.y + pl.h};
    readout(m, p, content.x + crosshair->first, content.y + crosshair->second, fs, theme, zone, list, text);
  }
  list.clip.reset();
  // Comes after `current_price`, whose tag position decides which price labels give way.
  if (s.heatmap.show_grid) axis_labels(m, grid, p, tag_y, fs, theme, zone, text);
}

}  // namespace

// The order matters: the scroll step and the shade both read the model, so `heatmap_update` has to
// come first. The same fraction then goes to the shade and to the geometry, as different values
// would shift the texture against the lines.
void heatmap_dispatch(const HeatmapPanelFrame& f, HeatmapView& view, HeatmapRenderCache& cache, DrawList& list,
                      PanelText text) {
  const settings::HeatmapPanelSettings& s = f.settings;
  const core::LevelHistory* history = f.market ? &f.market->level_history : nullptr;
  // Without a market the history is null and its version 0; precision and tick then take the fixed
  // values below, and the model is still updated and drawn.
  const uint64_t version = history ? history->history_revision : 0;
  const uint8_t decimals = f.market ? f.market->price_precision : 2;
  const double tick = f.market ? f.market->tick_size : 0.01;
  std::optional<std::pair<float, float>> crosshair;
  // Made relative to the content here; `heatmap_render` adds the content's origin back.
  if (view.crosshair) crosshair = std::pair{view.crosshair->first - f.content.x, view.crosshair->second - f.content.y};
  // The same height `heatmap_layout` gives the plot, so a change to the margins there has to be
  // repeated here.
  const float plot_h = std::max(f.content.h - 26, 1.0f);
  const uint32_t columns = heatmap_column_count(view, s.heatmap);
  const auto t0 = std::chrono::steady_clock::now();
  const HeatmapModel& m =
      heatmap_update(view, f.symbol, history, version, s.heatmap, decimals, tick, plot_h, columns);
  const auto t1 = std::chrono::steady_clock::now();
  const float M = heatmap_scroll_step(m, heatmap_layout(f.content).plot.w, f.now_ms).fraction;
  const MapShade shade = heatmap_map_shade(cache, f.panel_id, m, heatmap_min_opacity(s.heatmap.min_opacity), M, f.now_ms);
  HeatmapSnapshot snap;
  if (history) {
    snap.mid = history->mid_price;
    // The last point in the container is taken as the latest trade.
    if (!history->last_price_points.empty()) snap.last_trade = history->last_price_points.back();
  }
  heatmap_render(f.panel_id, m, snap, s, f.theme, f.content, view.paused, crosshair, M, f.now_ms, shade, f.zone, list,
                 text, cache);
  const auto t2 = std::chrono::steady_clock::now();
  spdlog::logger& log = log::get(kLogTarget);
  // The level is asked first, so the strings below are not built when debug output is off.
  if (log.should_log(spdlog::level::debug)) {
    auto opt = [](const std::optional<double>& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
    const std::string trk =
        snap.last_trade ? fmt::format("{}@{}", snap.last_trade->second, snap.last_trade->first) : std::string("-");
    const auto us = [](auto d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
    log.debug(
        "heatmap: panel={} {} bucket={}s visible={} columns={} total={} cells={} live={} paused={} offset={} rows={} "
        "y=[{:.6}, {:.6}] stamp={} ver={} gen={} lp={} vp={} trk={} scroll={:.3} ratio={:.3} fade={:.3} t={} upd_us={} "
        "rnd_us={}",
        f.panel_id, f.symbol, m.resolution, columns, m.columns.size(), m.history_span, m.cells.size(), m.live_edge,
        view.paused, m.scroll_applied, m.rows, m.bottom_price, m.top_price, version, version, m.rebuild_counter,
        opt(snap.mid), opt(m.mid), trk, M, shade.ratio, shade.fade_min, static_cast<uint64_t>(f.now_ms), us(t1 - t0),
        us(t2 - t1));
  }
}

}  // namespace korvid::ui::panels::heatmap
