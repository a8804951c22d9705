// The bubble DOM's working volumes on its settings record: the per-symbol choice of a lot or a
// money amount, the lots on the instrument's quantity grid and the order volume they give. The
// order path and the bubble DOM's work block both read them; settings only, no window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvid/settings/bubble_dom.h"

namespace korvid::ui::trade_entry {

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
// The quantity a money amount buys at `price`: the multiple of the quantity step nearest to
// the amount, at least one step; none without a positive amount and price. A money button
// shows it and a press sends it.
std::optional<double> bubble_money_quantity(double amount, double price, std::uint8_t qty_decimals);
// The price a market order turns a money amount into a quantity at: the last print, else the
// middle of the best bid and ask; none without either.
std::optional<double> money_market_price(std::optional<double> last, std::optional<double> best_bid,
                                         std::optional<double> best_ask);
std::optional<double> bubble_work_volume(const settings::BubbleDomSettings& s, std::string_view symbol,
                                         bool price_known, double price, std::uint8_t qty_digits, double fallback);

}  // namespace korvid::ui::trade_entry
