/*
 * Resolves ladder rows to prices through the row values held in each panel's view, for drawing
 * markers as well as for placing and moving orders. A band press stores the order's id as the pick
 * and opens a drag; a later row press or the drag's release turns a row index back into a price
 * and modifies that order. A row press that moves no order goes on to build a new market order.
 * The pick lives in the shared trading state, not in a panel, while the drag lives in the input
 * state of one panel's view. Settings and workspace locks are held in short scopes that end before
 * trading snapshots are taken or orders started.
 */
#include "korvid/ui/panels/bubble/orders.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/trade_entry/work_volume.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/panels/common/order_bands.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::panels::bubble {

using namespace trade_entry;

namespace kt = korvid::trading;
namespace tr = core::trading;

namespace {

// Returns a reference, so a write through it changes the shared pick. `t.state` must be set.
std::optional<uint32_t>& picked_order(TradingUi& t) { return t.state->pending_modify; }

void notice(UiContext& ui, uint64_t panel_id, std::string_view text, bool ok) {
  kit::panel_notice_set_flagged(ui.dock_views(), panel_id, text, ok, ui.time_source());
}

// The pointer leads into the view's own storage, so it must not outlive the view or be kept for
// later. Null means the panel has no view yet.
const std::vector<double>* rows_of(BubbleViews& views, uint64_t panel_id) {
  const BubblePanelView* v = views.find(panel_id);
  return v == nullptr ? nullptr : &v->row_values;
}

uint8_t role_of(panels::common::BandKind k) {
  switch (k) {
    case panels::common::BandKind::Plain: return 0;
    case panels::common::BandKind::StopLoss: return 1;
    case panels::common::BandKind::TakeProfit: return 2;
    case panels::common::BandKind::Position: return 3;
  }
  // Reached only by a value outside the enumerators; it is then treated as a plain order.
  return 0;
}

}  // namespace

std::vector<BubbleOrderMarker> bubble_markers_of_view(const std::vector<double>& row_prices, double tick_size,
                                                          uint32_t tick_group, const kt::PanelTradingView& v,
                                                          std::optional<uint32_t> picked) {
  // The ladder's band builder over these rows, relabelled with the trading texts.
  core::PriceLevelRows rows;
  // The band builder gets rows with only their price set; the other row fields keep their
  // defaults.
  rows.rows.resize(row_prices.size());
  for (size_t i = 0; i < row_prices.size(); ++i) rows.rows[i].price = row_prices[i];
  panels::common::TradingView tv;
  tv.position_qty = v.position.quantity;
  tv.entry_price = v.position.avg_price;
  // The open result: the venue's figure, else the quantity at the point value from the entry.
  const double pv = v.point_value > 0 ? v.point_value : 1;
  // Without a market price the entry stands in for it, which makes the computed result zero. With
  // entry 100, price 102.5, quantity 2 and point value 10 the result is 10 * 2.5 * 2 = 50.
  const double last = v.price.value_or(v.position.avg_price);
  tv.unrealized_pnl = v.unrealized ? *v.unrealized : pv * (last - v.position.avg_price) * v.position.quantity;
  tv.realized_pnl = v.broker_result ? v.broker_result->net_result : 0;
  tv.stop_loss = v.stop_price;
  tv.take_profit = v.take_price;
  for (const kt::SnapshotOrderRow& o : v.orders) {
    const bool stop = o.kind == tr::OrderKind::StopMarket || o.kind == tr::OrderKind::StopLimit;
    tv.orders.push_back({o.price, o.trigger, stop, static_cast<uint8_t>(o.side == tr::OrderSide::Sell ? 1 : 0),
                         o.quantity, o.filled, o.local_id});
  }
  std::vector<BubbleOrderMarker> out;
  for (panels::common::OrderBand& b : panels::common::dom_order_bands(rows, tick_size, tick_group, tv, picked)) {
    BubbleOrderMarker m;
    m.role = role_of(b.kind);
    // Kind 1 means the band belongs to an order and `local_id` is usable. Bands without an order
    // id get kind 0 and id 0, and a press on them starts no drag.
    m.kind = b.order_id ? 1 : 0;
    m.local_id = b.order_id.value_or(0);
    m.row = b.row;
    m.quantity = b.qty;
    m.price = b.price;
    m.picked = b.selected;
    m.side = b.side;
    const bool position = m.role == 3;
    // Only the position's label carries money, the open and realized results added together; the
    // other roles pass 0.
    m.label = kt::order_tp_sl_text(m.role, m.quantity, v.qty_decimals, position,
                                   position ? tv.unrealized_pnl + tv.realized_pnl : 0);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<BubbleOrderMarker> bubble_order_markers(UiContext& ui, BubbleViews& views, TradingUi& t, const model::PanelState& panel,
                                                        const std::string& symbol) {
  const std::vector<double>* rows = rows_of(views, panel.id);
  if (rows == nullptr) return {};
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned() || !bubble_effective_settings(panel, *s).bubble_dom.show_order_bands) return {};
  }
  // Taken after the settings lock's scope has closed, so the snapshot call does not run under that
  // lock.
  const kt::PanelTradingView view = app_panel_trading_snapshot(ui, t, panel.id);
  const uint64_t connection = view.context ? view.context->connection_id : 0;
  const double tick = kt::market_depth_snapshot(*t.state, symbol, connection).tick_size;
  return bubble_markers_of_view(*rows, tick, panel.tick_group, view, picked_order(t));
}

// Panel ids are collected under the workspace lock and the snapshots taken once it is released. An
// unknown window, an unset trading state or a poisoned lock gives an empty map.
BubbleTradingViews bubble_trading_views(UiContext& ui, TradingUi& t, uint64_t os_id) {
  BubbleTradingViews out;
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid || !t.state) return out;
  std::vector<uint64_t> ids;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return out;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return out;
    for (const auto& [id, p] : w->panels)
      if (p.kind == model::PanelKind::BubbleDom) ids.push_back(id);
  }
  for (uint64_t id : ids) out.emplace(id, app_panel_trading_snapshot(ui, t, id));
  return out;
}

// The result points into the map and is valid only while that entry exists. Null covers both a
// missing map and a panel without an entry.
const kt::PanelTradingView* bubble_trading_view_in(const BubbleTradingViews* views, uint64_t panel_id) {
  if (!views) return nullptr;
  auto it = views->find(panel_id);
  return it == views->end() ? nullptr : &it->second;
}

// The top byte is a fixed tag, the lowest bit the side and the bits between them the row: row 5
// gives low bits 10 for a buy and 11 for a sell. Rows below 2^55 leave the tag intact.
uint64_t bubble_row_control(uint64_t row, bool sell) { return (uint64_t{0xB0} << 56) | (row << 1) | (sell ? 1 : 0); }

// Pressing the picked order again unpicks it, and a band without an order clears the pick. The
// drag starts in either case for an order, and carries its own id, so its release does not depend
// on the pick.
void bubble_band_press(BubbleViews& views, TradingUi& t, uint64_t panel_id, uint64_t window_id, const BubbleOrderMarker& m) {
  auto& pick = picked_order(t);
  if (m.kind == 1) {
    if (pick && *pick == m.local_id) pick.reset();
    else pick = m.local_id;
  } else {
    pick.reset();
  }
  t.active_trading_panel = panel_id;
  if (m.kind != 1) return;
  // Start and current row begin equal, which is how the release tells a plain click from a move.
  if (BubblePanelView* v = views.find(panel_id)) v->input.order_drag = OrderDrag{m.row, m.row, window_id, m.local_id};
}

bool bubble_modify_order(UiContext& ui, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint32_t local_id, double price,
                         uint64_t control) {
  if (!bubble_dom_panel_state(ui, panel_id)) return false;
  return dom_move_picked_order(ui, t, panel_id, symbol, local_id, price, control,
                               [](kit::UiContext& ui, uint64_t id, std::string_view text) {
                                 kit::panel_notice_set(ui.dock_views(), id, text, ui.time_source());
                               });
}

bool bubble_move_picked_order(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint64_t row) {
  // A copy, so the id stays readable whatever happens to the shared pick during the modify call.
  const auto pick = picked_order(t);
  const std::vector<double>* rows = rows_of(views, panel_id);
  if (!pick || rows == nullptr || row >= rows->size()) return false;
  if (bubble_modify_order(ui, t, panel_id, symbol, *pick, (*rows)[row], bubble_row_control(row, false))) return true;
  // The pick is dropped when the modify reports failure, so the next row press does not try the
  // same id again. After a success it stays, and further presses keep moving the same order.
  picked_order(t).reset();
  return false;
}

void bubble_row_press(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, const std::string& symbol, uint64_t row, bool sell) {
  t.active_trading_panel = panel_id;
  // A false result covers having no pick as well as a failed move; both continue to a new market
  // order, since `limit` is passed as false.
  if (!bubble_move_picked_order(ui, views, t, panel_id, symbol, row)) bubble_dom_row_order(ui, views, t, panel_id, row, sell, false);
}

void bubble_dom_row_order(UiContext& ui, BubbleViews& views, TradingUi& t, uint64_t panel_id, uint64_t row, bool sell, bool limit) {
  t.active_trading_panel = panel_id;
  auto panel = bubble_dom_panel_state(ui, panel_id);
  if (!panel) return;
  const std::vector<double>* rows = rows_of(views, panel_id);
  if (rows == nullptr || row >= rows->size()) return;
  const double P = (*rows)[row];
  kt::TradingState& st = *t.state;
  auto ctx = kt::trading_resolve_context(st, panel->account, panel->symbol);
  // Without a resolved account nothing is sent, and the panel shows a notice that no trading
  // account is selected.
  if (!ctx) return notice(ui, panel_id, "Не выбран торговый счёт", false);
  settings::Settings s;
  {
    auto r = ui.shared_handles().settings->read();
    if (r.poisoned()) return;
    // Copied whole so the lock is released before the depth snapshot and the order start below.
    s = *r;
  }
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(st, panel->symbol, ctx->connection_id);
  tr::OrderRequest req;
  req.account = ctx->account;
  req.connection_id = ctx->connection_id;
  req.symbol = panel->symbol;
  // A market order's money is turned at the market's price (what its button shows), a limit's at its row.
  const std::optional<double> market_price =
      money_market_price(depth.last_price, depth.bids.empty() ? std::nullopt : std::optional(depth.bids.front().first),
                         depth.asks.empty() ? std::nullopt : std::optional(depth.asks.front().first));
  const double at = !limit && market_price ? *market_price : P;
  req.quantity = settings_map_get_by_name(s, *panel, panel->symbol, true, at, depth.qty_decimals).second;
  req.side = sell ? tr::OrderSide::Sell : tr::OrderSide::Buy;
  const auto ref = trading_panel_ref(ui, panel_id);
  // The conditional yields a temporary optional; binding it to a const reference keeps it alive to
  // the end of the function.
  const auto& trading = ref ? ref->trading : std::nullopt;
  req.reduce_only = trading ? trading->reduce_only : false;
  if (!limit) {
    req.kind = tr::OrderKind::Market;
    req.tif = tr::TimeInForce::Ioc;
  } else {
    req.kind = tr::OrderKind::Limit;
    req.tif = trading ? trading->tif : tr::TimeInForce::Gtc;
    double price = P;
    // The offset is capped at 500 steps. With zero steps, an unusable tick, or a result that is
    // not finite and positive, the row's own price is kept.
    const uint32_t steps = std::min<uint32_t>(bubble_effective_settings(*panel, s).bubble_dom.order_throw_steps, 500);
    const double tick = depth.tick_size;
    if (steps != 0 && std::isfinite(tick) && tick > 0) {
      double moved = P + (sell ? 1.0 : -1.0) * steps * tick;
      // Back onto the price grid the float steps left it a hair off.
      if (depth.price_decimals > 0) {
        // With two decimals the scale is 100, so 100.15000000000001 becomes 100.15. The exponent
        // stops at 12, and zero decimals skip the rounding.
        const double scale = std::pow(10.0, std::min<int>(depth.price_decimals, 12));
        moved = std::round(moved * scale) / scale;
      }
      if (std::isfinite(moved) && moved > 0) price = moved;
    }
    req.price = price;
  }
  trade_entry_start(ui, t, panel_id, bubble_row_control(row, sell), kt::order_actions::Place{std::move(req)});
}

// Handles the first panel found with a drag and returns. A release on the starting row, or on a
// row no longer in the view, modifies nothing but still returns true.
bool bubble_order_drag_end(UiContext& ui, BubbleViews& views, TradingUi& t, const render::OsWindow&, uint64_t os_window_id) {
  for (auto& [id, rt] : views.panels) {
    if (!rt.input.order_drag) continue;
    // Copied before the reset, which destroys the stored drag. Clearing it first ends the drag
    // even if the modify fails.
    const OrderDrag d = *rt.input.order_drag;
    rt.input.order_drag.reset();
    const uint64_t panel_id = id;
    if (d.row != d.start_row && d.row < rt.row_values.size()) {
      // The row is looked up in the values the view holds at release: a drag from row 4 to row 7
      // takes the price now at index 7.
      const double price = rt.row_values[d.row];
      if (auto p = bubble_dom_panel_state(ui, panel_id))
        bubble_modify_order(ui, t, panel_id, p->symbol, d.local_id, price, bubble_row_control(d.row, false));
      ui.redraw(os_window_id);
    }
    return true;
  }
  return false;
}

}  // namespace korvid::ui::panels::bubble
