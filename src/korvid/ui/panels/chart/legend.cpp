/*
 * Works out what the legend over a chart says, where its parts lie, and which lines and badges
 * follow the last price, the pointer and the price marker. The *_rect, *_strip and *_box functions
 * turn a plot or axis into rectangles, or none when it is too small. chart_legend_inputs picks one
 * bar and gathers its data, the text functions format it, and draw_chart_legend places the result.
 * The last-price, crosshair and marker draws share one ChartBadges and skip a price badge that
 * would cover a reserved rectangle. Nothing here keeps state between frames.
 */
#include "korvid/ui/panels/chart/legend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/texts/number_texts.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/indicators_frame.h"

namespace korvid::ui::panels::chart {

namespace {

constexpr std::string_view kSep = " · ";

// Empty parts are skipped and the separator goes in only after existing text, so a switched-off
// field leaves no stray dot: "A", "", "B" gives "A · B".
void join(std::string& out, std::string_view part) {
  if (part.empty()) return;
  if (!out.empty()) out += kSep;
  out += part;
}

// Rebuilds the box a badge at y would take: font + 4 high, centred on y, then shifted to stay
// within the axis. On an axis starting at 0 and 400 high, font 11 and y 2 give h = 15 and a top of
// -5.5, moved to 0. Callers ask before drawing, because a badge already pushed to the list cannot
// be taken back.
bool badge_reserved(const ChartLayout& l, const Rect& axis, float y, float font) {
  const float h = std::max(std::min(font + 4, axis.h), 0.0f);
  const float top = std::clamp(y - h / 2, axis.y, axis.y + axis.h - h);
  const Rect box{axis.x, top, axis.w, h};
  for (const Rect& r : chart_reserved_rects(l))
    if (rects_overlap(box, r)) return true;
  return false;
}

// The marker stores a bar index, which can lie past the end of a shorter bar list. Code that
// indexes bars with price_marker.bar relies on this check first.
bool marker_present(const ChartViewState& v) {
  return v.price_marker.set && v.price_marker.bar < v.model.bars.size();
}

}  // namespace

// A 20 px square held 2 px off the axis's right and bottom edges, hence the 22. An axis at (900,
// 0) sized 60 x 400 puts it at (938, 378).
std::optional<Rect> chart_gear_rect(const Rect& a) {
  if (!std::isfinite(a.w) || !std::isfinite(a.h) || a.w < 24 || a.h < 44) return std::nullopt;
  return Rect{a.x + a.w - 22, a.y + a.h - 22, 20, 20};
}

std::vector<Rect> chart_reserved_rects(const ChartLayout& l) {
  std::vector<Rect> out;
  if (auto g = chart_gear_rect(l.price_axis)) out.push_back(*g);
  if (l.view_buttons_visible) out.push_back(l.view_buttons);
  return out;
}

// Boxes that only share an edge do not overlap: spans 0..10 and 10..20 fail at 10 < 10, so a badge
// may sit flush against the gear.
bool rects_overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The base must be positive before it divides; without one the percent scale falls back to the
// plain price. With a base of 100, a price of 105 reads "+5.00%".
std::string chart_price_text(const ChartLayout& l, double p, uint8_t decimals) {
  if (l.scale == settings::PriceScale::Percent && l.base_price > 0)
    return fmt::format("{:+.2f}%", (p / l.base_price - 1) * 100);
  return texts::format_price(p, std::max<uint8_t>(decimals, 2));
}

// A marker wins over the pointer, so a pinned bar stays in the legend while the mouse moves. A
// hovered slot beyond the last bar falls through to the newest. The 0 returned for an empty list
// is not a valid index, so callers test for bars first.
uint64_t chart_legend_bar(const ChartViewState& v, const ChartLayout& l) {
  const size_t n = v.model.bars.size();
  if (marker_present(v)) return v.price_marker.bar;
  if (v.hover)
    if (auto i = chart_bar_at_x(l, v.hover->first); i && *i < n) return *i;
  return n == 0 ? 0 : n - 1;
}

// Inset 4 px on each side and at most 520 wide: a 300 px plot gives 292, an 800 px plot gives 520.
std::optional<Rect> chart_legend_strip(const Rect& p) {
  if (!std::isfinite(p.w) || !std::isfinite(p.h) || p.w < 220 || p.h < 60) return std::nullopt;
  return Rect{p.x + 4, p.y + 4, std::min(p.w - 8, 520.0f), 18};
}

std::optional<Rect> chart_legend_box(const Rect& plot, size_t indicator_rows) {
  std::optional<Rect> r = chart_legend_strip(plot);
  // A 2 px gap and then 15 px a row, so three rows make 18 + 2 + 45 = 65.
  // draw_legend_indicator_rows and legend_indicator_row_hit repeat these numbers, and all three
  // must change together.
  if (r && indicator_rows > 0) r->h += 2 + 15.0f * static_cast<float>(indicator_rows);
  return r;
}

// Right-aligned in the strip, leaving at least 6 px free on the left. The test is written as !(w >
// 0) so that a NaN width also gives no chip.
std::optional<Rect> legend_chip_rect(const Rect& strip) {
  const float w = std::min(std::max(strip.w - 6, 0.0f), 62.0f);
  if (!(w > 0)) return std::nullopt;
  return Rect{strip.x + strip.w - w, strip.y + (strip.h - 14) / 2, w, 14};
}

ChartLegendValues chart_legend_values(std::string_view symbol, std::string_view interval, const LegendBar& bar,
                                      bool has_previous, double previous_close) {
  ChartLegendValues v;
  v.symbol = std::string(symbol);
  v.interval = std::string(interval);
  v.bar = bar;
  // Both checks are needed: this one keeps the division defined, the one on the result catches a
  // non-finite close or an overflow. A close of 102 over 100 gives 2.
  if (has_previous && std::isfinite(previous_close) && previous_close > 0) {
    const double c = (bar.close - previous_close) / previous_close * 100;
    if (std::isfinite(c)) {
      v.has_change = true;
      v.change_pct = c;
    }
  }
  return v;
}

// The display settings, stale flag and rectangle are filled before the empty-bars return, so a
// chart without data can still show its strip and chip. `now` must be in the unit of the bars'
// times. It feeds only the countdown, so a caller after the rectangle alone may pass 0.
LegendInputs chart_legend_inputs(const ChartViewState& v, const std::string& symbol, const ChartLayout& l,
                                 const settings::ChartSettings& s, uint64_t now) {
  LegendInputs in;
  const ChartModel& m = v.model;
  in.info.fields = s.legend;
  in.info.time_format = s.time_format;
  in.info.stale = v.model.stream_stale;
  in.rect = chart_legend_strip(l.plot);
  if (m.bars.empty()) return in;
  in.bar = chart_legend_bar(v, l);
  const core::Bar& b = m.bars[in.bar];
  const bool has_prev = in.bar > 0;
  const double prev = has_prev ? m.bars[in.bar - 1].close : 0;
  const std::string_view label = texts::interval_series_label(m.interval == 0 ? 1 : m.interval);
  LegendData d;
  // The bar's unsigned time is capped at INT64_MAX before the cast, otherwise a huge value would
  // turn negative in open_time.
  d.values = chart_legend_values(symbol, label,
                                 {static_cast<int64_t>(std::min<uint64_t>(b.time, INT64_MAX)), b.open, b.high, b.low,
                                  b.close, static_cast<double>(b.volume)},
                                 has_prev, prev);
  d.volume = b.volume;
  // Footprint columns run parallel to the bars and may be fewer or empty. Only a filled column
  // replaces the bar's volume with its own total; the flag then changes the wording in
  // legend_values_text.
  if (s.chart_type == settings::ChartType::Footprint && in.bar < m.footprint_columns.size() &&
      !m.footprint_columns[in.bar].cells.empty()) {
    d.volume = m.footprint_columns[in.bar].total;
    d.volume_from_footprint = true;
  }
  in.data = d;
  if (s.show_countdown && m.live) {
    const uint64_t newest = m.bars.back().time;
    // The bar's end saturates instead of wrapping past zero. With the newest bar at 1000 and an
    // interval of 60, now = 1045 leaves 15, and from 1060 on the countdown stays at 0 until a new
    // bar arrives.
    const uint64_t end = m.interval > UINT64_MAX - newest ? UINT64_MAX : newest + m.interval;
    in.info.countdown = end > now ? end - now : 0;
  }
  return in;
}

std::string legend_title_text(const LegendData& d, const settings::LegendFields& f) {
  std::string out;
  if (f.symbol) join(out, d.values.symbol);
  if (f.interval) join(out, d.values.interval);
  return out;
}

// Fields follow a fixed order and each depends on its own switch. A volume that formats to nothing
// and a change without a previous close are dropped along with their labels.
std::string legend_values_text(const LegendData& d, uint8_t price_decimals, const settings::LegendFields& f,
                               settings::ChartTimeFormat time_format, uint8_t qty_decimals) {
  std::string out;
  const uint8_t pd = std::max<uint8_t>(price_decimals, 2);
  const LegendBar& b = d.values.bar;
  if (f.ohlc)
    join(out, fmt::format("O {} H {} L {} C {}", texts::format_price(b.open, pd), texts::format_price(b.high, pd),
                          texts::format_price(b.low, pd), texts::format_price(b.close, pd)));
  if (f.volume) {
    const std::string v = texts::format_volume(d.volume, settings::VolumeDisplayMode::Minimize, 2, qty_decimals);
    // The suffix marks the volume as the bar's own; a total summed from the footprint goes without
    // it.
    if (!v.empty()) join(out, d.volume_from_footprint ? fmt::format("Vol {}", v) : fmt::format("Vol {} · свеча", v));
  }
  if (f.change && d.values.has_change) join(out, fmt::format("Δ {:+.2f}%", d.values.change_pct));
  // A negative open time becomes 0 first, since the cast would make it an enormous unsigned one.
  if (f.time) join(out, format_crosshair_time(static_cast<uint64_t>(std::max<int64_t>(b.open_time, 0)), time_format));
  return out;
}

// Minutes do not roll over into hours: 3725 seconds reads 62:05.
std::string legend_countdown_text(uint64_t seconds) { return fmt::format("закр. {:02}:{:02}", seconds / 60, seconds % 60); }

std::string fit_prefix(const TextMeasure& m, const std::string& text, float size, float width) {
  // Prefixes end at character boundaries; a longer one is never narrower, so the longest that
  // fits is found by halving (the legend's values change with every print, each prefix a new text).
  std::vector<size_t> ends;
  // In UTF-8 a byte of the form 10xxxxxx continues a character, so a prefix may end only where the
  // next byte is not one. "Δ 1" has ends 2, 3 and 4, and never 1, which would cut the Δ in half.
  for (size_t j = 1; j <= text.size(); ++j)
    if (j == text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) ends.push_back(j);
  size_t lo = 0, hi = ends.size();  // ends[0, lo) fit; ends[hi, ...) do not
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (measure_sans(m, std::string_view(text).substr(0, ends[mid]), size) > width) hi = mid;
    else lo = mid + 1;
  }
  // lo is now the count of prefixes that fit. With five ends of which three fit, the halving tries
  // the third, fifth and fourth, and stops at lo = 3, so ends[2] is the cut. Zero means not even
  // the first character fits.
  return text.substr(0, lo == 0 ? 0 : ends[lo - 1]);
}

// Space is handed out from both sides: the chip holds the right end, the countdown sits left of
// it, and the title starts at the left. `cursor` and `limit` close in on each other in that order,
// so the values line is what gets shortened.
void draw_chart_legend(const Rect& strip, const std::optional<LegendData>& data, bool live, uint8_t price_decimals,
                       uint8_t qty_decimals, const LegendInfo& info, const settings::ChartColors& c, float font,
                       const UiMetrics& t, DrawList& list, const PanelText& text) {
  if (strip.w > 0 && strip.h > 0) {
    kit::box_push(list, strip.x, strip.y, strip.w, strip.h, chart_pick(c.legend_bg, t.panel_background));
    kit::box_push(list, strip.x, strip.y + strip.h - 1, strip.w, 1, t.border);
  }
  const float f = std::clamp(font, 1.0f, 15.0f);
  const float ty = strip.y + (strip.h - f) / 2;
  std::optional<Rect> chip = legend_chip_rect(strip);
  // A stale stream outranks live: the chip must not say LIVE while no data comes in.
  const std::string_view word = info.stale ? "НЕТ ДАННЫХ" : live ? "LIVE" : "ПРОСМОТР";
  if (chip && info.stale) {
    // The stale word is wider than the chip: it grows to the left, within the strip.
    const float need = std::min(measure_sans(text.measure, word, f) + 8, std::max(strip.w - 6, 0.0f));
    // The right edge stays put because x moves left by exactly what the width gains.
    if (need > chip->w) chip = Rect{chip->x + chip->w - need, chip->y, need, chip->h};
  }
  float cursor = strip.x + 4;
  float limit = (chip ? chip->x : strip.x + strip.w) - 6;
  // With 40 px or less between the ends the countdown is left out altogether.
  if (info.countdown && limit - cursor > 40) {
    const std::string label = legend_countdown_text(*info.countdown);
    const float x = limit - measure_sans(text.measure, label, f);
    if (x > cursor) {
      chart_text(text, label, x, ty, f, t.text_secondary);
      limit = x - 6;
    }
  }
  if (data) {
    const PackedRgba title_c = chart_pick(c.legend_text, t.warning);
    const PackedRgba values_c = chart_pick(c.legend_text, t.text_secondary);
    const std::string title = legend_title_text(*data, info.fields);
    if (!title.empty()) {
      chart_text(text, title, cursor, ty, f, title_c);
      cursor += measure_sans(text.measure, title, f) + 6;
    }
    const float room = limit - cursor;
    if (room > 0) {
      const std::string values = legend_values_text(*data, price_decimals, info.fields, info.time_format, qty_decimals);
      // The whole text is measured first; the halving runs only when it is too wide.
      const std::string shown =
          measure_sans(text.measure, values, f) <= room ? values : fit_prefix(text.measure, values, f, room);
      if (!shown.empty()) chart_text(text, shown, cursor, ty, f, values_c);
    }
  }
  if (chip) {
    const bool lit = live || info.stale;
    kit::box_push(list, chip->x, chip->y, chip->w, chip->h, info.stale ? t.warning : live ? t.trade_buy : t.border);
    const float w = measure_sans(text.measure, word, f);
    chart_text(text, word, chip->x + (chip->w - w) / 2, chip->y + (14 - f) / 2, f, lit ? t.background : t.text_primary);
  }
}

std::string legend_indicator_value_text(const settings::IndicatorConfig& c, const IndicatorSeries* series,
                                        size_t index, uint8_t price_decimals, uint8_t qty_decimals) {
  using K = settings::IndicatorKind;
  // Tested before the series, so a hidden indicator says so even when it has no output.
  if (!c.visible) return "скрыт";
  if (series == nullptr) return {};
  const int p = std::max<int>(price_decimals, 2);
  // An index past the series and a non-finite entry both count as no value at this bar.
  auto at = [&](const std::vector<double>& v) -> std::optional<double> {
    if (index >= v.size() || !std::isfinite(v[index])) return std::nullopt;
    return v[index];
  };
  // One missing part empties the whole text: two numbers out of three could not be told apart by
  // the reader. This local join puts a space between parts, not the dot of the file's own join.
  auto join = [&](std::initializer_list<const std::vector<double>*> parts, int decimals) -> std::string {
    std::string out;
    for (const std::vector<double>* v : parts) {
      const auto x = at(*v);
      if (!x) return {};
      if (!out.empty()) out += ' ';
      out += fmt::format("{:.{}f}", *x, decimals);
    }
    return out;
  };
  switch (c.kind) {
    case K::Rsi: return join({&series->main}, 1);
    case K::Bollinger:
    case K::Donchian: return join({&series->first, &series->main, &series->second}, p);
    case K::Macd: return join({&series->main, &series->first, &series->second}, p);
    case K::Stochastic: return join({&series->main, &series->first}, 1);
    case K::Volume: {
      const auto x = at(series->main);
      if (!x || *x < 0) return {};
      // The bars' volume is the fixed-point quantity: shown in the instrument's units.
      const std::string t = texts::format_qty_compact(static_cast<uint64_t>(std::llround(std::min(*x, 1.8e19))), qty_decimals);
      // A quantity the formatter leaves blank shows as 0, which keeps it distinct from a missing
      // value.
      return t.empty() ? "0" : t;
    }
    // This kind has no single series value; legend_profile_value_text builds its text from the
    // bands.
    case K::VolumeProfile: return {};
    default: return join({&series->main}, p);
  }
}

std::string legend_profile_value_text(const std::optional<std::vector<ProfileBand>>& bands, uint8_t price_decimals) {
  if (!bands || bands->empty()) return {};
  const ProfileBand& b = bands->back();
  if (!b.profile.poc) return {};
  uint64_t vol = 0;
  for (const core::FootprintCell& c : b.profile.cells)
    if (c.price == *b.profile.poc) vol = c.buy > UINT64_MAX - c.sell ? UINT64_MAX : c.buy + c.sell;
  std::string v = texts::format_volume(vol, settings::VolumeDisplayMode::Minimize, 2, 0);
  if (v.empty()) v = std::to_string(vol);
  std::string out = fmt::format("POC {} · {}", texts::fixed_decimals(core::key_price(*b.profile.poc),
                                                                     std::max<uint8_t>(price_decimals, 2)),
                                v);
  if (b.partial) out += " · частично";
  return out;
}

void draw_legend_indicator_rows(const Rect& strip, std::span<const LegendRow> rows, float font,
                                const settings::ChartColors& c, const UiMetrics& t, DrawList& list,
                                const PanelText& text) {
  const float f = std::clamp(font, 1.0f, 13.0f);
  const PackedRgba fill = chart_pick(c.legend_bg, t.panel_background);
  const PackedRgba value_c = chart_pick(c.legend_text, t.text_secondary);
  for (size_t i = 0; i < rows.size(); ++i) {
    const LegendRow& r = rows[i];
    const float x = strip.x, y = strip.y + strip.h + 2 + 15.0f * static_cast<float>(i);
    const float lw = measure_sans(text.measure, r.label, f);
    const float vw = r.value.empty() ? 0 : measure_sans(text.measure, r.value, f) + 6;
    // The fill covers the 13 px before the label, the label, the value with its 6 px gap, and 4 px
    // of padding: widths 40 and 30 give 40 + 17 + 36 = 93.
    kit::box_push(list, x, y, std::min(lw + 17 + vw, strip.w), 15, fill);
    const PackedRgba ink = r.hidden ? t.text_muted : r.color;
    kit::box_push(list, x + 4, y + 6.5f, 7, 2, ink);
    const float ty = y + (15 - f) / 2;
    chart_text(text, r.label, x + 13, ty, f, ink);
    if (!r.value.empty()) chart_text(text, r.value, x + 13 + lw + 6, ty, f, r.hidden ? t.text_muted : value_c);
  }
}

// Each row owns its top edge but not its bottom one, so a point on a border hits one row. With the
// strip at y 4 and 18 high, rows start at 24: y = 39 is row 1, and y = 23 falls in the gap and
// hits none. The full strip width counts, even where a row's fill is narrower.
std::optional<size_t> legend_indicator_row_hit(const std::optional<Rect>& strip, size_t rows, float x, float y) {
  if (!strip || !(x >= strip->x && x < strip->x + strip->w)) return std::nullopt;
  const float start = strip->y + strip->h + 2;
  for (size_t i = 0; i < rows; ++i) {
    const float top = start + 15.0f * static_cast<float>(i);
    if (y >= top && y < top + 15) return i;
  }
  return std::nullopt;
}

void draw_last_price(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                     const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                     const PanelText& text) {
  const ChartModel& m = v.model;
  if (!s.show_last_price || !m.last_price) return;
  const double p = *m.last_price;
  float y = chart_price_to_y(l, p);
  if (!std::isfinite(y) || y < l.plot.y || y > l.plot.y + l.plot.h) return;
  y = std::floor(y);
  const float right = l.plot.x + l.plot.w;
  // Dashes of 4 px every 8 px, the last cut at the plot's edge: in a plot 98 wide the dash at 96
  // is 2 long.
  for (float x = l.plot.x; x < right; x += 8) kit::box_push(list, x, y, std::min(right - x, 4.0f), 1, t.mid_color);
  // The colour follows the newest bar's direction, with an unchanged bar counted as up and no bars
  // as down.
  const bool up = !m.bars.empty() && m.bars.back().close >= m.bars.back().open;
  if (badge_reserved(l, l.price_axis, y, font)) return;
  badges.add_price(price_axis_badge(l.price_axis, y, font, chart_price_text(l, p, m.price_decimals),
                                    up ? c.last_up : c.last_down, t.background, list, text));
}

void draw_crosshair(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                    const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                    const PanelText& text) {
  const ChartModel& m = v.model;
  if (!v.hover || !s.show_crosshair) return;
  const auto [hx, hy] = *v.hover;
  const ChartPane* pane = chart_pane_at(l, hx, hy);
  if (pane == nullptr && !l.plot.contains(hx, hy)) return;
  const uint8_t style = static_cast<uint8_t>(s.crosshair_style);
  const float th = static_cast<float>(std::clamp<uint32_t>(s.crosshair_width, 1, 3));
  // The vertical line runs through the plot and the panes beneath it; the last pane in the list is
  // taken as the lowest.
  const float bottom = l.panes.empty() ? l.plot.y + l.plot.h : l.panes.back().rect.y + l.panes.back().rect.h;
  crosshair_line_push(list, hx, l.plot.y, std::max(bottom - l.plot.y, 1.0f), th, false, style, c.crosshair);
  const Rect& across = pane ? pane->rect : l.plot;
  crosshair_line_push(list, across.x, hy, across.w, th, true, style, c.crosshair);
  if (m.bars.empty()) return;
  uint64_t bar = 0;
  if (hx >= l.plot.x && hx < l.plot.x + l.plot.w)
    if (auto i = chart_bar_at_x(l, hx)) bar = *i;
  // The value badge: price in the plot, the pane's value in its own column.
  std::string label;
  Rect axis = l.price_axis;
  if (pane == nullptr) {
    label = chart_price_text(l, chart_y_to_price(l, hy), m.price_decimals);
  } else {
    const Rect& r = pane->rect;
    // Share of the pane's height measured from its top. At hy = 425 in a pane from 400 to 500 it
    // is 0.25, so a volume pane reads 75% of the maximum, and an indicator pane from 0 to 100
    // reads 75.
    const double f = r.h > 0 ? std::clamp(static_cast<double>((hy - r.y) / r.h), 0.0, 1.0) : 0.0;
    if (pane->kind == 0) {
      const double share = std::clamp(1.0 - f, 0.0, 1.0);
      label = texts::format_qty_compact(
          m.max_volume == 0 ? 0 : static_cast<uint64_t>(std::llround(share * static_cast<double>(m.max_volume))),
          m.qty_decimals);
    } else if (pane->indicator && *pane->indicator < s.indicators.size()) {
      label = format_indicator_value(s.indicators[*pane->indicator].kind, pane->hi - (pane->hi - pane->lo) * f,
                                     m.price_decimals);
    }
    axis = Rect{r.x + r.w, r.y, pane->axis_width > 0 ? pane->axis_width : l.price_axis.w, r.h};
  }
  // A pane whose indicator index is no longer in the settings leaves the label empty: no value
  // badge, though the time badge still appears.
  if (!label.empty() && !badge_reserved(l, axis, hy, font))
    badges.add_price(price_axis_badge(axis, hy, font, label, c.badge, t.text_primary, list, text));
  badges.add_time(time_axis_badge(l.time_axis, hx, font, format_crosshair_time(m.bars[bar].time, s.time_format),
                                  c.badge, t, list, text));
}

void draw_price_marker(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                       const ChartColorSet& c, const UiMetrics& t, float font, ChartBadges& badges, DrawList& list,
                       const PanelText& text) {
  (void)t;
  const ChartModel& m = v.model;
  if (!marker_present(v)) return;
  const float x = chart_slot_centre(l, v.price_marker.bar);
  const float y = chart_price_to_y(l, v.price_marker.price);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const PackedRgba col = kit::with_alpha(c.marker, 150);
  const Rect& p = l.plot;
  // Each line is tested by itself, so a marker out of the price range still shows its vertical
  // line, and one scrolled sideways its horizontal line.
  if (y >= p.y && y <= p.y + p.h && p.w > 0) kit::box_push(list, p.x, std::floor(y), p.w, 1, col);
  if (x >= p.x && x <= p.x + p.w && p.h > 0) kit::box_push(list, std::floor(x), p.y, 1, p.h, col);
  if (!badge_reserved(l, l.price_axis, y, font))
    badges.add_price(price_axis_badge(l.price_axis, y, font, chart_price_text(l, v.price_marker.price, m.price_decimals),
                                      c.border, c.wick, list, text));
  badges.add_time(time_axis_badge(l.time_axis, x, font,
                                  format_crosshair_time(m.bars[v.price_marker.bar].time, s.time_format), c.badge, t,
                                  list, text));
}

}  // namespace korvid::ui::panels::chart
