#include "korvid/ui/panels/bubble/bubble_support.h"

#include <algorithm>
#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

using settings::VolumeChoice;
using settings::VolumeChoiceUnit;

namespace {
bool pos_finite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

VolumeChoice bubble_volume_choice(const settings::BubbleDomSettings& s, std::string_view symbol) {
  if (auto it = s.volume_choices.find(std::string(symbol)); it != s.volume_choices.end()) return it->second;
  VolumeChoice c;
  c.unit = s.volume_display == settings::VolumeUnit::Usd ? VolumeChoiceUnit::Notional : VolumeChoiceUnit::Lots;
  return c;
}

double bubble_lot_quantity(double lot, std::uint8_t qty_decimals, double fallback) {
  if (!pos_finite(lot)) return fallback;
  const double scale = std::pow(10.0, std::min<int>(qty_decimals, 8));
  return std::max(std::round(lot * scale), 1.0) / scale;
}

std::array<double, 10> bubble_work_values(const settings::BubbleDomSettings& s, std::uint8_t qty_decimals,
                                         double fallback) {
  static constexpr double kMoney[5] = {100, 250, 500, 1000, 2500};
  std::array<double, 10> out{};
  for (size_t i = 0; i < 5; ++i) {
    out[i] = bubble_lot_quantity(s.work_volumes.lots[i], qty_decimals, fallback);
    const double m = s.work_volumes.notional[i];
    out[5 + i] = pos_finite(m) ? m : kMoney[i];
  }
  return out;
}

std::optional<double> bubble_work_volume(const settings::BubbleDomSettings& s, std::string_view symbol,
                                         bool price_known, double price, std::uint8_t qty_digits, double fallback) {
  const VolumeChoice c = bubble_volume_choice(s, symbol);
  const size_t i = std::min<size_t>(c.slot, 4);
  if (c.unit == VolumeChoiceUnit::Lots) {
    const double v = s.work_volumes.lots[i];
    if (pos_finite(v)) return bubble_lot_quantity(v, qty_digits, fallback);
  } else {
    const double v = s.work_volumes.notional[i];
    if (price_known && pos_finite(v) && pos_finite(price)) {
      const double scale = std::pow(10.0, std::min<int>(qty_digits, 8));
      // A hair under a whole step is float noise of the division, not a step less.
      const double q = std::round(std::floor(v / price * scale + 1e-9)) / scale;
      if (q > 0) return q;
    }
  }
  if (pos_finite(fallback)) return fallback;
  return std::nullopt;
}

std::vector<double> values_in_range(std::vector<double> values, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || a == b) return {};
  const double lo = std::min(a, b), hi = std::max(a, b);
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
  out.max_levels = std::clamp<std::uint64_t>(rows, 1, 200);
  out.show_column_lines = false;
  out.show_mid_line = false;
  out.show_clear_bar = false;
  return out;
}

}  // namespace korvid::ui::kit
