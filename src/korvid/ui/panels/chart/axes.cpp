/*
 * Computes where the chart's scale marks go and queues their boxes and texts. Tick prices come
 * from a rounded step or from log decades, and grid and price labels both read that one list, so
 * lines and labels agree. Vertical grid lines and time labels likewise share one spacing and the
 * same slot centres. The badge functions return the rectangle they cover, in the form the label
 * functions take to leave out texts that would collide. For that, badges have to be placed before
 * the labels are drawn.
 */
#include "korvid/ui/panels/chart/axes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "korvid/texts/number_texts.h"

namespace korvid::ui::panels::chart {

namespace {

// Ends tick loops in which adding the step no longer changes the value: at 1e16 a double cannot
// hold a step of 1, so v would stay put forever.
constexpr size_t kMaxTicks = 1000;

PackedRgba or_theme(const std::optional<settings::Rgba>& c, PackedRgba theme) { return c ? c->packed() : theme; }

// Strict comparisons: a text that just touches a badge's edge does not count as overlapping.
bool overlaps(float x0, float y0, float x1, float y1, const std::vector<Rect>& badges) {
  for (const Rect& b : badges)
    if (x0 < b.x + b.w && x1 > b.x && y0 < b.y + b.h && y1 > b.y) return true;
  return false;
}

// Aims at about eleven steps over the range and starts at the first multiple of the step inside
// it. For 101.3 to 134.3 the raw step is 3, the rounded one 5, and the ticks run 105, 110 and so
// on to 130.
void linear_ticks(double lo, double hi, std::vector<double>& out) {
  const double span = hi - lo;
  // Written as a negation so that NaN is turned away together with zero and reversed ranges.
  if (!(span > 0) || !std::isfinite(span)) return;
  const double step = nice_step(span / 11);
  if (!(step > 0) || !std::isfinite(step)) return;
  for (double v = std::ceil(lo / step) * step; v <= hi && out.size() < kMaxTicks; v += step) out.push_back(v);
}

std::string local_time(uint64_t t, const char* pattern) {
  // A larger value would turn negative in the signed cast and print a wrong date.
  if (t > static_cast<uint64_t>(INT64_MAX)) return {};
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (localtime_r(&tt, &tm) == nullptr) return {};
  char buf[32];
  // strftime returns 0 when the text does not fit, which gives an empty string; the longest
  // pattern used here needs 11 characters.
  const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

}  // namespace

// Works on texts already queued, so call it before queueing the box's own text, which would
// otherwise be cut as well.
void chart_texts_keep_clear(render::TextContext& ctx, const Rect& f) {
  constexpr float kFar = std::numeric_limits<float>::max();
  for (render::TextRun& r : ctx.queues.main) {
    // Texts entirely above or below the box keep their clip.
    if (!(r.y < f.y + f.h && r.y + r.size > f.y)) continue;
    // A run without a clip gets practically unlimited bounds, so the min and max below work the
    // same way for both cases.
    ClipRect c = r.clip.value_or(ClipRect{-kFar, -kFar, kFar, kFar});
    // A run keeps one side only. One that starts left of the box ends at its left edge, even if it
    // is long enough to come out on the right; one that starts inside shows just what passes the
    // right edge.
    if (r.x < f.x)
      c.x1 = std::min(c.x1, f.x);
    else
      c.x0 = std::max(c.x0, f.x + f.w);
    r.clip = c;
  }
}

// Rounds up to 1, 2, 5 or 10 times a power of ten, so the step is not finer than asked for. For
// 0.037 the power is 0.01 and the quotient 3.7, which gives 0.05; 250 gives 500. A result of 0
// means there is no usable step, and callers test for it.
double nice_step(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double q = raw / p;
  const double mult = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
  return mult * p;
}

// Percent scale needs a positive base price and log scale a positive, finite range; when that
// fails the linear ticks are used instead of an empty axis.
std::vector<double> price_axis_ticks(const ChartLayout& l) {
  std::vector<double> out;
  const double lo = l.lo, hi = l.hi;
  if (l.scale == settings::PriceScale::Percent && l.base_price > 0) {
    const double b = l.base_price;
    // Steps are rounded in percent and converted back to prices. With base 200 and a range of 189
    // to 213, that is -5.5% to 6.5%, the step is 2% and the ticks are 192, 196 and on to 212.
    const double plo = (lo / b - 1) * 100, phi = (hi / b - 1) * 100;
    const double span = phi - plo;
    if (!(span > 0) || !std::isfinite(span)) return out;
    const double step = nice_step(span / 11);
    for (double v = std::ceil(plo / step) * step; v <= phi && out.size() < kMaxTicks; v += step)
      out.push_back((v / 100 + 1) * b);
    return out;
  }
  if (l.scale == settings::PriceScale::Log && lo > 0 && hi > 0 && std::isfinite(hi)) {
    // The exponents are rounded outwards so both end decades are tried, and the range test below
    // removes the surplus. For 30 to 700 the decades 10 to 1000 are tried and 50, 100, 200 and 500
    // remain.
    const double e0 = std::clamp(std::floor(std::log10(lo)), double{INT32_MIN}, double{INT32_MAX});
    const double e1 = std::clamp(std::ceil(std::log10(hi)), double{INT32_MIN}, double{INT32_MAX});
    for (double e = e0; e <= e1 && out.size() < kMaxTicks; e += 1)
      for (double mant : {1.0, 2.0, 5.0}) {
        const double v = mant * std::pow(10.0, e);
        if (v >= lo && v <= hi) out.push_back(v);
      }
    return out;
  }
  linear_ticks(lo, hi, out);
  return out;
}

// Takes the larger of a fifth of the filled slots and the slots needed for 44 units of width. With
// 100 filled slots 8 wide it is 20; with 10 filled slots it is 6, since 44 / 8 rounds up. It is at
// least 1, so callers can divide by it.
uint64_t time_label_spacing(const ChartLayout& l) {
  uint64_t h = std::max<uint64_t>(l.filled / 5, 1);
  if (l.slot_width > 0 && std::isfinite(l.slot_width))
    h = std::max<uint64_t>(h, static_cast<uint64_t>(std::ceil(44.0f / l.slot_width)));
  return h;
}

std::string format_axis_time(uint64_t t, uint64_t interval) {
  const std::string hm = local_time(t, "%H:%M");
  // Bars of a day or longer show the date, as does a shorter bar that opens at local midnight,
  // which marks the change of day among the clock times.
  if (interval > 86399 || hm == "00:00") return local_time(t, "%d.%m");
  return hm;
}

std::string format_crosshair_time(uint64_t t, settings::ChartTimeFormat f) {
  return local_time(t, f == settings::ChartTimeFormat::Clock ? "%H:%M" : "%d.%m %H:%M");
}

// A dotted line is a row of 1 by 1 boxes, 4 apart along its longer side, so a length of 100 takes
// 25 of them and the thickness is ignored.
void grid_line_push(DrawList& list, float x, float y, float w, float h, bool dotted, PackedRgba color) {
  if (!dotted) return kit::box_push(list, x, y, w, h, color);
  if (!(w > 0) && !(h > 0)) return;
  const bool along_x = w >= h;
  const float len = along_x ? w : h;
  for (float o = 0; o < len; o += 4) kit::box_push(list, along_x ? x + o : x, along_x ? y : y + o, 1, 1, color);
}

void draw_chart_grid(const ChartLayout& l, const settings::ChartSettings& s, const UiMetrics& m, DrawList& list) {
  if (!s.show_grid) return;
  const bool dots = s.grid_style == settings::GridStyle::Dots;
  // A grid colour from the settings is used as it is for horizontal lines and with its own alpha
  // for vertical ones; the theme's border colour gets an alpha in both cases.
  const PackedRgba hc = s.colors.grid ? s.colors.grid->packed() : kit::with_alpha(m.border, 90);
  const PackedRgba vc = s.colors.grid ? kit::with_alpha(s.colors.grid->packed(), 160) : kit::with_alpha(m.border, 60);
  for (double t : price_axis_ticks(l))
    grid_line_push(list, l.plot.x, std::floor(chart_price_to_y(l, t)), l.plot.w, 1, dots, hc);
  const uint64_t H = time_label_spacing(l);
  // Division rounded up, so a partly filled last group still gets its line: 101 slots at a spacing
  // of 20 give 6 lines.
  const uint64_t n = (l.filled + H - 1) / H;
  const uint64_t first = chart_first_slot(l);
  for (uint64_t k = 0; k < n; ++k) {
    // Slots are counted from the first filled one and the line runs through the slot's centre, the
    // same point a time label is centred on. The floor puts the thin line on a whole coordinate.
    const float x = std::floor(l.plot.x + static_cast<float>(first + k * H) * l.slot_width + l.slot_width / 2);
    grid_line_push(list, x, l.plot.y, 1, l.plot.h, dots, vc);
  }
}

void draw_price_axis_labels(const ChartLayout& l, uint8_t price_decimals, float font, const settings::ChartColors& c,
                            const UiMetrics& m, const PanelText& text, const std::vector<Rect>& badges) {
  const PackedRgba ink = or_theme(c.axis_text, m.text_muted);
  // Must stay the same condition as in price_axis_ticks, or prices would be labelled as
  // percentages of a scale that was not used.
  const bool percent = l.scale == settings::PriceScale::Percent && l.base_price > 0;
  const Rect& a = l.price_axis;
  const unsigned decimals = percent ? 2u : std::max<uint8_t>(price_decimals, 2);
  const double unit = std::pow(10.0, -static_cast<double>(decimals));
  struct Label {
    float top;
    std::string text;
    bool exact;
  };
  std::vector<Label> labels;
  // Known only once the whole list has been built, which is why collecting and drawing are two
  // passes.
  bool any_exact = false;
  for (double t : price_axis_ticks(l)) {
    const float y = chart_price_to_y(l, t);
    const float top = y - font / 2;
    // A label that would stick out above or below the plot is dropped, not moved, so its text
    // stays level with its tick.
    if (top < l.plot.y || top + font > l.plot.y + l.plot.h) continue;
    const double shown = percent ? (t / l.base_price - 1) * 100 : t;
    // Tests whether the value is a whole number of the last shown digit. At two decimals 250.12
    // passes, while 250.125 is half a unit off and fails; the tolerance absorbs rounding in the
    // division.
    const bool exact = std::abs(shown / unit - std::round(shown / unit)) <= 1e-6;
    any_exact = any_exact || exact;
    labels.push_back({top, percent ? fmt::format("{:+.2f}%", shown) : texts::format_price(t, decimals), exact});
  }
  // A step finer than the shown decimals would print a neighbour's text at a tick's height
  // ("250.12, 250.12, 250.11"): only the ticks the text states exactly get a label, or, on a
  // range that holds none, each text once.
  std::vector<std::string_view> written;
  for (const Label& lb : labels) {
    if (any_exact ? !lb.exact : std::find(written.begin(), written.end(), lb.text) != written.end()) continue;
    const float w = measure_sans(text.measure, lb.text, font);
    // Aligned to the right with a gap of 4, but a label wider than the axis starts 2 from the left
    // edge.
    const float x = std::max(a.x + a.w - 4 - w, a.x + 2);
    if (overlaps(x, lb.top, x + w, lb.top + font, badges)) continue;
    // Recorded after the badge test, so a text hidden by a badge may still appear at a later tick.
    // The views point into labels, which no longer changes here.
    written.push_back(lb.text);
    chart_text(text, lb.text, x, lb.top, font, ink);
  }
}

void draw_time_axis_labels(const std::vector<core::Bar>& bars, const ChartLayout& l, uint64_t interval, float font,
                           const settings::ChartColors& c, const UiMetrics& m, const PanelText& text,
                           const std::vector<Rect>& badges) {
  const PackedRgba ink = or_theme(c.axis_text, m.text_muted);
  const uint64_t H = time_label_spacing(l);
  const uint64_t n = (l.filled + H - 1) / H;
  const uint64_t first = chart_first_slot(l);
  const float y = l.time_axis.y + (l.time_axis.h - font) / 2;
  for (uint64_t j = 0; j < n; ++j) {
    const uint64_t k = j * H;
    // The layout may count more filled slots than there are bars; this keeps the index inside the
    // list.
    if (k >= bars.size()) break;
    const std::string label = format_axis_time(bars[k].time, interval);
    const float w = measure_sans(text.measure, label, font);
    const float x = l.plot.x + static_cast<float>(first + k) * l.slot_width + l.slot_width / 2 - w / 2;
    // A label crossing the plot's side is left out, since shifting it would put it under the wrong
    // bar.
    if (x < l.plot.x || x + w > l.plot.x + l.plot.w) continue;
    if (overlaps(x, y, x + w, y + font, badges)) continue;
    chart_text(text, label, x, y, font, ink);
  }
}

std::optional<Rect> price_axis_badge(const Rect& axis, float y_centre, float font, std::string_view label,
                                     PackedRgba fill, PackedRgba ink, DrawList& list, const PanelText& text) {
  if (!(axis.w > 0) || !(axis.h > 0)) return std::nullopt;
  const float h = std::max(std::min(font + 4, axis.h), 0.0f);
  // The height was limited to the axis first, so the clamp's bounds cannot cross. On an axis from
  // 0 to 400 with font 12 the badge is 16 high, and a centre at 398 gives a top of 384.
  const float top = std::clamp(y_centre - h / 2, axis.y, axis.y + axis.h - h);
  if (h > 0) kit::box_push(list, axis.x, top, axis.w, h, fill);
  const float w = measure_sans(text.measure, label, font);
  chart_text(text, label, std::max(axis.x + axis.w - 4 - w, axis.x + 2), top + (h - font) / 2, font, ink);
  return Rect{axis.x, top, axis.w, h};
}

std::optional<Rect> time_axis_badge(const Rect& axis, float x_centre, float font, std::string_view label,
                                    PackedRgba fill, const UiMetrics& m, DrawList& list, const PanelText& text) {
  if (!(axis.w > 0) || !(axis.h > 0)) return std::nullopt;
  // The width follows the text with 4 on both sides, up to the axis width.
  const float w = std::max(std::min(measure_sans(text.measure, label, font) + 8, axis.w), 0.0f);
  const float left = std::clamp(x_centre - w / 2, axis.x, axis.x + axis.w - w);
  if (w > 0) kit::box_push(list, left, axis.y, w, axis.h, fill);
  chart_text(text, label, left + 4, axis.y + (axis.h - font) / 2, font, m.text_primary);
  return Rect{left, axis.y, w, axis.h};
}

// Marks go from 0 upwards with y as the top of the text. For a pane 100 high at y 0, font 10 and a
// maximum of 1000, the step is 500 and the marks are 0 at 90, 500 at 50 and 1000 at 0.
std::vector<VolumeMark> volume_scale_ticks(const Rect& pane, uint64_t max_volume, float font) {
  std::vector<VolumeMark> out;
  if (!std::isfinite(pane.h) || pane.h < 1.5f * font || max_volume == 0) return out;
  int n = static_cast<int>(std::floor(pane.h / (2.4f * font)));
  // Keeps the divisor between 2 and 6, however low or tall the pane is.
  if (n < 3) n = 2;
  if (n > 6) n = 6;
  const double max = static_cast<double>(max_volume);
  const double step = nice_step(max / n);
  const float bottom = pane.y + pane.h;
  const float y0 = std::max(bottom - font, pane.y);
  out.push_back({0, y0});
  // Stops a quarter step short of the maximum, which has its own mark at the top.
  if (step > 0)
    for (double v = step; v < max - step / 4 && out.size() < kMaxTicks; v += step) {
      const float y = std::clamp(bottom - static_cast<float>(v / max) * pane.h, pane.y, y0);
      // A mark too close to the one below is skipped, so the distance is measured from the last
      // mark kept.
      if (out.back().y - y >= 1.15f * font) out.push_back({static_cast<uint64_t>(std::llround(v)), y});
    }
  if (out.back().y - pane.y >= 0.9f * font) out.push_back({max_volume, pane.y});
  return out;
}

void draw_volume_scale_labels(const ChartPane& pane, uint64_t max_volume, uint8_t qty_decimals, float font,
                              const settings::ChartColors& c, const UiMetrics& m, const PanelText& text) {
  const PackedRgba ink = or_theme(c.axis_text, m.text_muted);
  // A pane that states no axis width gets 64.
  const float aw = pane.axis_width > 0 ? pane.axis_width : 64;
  const float right = pane.rect.x + pane.rect.w;
  for (const VolumeMark& mk : volume_scale_ticks(pane.rect, max_volume, font)) {
    const std::string label = mk.value == 0 ? "0" : texts::format_qty_compact(mk.value, qty_decimals);
    const float w = measure_sans(text.measure, label, font);
    chart_text(text, label, std::max(right + aw - 4 - w, right + 2), mk.y, font, ink);
  }
}

void crosshair_line_push(DrawList& list, float x, float y, float length, float thickness, bool horizontal, uint8_t style,
                         PackedRgba color) {
  if (!(length > 0) || !(thickness > 0)) return;
  auto seg = [&](float o, float len) {
    if (horizontal)
      kit::box_push(list, x + o, y, len, thickness, color);
    else
      kit::box_push(list, x, y + o, thickness, len, color);
  };
  if (style == 0) return seg(0, length);
  // Dashes are 6 long with gaps of 4, and the last one is cut to fit: a length of 25 gives 6, 6
  // and 5. Styles above 1 are dotted, with dots as long as the line is thick.
  const float every = style == 1 ? 10.0f : 4.0f;
  for (float o = 0; o < length; o += every) seg(o, style == 1 ? std::min(6.0f, length - o) : thickness);
}

}  // namespace korvid::ui::panels::chart
