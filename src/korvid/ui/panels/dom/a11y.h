// The DOM room's accessibility items: the five best levels of each side as two labels, and the
// order bands where the ladder draws them and its presses find them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/dom/trading.h"

namespace korvid::ui::panels::dom {

// "64250.10×0.365, 64250.20×1.388": each level's price and stored size, written as the ladder
// writes them (the instrument's price digits, its quantity units in the ladder's volume format).
std::string format_book_levels(const std::vector<std::pair<double, uint64_t>>& levels, uint8_t price_decimals,
                               uint8_t qty_decimals, const settings::DomSettings& ladder);
// "{symbol} asks: ..." and "{symbol} bids: ..." of a DOM panel with an instrument, from the five
// best levels of its book (the partial book while it has levels, else the full one); `frame` is
// its leaf, header included; `ladder` the panel's effective DOM settings.
void dom_book_labels(const core::MarketStore& market, const model::PanelState& panel, const settings::DomSettings& ladder,
                     const render::Rect& frame, std::vector<a11y::LabelItem>& out);
// "Полоса заявки #{id}: {label}" or "Полоса позиции: {label}" of each band the ladder draws.
void dom_band_a11y_items(UiContext& ui, DomViews& views, TradingUi& t, const DomHit& hit,
                         std::vector<a11y::LabelItem>& out);

}  // namespace korvid::ui::panels::dom
