/*
 * Turns positions on a DOM ladder into rows, prices and order bands, and turns presses there into
 * trading actions. Hits are resolved against a freshly computed layout and the rows of the last
 * drawn frame, so a ladder that hasn't been drawn yields nothing. A press on a band picks its
 * order and starts a drag; a later press on a row, or the release of the drag on another row,
 * moves that order. A click on a row can instead fill in the price of a trading panel or place a
 * limit order. Settings and workspace are read under short locks and copied out before trading
 * state is asked.
 */
#include "korvid/ui/panels/dom/trading.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/panels/dom/price_note.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::panels::dom {

using namespace trade_entry;

namespace tr = core::trading;
namespace kt = korvid::trading;
using model::PanelKind;

namespace {

spdlog::logger& input_lg() { return log::get("korvid::ui::render::app::trading_input"); }

// view_of hands this out as the label callback, so the unused argument must stay in the signature.
std::string band_label(panels::common::BandKind kind, double qty, uint8_t, double amount, uint8_t qty_decimals) {
  return kt::order_tp_sl_text(static_cast<uint8_t>(kind), qty, qty_decimals, true, amount);
}

// The drawn ladder of a DOM and the rows the last frame built.
struct Ladder : DomLadder {
  // Borrowed from the views, not owned. ladder_of gives no Ladder at all when it is null, so its
  // callers use it unchecked.
  const core::PriceLevelRows* rows = nullptr;
};

std::optional<Ladder> ladder_of(UiContext& ui, DomViews& views, const DomHit& hit) {
  auto d = dom_ladder_of(ui, views, hit);
  if (!d) return std::nullopt;
  Ladder l{std::move(*d), dom_rows_drawn(views, hit.panel.id)};
  if (!l.rows) return std::nullopt;
  return l;
}

// The right and bottom edges are outside, so a point on a border shared by two bodies belongs to
// one of them only.
bool inside_body(const render::Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

std::optional<DomHit> dom_row_at_point(UiContext& ui, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  return dom_hit_under(ui, ui.panel_at(os, os_id, x, y), os_id, y);
}

std::optional<DomHit> dom_hit_under(UiContext& ui, const std::optional<kit::PointerPanel>& under, uint64_t os_id,
                                    float y) {
  if (!under || under->kind != PanelKind::Dom || y < under->content.y) return std::nullopt;  // else its header
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  // The hit carries a copy of the panel, so it can be used after the workspace lock is released.
  auto panel = panel_copy(ui, under->panel_id);
  if (!wid || !panel) return std::nullopt;
  return DomHit{std::move(*panel), under->content, *wid};
}

std::optional<DomLadder> dom_ladder_of(UiContext& ui, DomViews& views, const DomHit& hit) {
  DomLadder d;
  {
    // Read in place: every frame asks this of each DOM, and a copy of all settings costs more.
    auto st = ui.shared_handles().settings->read();
    if (st.poisoned()) return std::nullopt;
    d.settings = model::effective_dom_settings(hit.panel, *st);
  }
  // The scroll is read at the time of the call, so the layout follows scrolling done since the
  // last frame.
  d.layout = panels::common::dom_ladder_layout(hit.body, d.settings, dom_view_scroll(views, hit.panel.id));
  return d;
}

std::optional<uint64_t> dom_row_index_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x, float y) {
  auto l = ladder_of(ui, views, hit);
  if (!l) return std::nullopt;
  auto k = panels::common::dom_row_under(l->layout, x, y);
  // The layout can have room for more rows than were built, so an index past the end counts as no
  // row.
  if (!k || *k >= l->rows->rows.size()) return std::nullopt;
  return k;
}

std::optional<settings::DomColumnKind> dom_column_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x) {
  auto l = ladder_of(ui, views, hit);
  if (!l) return std::nullopt;
  return dom_column_at(l->layout, l->settings, x);
}

std::vector<std::pair<double, render::Rect>> dom_column_cells(UiContext& ui, DomViews& views, const DomHit& hit, settings::DomColumnKind kind) {
  std::vector<std::pair<double, render::Rect>> out;
  auto l = ladder_of(ui, views, hit);
  if (!l) return out;
  const auto& cols = l->settings.dom.columns;
  // Only the first column of the kind is used. Its index also addresses xs and widths, which may
  // be shorter than the configured list.
  const auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& c) { return c.kind == kind; });
  const auto ci = static_cast<size_t>(it - cols.begin());
  if (it == cols.end() || ci >= l->layout.xs.size() || ci >= l->layout.widths.size()) return out;
  // Covers the rows in view only, with the top counted from the first of them: with first 40,
  // rows_top 100 and row_h 20, row 42 starts at 100 + 2 * 20 = 140.
  for (uint64_t k = l->layout.first; k < l->layout.end && k < l->rows->rows.size(); ++k)
    out.emplace_back(l->rows->rows[k].price,
                     render::Rect{l->layout.xs[ci], l->layout.rows_top + static_cast<float>(k - l->layout.first) * l->layout.row_h,
                                  l->layout.widths[ci], l->layout.row_h});
  return out;
}

std::optional<double> dom_row_price_at_point(UiContext& ui, DomViews& views, const DomHit& hit, float x, float y) {
  auto k = dom_row_index_at_point(ui, views, hit, x, y);
  if (!k) return std::nullopt;
  const core::PriceLevelRows* rows = dom_rows_drawn(views, hit.panel.id);
  // A returned index has already been checked against these same drawn rows, so neither the
  // pointer nor the bound is tested again.
  return rows->rows[*k].price;
}

namespace {

// Flattens the trading snapshot of a panel into what the ladder draws. It dereferences t.state, so
// the state must be set before the call.
panels::common::TradingView view_of(TradingUi& t, const model::PanelState& p) {
  const kt::TradingPanelRef ref{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
  const kt::PanelTradingView v = kt::panel_trading_snapshot(*t.state, ref, p.symbol);
  panels::common::TradingView out;
  out.position_qty = v.position.quantity;
  out.entry_price = v.position.avg_price;
  // When no unrealized result is known, 0 is passed on.
  out.unrealized_pnl = v.unrealized.value_or(0);
  out.realized_pnl = kt::view_realized_pnl(v);
  out.stop_loss = v.stop_price;
  out.take_profit = v.take_price;
  for (const kt::SnapshotOrderRow& o : v.orders) {
    panels::common::WorkingOrderView w;
    w.limit_price = o.price;
    w.trigger_price = o.trigger;
    // Both stop kinds count, with or without a limit price.
    w.stop_kind = o.kind == tr::OrderKind::StopMarket || o.kind == tr::OrderKind::StopLimit;
    w.side = static_cast<uint8_t>(o.side);
    w.total = o.quantity;
    w.filled = o.filled;
    w.local_id = o.local_id;
    out.orders.push_back(w);
  }
  out.label = &band_label;
  out.qty_decimals = v.qty_decimals;
  out.pnl_text = kt::position_pnl_short(v);
  return out;
}

}  // namespace

panels::common::TradingView dom_trading_view(UiContext& ui, TradingUi& t, uint64_t panel_id) {
  auto p = panel_copy(ui, panel_id);
  // A panel that has gone gives an empty view, with no position and no orders.
  return p ? view_of(t, *p) : panels::common::TradingView{};
}

DomTradingViews dom_trading_views(UiContext& ui, TradingUi& t, uint64_t os_id) {
  DomTradingViews out;
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid || !t.state) return out;
  // The DOM panels are copied under the workspace lock and their views built after it, so the lock
  // isn't held during the trading snapshots.
  std::vector<model::PanelState> doms;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return out;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (!w) return out;
    for (const auto& [id, p] : w->panels)
      if (p.kind == PanelKind::Dom) doms.push_back(p);
  }
  for (const auto& p : doms) out.emplace(p.id, view_of(t, p));
  return out;
}

// The pointer leads into the map, so it is good only while that map lives and keeps the entry.
// Null covers both a missing map and a missing panel.
const panels::common::TradingView* dom_trading_view_in(const DomTradingViews* views, uint64_t panel_id) {
  if (!views) return nullptr;
  auto it = views->find(panel_id);
  return it == views->end() ? nullptr : &it->second;
}

std::optional<DomBands> dom_order_bands_at(UiContext& ui, DomViews& views, TradingUi& t, const DomHit& hit) {
  auto l = ladder_of(ui, views, hit);
  if (!l || !l->settings.dom.show_order_bands) return std::nullopt;
  const panels::common::TradingView view = dom_trading_view(ui, t, hit.panel.id);
  // The tick comes from the connection of the panel's account when one resolves, otherwise from
  // the depth under connection 0.
  double tick = 0;
  if (auto ctx = kt::trading_resolve_context(*t.state, hit.panel.account, hit.panel.symbol))
    tick = kt::market_depth_snapshot(*t.state, hit.panel.symbol, ctx->connection_id).tick_size;
  else
    tick = kt::market_depth_snapshot(*t.state, hit.panel.symbol, 0).tick_size;
  DomBands out;
  out.bands = panels::common::dom_order_bands(*l->rows, tick, hit.panel.tick_group, view, t.state->pending_modify);
  // No bands is reported the same way as bands switched off, so the callers need a single test.
  if (out.bands.empty()) return std::nullopt;
  out.rects = panels::common::order_band_rects_dom(l->layout, out.bands);
  return out;
}

namespace {

// A press inside a DOM's body that shows order bands, and the band under it when there is one.
struct BandPress {
  DomHit hit;
  DomBands bands;
  // Points into the bands held in this same struct, so it must not outlive it. Null means the
  // press was in the body but on no band.
  const panels::common::OrderBand* band = nullptr;
};
std::optional<BandPress> band_press(UiContext& ui, DomViews& views, TradingUi& t, const PressContext& ctx) {
  const float x = ctx.x, y = ctx.y;
  auto hit = dom_hit_under(ui, ctx.panel, ctx.window, y);
  if (!hit || !inside_body(hit->body, x, y)) return std::nullopt;
  auto bands = dom_order_bands_at(ui, views, t, *hit);
  if (!bands) return std::nullopt;
  BandPress out{std::move(*hit), std::move(*bands), nullptr};
  // The hit is a position among the rectangles, with 255 for none. The rectangle's own index leads
  // back to its band, so the two lists needn't be in the same order.
  const uint8_t b = panels::common::order_band_hit(out.bands.rects, x, y);
  if (b != 255) out.band = &out.bands.bands[out.bands.rects[b].index];
  return out;
}

}  // namespace

bool dom_trading_press_link(UiContext& ui, DomViews& views, TradingUi& t, DomTradingRoom& room, const PressContext& ctx) {
  auto press = band_press(ui, views, t, ctx);
  const float x = ctx.x, y = ctx.y;
  const uint64_t os_id = ctx.window;
  // A ladder without bands ends here, so a picked order can't be moved through it.
  if (!press) return false;
  const DomHit* hit = &press->hit;
  if (press->band) {
    const panels::common::OrderBand& band = *press->band;
    // A band without an order id still consumes the press, so nothing below or behind it reacts.
    if (band.order_id) {
      auto& pick = t.state->pending_modify;
      // Pressing toggles the pick: with order 7 picked, pressing 7 clears it, while pressing 5
      // switches the pick to 5.
      if (pick == band.order_id)
        pick.reset();
      else
        pick = band.order_id;
      t.active_trading_panel = hit->panel.id;
      // The drag starts even when this press has just cleared the pick. It keeps the starting row,
      // so the release can tell a drag from a plain press.
      room.band_drag = DomBandDrag{os_id, hit->panel.id, band.row, *band.order_id};
      ui.redraw(os_id);
    }
    return true;
  }
  // Off the bands, a press matters only while an order is picked: that order moves to the price of
  // the row. Otherwise the press is passed on.
  const auto pick = t.state->pending_modify;
  if (!pick) return false;
  auto price = dom_row_price_at_point(ui, views, *hit, x, y);
  if (!price) return false;
  t.active_trading_panel = hit->panel.id;
  dom_move_picked_order(ui, t, hit->panel.id, hit->panel.symbol, *pick, *price);
  ui.redraw(os_id);
  return true;
}

namespace {

// The shortest decimal text that reads back as the same number.
std::string shortest(double v) { return fmt::format("{}", v); }

}  // namespace

namespace {

// Handles a click on a row by the click_trades mode. Once a row is found it returns true even when
// nothing can be done, so a refused click doesn't reach another handler. The instrument and
// account checks come before the price is written, so a refused panel keeps its typed price.
bool row_order_click(UiContext& ui, DomViews& views, TradingUi& t, const std::optional<kit::PointerPanel>& under, float x,
                     float y, uint64_t os_id) {
  settings::ClickTradesMode mode = settings::ClickTradesMode::Off;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return false;
    mode = s->dom.click_trades;
  }
  auto hit = dom_hit_under(ui, under, os_id, y);
  if (!hit) return false;
  auto row = dom_row_index_at_point(ui, views, *hit, x, y);
  if (!row) return false;
  // The click is consumed with a notice that tells the user how to switch the mode on.
  if (mode == settings::ClickTradesMode::Off) {
    ui.show_notice("Клик по стакану: торговля кликом выключена",
                   {"Включается в panels/dom.toml: [dom] click_trades = \"set_price\" или \"place_limit\""}, 4000);
    return true;
  }
  const double price = dom_rows_drawn(views, hit->panel.id)->rows[*row].price;
  auto& s = *t.state;

  auto panel_id = source_trading_panel(ui, t, hit->panel, os_id);
  if (!panel_id) {
    input_lg().info("ladder link: no trade panel for the click at {}", hit->panel.id);
    no_trading_panel_notice(ui, t, hit->panel, "Клик по стакану");
    return true;
  }
  auto panel = panel_copy(ui, *panel_id);
  if (!panel) return true;
  // The ladder prices only its own instrument: a trading panel on another one gets nothing.
  if (panel->symbol != hit->panel.symbol) {
    trading_panel_status(t, *panel_id, fmt::format("Другой инструмент в стакане: {}", hit->panel.symbol), false);
    ui.redraw_all();
    return true;
  }
  // Nor does it trade for another account than its own.
  if (trade_accounts_differ(ui, t, hit->panel, *panel_id)) {
    ui.redraw_all();
    return true;
  }
  // This depth serves only for the number of decimals. At least 2 are allowed: a depth with 0
  // decimals still formats with up to 2, and trailing zeros are trimmed.
  const kt::DepthSnapshot dom_depth = kt::market_depth_snapshot(s, hit->panel.symbol, 0);
  const uint8_t d = std::max<uint8_t>(dom_depth.price_decimals, 2);
  t.active_trading_panel = *panel_id;
  // The price goes into the panel in both modes, so it stays there when placing stops at a missing
  // volume.
  trading_panel_input(t, *panel_id).price_text = tr::format_decimal_trimmed(price, d);

  if (mode == settings::ClickTradesMode::SetPrice) {
    trading_panel_status(t, *panel_id, "Цена из стакана: " + shortest(price), true);
    ui.redraw_all();
    return true;
  }
  const TradingPanelInput& typed = trading_panel_input(t, *panel_id);
  // Field 0 is the volume, which has to be typed in the panel; a click never makes up a quantity.
  auto volume = panel_field_number(typed, 0);
  if (!volume) {
    trading_panel_status(t, *panel_id, field_missing_text(typed, 0), false);
    ui.redraw_all();
    return true;
  }
  auto st = settings_copy(ui);
  if (!st) return true;
  const settings::TradingPanelSettings eff = model::effective_trading_settings(*panel, *st);
  auto ctx = kt::trading_resolve_context(s, panel->account, panel->symbol);
  if (!ctx) return true;
  // Read again for the connection the order will use, since the side is decided from its quotes.
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, panel->symbol, ctx->connection_id);
  // With best bid 100, best ask 102 and last 101: a click at 102 or above sells, one at 100 or
  // below buys, and inside the spread 101.5 sells while 100.5 buys. So the limit price doesn't
  // cross the quotes of this snapshot. Buy also remains when there are no quotes and no last price
  // to compare with.
  tr::OrderSide side = tr::OrderSide::Buy;
  if (!depth.asks.empty() && price >= depth.asks.front().first)
    side = tr::OrderSide::Sell;
  else if (!depth.bids.empty() && price <= depth.bids.front().first)
    side = tr::OrderSide::Buy;
  else if (depth.last_price && price > *depth.last_price)
    side = tr::OrderSide::Sell;
  tr::OrderRequest r;
  r.price = price;
  r.account = ctx->account;
  r.connection_id = ctx->connection_id;
  r.symbol = panel->symbol;
  r.quantity = *volume;
  r.side = side;
  r.reduce_only = eff.reduce_only;
  r.tif = eff.tif;
  r.kind = tr::OrderKind::Limit;
  // The control is identified by both row and side.
  trade_entry_start(ui, t, *panel_id, trade_control::ladder_row(*row, static_cast<uint8_t>(side)),
                    kt::order_actions::Place{std::move(r)});
  ui.redraw_all();
  return true;
}

}  // namespace

bool dom_row_order_click(UiContext& ui, DomViews& views, TradingUi& t, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  return row_order_click(ui, views, t, ui.panel_at(os, os_id, x, y), x, y, os_id);
}

bool dom_band_cancel_link(UiContext& ui, DomViews& views, TradingUi& t, const PressContext& ctx) {
  auto press = band_press(ui, views, t, ctx);
  // Unlike the plain press, a band without an order id isn't consumed here, because there is
  // nothing to cancel.
  if (!press || !press->band || !press->band->order_id) return false;
  const DomHit* hit = &press->hit;
  const panels::common::OrderBand& band = *press->band;
  auto& pick = t.state->pending_modify;
  // Drops the pick of the order being cancelled, so the next press on a row doesn't try to move
  // it. Another order's pick stays.
  if (pick == band.order_id) pick.reset();
  t.active_trading_panel = hit->panel.id;
  app_submit_order(ui, t, hit->panel.id, kt::order_actions::Cancel{*band.order_id});
  ui.redraw_all();
  return true;
}

bool dom_band_drag_end(UiContext& ui, DomViews& views, TradingUi& t, DomTradingRoom& room, const PressContext& ctx) {
  // The drag is taken out before any check, so each release ends it, including one in another
  // window or outside the ladder.
  auto d = std::exchange(room.band_drag, std::nullopt);
  if (!d || d->os_window != ctx.window) return false;
  const float x = ctx.x, y = ctx.y;
  auto hit = dom_hit_under(ui, ctx.panel, ctx.window, y);
  if (!hit || hit->panel.id != d->panel_id) return false;
  auto row = dom_row_index_at_point(ui, views, *hit, x, y);
  // A release on the starting row was a plain press, so the pick made on the way down stands.
  if (!row || *row == d->row) return false;
  const double price = dom_rows_drawn(views, hit->panel.id)->rows[*row].price;
  t.active_trading_panel = hit->panel.id;
  // Moves the order remembered by the drag, not the current pick, which the press may have
  // cleared.
  dom_move_picked_order(ui, t, hit->panel.id, hit->panel.symbol, d->local_id, price);
  ui.redraw_all();
  return true;
}

// Uses the panel already found for the press, where dom_row_order_click looks it up from the
// point.
bool dom_row_order_click_link(UiContext& ui, DomViews& views, TradingUi& t, const PressContext& ctx) {
  return row_order_click(ui, views, t, ctx.panel, ctx.x, ctx.y, ctx.window);
}

}  // namespace korvid::ui::panels::dom
