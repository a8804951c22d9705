// Routines the bubble-DOM panel and its settings paths use on a BubbleDomSettings record and
// on the panel's lists: working volumes and their per-symbol choice, prices in a range and the
// side ladder's DOM settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/dom.h"

namespace korvid::ui::kit {

settings::VolumeChoice bubble_volume_choice(const settings::BubbleDomSettings& s, std::string_view symbol);
// The order quantity of a stored lot `lot` on an instrument whose quantities have
// `qty_decimals` places (capped at 8; 0 for QUIK's whole lots): the lot on that grid, at least
// one step; a lot that is not a positive finite number gives `fallback` (the trading volume).
// The lot button shows this quantity and a press sends it.
double bubble_lot_quantity(double lot, std::uint8_t qty_decimals, double fallback);
// The ten values of the work block: the five lot quantities above, then the five money amounts
// (a money amount that is not a positive finite number shows its default).
std::array<double, 10> bubble_work_values(const settings::BubbleDomSettings& s, std::uint8_t qty_decimals,
                                         double fallback);
std::optional<double> bubble_work_volume(const settings::BubbleDomSettings& s, std::string_view symbol,
                                         bool price_known, double price, std::uint8_t qty_digits, double fallback);

// Values v with min(a, b) < v <= max(a, b), ascending; empty for equal or non-finite bounds.
std::vector<double> values_in_range(std::vector<double> values, double a, double b);

settings::DomSettings bubble_side_ladder_settings(const settings::DomSettings& dom, std::uint64_t rows,
                                                  bool price_first, bool qty_right, bool shorten_zeros);

}  // namespace korvid::ui::kit
