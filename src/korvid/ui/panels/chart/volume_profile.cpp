/*
 * Lays out, draws and hit-tests volume profiles on the chart. A band first gets its horizontal
 * room from vp_band_span, then vp_band_rows turns its price cells into pixel rectangles. Drawing,
 * the POC label and the indicator hover all go through these two steps, so what the pointer hits
 * matches what is painted. Hover on a profile drawing takes its row from the drawing geometry
 * instead, but ends in the same ProfileHover and the same text box.
 */
#include "korvid/ui/panels/chart/volume_profile.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/price.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/axes.h"
#include "korvid/ui/panels/chart/colors.h"
#include "korvid/ui/panels/chart/drawing_geometry.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/render/color.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

namespace {

using settings::IndicatorConfig;

bool is_profile(const IndicatorConfig& c) { return c.visible && c.kind == settings::IndicatorKind::VolumeProfile; }
float fraction_of(const IndicatorConfig& c) { return static_cast<float>(std::clamp<uint32_t>(c.params.profile_width, 5, 50)) / 100.0f; }
uint8_t side_of(const IndicatorConfig& c) { return static_cast<uint8_t>(c.params.profile_side); }
uint8_t type_of(const IndicatorConfig& c) { return static_cast<uint8_t>(c.params.profile_type); }

// Dereferences bar_origin, so the caller must have checked it; vp_band_span does. The times are
// subtracted as doubles because t may lie before the origin, where unsigned subtraction would
// wrap. With origin 1000 and interval 60, time 1180 is 3 slots on from the origin's slot.
float slot_left(const ChartLayout& l, uint64_t t) {
  const auto [t0, iv] = *l.bar_origin;
  const double slots = (static_cast<double>(t) - static_cast<double>(t0)) / static_cast<double>(std::max<uint64_t>(iv, 1));
  return l.plot.x + static_cast<float>((slots + static_cast<double>(chart_first_slot(l))) * l.slot_width);
}

// The quantity that sets a row's length: trade count for type 1, size of the delta for type 2,
// total volume otherwise. Buy 30 and sell 50 give 20 for type 2 and 80 for types 0 and 3. The
// delta's sign is dropped here and recovered from buy and sell by the callers.
uint64_t row_value(const core::FootprintCell& c, uint8_t type) {
  if (type == 1) return sat_add<uint64_t>(c.buy_count, c.sell_count);
  if (type == 2) return c.buy > c.sell ? c.buy - c.sell : c.sell - c.buy;
  return sat_add(c.buy, c.sell);
}

std::string price_text(uint64_t units, uint8_t decimals) {
  return texts::fixed_decimals(core::key_price(units), std::max<uint8_t>(decimals, 2));
}

std::string volume_text(uint64_t v, uint8_t values) {
  return texts::format_volume(v, values == 0 ? settings::VolumeDisplayMode::Spaced : settings::VolumeDisplayMode::Minimize,
                              static_cast<uint8_t>(2 * values), 0);
}

// Beside a row, as the POC label and the hover box sit: right of it, or left when it grows left
// or runs past the plot, held 2 px inside the plot.
Rect beside(const ChartLayout& l, const Rect& row, bool grow_right, float w, float h) {
  const Rect& p = l.plot;
  float x = row.x + row.w + 4;
  const float left = row.x - 4 - w;
  // A row growing left gets the left side only if the box fits there; otherwise the box stays on
  // the right and the clamp below pulls it in.
  if (!grow_right ? left >= p.x + 2 : x > p.x + p.w - 2 - w) x = left;
  float y = row.y + row.h / 2 - h / 2;
  // The upper limit is applied last, so a box wider than the plot keeps its right edge inside and
  // overflows on the left.
  x = std::min(std::max(x, p.x + 2), p.x + p.w - 2 - w);
  y = std::min(std::max(y, p.y + 2), p.y + p.h - 2 - h);
  return {x, y, w, h};
}


// Dashes of 4 px with 3 px gaps, the last one cut at x1: from 0 to 10 they cover 0..4 and 7..10.
// The work grows with x1 - x0, so callers clip the line to the plot first.
void dashes(DrawList& list, float x0, float x1, float y, PackedRgba c) {
  for (float x = x0; x < x1; x += 7) kit::box_push(list, x, y, std::min(4.0f, x1 - x), 1, c);
}

}  // namespace

// The result keeps a pointer to b, so the band must outlive it.
std::optional<BandSpan> vp_band_span(const ChartLayout& l, const ProfileBand& b, float fraction, uint8_t side,
                                     uint8_t type) {
  if (!l.bar_origin || !std::isfinite(l.slot_width)) return std::nullopt;
  const uint64_t iv = l.bar_origin->second;
  const float xa = slot_left(l, b.start);
  // b.end is exclusive, so the last bar of a closed band starts one interval earlier: with end
  // 3600 and interval 60 the edge is the slot of 3540 plus one slot width. The test keeps the
  // unsigned subtraction from wrapping.
  const float xb = b.last ? l.plot.x + l.plot.w : slot_left(l, b.end > iv ? b.end - iv : 0) + l.slot_width;
  // Written as a negation so that a NaN edge is rejected too.
  if (!(xa < xb)) return std::nullopt;
  BandSpan s;
  s.band = &b;
  s.xa = xa;
  // On an 800 px plot a fraction of 0.3 asks for 240 px, but a band only 150 px wide limits it to
  // 150.
  s.length = std::max(std::min(fraction * l.plot.w, std::max(xb - xa, 1.0f)), 1.0f);
  s.grow_right = side == 0;
  // Delta rows go both ways from the middle, so the length is halved to stay in the same room: xa
  // = 100 and length 240 give anchor 220 and 120 px to each side.
  if (type == 2) {
    s.centred = true;
    s.anchor = s.grow_right ? xa + s.length / 2 : xb - s.length / 2;
    s.length = std::max(s.length / 2, 1.0f);
  } else {
    s.anchor = s.grow_right ? xa : xb;
  }
  return s;
}

// Clears `out` before any early return, so a caller can reuse one vector over many bands without
// seeing the previous band's rows. Rows come out in cell order, but cells with no value or outside
// the plot are missing, so a row's index is not its cell's index.
void vp_band_rows(const ChartLayout& l, const BandSpan& span, uint8_t type, std::vector<ProfileBandRow>& out) {
  out.clear();
  const core::FootprintProfile& p = span.band->profile;
  const Rect& plot = l.plot;
  if (p.cells.empty() || p.step == 0 || !std::isfinite(span.anchor) || !std::isfinite(plot.w) || !std::isfinite(plot.h) ||
      !(span.length > 0) || !std::isfinite(span.length))
    return;
  // The maximum runs over all cells, also those outside the plot, so row lengths hold still while
  // the price axis is scrolled.
  uint64_t vmax = 0;
  for (const core::FootprintCell& c : p.cells) vmax = std::max(vmax, row_value(c, type));
  if (vmax == 0) return;
  const float a = span.anchor;
  for (const core::FootprintCell& c : p.cells) {
    const uint64_t v = row_value(c, type);
    if (v == 0) continue;
    // A cell covers its price up to price + step. On an inverted axis the higher price lies lower
    // on the screen, hence the min and max of the two edges below.
    const float y1 = chart_price_to_y(l, core::key_price(c.price));
    const float y2 = chart_price_to_y(l, core::key_price(sat_add(c.price, p.step)));
    if (!std::isfinite(y1) || !std::isfinite(y2)) continue;
    float top = std::max(std::min(y1, y2), plot.y), bottom = std::min(std::max(y1, y2), plot.y + plot.h);
    if (!(top < bottom)) continue;
    // Edges snap to whole pixels, and neighbouring rows round their shared edge alike, so
    // translucent fills neither overlap nor leave a seam. A row from 10.2 to 10.4 rounds to
    // nothing and is dropped by the next test.
    top = std::max(std::round(top), std::ceil(plot.y));
    bottom = std::min(std::round(bottom), std::floor(plot.y + plot.h));
    if (!(top < bottom)) continue;
    // With a largest value of 200 and a length of 120 px, a value of 50 gives 30 px.
    const float len = static_cast<float>(static_cast<double>(v) / static_cast<double>(vmax)) * span.length;
    float x0, x1;
    const bool positive = c.buy >= c.sell;
    if (type == 2) {
      // A positive delta follows the profile's growth direction and a negative one goes against
      // it, so in a profile growing left the negative rows extend right.
      const bool toward = span.grow_right == positive;
      x0 = toward ? a : a - len;
      x1 = toward ? a + len : a;
      if (!span.grow_right && positive) x0 = std::max(a - len, span.xa);
    } else if (span.grow_right) {
      x0 = a;
      x1 = a + len;
    } else {
      x0 = std::max(a - len, span.xa);
      x1 = a;
    }
    x0 = std::max(x0, plot.x);
    x1 = std::min(x1, plot.x + plot.w);
    if (!(x0 < x1)) continue;
    float w = std::max(x1 - x0, 1.0f), h = std::max(bottom - top, 1.0f);
    // The one-pixel minimum can push a thin row past the plot, so width and height are limited
    // again.
    w = std::min(w, plot.x + plot.w - x0);
    h = std::min(h, plot.y + plot.h - top);
    out.push_back({{x0, top, w, h}, c.price, sat_add(c.buy, c.sell), c.buy, c.sell,
                   sat_add<uint32_t>(c.buy_count, c.sell_count)});
  }
}

void draw_volume_profile_bands(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                               const ChartLayout& l, const settings::ChartColors& colors, const UiMetrics& t,
                               DrawList& list) {
  const Rect& p = l.plot;
  if (p.w < 1 || p.h < 1) return;
  const PackedRgba buy = chart_pick(colors.footprint_buy, t.trade_buy), sell = chart_pick(colors.footprint_sell, t.trade_sell);
  std::vector<ProfileBandRow> rows;
  // m.profiles runs parallel to configs by index; the second bound covers a model that holds fewer
  // entries than there are indicators.
  for (size_t k = 0; k < configs.size() && k < m.profiles.size(); ++k) {
    const IndicatorConfig& c = configs[k];
    if (!is_profile(c) || !m.profiles[k]) continue;
    const PackedRgba base = chart_pick(c.color, render::packed_rgba(90, 160, 255, 255));
    const PackedRgba poc_c = chart_pick(c.poc_color, base), vah_c = chart_pick(c.vah_color, base),
                     val_c = chart_pick(c.val_color, base);
    const uint8_t type = type_of(c);
    for (const ProfileBand& b : *m.profiles[k]) {
      const auto span = vp_band_span(l, b, fraction_of(c), side_of(c), type);
      if (!span) continue;
      vp_band_rows(l, *span, type, rows);
      for (const ProfileBandRow& r : rows) {
        // Type 3 splits the row by volume, with the sell part next to the anchor on either side. A
        // 100 px row with bid 30 of total 120 has 25 px of sell, and the buy part takes the
        // remaining 75 px, so the two fill the row exactly.
        if (type == 3) {
          const float share = r.total > 0 ? static_cast<float>(static_cast<double>(r.bid) / static_cast<double>(r.total)) : 0;
          const float bw = r.rect.w * share;
          const float bx = span->grow_right ? r.rect.x : r.rect.x + r.rect.w - bw;
          if (bw > 0 && r.rect.h > 0) kit::box_push(list, bx, r.rect.y, bw, r.rect.h, kit::with_alpha(sell, 120));
          const float ox = span->grow_right ? r.rect.x + bw : r.rect.x;
          if (r.rect.w - bw > 0) kit::box_push(list, ox, r.rect.y, r.rect.w - bw, r.rect.h, kit::with_alpha(buy, 120));
        } else {
          const PackedRgba fill = type == 2 ? (r.ask >= r.bid ? buy : sell) : base;
          kit::box_push(list, r.rect.x, r.rect.y, r.rect.w, r.rect.h, kit::with_alpha(fill, 120));
        }
      }
      const float a = span->anchor, L = span->length;
      // The level lines span the full length the band may use, not the length of the row they
      // mark; for delta that is L to both sides of the anchor.
      float x0 = type == 2 ? a - L : span->grow_right ? a : a - L;
      float x1 = type == 2 ? a + L : span->grow_right ? a + L : a;
      x0 = std::max(x0, p.x);
      x1 = std::min(x1, p.x + p.w);
      if (!(x0 < x1)) continue;
      const uint64_t step = std::max<uint64_t>(b.profile.step, 1);
      const core::FootprintProfile& pr = b.profile;
      // Takes a double because the middle of the POC row can fall on half a price unit.
      auto y_of = [&](double units) { return chart_price_to_y(l, units / core::kPriceUnitsPerOne); };
      // The value area is outlined at its outer edges: VAH at the top of its row, hence the added
      // step, and VAL at the bottom of its own. With step 10, VAL 500 and VAH 590 the lines sit at
      // 500 and 600, and a POC of 550 is drawn at 555.
      if (pr.vah) dashes(list, x0, x1, y_of(static_cast<double>(sat_add(*pr.vah, step))), kit::with_alpha(vah_c, 190));
      if (pr.val) dashes(list, x0, x1, y_of(static_cast<double>(*pr.val)), kit::with_alpha(val_c, 190));
      if (pr.poc)
        kit::box_push(list, x0, y_of((2.0 * static_cast<double>(*pr.poc) + static_cast<double>(step)) / 2), x1 - x0, 1,
                      poc_c);
    }
  }
}

// The price shown is the lower edge of the POC row, not the middle where its line is drawn. If the
// volume text comes back empty, the label is the price alone.
std::optional<std::string> vp_poc_label_text(const ProfileBand& b, uint8_t price_decimals, uint8_t values) {
  const core::FootprintProfile& p = b.profile;
  if (!p.poc) return std::nullopt;
  uint64_t vol = 0;
  for (const core::FootprintCell& c : p.cells)
    if (c.price == *p.poc) vol = sat_add(c.buy, c.sell);
  const std::string v = volume_text(vol, values);
  const std::string price = price_text(*p.poc, price_decimals);
  return v.empty() ? "POC " + price : fmt::format("POC {} · {}", price, v);
}

// Labels only the newest band, and returns the first indicator for which that works. An indicator
// whose POC row is missing, for example because it is scrolled out of the plot, is passed over and
// the next one gets its turn.
std::optional<PocLabel> vp_poc_label_layout(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                                            const ChartLayout& l, float font, const PanelText& text) {
  std::vector<ProfileBandRow> rows;
  for (size_t k = 0; k < configs.size() && k < m.profiles.size(); ++k) {
    const IndicatorConfig& c = configs[k];
    if (!is_profile(c) || !m.profiles[k] || m.profiles[k]->empty()) continue;
    const ProfileBand& b = m.profiles[k]->back();
    if (b.profile.cells.empty()) continue;
    const auto label = vp_poc_label_text(b, m.price_decimals, static_cast<uint8_t>(c.params.profile_values));
    if (!label) continue;
    const auto span = vp_band_span(l, b, fraction_of(c), side_of(c), type_of(c));
    if (!span) continue;
    vp_band_rows(l, *span, type_of(c), rows);
    // Reading *b.profile.poc is valid here because vp_poc_label_text returns no label when the POC
    // is unset.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const ProfileBandRow& r) { return r.price == *b.profile.poc; });
    if (row == rows.end()) continue;
    // The 6 and 3 px are the text insets of draw_vp_poc_label, 3 px at each side and 1.5 px above
    // and below; change them together.
    const float w = std::max(measure_mono(text.measure, *label, font) + 6, 1.0f), h = std::max(font + 3, 1.0f);
    return PocLabel{beside(l, row->rect, span->grow_right, w, h), *label};
  }
  return std::nullopt;
}

void draw_vp_poc_label(const PocLabel& label, float font, const UiMetrics& t, DrawList& list, const PanelText& text) {
  const Rect& r = label.rect;
  kit::box_push(list, r.x, r.y, r.w, r.h, kit::with_alpha(t.panel_background, 232));
  chart_mono_text(text, label.text, r.x + 3, r.y + 1.5f, font, t.text_secondary, std::nullopt);
}

std::optional<ProfileHover> vp_indicator_hover(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                                               const ChartLayout& l, float x, float y) {
  const Rect& p = l.plot;
  // The negated test also turns away NaN coordinates.
  if (!(x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) || configs.empty()) return std::nullopt;
  std::vector<ProfileBandRow> rows;
  for (size_t k = 0; k < configs.size() && k < m.profiles.size(); ++k) {
    const IndicatorConfig& c = configs[k];
    if (!is_profile(c) || !m.profiles[k]) continue;
    for (const ProfileBand& b : *m.profiles[k]) {
      const auto span = vp_band_span(l, b, fraction_of(c), side_of(c), type_of(c));
      if (!span) continue;
      vp_band_rows(l, *span, type_of(c), rows);
      for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        const Rect& q = r->rect;
        // Bounds are half open, so a shared edge belongs to one row: with rows at 11..13 and
        // 13..16, y = 13 hits the second.
        if (!(x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h)) continue;
        ProfileHover h{q, r->price, r->total, r->ask, r->bid, r->trades, type_of(c), span->grow_right,
                       b.profile.poc && *b.profile.poc == r->price, static_cast<uint8_t>(c.params.profile_values)};
        return h;
      }
    }
  }
  return std::nullopt;
}

// Maps the drawing's buy to ask and sell to bid, the same pairing the indicator rows use. Type,
// values and trades keep their defaults, since the drawing's row does not set them.
std::optional<ProfileHover> vp_drawing_hover(const ChartLayout& l, const ChartDrawing& d, const core::FootprintProfile* profile,
                                             float x, float y) {
  if (profile == nullptr) return std::nullopt;
  const auto row = vprofile_row_at(chart_drawing_geometry(l), d, *profile, x, y);
  if (!row) return std::nullopt;
  ProfileHover h;
  h.rect = row->rect;
  h.price = row->price;
  h.total = sat_add(row->buy, row->sell);
  h.ask = row->buy;
  h.bid = row->sell;
  h.grow_right = d.profile_side == ProfileSide::Right;
  h.is_poc = row->poc;
  return h;
}

// Where the type's own figure is zero, such as a delta of 0, the text falls back to the price
// alone.
std::string vp_hover_text(const ProfileHover& h, uint8_t price_decimals) {
  std::string v;
  switch (h.type) {
    case 1:
      if (h.trades != 0) v = fmt::format("{} сдел.", h.trades);
      break;
    case 2: {
      const bool neg = h.ask < h.bid;
      // Subtracts the smaller side from the larger because the values are unsigned: ask 30 and bid
      // 50 give 20, with the minus sign added as text.
      const uint64_t d = neg ? h.bid - h.ask : h.ask - h.bid;
      if (d != 0) v = fmt::format("Δ {}{}", neg ? "-" : "+", volume_text(d, h.values));
      break;
    }
    case 3:
      if (h.ask != 0 || h.bid != 0) v = fmt::format("B {} · S {}", volume_text(h.ask, h.values), volume_text(h.bid, h.values));
      break;
    default: v = volume_text(h.total, h.values); break;
  }
  const std::string price = price_text(h.price, price_decimals);
  return v.empty() ? price : fmt::format("{} · {}", price, v);
}

void draw_vp_hover(const ProfileHover& h, const ChartLayout& l, uint8_t price_decimals, float font, const UiMetrics& t,
                   DrawList& list, const PanelText& text) {
  const std::string label = vp_hover_text(h, price_decimals);
  const float w = std::max(measure_mono(text.measure, label, font) + 6, 1.0f), hh = std::max(font + 3, 1.0f);
  // The box is placed from the row's rectangle rather than the pointer, so it stays put while the
  // pointer moves within one row.
  const Rect r = beside(l, h.rect, h.grow_right, w, hh);
  kit::box_push(list, r.x, r.y, r.w, r.h, kit::with_alpha(t.panel_background, 236));
  const Rect lines[4] = {{r.x, r.y, r.w, 1}, {r.x, r.y + r.h - 1, r.w, 1}, {r.x, r.y, 1, r.h}, {r.x + r.w - 1, r.y, 1, r.h}};
  for (const Rect& e : lines)
    if (e.w > 0 && e.h > 0) kit::box_push(list, e.x, e.y, e.w, e.h, t.border);
  // The box is font + 3 high, which leaves 1.5 px above the text. The clip holds the glyphs inside
  // the box if they run wider than measured.
  chart_mono_text(text, label, r.x + 3, r.y + (r.h - font) / 2, font, h.is_poc ? t.text_primary : t.text_secondary,
       ClipRect{r.x, r.y, r.x + r.w, r.y + r.h});
}

}  // namespace korvid::ui::panels::chart
