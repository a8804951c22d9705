// Orders from the bubble DOM: the markers of the position and the working orders on their
// ladder rows, band presses that pick and drag an order, row presses that move the picked order
// or start a new one, and the release of an order drag. New orders and modifies go through
// `trade_entry_start`; refusals before it land in the panel's notice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/bubble/layout.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::panels::bubble {

struct BubbleViews;

using kit::UiContext;
using trade_entry::TradingUi;

// The markers over rows of `row_prices` (highest first): the position first on its row, then
// plain orders, stop-loss and take-profit legs, buys before sells, by local id.
std::vector<BubbleOrderMarker> bubble_markers_of_view(const std::vector<double>& row_prices, double tick_size,
                                                      uint32_t tick_group, const korvid::trading::PanelTradingView& view,
                                                      std::optional<uint32_t> picked);
// The panel's markers now; empty without order bands or drawn rows, or under a poisoned lock.
std::vector<BubbleOrderMarker> bubble_order_markers(UiContext& ui, BubbleViews& views, TradingUi& t, const model::PanelState& panel,
                                                    const std::string& symbol);

// The trading views of the OS window's bubble DOMs, taken before a frame locks the stores.
using BubbleTradingViews = std::unordered_map<uint64_t, korvid::trading::PanelTradingView>;
BubbleTradingViews bubble_trading_views(UiContext& ui, TradingUi& t, uint64_t os_id);
const korvid::trading::PanelTradingView* bubble_trading_view_in(const BubbleTradingViews* views, uint64_t panel_id);

// What started an order of the bubble ladder, for the repeated-press guard: a row and side.
uint64_t bubble_row_control(uint64_t row, bool sell);

void bubble_band_press(BubbleViews& views, TradingUi& t, uint64_t panel_id, uint64_t window_id, const BubbleOrderMarker& m);
void bubble_row_press(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint64_t row,
                      bool sell);
bool bubble_move_picked_order(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint64_t row);
void bubble_dom_row_order(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, uint64_t row, bool sell, bool limit);
// The picked order to `price`: true when the order was found (whatever followed).
bool bubble_modify_order(UiContext& ui, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint32_t local_id,
                         double price, uint64_t control);
// The release of an order drag: true when a drag state was found.
bool bubble_order_drag_end(UiContext& ui, BubbleViews& views, TradingUi& t, const render::OsWindow& os, uint64_t os_window_id);

}  // namespace korvid::ui::panels::bubble
