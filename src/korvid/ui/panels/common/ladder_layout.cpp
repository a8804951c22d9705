/*
 * Fits the ladder's columns to a panel width by choosing one font size, then derives row height,
 * paddings and the visible row range from it. Settings go through `dom_zoomed_style` first,
 * because `fit` divides by the font size it returns. `fit` feeds both the metrics and the full
 * layout, so the two agree for the same width. Hit tests take a finished layout and read its row
 * range instead of computing it again.
 */
#include "korvid/ui/panels/common/ladder_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/core/price.h"
#include "korvid/ui/panels/common.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::common {

using settings::DomColumnKind;

namespace {

bool usable(float v) { return std::isfinite(v) && v > 0; }

float default_width(DomColumnKind k) {
  switch (k) {
    case DomColumnKind::Pnl:
    case DomColumnKind::VolumeSession:
    case DomColumnKind::Price:
    case DomColumnKind::TradesBid:
    case DomColumnKind::TradesAsk:
    case DomColumnKind::Trades: return 80;
    case DomColumnKind::Delta:
    case DomColumnKind::Bid:
    case DomColumnKind::Ask:
    case DomColumnKind::BookQty: return 60;
    case DomColumnKind::Note: return 150;
    case DomColumnKind::Marked: return 20;
  }
  return 80;
}

double auto_chars(DomColumnKind k) {
  switch (k) {
    case DomColumnKind::Pnl:
    case DomColumnKind::Note: return 12;
    case DomColumnKind::Marked: return 1;
    default: return 8;
  }
}

// Turns a stored pixel width into whole characters by undoing the width formula of
// `dom_column_widths` at font g. A width within half a pixel of the kind's default counts as not
// customised: a price column stored at 80.3 gets the automatic 8 characters. A width too small for
// its padding still gets 1.
double column_chars(const settings::ColumnConfig& c, double g) {
  const float w = c.width;
  if (!usable(w) || std::fabs(w - default_width(c.kind)) < 0.5f) return auto_chars(c.kind);
  const double q = (static_cast<double>(w) - 2.0 * g / 13.0) / (static_cast<double>(kAdvance) * g);
  if (!std::isfinite(q)) return 8;
  return static_cast<double>(std::max<uint64_t>(1, saturating_trunc<uint64_t>(std::floor(q))));
}

struct Fitted {
  settings::PanelStyle style;
  DomColumnWidths cols;
  float scale = 1;
  float row_h = 18;
  float small = 11;
};

Fitted fit(float width, const settings::DomPanelSettings& s) {
  Fitted f;
  f.style = dom_zoomed_style(s);
  f.cols = dom_column_widths(width, f.style.font_size_normal, s.dom.columns);
  const float F = f.cols.font;
  f.scale = F / 13.0f;
  // Rows keep their ratio to the font: with font 13 and row 18, a fit to 10.4 gives row 14.4. The
  // floor of 1 keeps later divisions by the row height defined.
  f.row_h = std::max(f.style.row_height * F / f.style.font_size_normal, 1.0f);
  f.small = F / f.style.font_size_normal * f.style.font_size_small;
  return f;
}

}  // namespace

settings::PanelStyle dom_zoomed_style(const settings::DomPanelSettings& s) {
  settings::PanelStyle st = zoomed_style(s.style, s.dom.zoom);
  if (!usable(st.font_size_normal)) st.font_size_normal = 13;
  if (!usable(st.row_height)) st.row_height = 18;
  if (!usable(st.font_size_small)) st.font_size_small = 11;
  return st;
}

DomColumnWidths dom_column_widths(float available, float base_font, const std::vector<settings::ColumnConfig>& columns) {
  DomColumnWidths out;
  const double g = usable(base_font) ? base_font : 13.0;
  out.font = static_cast<float>(usable(base_font) ? base_font : 13.0f);
  if (columns.empty()) {
    out.font = base_font;
    return out;
  }
  std::vector<double> chars;
  chars.reserve(columns.size());
  double e = 0;
  for (const auto& c : columns) {
    chars.push_back(column_chars(c, g));
    // e is the total width per pixel of font size, so a / e below is the font at which the columns
    // exactly fill the space.
    e += chars.back() * kAdvance + 2.0 / 13.0;
  }
  const double a = std::max(static_cast<double>(available) - 12.0, 1.0);
  double u = e > 0 ? std::min(a / e, g) : g;
  // With e at 20 and 160 px free the fit is 8, raised here to 9; the columns then take 180 px and
  // the layout clips them. A base font under 9 skips this floor and may shrink further.
  if (g >= 9) u = std::max(u, 9.0);
  out.font = static_cast<float>(u);
  double sum = 0;
  out.widths.reserve(chars.size());
  for (double ch : chars) {
    out.widths.push_back(static_cast<float>(ch * kAdvance * u + 2.0 * u / 13.0));
    sum += out.widths.back();
  }
  // Space left over because the font stopped at its cap is shared in proportion to the widths; the
  // font itself stays.
  if (sum > 0 && sum < a) {
    const double k = a / sum;
    for (float& w : out.widths) w = static_cast<float>(w * k);
  }
  return out;
}

render::PanelLayoutMetrics dom_ladder_metrics(float width, const settings::DomPanelSettings& s) {
  const Fitted f = fit(width, s);
  return render::PanelLayoutMetrics{f.cols.font, f.small, f.row_h, 18 * f.scale, 6 * f.scale, 4 * f.scale, f.scale};
}

DomRowCount dom_row_count(const render::Rect& content, const settings::DomPanelSettings& s) {
  const render::PanelLayoutMetrics m = dom_ladder_metrics(content.w, s);
  float h = content.h - m.header_height - 2 * m.pad_y - (s.dom.show_clear_bar ? kDomClearBarHeight : 0.0f);
  h = std::max(h, 0.0f);
  DomRowCount out;
  // Rounding up counts a partly shown last row: 100 px of 18 px rows gives 6. With no height left,
  // fit stays 1.
  if (m.row_height > 0 && h > 0) out.fit = std::max<uint64_t>(1, saturating_trunc<uint64_t>(std::ceil(h / m.row_height)));
  out.n = std::max<uint64_t>(s.dom.max_levels, out.fit);
  return out;
}

DomLadderLayout dom_ladder_layout(const render::Rect& content, const settings::DomPanelSettings& s, float scroll) {
  const Fitted f = fit(content.w, s);
  DomLadderLayout l;
  l.content = content;
  l.count = dom_row_count(content, s);
  const uint64_t n = l.count.n;
  l.widths = f.cols.widths;
  l.font = f.cols.font;
  l.scale = f.scale;
  l.small_font = f.small;
  l.row_h = f.row_h;
  l.header_h = 18 * f.scale;
  l.pad_y = 4 * f.scale;
  l.first_x = content.x + 6 * f.scale;
  float x = l.first_x;
  float sum = 0;
  for (float w : l.widths) {
    l.xs.push_back(x);
    x += w;
    sum += w;
  }
  l.rows_top = content.y + l.header_h + l.pad_y;
  l.visible_w = std::max(content.w - 12 * f.scale, 1.0f);
  l.clear_bar_h = s.dom.show_clear_bar ? kDomClearBarHeight : 0.0f;
  l.visible_h = std::max(content.h - l.header_h - 8 * f.scale - l.clear_bar_h, 1.0f);
  const float sc = std::isfinite(scroll) ? std::max(scroll, 0.0f) : 0.0f;
  // Scrolling moves by whole rows: 50 px at row height 18 starts at row 2 and the other 14 px are
  // dropped. With 100 px visible, end is 2 + 6 = 8, capped at the rows built.
  l.first = std::min(n, saturating_trunc<uint64_t>(std::floor(sc / l.row_h)));
  l.end = std::min(n, sat_add(l.first, saturating_trunc<uint64_t>(std::ceil(l.visible_h / l.row_h))));
  l.rows_bottom = content.y + content.h - l.clear_bar_h;
  l.clip = sum > l.visible_w + 0.5f;
  l.clip_x0 = l.first_x;
  l.clip_x1 = l.first_x + l.visible_w;
  return l;
}

std::optional<uint64_t> dom_row_at(const DomLadderLayout& l, float y) {
  if (y < l.rows_top || y >= l.rows_bottom || !(l.row_h > 0)) return std::nullopt;
  // Counts from the first visible row, so the layout must be built with the scroll that was drawn.
  // Blank space below the last row gives none.
  const uint64_t k = sat_add(l.first, saturating_trunc<uint64_t>(std::floor((y - l.rows_top) / l.row_h)));
  if (k >= l.end) return std::nullopt;
  return k;
}

std::optional<uint64_t> dom_row_under(const DomLadderLayout& l, float x, float y) {
  if (!(x >= l.content.x && x <= l.content.x + l.content.w)) return std::nullopt;
  return dom_row_at(l, y);
}

uint64_t dom_price_step(double tick_size, uint32_t tick_group) {
  const double tu = tick_size > 0 ? core::signed_price_units(tick_size) : 1000.0;
  // A tick of 0.01 is 1000 units, so a group of 5 gives a step of 5000. A non-finite or sub-unit
  // tick becomes 1, which keeps the step above zero.
  const uint64_t units = (!std::isfinite(tu) || tu < 1) ? 1 : saturating_round<uint64_t>(tu);
  return sat_mul<uint64_t>(units, tick_group == 0 ? 1 : tick_group);
}

}  // namespace korvid::ui::panels::common
