// The chart's two popup menus: the context menu over the plot, the legend strip and the axes,
// and the chart-type menu; the hit under the pointer they are built from, and the text the
// copy-price command puts on the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/dock/menus.h"
#include "korvid/ui/render/context_menu.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::chart {

struct ChartMenuAction {
  uint8_t code = 0;
  uint8_t arg = 0;
  friend bool operator==(const ChartMenuAction&, const ChartMenuAction&) = default;
};
using ChartMenuItem = render::ContextMenuItem<ChartMenuAction>;

enum class ChartMenuRegion : uint8_t { Plot = 0, Legend = 1, PriceAxis = 2, TimeAxis = 3 };

struct ChartMenuHit {
  uint64_t kind = 2;  // 0 no bar under the pointer, 1 a bar, 2 the chart has no bars
  uint64_t bar_index = 0;
  double price = 0;
  int64_t time = 0;
};

// A chart menu as a chart opens it in an OS window (it replaces the menu open there): its rows
// (a row that runs a command carries it as `chart_menu_row_action`), where it opened and the
// point it opened on (kind 2 for the chart-type menu).
struct ChartMenuOpen {
  uint64_t os_window = 0;
  uint64_t panel_id = 0;
  std::vector<dock::MenuLabelRow> rows;
  render::Rect placed;
  dock::MenuMetrics metrics;
  ChartMenuHit chart_point;
};

struct ChartMenuContext {
  ChartMenuHit hit;
  bool live = false;
  bool crosshair_pinned = false;
  bool invert_scale = false;
  uint8_t price_scale = 0;  // 0 regular, 1 log, 2 percent
};

// What the hit reads of the chart's layout (the chart panel owns the rest).
struct ChartMenuLayout {
  float plot_x = 0, plot_y = 0, plot_w = 0, plot_h = 0;
  float bar_step = 1;
  uint64_t slots = 1, bars_shown = 0, right_slots = 0;
  std::function<double(float)> y_to_price;
};
struct ChartMenuBar {
  int64_t open_time = 0;
  double close = 0;
};

ChartMenuHit chart_menu_hit(ChartMenuRegion region, const ChartMenuLayout& layout, float x, float y,
                            const std::vector<ChartMenuBar>& bars);
std::vector<ChartMenuItem> chart_context_menu_items(ChartMenuRegion region, const ChartMenuContext& ctx);
std::vector<ChartMenuItem> chart_type_menu_items(uint8_t current);
// The menu piece's rows of the items, submenus included: actions and toggles carry their
// command as code * 256 + argument; disabled rows and headings are muted and run nothing.
std::vector<dock::MenuLabelRow> chart_menu_rows(const std::vector<ChartMenuItem>& items);
// The command a row carries.
inline ChartMenuAction chart_menu_row_action(uint64_t action) {
  return {static_cast<uint8_t>(action >> 8), static_cast<uint8_t>(action & 0xff)};
}
// "{symbol} {interval} {UTC time} {price}", the price with at least 2 decimals.
std::string chart_copy_price_text(std::string_view symbol, std::string_view interval, const ChartMenuHit& hit,
                                  uint8_t decimals);
// "1м" ... "4ч" for the snapped interval, "1Д" otherwise.
std::string chart_interval_label(uint64_t seconds);

}  // namespace korvid::ui::panels::chart
