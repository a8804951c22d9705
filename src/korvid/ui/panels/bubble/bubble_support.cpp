/*
 * Two helpers that work only on what they are passed: one filters and sorts prices by a range, the
 * other derives a two-column ladder from a copy of the DOM settings.
 */
#include "korvid/ui/panels/bubble/bubble_support.h"

#include <algorithm>
#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::panels::bubble {

std::vector<double> values_in_range(std::vector<double> values, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || a == b) return {};
  const double lo = std::min(a, b), hi = std::max(a, b);
  // The lower bound is out and the upper in, whichever way the price moved: a step from 102 to 101
  // leaves out a level at 101, and the next step down to 100 returns it. NaN fails the test and is
  // erased, so the sort gets ordered values only.
  std::erase_if(values, [&](double v) { return !(v > lo && v <= hi); });
  std::sort(values.begin(), values.end());
  return values;
}

settings::DomSettings bubble_side_ladder_settings(const settings::DomSettings& dom, std::uint64_t rows,
                                                  bool price_first, bool qty_right, bool shorten_zeros) {
  using settings::ColumnConfig;
  using settings::DomColumnKind;
  using settings::TextAlign;
  settings::DomSettings out = dom;
  ColumnConfig price;
  price.kind = DomColumnKind::Price;
  price.width = 80;
  price.text_inset = 0;
  price.text_align = TextAlign::Right;
  price.shorten_price_zeros = shorten_zeros;
  ColumnConfig qty;
  qty.kind = DomColumnKind::BookQty;
  qty.width = 60;
  qty.text_inset = 10;
  qty.show_bar = true;
  qty.text_align = qty_right ? TextAlign::Right : TextAlign::Left;
  out.columns = price_first ? std::vector<ColumnConfig>{price, qty} : std::vector<ColumnConfig>{qty, price};
  // A request for 0 rows still gives one level, and 500 gives 200.
  out.max_levels = std::clamp<std::uint64_t>(rows, 1, 200);
  out.show_column_lines = false;
  out.show_mid_line = false;
  out.show_clear_bar = false;
  return out;
}

}  // namespace korvid::ui::panels::bubble
