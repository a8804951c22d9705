/*
 * Works out a tape's font, column widths and visible rows. tape_layout turns the columns into
 * character counts and picks one font size that fits them to the panel, scaling every other
 * measure with it. tape_list_layout then places those columns in a rectangle and turns the scroll
 * into a range of rows.
 */
#include "korvid/ui/panels/tape/layout.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/panels/common.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::tape {

using settings::TapeColumnKind;

namespace {

bool usable(float v) { return std::isfinite(v) && v > 0; }

double auto_width(TapeColumnKind k) {
  switch (k) {
    case TapeColumnKind::Time: return 90;
    case TapeColumnKind::Price: return 70;
    case TapeColumnKind::Qty: return 50;
    case TapeColumnKind::Count: return 40;
  }
  return 50;
}

// A width within 0.5 of the kind's automatic one counts as unset: a Price column of 70.4 gets the
// fixed 9 characters.
double column_chars(const settings::TapeColumnConfig& c, double F) {
  const float w = c.width;
  if (usable(w) && std::fabs(w - auto_width(c.kind)) > 0.5) {
    // Inverts the width formula in tape_layout at font F, rounding down to whole characters, at
    // least one.
    const double q = (w - 2 * F / 13) / (kAdvance * F);
    return std::isfinite(q) ? std::max(1.0, std::floor(q)) : 1.0;
  }
  switch (c.kind) {
    case TapeColumnKind::Time: return c.show_milliseconds ? 12 : 9;
    case TapeColumnKind::Price: return 9;
    case TapeColumnKind::Qty: return 8;
    case TapeColumnKind::Count: return 6;
  }
  return 8;
}

}  // namespace

// tape_layout does not read the zoom, so it takes effect only through settings passed through
// here.
settings::TapePanelSettings tape_zoomed(const settings::TapePanelSettings& s) {
  settings::TapePanelSettings out = s;
  out.style = zoomed_style(s.style, s.tape.zoom);
  return out;
}

TapeLayout tape_layout(float width, const settings::TapePanelSettings& s) {
  const double F = usable(s.style.font_size_normal) ? s.style.font_size_normal : 13;
  const double f = usable(s.style.font_size_small) ? s.style.font_size_small : 11;
  const double H = usable(s.style.row_height) ? s.style.row_height : 18;
  const auto& cols = s.tape.columns;
  std::vector<double> chars;
  double e = 0;
  for (const auto& c : cols) {
    chars.push_back(column_chars(c, F));
    e += kAdvance * chars.back() + 2.0 / 13.0;
  }
  const double a = std::max(static_cast<double>(width) - 12, 1.0);
  double g = F;
  if (!cols.empty()) {
    // `e` is the total width per unit of font size, so a / e is the font that just fills the
    // panel. A width of 312 gives a = 300; with e = 30 and F = 13 the font is 10.
    g = e > 0 ? std::min(a / e, F) : F;
    // Keeps text from shrinking below 9 unless the set font is smaller already; the columns may
    // then exceed the panel, which too_wide reports.
    if (F >= 9) g = std::max(g, 9.0);
  }
  TapeLayout l;
  double sum = 0;
  for (double c : chars) {
    l.widths.push_back(static_cast<float>(kAdvance * c * g + 2 * g / 13));
    sum += l.widths.back();
  }
  // Only widens: columns totalling 260 in 300 each grow by 300 / 260.
  if (sum > 0 && sum < a)
    for (float& w : l.widths) w = static_cast<float>(w * (a / sum));
  l.font = static_cast<float>(g);
  l.small_font = static_cast<float>(f * g / F);
  l.row_height = static_cast<float>(H * g / F);
  l.header_height = static_cast<float>(18 * g / 13);
  l.pad_x = static_cast<float>(6 * g / 13);
  l.pad_y = static_cast<float>(4 * g / 13);
  l.scale = static_cast<float>(g / 13);
  return l;
}

TapeListLayout tape_list_layout(const render::Rect& c, const TapeLayout& l, uint64_t n, float scroll) {
  TapeListLayout o;
  o.content = c;
  o.left = c.x + l.pad_x;
  float x = o.left, sum = 0;
  for (float w : l.widths) {
    o.xs.push_back(x);
    x += w;
    sum += w;
  }
  o.header_top = c.y + l.pad_y;
  o.rows_top = c.y + l.header_height + l.pad_y;
  o.inner_w = std::max(c.w - 2 * l.pad_x, 1.0f);
  o.inner_h = std::max(c.h - l.header_height - 2 * l.pad_y, 1.0f);
  const float rh = l.row_height > 0 ? l.row_height : 1;
  o.visible = saturating_trunc<uint64_t>(std::ceil(o.inner_h / rh));
  const float s = std::isfinite(scroll) ? std::max(scroll, 0.0f) : 0.0f;
  // Stops the scroll at the last full page: with 100 rows and 20 visible, `first` never passes 80.
  const uint64_t last_first = n > o.visible ? n - o.visible : 0;
  o.first = std::min(saturating_trunc<uint64_t>(std::floor(s / rh)), last_first);
  o.end = std::min(n, sat_add(o.first, o.visible));
  o.too_wide = sum > o.inner_w + 0.5f;
  return o;
}

}  // namespace korvid::ui::panels::tape
