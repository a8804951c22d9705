#include "korvid/ui/panels/chart/footprint_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "korvid/core/footprint.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/colors.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/price_map.h"
#include "korvid/ui/render/color.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

namespace {

using Scheme = settings::FootprintColorScheme;
using Mode = settings::FootprintMode;

uint8_t opacity(uint64_t v, uint64_t m) {
  const double share = static_cast<double>(std::min(v, m)) / static_cast<double>(m);
  return static_cast<uint8_t>(std::clamp(std::round(share * 245.0 + 10.0), 0.0, 255.0));
}
// The same opacity on both sides; none for a zero value or maximum.
CellShade even(bool heat, uint64_t v, uint64_t m) {
  if (v == 0 || m == 0) return {heat, 0, 0};
  const uint8_t x = opacity(v, m);
  return {heat, x, x};
}
uint64_t cell_total(const core::FootprintCell& c) { return sat_add(c.buy, c.sell); }
uint64_t cell_trades(const core::FootprintCell& c) {
  return std::min<uint64_t>(static_cast<uint64_t>(c.buy_count) + c.sell_count, UINT32_MAX);
}
int64_t cell_delta(const core::FootprintCell& c) { return static_cast<int64_t>(c.buy - c.sell); }
uint64_t cell_abs_delta(const core::FootprintCell& c) { return c.buy >= c.sell ? c.buy - c.sell : c.sell - c.buy; }
// min(v, m) / m, 0 for a zero maximum.
float share_of(uint64_t v, uint64_t m) {
  return m == 0 ? 0.0f : static_cast<float>(static_cast<double>(std::min(v, m)) / static_cast<double>(m));
}

render::LinearColor at(render::LinearColor c, uint8_t alpha) {
  c.a = static_cast<float>(alpha) / 255.0f;
  return c;
}

// One frame's colours and settings of the layer.
struct Paint {
  render::LinearColor buy, sell, heat, poc, va, imbalance, muted;
  Scheme scheme{};
  Mode mode{};
  uint64_t filter = 0, min_difference = 0;
  uint32_t percent = 150;
  CellMaxima max;
};

// How a piece's x and width follow the column width s (half: (s - 1) / 2; a bar: its share of
// s or of half). The kinds marked wide are drawn only on columns at least 6 px wide.
enum class CellPieceKind : uint8_t {
  Whole,         // 0, s
  WholeWide,     // 0, s (wide)
  Profile,       // 0, max(share s, 1)
  DeltaUp,       // s / 2, max(share s, 1)
  DeltaDown,     // s / 2 less that width
  HalfLeft,      // 0, half (half > 0)
  HalfRight,     // half + 1, half (half > 0)
  StripeLeft,    // 0, 2 (wide)
  StripeRight,   // s - 2, 2 (wide)
  BarLeft,       // ending at half, share half
  BarRight,      // half + 1, share half
  EdgeLeft,      // 0, 1 (wide)
  EdgeRight,     // s - 1, 1 (wide)
};

// A column's pieces as they are built: clipped in y by `rows`.
struct ColumnPieces {
  const DrawList& rows;
  std::vector<FootprintCellPiece>& out;
  void push(CellPieceKind kind, float y, float h, const render::LinearColor& c, float share = 0) {
    if (!(h > 0)) return;
    float cx = 0, cy = y, cw = 1, ch = h;
    if (!render::clip_to_list(rows, cx, cy, cw, ch)) return;
    out.push_back({cy, ch, share, c, static_cast<uint8_t>(kind)});
  }
};

// The rectangles of a column's pieces at width s, its left edge at x.
void lay_column(FootprintCellRows& cells, float x, float s) {
  using K = CellPieceKind;
  cells.x = x;
  float reach_left = std::numeric_limits<float>::infinity(), reach_right = -reach_left;
  const size_t n = cells.pieces.size();
  cells.rects.resize(n);
  cells.offsets.resize(n);
  render::RectInstance* rect = cells.rects.data();
  float* offset = cells.offsets.data();
  const float half = (s - 1) / 2;
  const bool wide = s >= 6;
  for (const FootprintCellPiece& p : cells.pieces) {
    float off = 0, w = 0;
    switch (static_cast<K>(p.kind)) {
      case K::Whole: w = s; break;
      case K::WholeWide: w = wide ? s : 0; break;
      case K::Profile: w = std::max(p.share * s, 1.0f); break;
      case K::DeltaUp:
        w = std::max(p.share * s, 1.0f);
        off = s / 2;
        break;
      case K::DeltaDown:
        w = std::max(p.share * s, 1.0f);
        off = s / 2 - w;
        break;
      case K::HalfLeft: w = half > 0 ? half : 0; break;
      case K::HalfRight:
        w = half > 0 ? half : 0;
        off = half + 1;
        break;
      case K::StripeLeft: w = wide ? 2 : 0; break;
      case K::StripeRight:
        w = wide ? 2 : 0;
        off = s - 2;
        break;
      case K::BarLeft:
        w = p.share * half;
        off = std::max(half - w, 0.0f);
        break;
      case K::BarRight:
        w = p.share * half;
        off = half + 1;
        break;
      case K::EdgeLeft: w = wide ? 1 : 0; break;
      case K::EdgeRight:
        w = wide ? 1 : 0;
        off = s - 1;
        break;
    }
    if (!(w > 0)) continue;
    *rect++ = render::make_rect_instance(x + off, p.y, w, p.h, p.color);
    *offset++ = off;
    reach_left = std::min(reach_left, off);
    reach_right = std::max(reach_right, off + w);
  }
  cells.rects.resize(static_cast<size_t>(rect - cells.rects.data()));
  cells.offsets.resize(cells.rects.size());
  cells.reach_left = reach_left;
  cells.reach_right = reach_right;
}

// The profile bar of a cell (modes volume, trades and both delta profiles).
void profile_bar(const Paint& p, const core::FootprintCell& c, const CellExtent& e, ColumnPieces& r) {
  const float h = std::max(e.h - 1, 1.0f);
  switch (p.mode) {
    case Mode::VolumeProfile:
    case Mode::TradesProfile: {
      const float f = p.mode == Mode::VolumeProfile ? share_of(cell_total(c), p.max.volume)
                                                    : share_of(cell_trades(c), p.max.trades);
      r.push(CellPieceKind::Profile, e.top, h, at(p.buy, 120), f);
      break;
    }
    case Mode::DeltaProfile:
    case Mode::PosNegDeltaProfile: {
      const float f = share_of(cell_abs_delta(c), p.max.delta);
      if (cell_delta(c) >= 0)
        r.push(CellPieceKind::DeltaUp, e.top, h, p.buy, f);
      else
        r.push(CellPieceKind::DeltaDown, e.top, h, p.sell, f);
      break;
    }
    default: break;
  }
}

// Shading, imbalance stripe and bid/ask bars of one visible cell.
void cell_rects(const Paint& p, const core::FootprintCell& c, uint8_t code, const CellExtent& e, ColumnPieces& r) {
  const CellShade sh = footprint_cell_shade(p.scheme, c, p.max, p.filter);
  if (sh.bid_opacity != 0 || sh.ask_opacity != 0) {
    if (p.scheme == Scheme::BidAskVolumeProportion) {
      if (sh.bid_opacity != 0) r.push(CellPieceKind::HalfLeft, e.top, e.h, at(p.sell, sh.bid_opacity));
      if (sh.ask_opacity != 0) r.push(CellPieceKind::HalfRight, e.top, e.h, at(p.buy, sh.ask_opacity));
    } else {
      const render::LinearColor& base = sh.heat ? p.heat : cell_delta(c) >= 0 ? p.buy : p.sell;
      r.push(CellPieceKind::Whole, e.top, e.h, at(base, std::max(sh.bid_opacity, sh.ask_opacity)));
    }
  }
  if (code == core::kImbalanceSell || code == core::kImbalanceBuy)
    r.push(code == core::kImbalanceSell ? CellPieceKind::StripeLeft : CellPieceKind::StripeRight, e.top, e.h,
           at(p.imbalance, 210));
  if (p.mode == Mode::BidAskProfile || p.mode == Mode::BidAskLadder) {
    r.push(CellPieceKind::BarLeft, e.top, e.h, at(p.sell, 130), share_of(c.sell, p.max.volume));
    r.push(CellPieceKind::BarRight, e.top, e.h, at(p.buy, 130), share_of(c.buy, p.max.volume));
  }
}

// The extents of a column's point of control and value-area edges, taken from its cells' as
// the cells are walked (they are cells' prices), else worked out.
struct MarkedExtents {
  std::optional<CellExtent> poc, vah, val;
  void note(const FootprintColumn& col, uint64_t price, const CellExtent& e) {
    if (col.poc == price) poc = e;
    if (col.vah == price) vah = e;
    if (col.val == price) val = e;
  }
};
CellExtent marked_extent(const std::optional<CellExtent>& known, const ChartLayout& l, const PriceToY& to_y,
                         uint64_t price, uint64_t step) {
  return known ? *known : footprint_cell_extent(l, to_y, price, step);
}

// The point-of-control outline and the value-area lines of a column (drawn on wide columns).
void poc_and_value_area(const Paint& p, const FootprintColumn& col, const ChartLayout& l, const PriceToY& to_y,
                        uint64_t step, const MarkedExtents& known, ColumnPieces& r) {
  if (col.poc) {
    const CellExtent e = marked_extent(known.poc, l, to_y, *col.poc, step);
    if (e.visible) {
      const render::LinearColor c = at(p.poc, 210);
      r.push(CellPieceKind::WholeWide, e.top, 1, c);
      r.push(CellPieceKind::WholeWide, e.top + e.h - 1, 1, c);
      r.push(CellPieceKind::EdgeLeft, e.top, e.h, c);
      r.push(CellPieceKind::EdgeRight, e.top, e.h, c);
    }
  }
  if (!col.vah || !col.val) return;
  const render::LinearColor c = at(p.va, 140);
  const CellExtent hi = marked_extent(known.vah, l, to_y, *col.vah, step);
  if (hi.visible) r.push(CellPieceKind::WholeWide, hi.top, 1, c);
  const CellExtent lo = marked_extent(known.val, l, to_y, *col.val, step);
  if (lo.visible) r.push(CellPieceKind::WholeWide, lo.top + lo.h - 1, 1, c);
}

// Every piece of a column with cells, built anew.
void build_column(const Paint& p, const FootprintColumn& col, const ChartLayout& l, const PriceToY& to_y,
                  uint64_t step, std::vector<uint8_t>& codes, ColumnPieces& r) {
  core::footprint_imbalances(col, p.percent, p.min_difference, codes);
  const auto [first, last] = footprint_cells_in_plot(l, to_y, col.cells, step);
  const bool profile = p.mode == Mode::VolumeProfile || p.mode == Mode::TradesProfile || p.mode == Mode::DeltaProfile ||
                       p.mode == Mode::PosNegDeltaProfile;
  if (profile)
    for (size_t c = first; c < last; ++c) {
      const CellExtent e = footprint_cell_extent(l, to_y, col.cells[c].price, step);
      if (e.visible) profile_bar(p, col.cells[c], e, r);
    }
  MarkedExtents known;
  for (size_t c = first; c < last; ++c) {
    const CellExtent e = footprint_cell_extent(l, to_y, col.cells[c].price, step);
    known.note(col, col.cells[c].price, e);
    if (e.visible) cell_rects(p, col.cells[c], codes[c], e, r);
  }
  poc_and_value_area(p, col, l, to_y, step, known, r);
}

// The muted candle of a bar before the footprint data.
void muted_candle(const core::Bar& b, float x, float s, const PriceToY& to_y, const render::LinearColor& c,
                  DrawList& list) {
  const float yh = to_y(b.high), yl = to_y(b.low);
  if (!std::isfinite(yh) || !std::isfinite(yl)) return;
  const float mid = x + s / 2;
  kit::box_push_linear(list, mid, std::min(yh, yl), 1, std::max(std::fabs(yl - yh), 1.0f), c);
  const float yo = to_y(b.open), yc = to_y(b.close);
  if (!std::isfinite(yo) || !std::isfinite(yc)) return;
  const float bw = std::max(0.7f * s, 1.0f);
  kit::box_push_linear(list, mid - bw / 2, std::min(yo, yc), bw, std::max(std::fabs(yc - yo), 1.0f), c);
}

// How many bars from the first lie before the footprint data, and whether all do.
std::pair<size_t, bool> leading_bars(const ChartModel& m, size_t n) {
  size_t k = 0;
  if (m.footprint_source != 255)
    while (k < m.bars.size() && m.bars[k].time < m.footprint_start) ++k;
  else
    while (k < n && m.footprint_columns[k].cells.empty()) ++k;
  return {k, m.footprint_source != 255 ? k == m.bars.size() : k == n};
}

// A kept column's rectangles appended where it stands now: moved when it moved, and cut one by
// one in x only when the clip reaches into it.
void append_column(FootprintCellRows& cells, float x, const DrawList& across, DrawList& list) {
  if (cells.rects.empty()) return;
  if (cells.x != x) {
    for (size_t k = 0; k < cells.rects.size(); ++k) cells.rects[k].pos[0] = x + cells.offsets[k];
    cells.x = x;
  }
  const bool inside = !across.clip || (x + cells.reach_left >= across.clip->x0 && x + cells.reach_right <= across.clip->x1);
  if (inside) {
    list.rects.insert(list.rects.end(), cells.rects.begin(), cells.rects.end());
    return;
  }
  for (const render::RectInstance& r : cells.rects) {
    float rx = r.pos[0], ry = r.pos[1], rw = r.size[0], rh = r.size[1];
    if (!render::clip_to_list(across, rx, ry, rw, rh)) continue;
    render::RectInstance c = r;
    c.pos[0] = rx;
    c.size[0] = rw;
    list.rects.push_back(c);
  }
}

}  // namespace

CellShade footprint_cell_shade(settings::FootprintColorScheme scheme, const core::FootprintCell& cell,
                               const CellMaxima& max, uint64_t volume_filter) {
  const uint64_t total = cell_total(cell);
  if (volume_filter != 0 && total < volume_filter) return {};
  switch (scheme) {
    case Scheme::Solid: return {false, 70, 70};
    case Scheme::VolumeProportion: return even(false, total, max.volume);
    case Scheme::TradesProportion: return even(false, cell_trades(cell), max.trades);
    case Scheme::BidAskVolumeProportion: {
      if (cell.sell == 0 || cell.buy == 0 || max.volume == 0) return {};
      return {false, opacity(cell.sell, max.volume), opacity(cell.buy, max.volume)};
    }
    case Scheme::HeatmapVolume: return even(true, total, max.volume);
    case Scheme::HeatmapTrades: return even(true, cell_trades(cell), max.trades);
    case Scheme::HeatmapDelta: return even(true, cell_abs_delta(cell), max.delta);
    case Scheme::None: return {};
  }
  return {};
}

void draw_footprint_cells(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s,
                          const UiMetrics& t, DrawList& list) {
  const size_t n = std::min(m.footprint_columns.size(), m.bars.size());
  if (m.footprint_columns.empty()) return;
  const settings::FootprintSettings& f = s.footprint;
  const auto linear = [](PackedRgba c) { return render::rgba_to_linear(c); };
  Paint p;
  p.buy = linear(chart_pick(s.colors.footprint_buy, t.trade_buy));
  p.sell = linear(chart_pick(s.colors.footprint_sell, t.trade_sell));
  p.heat = linear(chart_pick(s.colors.footprint_heat, t.warning));
  p.poc = linear(chart_pick(s.colors.footprint_poc, t.warning));
  p.va = linear(chart_pick(s.colors.footprint_va, t.text_muted));
  p.imbalance = linear(chart_pick(s.colors.imbalance, t.text_primary));
  p.muted = at(linear(chart_pick(s.colors.muted, t.text_muted)), 70);
  p.scheme = f.color_scheme;
  p.mode = f.mode;
  p.filter = f.volume_filter;
  p.min_difference = f.min_difference;
  p.percent = std::clamp<uint32_t>(f.imbalance_percent, 100, 1000);
  p.max = CellMaxima{m.max_cell_volume, m.max_cell_delta, m.max_cell_trades};
  const uint64_t step = footprint_row_step(m);
  const float cw = footprint_column_width(l);
  const PriceToY to_y(l);
  // The clip in x and in y apart (a NaN side of a clip leaves that side as it is): a column's
  // rows are clipped in y once and kept, each frame clips them in x where it cuts them.
  constexpr float kOpen = std::numeric_limits<float>::quiet_NaN();
  DrawList across, rows;
  std::optional<std::pair<float, float>> clip_rows;
  if (list.clip) {
    across.clip = ClipRect{list.clip->x0, kOpen, list.clip->x1, kOpen};
    rows.clip = ClipRect{kOpen, list.clip->y0, kOpen, list.clip->y1};
    clip_rows = std::pair{list.clip->y0, list.clip->y1};
  }
  FootprintCellsDrawn& kept = m.footprint_drawn;
  const FootprintCellsKey key{.plot_y = l.plot.y,
                              .plot_h = l.plot.h,
                              .column_width = cw,
                              .lo = l.lo,
                              .hi = l.hi,
                              .base_price = l.scale == settings::PriceScale::Percent ? l.base_price : 0,
                              .scale = l.scale,
                              .invert = l.invert,
                              .step = step,
                              .max_cell_volume = p.max.volume,
                              .max_cell_delta = p.max.delta,
                              .volume_filter = p.filter,
                              .min_difference = p.min_difference,
                              .max_cell_trades = p.max.trades,
                              .imbalance_percent = p.percent,
                              .scheme = p.scheme,
                              .mode = p.mode,
                              .clip_rows = clip_rows,
                              .buy = p.buy,
                              .sell = p.sell,
                              .heat = p.heat,
                              .poc = p.poc,
                              .va = p.va,
                              .imbalance = p.imbalance};
  std::vector<FootprintCellRows>* from = footprint_kept_begin(kept, key, m);
  const bool stamped = from != nullptr;
  // A key kept at another column width alone (a time zoom): its columns' pieces are laid out
  // at this width, not built again.
  const std::vector<FootprintCellRows>* other_width = nullptr;
  if (stamped)
    for (size_t k = 1; k < kept.keys.size() && other_width == nullptr; ++k) {
      FootprintCellsKey at_width = kept.keys[k].key;
      at_width.column_width = cw;
      if (at_width == key) other_width = &kept.keys[k].columns;
    }
  size_t other_walk = 0;
  const auto [leading, all_leading] = leading_bars(m, n);
  FootprintCellRows loose;
  size_t walk = 0;
  for (size_t i = 0; i < n; ++i) {
    const FootprintColumn& col = m.footprint_columns[i];
    const float x = footprint_column_x(l, i);
    if (col.cells.empty()) {
      if (i < leading || all_leading) muted_candle(m.bars[i], x, cw, to_y, p.muted, list);
      continue;
    }
    const uint64_t stamp = stamped ? m.footprint_stamps[i] : 0;
    FootprintCellRows* hit = stamped ? footprint_kept_take(*from, kept.next, walk, col.time, stamp) : nullptr;
    FootprintCellRows& cells = hit ? *hit : stamped ? footprint_kept_add(kept) : loose;
    if (hit == nullptr) {
      cells.time = col.time;
      cells.stamp = stamp;
      if (const FootprintCellRows* same = other_width ? footprint_kept_find(*other_width, other_walk, col.time, stamp) : nullptr) {
        cells.pieces = same->pieces;
      } else {
        cells.pieces.clear();
        ColumnPieces r{rows, cells.pieces};
        build_column(p, col, l, to_y, step, m.footprint_codes, r);
      }
      lay_column(cells, x, cw);
    }
    append_column(cells, x, across, list);
  }
  footprint_kept_end(kept);
}

}  // namespace korvid::ui::panels::chart
