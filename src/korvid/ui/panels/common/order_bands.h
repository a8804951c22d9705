// Order bands of the DOM ladder: the open position and the working orders of the panel's
// instrument drawn on the rows of their prices. Press handlers recompute the same rects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/core/level_rows.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/panels/common/ladder_layout.h"

namespace korvid::ui::panels::common {

// Kinds of an order band, in their sort order.
enum class BandKind : uint8_t { Plain = 0, StopLoss = 1, TakeProfit = 2, Position = 3 };

struct WorkingOrderView {
  std::optional<double> limit_price;
  std::optional<double> trigger_price;
  bool stop_kind = false;  // a stop order: its trigger price marks it
  uint8_t side = 0;        // 0 buy, 1 sell, 2 other
  double total = 0;
  double filled = 0;
  uint32_t local_id = 0;
};

// Label of a band: kind, quantity, side, (for the position) the PnL amount and the quantity's
// decimals.
using BandLabelFn = std::string (*)(BandKind kind, double qty, uint8_t side, double amount, uint8_t qty_decimals);

struct TradingView {
  double position_qty = 0;  // signed
  double entry_price = 0;
  double unrealized_pnl = 0;
  double realized_pnl = 0;
  std::optional<double> stop_loss;
  std::optional<double> take_profit;
  std::vector<WorkingOrderView> orders;
  BandLabelFn label = nullptr;  // none: the ladder's plain label
  uint8_t qty_decimals = 0;
  std::optional<std::string> pnl_text;  // the clear bar's PnL; none when flat
};

struct OrderBand {
  std::string label;
  std::optional<uint32_t> order_id;  // none for the position
  size_t row = 0;
  double qty = 0;
  double price = 0;
  bool selected = false;
  uint8_t side = 0;  // 0 buy side, 1 sell side, 2 other
  BandKind kind = BandKind::Plain;
};

struct OrderBandRect {
  float x = 0, y = 0, w = 0, h = 0;
  size_t index = 0;
  friend bool operator==(const OrderBandRect&, const OrderBandRect&) = default;
};

// Row of a price: an exact row, else the nearest within half a step; none beyond.
std::optional<size_t> band_row_of_price(const core::PriceLevelRows& rows, double price, double half_step);
// The bands of the view, sorted by row, kind (position, plain, stop-loss, take-profit), side, id.
std::vector<OrderBand> dom_order_bands(const core::PriceLevelRows& rows, double tick_size, uint32_t tick_group,
                                       const TradingView& view, std::optional<uint32_t> selected_order);
std::vector<OrderBandRect> order_band_rects_dom(const DomLadderLayout& l, const std::vector<OrderBand>& bands);
// Index into the rects of the band under (x, y), 255 for none.
uint8_t order_band_hit(const std::vector<OrderBandRect>& rects, float x, float y);
void dom_order_bands_render(const DomLadderLayout& l, const std::vector<OrderBand>& bands,
                            const std::vector<OrderBandRect>& rects, const UiMetrics& theme, DrawList& list,
                            PanelText text);
// The ladder's own label when the trading core gives none.
std::string plain_band_label(BandKind kind, double qty, uint8_t side, double amount, uint8_t qty_decimals);

}  // namespace korvid::ui::panels::common
