// The render-context values the DOM reads besides its settings and market: the open price-note
// editor and the panel's trading view. Until their owners fill them both are absent, and the
// ladder then shows neither a note editor nor order bands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels {

struct PriceNoteEditorView {
  uint64_t panel_id = 0;
  double price = 0;
  std::string text;
  size_t caret = 0;                                    // characters
  std::optional<std::pair<size_t, size_t>> selection;  // [from, to) in characters
};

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

struct DomRenderContext {
  const render::UiMetrics& theme;
  const PriceNoteEditorView* note_editor = nullptr;
  const TradingView* trading = nullptr;
  std::optional<uint32_t> selected_order = std::nullopt;
  float pointer_x = -1e9f;
  float pointer_y = -1e9f;
};

}  // namespace korvid::ui::panels
