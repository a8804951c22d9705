#include "korvid/ui/panels/chart/footprint_extras.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/numeric.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/colors.h"
#include "korvid/ui/panels/chart/legend.h"

namespace korvid::ui::panels::chart {

namespace {

uint32_t trades_of(const core::FootprintCell& c) { return sat_add(c.buy_count, c.sell_count); }
int64_t delta_of(const core::FootprintCell& c) { return static_cast<int64_t>(c.buy - c.sell); }
uint64_t magnitude(int64_t d) { return d < 0 ? static_cast<uint64_t>(-(d + 1)) + 1 : static_cast<uint64_t>(d); }

std::string unit_price(double units, uint8_t decimals) {
  return texts::fixed_decimals(units / core::kPriceUnitsPerOne, std::max<uint8_t>(decimals, 2));
}


ClipRect clip_of(const Rect& r) { return ClipRect{r.x, r.y, r.x + r.w, r.y + r.h}; }

// Sizes tried for a number in a box `height` tall: v, 0.85 v, 0.7 v within [m, height], then m.
std::array<float, 4> fit_sizes(float v) { return {v, 0.85f * v, 0.7f * v, std::min(v, 6.0f)}; }
// `width(k)`: the text's width at fit_sizes(v)[k], asked for only as the sizes are tried.
template <class Width>
std::optional<FitText> fit_size_by(Width&& width, float v, float height, float avail) {
  const std::array<float, 4> sizes = fit_sizes(v);
  const float m = sizes[3];
  if (!(v > 0) || !(avail > 0) || m > height + 0.01f) return std::nullopt;
  for (size_t k = 0; k < 3; ++k)
    if (sizes[k] >= m - 0.01f && sizes[k] <= height + 0.01f)
      if (const float w = width(k); w <= avail) return FitText{sizes[k], w};
  if (const float w = width(3); w <= avail) return FitText{m, w};
  return std::nullopt;
}

// The width of `s` at fit size k, measured once and kept in `widths`.
float kept_width(std::array<float, 4>& widths, const TextMeasure& meas, std::string_view s, float v, size_t k) {
  if (std::isnan(widths[k])) widths[k] = measure_mono(meas, s, fit_sizes(v)[k]);
  return widths[k];
}

// The narrowest width of `s` at the fit sizes, infinite for an empty text (it never shows) or
// one whose width is not a number (it never fits).
float least_width(std::array<float, 4>& widths, const TextMeasure& meas, const std::string& s, float v) {
  float least = std::numeric_limits<float>::infinity();
  if (s.empty()) return least;
  for (size_t k = 0; k < 4; ++k) {
    const float w = kept_width(widths, meas, s, v, k);
    if (w < least) least = w;
  }
  return least;
}

// Works out a column's narrowest texts over its one-text cells and its paired ones.
void column_least_widths(MeasuredColumnTexts& col, std::span<const uint32_t> cells, std::vector<MeasuredCellTexts>& table,
                         const TextMeasure& meas, float v) {
  col.single_least = col.pair_least = std::numeric_limits<float>::infinity();
  for (uint32_t e : cells) {
    MeasuredCellTexts& ct = table[e];
    if (ct.kind == static_cast<uint8_t>(CellText::Kind::None)) continue;
    if (ct.kind == static_cast<uint8_t>(CellText::Kind::Single)) {
      col.single_least = std::min(col.single_least, least_width(ct.first_width, meas, ct.first, v));
    } else {
      col.pair_least = std::min({col.pair_least, least_width(ct.first_width, meas, ct.first, v),
                                 least_width(ct.second_width, meas, ct.second, v)});
    }
  }
}

// The measured texts of column `col` (stamp `stamp`, 0: unknown), taken over from the last
// layout when its stamp holds, else looked up (or formatted anew) by the numbers each cell
// shows; appended to `m.next` (its cells to `m.next_cells`), which replaces `m.columns` after
// the frame. `j` walks the last layout's columns (both ascend in time).
MeasuredColumnTexts& measured_column(FootprintTextsMeasured& m, size_t& j, const FootprintColumn& col, uint64_t stamp,
                                     const settings::FootprintSettings& f, uint8_t qty_decimals) {
  MeasuredColumnTexts* hit = footprint_kept_take(m.columns, m.next, j, col.time, stamp);
  const uint32_t first = static_cast<uint32_t>(m.next_cells.size());
  if (hit && hit->count == col.cells.size()) {
    m.next_cells.insert(m.next_cells.end(), m.cells.begin() + hit->first, m.cells.begin() + hit->first + hit->count);
    hit->first = first;
    return *hit;
  }
  MeasuredColumnTexts& out = hit ? *hit : m.next.emplace_back();
  out.time = col.time;
  out.stamp = stamp;
  out.first = first;
  out.count = static_cast<uint32_t>(col.cells.size());
  out.single_least = out.pair_least = std::numeric_limits<float>::quiet_NaN();
  constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
  for (const core::FootprintCell& cell : col.cells) {
    const auto [at, added] = m.index.try_emplace(footprint_cell_text_key(f, cell), static_cast<uint32_t>(m.table.size()));
    m.next_cells.push_back(at->second);
    if (!added) continue;
    CellText ct = footprint_cell_text_for(f, cell, qty_decimals);
    MeasuredCellTexts& mc = m.table.emplace_back();
    mc.kind = static_cast<uint8_t>(ct.kind);
    mc.first = std::move(ct.first);
    mc.second = std::move(ct.second);
    mc.first_width.fill(kUnknown);
    mc.second_width.fill(kUnknown);
  }
  return out;
}

// Starts a frame of the measured texts: another font, content, unit or context starts over, as
// does a table grown past its bound.
void measured_begin(FootprintTextsMeasured& measured, float v, const settings::FootprintSettings& f,
                    uint8_t qty_decimals, const void* context) {
  if (measured.font != v || measured.mode != f.mode || measured.content != f.content ||
      measured.qty_decimals != qty_decimals || measured.context != context || measured.table.size() > (1u << 16)) {
    measured.columns.clear();
    measured.cells.clear();
    measured.table.clear();
    measured.index.clear();
    measured.font = v;
    measured.mode = f.mode;
    measured.content = f.content;
    measured.qty_decimals = qty_decimals;
    measured.context = context;
  }
  measured.next.clear();
  measured.next_cells.clear();
}

}  // namespace



std::pair<size_t, size_t> footprint_cells_in_plot(const ChartLayout& l, const PriceToY& to_y,
                                                  std::span<const core::FootprintCell> cells, uint64_t step) {
  // A short column is walked whole: the search would cost more than it skips.
  if (cells.size() <= 16) return {0, cells.size()};
  const auto extent = [&](const core::FootprintCell& c) { return footprint_cell_extent(l, to_y, c.price, step); };
  // A row off the scale (a price the log scale cannot place) has no extent: no runs then.
  if (extent(cells.front()).h == 0 || extent(cells.back()).h == 0) return {0, cells.size()};
  const float bottom = l.plot.y + l.plot.h;
  const auto below = [&](const core::FootprintCell& c) { return extent(c).top > bottom; };
  const auto above = [&](const core::FootprintCell& c) {
    const CellExtent e = extent(c);
    return e.top + e.h < l.plot.y;
  };
  const auto not_below = [&](const core::FootprintCell& c) { return !below(c); };
  const auto not_above = [&](const core::FootprintCell& c) { return !above(c); };
  // Upright, low prices are drawn low: the cells below lead; inverted, those above do.
  const auto lead = l.invert ? std::partition_point(cells.begin(), cells.end(), above)
                             : std::partition_point(cells.begin(), cells.end(), below);
  const auto tail = l.invert ? std::partition_point(lead, cells.end(), not_below)
                             : std::partition_point(lead, cells.end(), not_above);
  return {static_cast<size_t>(lead - cells.begin()), static_cast<size_t>(tail - cells.begin())};
}

CellText footprint_cell_text(settings::FootprintContent content, const core::FootprintCell& c, uint8_t qty_decimals) {
  using FC = settings::FootprintContent;
  // Only the numbers the content shows are formatted: this runs for every cell of every frame.
  // Volumes are fixed-point quantities: shown in the instrument's units, as the volume pane.
  auto vol = [&] { return texts::format_qty_compact(sat_add(c.buy, c.sell), qty_decimals); };
  auto trades = [&] { return std::to_string(trades_of(c)); };
  // The delta in full: every decimal the quantity has, trailing zeros dropped.
  auto delta = [&] {
    const int64_t d = delta_of(c);
    if (d == 0) return std::string("+0");
    return (d > 0 ? "+" : "-") + texts::trim_decimal_zeros(texts::format_volume(
                                     magnitude(d), settings::VolumeDisplayMode::Raw, 0, qty_decimals));
  };
  auto ask = [&] { return texts::format_qty_compact(c.buy, qty_decimals); };
  auto bid = [&] { return texts::format_qty_compact(c.sell, qty_decimals); };
  auto single = [](std::string s) { return CellText{CellText::Kind::Single, std::move(s), {}}; };
  switch (content) {
    case FC::Volume: return single(vol());
    case FC::Trades: return single(trades());
    case FC::VolumeTrades: return single(vol() + "×" + trades());
    case FC::VolumeDelta: return single(vol() + " " + delta());
    case FC::Delta:
    case FC::DeltaCentered: return single(delta());
    case FC::BidAsk: return CellText{CellText::Kind::Pair, bid(), ask()};
    case FC::BidAskCentered: return single(bid() + "×" + ask());
    case FC::None: break;
  }
  return {};
}

namespace {
settings::FootprintContent shown_content(const settings::FootprintSettings& f) {
  const bool bid_ask = f.mode == settings::FootprintMode::BidAskProfile || f.mode == settings::FootprintMode::BidAskLadder;
  return bid_ask ? settings::FootprintContent::BidAsk : f.content;
}
}  // namespace

CellText footprint_cell_text_for(const settings::FootprintSettings& f, const core::FootprintCell& c,
                                  uint8_t qty_decimals) {
  return footprint_cell_text(shown_content(f), c, qty_decimals);
}

CellTextKey footprint_cell_text_key(const settings::FootprintSettings& f, const core::FootprintCell& c) {
  using FC = settings::FootprintContent;
  const uint64_t total = sat_add(c.buy, c.sell), trades = trades_of(c);
  const uint64_t delta = static_cast<uint64_t>(delta_of(c));
  switch (shown_content(f)) {
    case FC::Volume: return {total, 0};
    case FC::Trades: return {trades, 0};
    case FC::VolumeTrades: return {total, trades};
    case FC::VolumeDelta: return {total, delta};
    case FC::Delta:
    case FC::DeltaCentered: return {delta, 0};
    case FC::BidAsk:
    case FC::BidAskCentered: return {c.sell, c.buy};
    case FC::None: break;
  }
  return {};
}

std::optional<FitText> footprint_fit_size(const TextMeasure& meas, std::string_view s, float v, float height,
                                          float avail) {
  const std::array<float, 4> sizes = fit_sizes(v);
  return fit_size_by([&](size_t k) { return measure_mono(meas, s, sizes[k]); }, v, height, avail);
}

void draw_footprint_cell_texts(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, float v,
                               const UiMetrics& t, const PanelText& text, std::span<const Rect> keep_clear) {
  const float S = footprint_column_width(l);
  if (S < 6 || !(v > 0)) return;
  const float half = (S - 1) / 2;
  const uint64_t step = footprint_row_step(m);
  const bool by_delta = s.footprint.mode == settings::FootprintMode::DeltaProfile ||
                        s.footprint.mode == settings::FootprintMode::PosNegDeltaProfile;
  const ClipRect plot = clip_of(l.plot);
  const PriceToY to_y(l);
  const size_t n = std::min(m.footprint_columns.size(), m.bars.size());
  // Columns whose stamp is known keep their texts between frames of one key, wherever they
  // stand, and their measured texts between frames of one font and content.
  FootprintTextsDrawn& kept = m.footprint_texts_drawn;
  const FootprintTextsKey key{l.plot, l.lo, l.hi, l.scale == settings::PriceScale::Percent ? l.base_price : 0,
                              l.scale, l.invert, S, v, step, s.footprint.mode, s.footprint.content, m.qty_decimals,
                              t.text_primary, t.trade_buy, t.trade_sell};
  std::vector<FootprintColumnRuns>* from = footprint_kept_begin(kept.runs, key, m);
  const bool stamped = from != nullptr;
  FootprintTextsMeasured& measured = kept.measured;
  measured_begin(measured, v, s.footprint, m.qty_decimals, &text.context);
  size_t walk = 0, measured_walk = 0;
  const auto kept_clear = [&](const Rect& box) {
    return std::any_of(keep_clear.begin(), keep_clear.end(), [&](const Rect& r) { return rects_overlap(box, r); });
  };
  std::vector<render::TextRun>& queue = text.queues().main;
  FootprintColumnRuns scratch;
  FootprintTextsMeasured loose;  // columns without stamps: measured each frame, apart
  for (size_t i = 0; i < n; ++i) {
    const FootprintColumn& col = m.footprint_columns[i];
    const uint64_t stamp = stamped ? m.footprint_stamps[i] : 0;
    const float x = footprint_column_x(l, i);
    // The column's runs at its x: the kept ones are laid out from the column's left edge.
    const auto show = [&](const FootprintColumnRuns& runs) {
      for (const KeptCellText& k : runs.texts) {
        const Rect box{x, k.box.y, k.box.w, k.box.h};
        if (kept_clear(box)) continue;
        render::TextRun& run = queue.emplace_back(k.run);
        run.x = (k.right ? x + half + 1 : x) + k.run.x;
      }
    };
    size_t none = 0;
    loose.next.clear();
    loose.next_cells.clear();
    MeasuredColumnTexts& texts = stamped ? measured_column(measured, measured_walk, col, stamp, s.footprint, m.qty_decimals)
                                         : measured_column(loose, none, col, 0, s.footprint, m.qty_decimals);
    if (FootprintColumnRuns* hit = stamped ? footprint_kept_take(*from, kept.runs.next, walk, col.time, stamp) : nullptr) {
      show(*hit);
      continue;
    }
    // Every text of the column is laid out (those kept clear now may show in a later frame).
    FootprintColumnRuns& runs = stamped ? footprint_kept_add(kept.runs) : scratch;
    runs.time = col.time;
    runs.stamp = stamp;
    runs.texts.clear();
    // A column none of whose texts is narrow enough for its room at any size shows none.
    FootprintTextsMeasured& table = stamped ? measured : loose;
    const std::span<const uint32_t> entries(table.next_cells.data() + texts.first, texts.count);
    if (std::isnan(texts.single_least)) column_least_widths(texts, entries, table.table, text.measure, v);
    if (texts.single_least > std::max(S - 2, 1.0f) && texts.pair_least > std::max(half - 1, 1.0f)) continue;
    const auto [first_cell, last_cell] = footprint_cells_in_plot(l, to_y, col.cells, step);
    for (size_t c = first_cell; c < last_cell; ++c) {
      const core::FootprintCell& cell = col.cells[c];
      MeasuredCellTexts& ct = table.table[entries[c]];
      if (ct.kind == static_cast<uint8_t>(CellText::Kind::None)) continue;
      // A text wider than its room at every size never fits, whatever the cell's height.
      const auto never_fits = [&](const std::string& label, std::array<float, 4>& widths, float avail) {
        if (label.empty()) return true;
        for (size_t k = 0; k < 4; ++k)
          if (kept_width(widths, text.measure, label, v, k) <= std::max(avail, 1.0f)) return false;
        return true;
      };
      if (ct.kind == static_cast<uint8_t>(CellText::Kind::Single)
              ? never_fits(ct.first, ct.first_width, S - 2)
              : never_fits(ct.first, ct.first_width, half - 1) && never_fits(ct.second, ct.second_width, half - 1))
        continue;
      const CellExtent e = footprint_cell_extent(l, to_y, cell.price, step);
      if (!e.visible || std::min(v, 6.0f) > e.h + 0.01f) continue;  // no size fits the cell's height
      TextStyle st;
      st.color = by_delta ? (delta_of(cell) >= 0 ? t.trade_buy : t.trade_sell) : t.text_primary;
      st.mono = true;
      st.clip = plot;
      // Centred in its half (`right`) or the whole box, fitted to `avail`; x from that edge.
      auto put = [&](const std::string& label, std::array<float, 4>& widths, bool right, float box_w, float avail) {
        if (label.empty()) return;
        const auto fit = fit_size_by([&](size_t k) { return kept_width(widths, text.measure, label, v, k); }, v, e.h,
                                     std::max(avail, 1.0f));
        if (!fit) return;
        st.size = fit->size;
        runs.texts.push_back({Rect{0, e.top, S, e.h},
                              text_run_of(label, (box_w - fit->width) / 2, e.top + (e.h - fit->size) / 2, st), right});
      };
      if (ct.kind == static_cast<uint8_t>(CellText::Kind::Single)) {
        put(ct.first, ct.first_width, false, S, S - 2);
      } else {
        put(ct.first, ct.first_width, false, half, half - 1);
        put(ct.second, ct.second_width, true, half, half - 1);
      }
    }
    show(runs);
  }
  footprint_kept_end(kept.runs);
  if (stamped) {
    measured.columns.swap(measured.next);
    measured.cells.swap(measured.next_cells);
  }
}

std::string format_count_or_zero(uint64_t n, uint8_t qty_decimals) {
  const std::string s = texts::format_qty_compact(n, qty_decimals);
  return s.empty() ? "0" : s;
}

std::string format_signed_count(int64_t d, uint8_t qty_decimals) {
  if (d == 0) return "0";
  return (d > 0 ? "+" : "−") + texts::format_qty_compact(magnitude(d), qty_decimals);
}

std::array<std::string, 3> footprint_footer_texts(const FootprintColumn& c, uint8_t qty_decimals) {
  return {format_count_or_zero(c.total, qty_decimals),
          format_signed_count(static_cast<int64_t>(c.buy - c.sell), qty_decimals), std::to_string(c.trades)};
}

void draw_footprint_footer(const ChartModel& m, const ChartLayout& l, float v, const UiMetrics& t, DrawList& list,
                           const PanelText& text) {
  if (!l.footer_visible) return;
  const Rect& f = l.footer;
  if (f.h > 0) kit::box_push(list, f.x, f.y, 1, f.h, t.border);
  const float r = std::max((f.h - 2) / 3, 1.0f);
  const float S = footprint_column_width(l);
  const float G = std::max(S - 1, 1.0f);
  float size = std::max(std::min(v, r), std::min(r, 6.0f));
  if (std::isnan(size)) size = v;
  const ClipRect clip = clip_of(f);
  for (size_t i = 0; i < m.footprint_columns.size() && i < m.bars.size(); ++i) {
    const FootprintColumn& c = m.footprint_columns[i];
    if (c.cells.empty()) continue;
    const auto texts3 = footprint_footer_texts(c, m.qty_decimals);
    const PackedRgba colors[3] = {t.text_secondary, c.buy >= c.sell ? t.trade_buy : t.trade_sell, t.text_muted};
    const float x = footprint_column_x(l, i);
    for (int k = 0; k < 3; ++k) {
      const auto fit = footprint_fit_size(text.measure, texts3[k], size, r, G);
      if (!fit) continue;
      chart_mono_text(text, texts3[k], x + (S - fit->width) / 2, f.y + 1 + static_cast<float>(k) * r + (r - fit->size) / 2,
                      fit->size, colors[k], clip);
    }
  }
}

std::optional<std::pair<size_t, size_t>> footprint_cell_at(const ChartModel& m, const ChartLayout& l, uint64_t step,
                                                           float x, float y) {
  const Rect& p = l.plot;
  if (!(x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h)) return std::nullopt;
  const auto bar = chart_bar_at_x(l, x);
  if (!bar || *bar >= m.footprint_columns.size()) return std::nullopt;
  const FootprintColumn& c = m.footprint_columns[*bar];
  if (c.cells.empty()) return std::nullopt;
  const double price = chart_y_to_price(l, y);
  if (!std::isfinite(price)) return std::nullopt;
  const double units = core::signed_price_units(price);
  uint64_t u = units <= 0 ? 0 : units >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(units);
  u -= u % std::max<uint64_t>(step, 1);
  const auto it = std::lower_bound(c.cells.begin(), c.cells.end(), u,
                                   [](const core::FootprintCell& a, uint64_t p) { return a.price < p; });
  if (it == c.cells.end() || it->price != u) return std::nullopt;
  return std::pair{static_cast<size_t>(*bar), static_cast<size_t>(it - c.cells.begin())};
}

std::string footprint_cell_hover_text(const core::FootprintCell& c, uint64_t step, uint8_t decimals,
                                      uint8_t qty_decimals) {
  const double mid = (static_cast<double>(c.price) + static_cast<double>(sat_add(c.price, step))) / 2;
  return fmt::format("{} · A {} · B {} · ∑ {} · Δ {} · N {}", unit_price(mid, decimals),
                     format_count_or_zero(c.buy, qty_decimals), format_count_or_zero(c.sell, qty_decimals),
                     format_count_or_zero(sat_add(c.buy, c.sell), qty_decimals),
                     format_signed_count(delta_of(c), qty_decimals), trades_of(c));
}

std::optional<FootprintHoverBox> footprint_hover_box(const ChartModel& m, const ChartLayout& l, float v, float x,
                                                     float y, float top, const PanelText& text) {
  const uint64_t step = footprint_row_step(m);
  const auto at = footprint_cell_at(m, l, step, x, y);
  if (!at) return std::nullopt;
  FootprintHoverBox b;
  b.text = footprint_cell_hover_text(m.footprint_columns[at->first].cells[at->second], step, m.price_decimals,
                                     m.qty_decimals);
  const float w = measure_mono(text.measure, b.text, v) + 8;
  if (w + 6 > l.plot.w) return std::nullopt;
  b.rect = Rect{l.plot.x + 6, top, w, std::max(v + 2, 1.0f) + 8};
  return b;
}

void draw_footprint_hover(const ChartModel& m, const ChartLayout& l, float v, float x, float y, float top,
                          const UiMetrics& t, DrawList& list, const PanelText& text) {
  const auto b = footprint_hover_box(m, l, v, x, y, top, text);
  if (!b) return;
  const Rect& r = b->rect;
  if (r.w > 0 && r.h > 0) kit::box_push(list, r.x, r.y, r.w, r.h, t.panel_background);
  const Rect lines[4] = {{r.x, r.y, r.w, 1}, {r.x, r.y + r.h - 1, r.w, 1}, {r.x, r.y, 1, r.h}, {r.x + r.w - 1, r.y, 1, r.h}};
  for (const Rect& e : lines)
    if (e.w > 0 && e.h > 0) kit::box_push(list, e.x, e.y, e.w, e.h, t.border);
  chart_mono_text(text, b->text, r.x + 4, r.y + 4, v, t.text_secondary, clip_of(r));
}

std::optional<std::string> footprint_poc_va_text(const FootprintColumn& c, uint8_t decimals) {
  if (c.cells.empty() || !c.poc) return std::nullopt;
  std::string s = "Бар POC " + unit_price(static_cast<double>(*c.poc), decimals);
  if (c.val && c.vah)
    s += " · VA " + unit_price(static_cast<double>(*c.val), decimals) + "–" +
         unit_price(static_cast<double>(*c.vah), decimals);
  return s;
}

void draw_footprint_gear(const Rect& r, float v, const UiMetrics& t, DrawList& list, const PanelText& text) {
  if (!std::isfinite(r.w) || !std::isfinite(r.h) || r.h < 44 || r.w < 24) return;
  const float x = r.x + r.w - 22, y = r.y + r.h - 22;
  kit::box_push(list, x, y, 20, 20, t.panel_background);
  kit::box_push(list, x, y, 20, 1, t.border);
  kit::box_push(list, x, y, 1, 20, t.border);
  const float size = v <= 1 ? 1.0f : v;
  const std::string_view glyph = "⚙";
  const float w = measure_sans(text.measure, glyph, size);
  chart_text(text, glyph, x + (20 - w) / 2, y + (20 - size) / 2, size, t.text_secondary);
}

std::string_view footprint_source_name(uint8_t source) {
  static constexpr std::string_view names[5] = {"сессия", "сессия", "биржа", "архив", "биржа + архив"};
  const uint8_t i = static_cast<uint8_t>(source + 1);
  return i < 5 ? names[i] : names[0];
}

float draw_footprint_additions(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                               const UiMetrics& t, float font, const std::optional<Rect>& profile_label,
                               DrawList& list, const PanelText& text) {
  const ChartModel& m = v.model;
  const ChartColorSet col = chart_colors(s.colors, t);
  const Rect& p = l.plot;
  // The legend's rows are those it draws: one per configured indicator, hidden ones too.
  const std::optional<Rect> legend = chart_legend_box(p, s.indicators.size());
  const float top = legend ? legend->y + legend->h + 2 : p.y + 2;
  // The tooltip of the legend's column.
  std::optional<Rect> tip;
  std::string tip_text;
  if (!m.bars.empty()) {
    const uint64_t bar = chart_legend_bar(v, l);
    if (bar < m.footprint_columns.size())
      if (auto s2 = footprint_poc_va_text(m.footprint_columns[bar], m.price_decimals)) {
        tip_text = *s2;
        const float w = measure_mono(text.measure, tip_text, font) + 8;
        if (!(p.x + 6 + w > p.x + p.w)) tip = Rect{p.x + 6, top, w, font + 4};
      }
  }
  const float hover_top = top + font + 6;
  std::vector<Rect> clear;
  if (v.hover)
    if (auto hb = footprint_hover_box(m, l, font, v.hover->first, v.hover->second, hover_top, text))
      clear.push_back(hb->rect);
  if (profile_label) clear.push_back(*profile_label);
  if (legend) clear.push_back(*legend);
  if (tip) clear.push_back(*tip);
  draw_footprint_cell_texts(m, l, s, font, t, text, clear);
  if (tip) {
    kit::box_push(list, tip->x, tip->y, tip->w, tip->h, col.plot_bg);
    chart_mono_text(text, tip_text, p.x + 10, top + 2, font, col.wick, std::nullopt);
  }
  // Where footprint data begins.
  std::optional<size_t> k;
  for (size_t i = 0; i < m.bars.size(); ++i) {
    const bool hit = m.footprint_source != 255 ? m.bars[i].time >= m.footprint_start
                                               : i < m.footprint_columns.size() && !m.footprint_columns[i].cells.empty();
    if (hit) {
      k = i;
      break;
    }
  }
  if (k && *k > 0) {
    const float x = std::round(p.x + static_cast<float>(*k + chart_first_slot(l)) * l.slot_width);
    const PackedRgba dash = kit::with_alpha(col.border, 160);
    for (float y = p.y + 18; y + 4 < p.y + p.h; y += 8) kit::box_push(list, x, y, 1, 4, dash);
    const std::string label = fmt::format("источник: {} · с {}", footprint_source_name(m.footprint_source),
                                          format_crosshair_time(m.bars[*k].time, settings::ChartTimeFormat::Clock));
    const float f = std::max(font - 1, 6.0f);
    const float w = measure_mono(text.measure, label, f);
    if (!(x + w + 6 > p.x + p.w)) {
      kit::box_push(list, x + 1, p.y + 18, w + 6, f + 3, col.plot_bg);
      chart_mono_text(text, label, x + 4, p.y + 19, f, t.text_muted, std::nullopt);
    }
  }
  return hover_top;
}

}  // namespace korvid::ui::panels::chart
