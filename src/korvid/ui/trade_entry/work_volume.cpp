/*
 * Turns a symbol's stored choice of lot or money amount into an order quantity on the instrument's
 * quantity grid. The choice gives a unit and a slot, and the matching conversion rounds to the
 * nearest step and lifts a zero result to one step. A stored value that can't be converted gives
 * way to the caller's fallback, and there is no volume when that is unusable too. Nothing is kept
 * between calls.
 */
#include "korvid/ui/trade_entry/work_volume.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace korvid::ui::trade_entry {

using settings::VolumeChoice;
using settings::VolumeChoiceUnit;

namespace {
bool pos_finite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

VolumeChoice bubble_volume_choice(const settings::BubbleDomSettings& s, std::string_view symbol) {
  if (auto it = s.volume_choices.find(std::string(symbol)); it != s.volume_choices.end()) return it->second;
  VolumeChoice c;
  // A symbol with no stored choice takes its unit from the volume display and leaves the slot at
  // its default.
  c.unit = s.volume_display == settings::VolumeUnit::Usd ? VolumeChoiceUnit::Notional : VolumeChoiceUnit::Lots;
  return c;
}

double bubble_lot_quantity(double lot, std::uint8_t qty_decimals, double fallback) {
  if (!pos_finite(lot)) return fallback;
  const double scale = std::pow(10.0, std::min<int>(qty_decimals, 8));
  // With 3 decimals a lot of 0.0004 rounds to 0 steps, is raised to 1 and gives 0.001.
  return std::max(std::round(lot * scale), 1.0) / scale;
}

std::optional<double> bubble_money_quantity(double amount, double price, std::uint8_t qty_decimals) {
  if (!pos_finite(amount) || !pos_finite(price)) return std::nullopt;
  const double scale = std::pow(10.0, std::min<int>(qty_decimals, 8));
  const double steps = std::round(amount / price * scale);
  // A tiny price can overflow the division to infinity, which must not become a quantity. Normally
  // 100 at 30000 with 3 decimals is 3.33 steps, so 0.003.
  if (!std::isfinite(steps)) return std::nullopt;
  return std::max(steps, 1.0) / scale;
}

std::optional<double> money_market_price(std::optional<double> last, std::optional<double> best_bid,
                                         std::optional<double> best_ask) {
  if (last && pos_finite(*last)) return last;
  if (best_bid && best_ask) return (*best_bid + *best_ask) * 0.5;
  return std::nullopt;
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
  // Five slots exist, so a larger stored slot reads the last one.
  const size_t i = std::min<size_t>(c.slot, 4);
  if (c.unit == VolumeChoiceUnit::Lots) {
    const double v = s.work_volumes.lots[i];
    if (pos_finite(v)) return bubble_lot_quantity(v, qty_digits, fallback);
  } else {
    if (price_known)
      if (auto q = bubble_money_quantity(s.work_volumes.notional[i], price, qty_digits)) return q;
  }
  if (pos_finite(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace korvid::ui::trade_entry
