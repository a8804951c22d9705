/*
 * Turns trading hotkeys into orders and hands them to the order entry. A key action picks a target
 * panel from a copy of the hovered panel's state, or failing that a trading panel, and the panel's
 * kind then decides how price, volume and order type are found. Buy and sell build their request
 * here, while close, reverse and cancel-all start from an action the trading core builds. New
 * orders go through `trade_entry_start` with a control value for the hotkey, so they meet the same
 * repeated-press guard and checks as other order gestures. Pending order, panel inputs and locks
 * live in the shared `TradingUi`.
 */
#include "korvid/ui/trade_entry/keys.h"

#include <cmath>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/trade_entry/work_volume.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::trade_entry {

namespace tr = core::trading;
namespace kt = korvid::trading;
using model::PanelKind;
using settings::HotkeyAction;

namespace {

void notice(TradingUi& t, uint64_t panel_id, const char* text) { trading_panel_status(t, panel_id, text, false); }

// A panel without an entry in `t.panels` counts as unlocked, and the lookup adds none.
bool locked(const TradingUi& t, uint64_t panel_id) {
  auto it = t.panels.find(panel_id);
  return it != t.panels.end() && it->second.locked;
}

// A trading panel is left out: hovering one leads to the window's trading panel, not to a search
// by account.
bool shows_own_account(PanelKind k) {
  return k == PanelKind::Dom || k == PanelKind::BubbleDom || k == PanelKind::Chart;
}

// The panel a trading hotkey acts on: the hovered one when `accepts` takes its kind, else the
// trading panel a hovered ladder or chart trades through (`source_trading_panel`), else the
// window's trading panel. None while an order waits in the form.
// `refused` is set when the hovered panel shows another account than that trading panel, or
// when no trading panel trades its account (each says so).
std::optional<model::PanelState> hotkey_target(UiContext& ui, TradingUi& t, uint64_t os_id, bool (*accepts)(PanelKind),
                                               bool& refused) {
  // An empty result with `refused` still false means no target was found or an order is pending;
  // with `refused` true the user has already been told why. Callers must test `refused` first, or
  // a second, wrong notice would follow.
  refused = false;
  if (t.pending_order) return std::nullopt;
  std::optional<model::PanelState> hovered;
  if (auto id = kit::window_hover_panel(ui.dock_views(), os_id)) {
    hovered = panel_copy(ui, *id);
    // A hovered panel of an accepted kind is its own target and trades its own account and symbol,
    // so the account comparison below is skipped.
    if (hovered && accepts(hovered->kind)) return hovered;
  }
  // A ladder or chart trades through a trading panel of its own account, in any window.
  const bool shows_account = hovered && shows_own_account(hovered->kind);
  auto id = shows_account ? source_trading_panel(ui, t, *hovered, os_id) : window_trading_panel(ui, t, os_id);
  if (!id && shows_account) {
    refused = true;
    no_trading_panel_notice(ui, t, *hovered, "Горячая клавиша торговли");
    return std::nullopt;
  }
  if (!id) return std::nullopt;
  // The window's trading panel may be on another account than the hovered panel. Comparing them
  // here keeps the key from trading an account the user is not pointing at.
  if (hovered && hovered->id != *id && trade_accounts_differ(ui, t, *hovered, *id)) {
    refused = true;
    return std::nullopt;
  }
  return panel_copy(ui, *id);
}

// A trading key with no panel to act on says so; with an order waiting in the form it stays
// silent (the form has the keys).
void no_target_notice(UiContext& ui, const TradingUi& t) {
  if (t.pending_order) return;
  ui.show_notice("Горячая клавиша торговли: не выбрана торговая панель",
                 {"Откройте «Трейдер» в меню «Window» или наведите указатель на панель"}, 4000);
}

bool bubble_only(PanelKind k) { return k == PanelKind::BubbleDom; }
// A hovered Dom takes the close, reverse and cancel keys itself but not the buy and sell keys,
// which `bubble_only` passes on to a trading panel. A chart is in neither list, so it always
// trades through a trading panel.
bool trading_capable(PanelKind k) { return k == PanelKind::Dom || k == PanelKind::BubbleDom || k == PanelKind::Trading; }

// The panel's own settings replace the global ones as a whole. The result refers into `p` or `s`,
// so both must outlive it.
const settings::BubbleDomSettings& bubble_of(const model::PanelState& p, const settings::Settings& s) {
  return p.bubble_dom_settings ? p.bubble_dom_settings->bubble_dom : s.bubble_dom;
}

// Reduce-only and time in force of the panel's own trading settings; off and GTC without them.
std::pair<bool, tr::TimeInForce> panel_order_terms(const model::PanelState& p) {
  if (p.trading_settings) return {p.trading_settings->reduce_only, p.trading_settings->tif};
  return {false, tr::TimeInForce::Gtc};
}

// Relies on the snapshot listing the best price first on both sides. An empty side gives no price
// rather than zero.
std::optional<double> best(const kt::DepthSnapshot& d, bool bids) {
  const auto& side = bids ? d.bids : d.asks;
  if (side.empty()) return std::nullopt;
  return side.front().first;
}

// Leaves kind, price, time in force and reduce-only at their defaults; the caller must set what
// its order type needs.
tr::OrderRequest request_of(const kt::OrderContext& ctx, const std::string& symbol, tr::OrderSide side, double qty) {
  tr::OrderRequest r;
  r.account = ctx.account;
  r.connection_id = ctx.connection_id;
  r.symbol = symbol;
  r.quantity = qty;
  r.side = side;
  return r;
}

// A MARKET IOC order, or with `limit` a GTC limit `throw_steps` ticks through the opposite best
// price (the market order when that gives none).
tr::OrderRequest market_or_offset(const kt::OrderContext& ctx, const std::string& symbol, tr::OrderSide side,
                                  double qty, bool reduce_only, bool limit, const kt::DepthSnapshot& depth,
                                  uint32_t throw_steps) {
  if (limit) {
    if (auto r = tr::offset_limit_request(side, tr::AccountRef{ctx.account, ctx.connection_id}, symbol, qty,
                                          best(depth, true), best(depth, false), depth.tick_size, throw_steps))
      return *r;
  }
  // Reached when a market order was asked for, and also when no limit could be built, so the key
  // press still yields an order.
  tr::OrderRequest r = request_of(ctx, symbol, side, qty);
  r.kind = tr::OrderKind::Market;
  r.tif = tr::TimeInForce::Ioc;
  r.reduce_only = reduce_only;
  return r;
}

// Buy at the book maps to `TradeBuyAtBid` and buy at market to `TradeBuyMarket`, so the two keys
// give different controls and the repeated-press guard can tell them apart.
uint64_t control_of(tr::OrderSide side, bool at_book) {
  const HotkeyAction a = side == tr::OrderSide::Buy ? (at_book ? HotkeyAction::TradeBuyAtBid : HotkeyAction::TradeBuyMarket)
                                                    : (at_book ? HotkeyAction::TradeSellAtAsk : HotkeyAction::TradeSellMarket);
  return trade_control::hotkey(static_cast<uint8_t>(a));
}

void bubble_order(UiContext& ui, TradingUi& t, const model::PanelState& p, tr::OrderSide side, bool at_book) {
  auto& s = *t.state;
  const bool buy = side == tr::OrderSide::Buy;
  auto ctx = kt::trading_resolve_context(s, p.account, p.symbol);
  if (!ctx) return notice(t, p.id, "Не выбран торговый счёт");
  if (at_book) {
    const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, p.symbol, ctx->connection_id);
    // The order joins its own side of the book: with bid 99.5 and ask 100, buy is priced at 99.5
    // and sell at 100.
    auto price = best(depth, buy);
    if (!price) return notice(t, p.id, "Нет стакана для этой заявки");
    auto st = settings_copy(ui);
    if (!st) return;
    // The second value of the returned pair is the order quantity, looked up for this symbol at
    // the order's price with the book's quantity decimals.
    const double qty = settings_map_get_by_name(*st, p, p.symbol, true, *price, depth.qty_decimals).second;
    const auto [reduce_only, tif] = panel_order_terms(p);
    tr::OrderRequest r = request_of(*ctx, p.symbol, side, qty);
    r.kind = tr::OrderKind::Limit;
    r.price = *price;
    r.reduce_only = reduce_only;
    r.tif = tif;
    trade_entry_start(ui, t, p.id, control_of(side, at_book), kt::order_actions::Place{std::move(r)});
    return;
  }
  auto st = settings_copy(ui);
  if (!st) return notice(t, p.id, "Настройки заняты");
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, p.symbol, ctx->connection_id);
  // A market order has no price of its own, so the volume lookup gets a reference from the last
  // price and both best prices. When there is none, the flag is false and the 0 passed along is a
  // filler, not a price.
  const std::optional<double> ref = money_market_price(depth.last_price, best(depth, true), best(depth, false));
  const double qty = settings_map_get_by_name(*st, p, p.symbol, ref.has_value(), ref.value_or(0), depth.qty_decimals).second;
  const settings::BubbleDomSettings& b = bubble_of(p, *st);
  const bool market = buy ? b.market_buy : b.market_sell;
  tr::OrderRequest r = market_or_offset(*ctx, p.symbol, side, qty, panel_order_terms(p).first, !market, depth,
                                        b.order_throw_steps);
  trade_entry_start(ui, t, p.id, control_of(side, at_book), kt::order_actions::Place{std::move(r)});
}

void trading_panel_order(UiContext& ui, TradingUi& t, const model::PanelState& p, tr::OrderSide side, bool at_book) {
  if (locked(t, p.id)) return;
  auto st = settings_copy(ui);
  if (!st) return;
  const settings::TradingPanelSettings eff = model::effective_trading_settings(p, *st);
  auto& s = *t.state;
  auto ctx = kt::trading_resolve_context(s, p.account, p.symbol);
  if (!ctx) return;
  const TradingPanelInput& typed = trading_panel_input(t, p.id);
  // Field 0 is the volume. An empty or unusable field stops the order with a message; no default
  // volume is put in its place.
  auto volume = panel_field_number(typed, 0);
  if (!volume) return trading_panel_status(t, p.id, field_missing_text(typed, 0), false);
  if (!at_book) {
    tr::OrderRequest r = request_of(*ctx, p.symbol, side, *volume);
    r.kind = tr::OrderKind::Market;
    r.tif = tr::TimeInForce::Ioc;
    r.reduce_only = eff.reduce_only;
    trade_entry_start(ui, t, p.id, control_of(side, at_book), kt::order_actions::Place{std::move(r)});
    return;
  }
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, p.symbol, ctx->connection_id);
  auto price = best(depth, side == tr::OrderSide::Buy);
  if (!price) return notice(t, p.id, "Нет стакана для этой заявки");
  // `ref` is a local copy, so setting its trading terms below does not change the panel's stored
  // settings.
  kt::TradingPanelRef ref{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
  // The panel's time in force is the effective one.
  ref.trading = eff;
  auto built = kt::trading_place_at_price(s, ref, volume, *ctx, side, *price, eff.reduce_only);
  // Runs before the null check, because a refused build leaves its reason in the status texts and
  // an early return would keep it from the panel.
  trade_entry_take_statuses(ui, t);
  if (!built) return;
  // Written before the order is started, so the price field shows this price even if the order is
  // then refused or cancelled.
  trading_panel_input(t, p.id).price_text = built->price_text;
  trade_entry_start(ui, t, p.id, control_of(side, at_book), std::move(built->action));
}

}  // namespace

void trading_hotkey_order(UiContext& ui, TradingUi& t, tr::OrderSide side, bool at_book, uint64_t os_id) {
  bool refused = false;
  auto p = hotkey_target(ui, t, os_id, bubble_only, refused);
  if (refused) return;
  if (!p) return no_target_notice(ui, t);
  if (p->kind == PanelKind::BubbleDom) return bubble_order(ui, t, *p, side, at_book);
  trading_panel_order(ui, t, *p, side, at_book);
}

// `action` is 0 to close the position, 2 to cancel all; other values reverse it. A locked panel
// refuses all of them, cancelling included.
void trading_hotkey_action(UiContext& ui, TradingUi& t, uint8_t action, uint64_t os_id) {
  bool refused = false;
  auto p = hotkey_target(ui, t, os_id, trading_capable, refused);
  if (refused) return;
  if (!p) return no_target_notice(ui, t);
  if (locked(t, p->id)) return notice(t, p->id, "Замок включён");
  auto& s = *t.state;
  const kt::TradingPanelRef ref{p->id, static_cast<uint8_t>(p->kind), p->account, p->symbol, p->trading_settings};
  if (action == 2) {
    auto a = kt::trading_cancel_all_action(s, ref);
    trade_entry_take_statuses(ui, t);
    // Cancelling is neither a new order nor a modify, so it goes straight to the confirmation step
    // without a control value.
    if (a) trade_confirm_open(ui, t, p->id, std::move(*a));
    return;
  }
  auto a = action == 0 ? kt::trading_close_position_action(s, ref) : kt::trading_reverse_position_action(s, ref);
  trade_entry_take_statuses(ui, t);
  if (!a) return;
  // A bubble DOM can close or reverse with an offset limit instead of the order as built. If the
  // settings, the context or a `Place` action is unavailable, the built order goes on unchanged.
  if (p->kind == PanelKind::BubbleDom) {
    auto st = settings_copy(ui);
    auto* place = std::get_if<kt::order_actions::Place>(&*a);
    if (st && place) {
      const settings::BubbleDomSettings& b = bubble_of(*p, *st);
      const bool market = action == 0 ? b.market_close : b.market_reverse;
      const tr::OrderRequest& r = place->request;
      if (auto ctx = kt::trading_resolve_context(s, p->account, p->symbol); ctx && !market) {
        const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, p->symbol, ctx->connection_id);
        // `r` refers to the very request being replaced. This works because the new request is
        // complete before it is assigned; after that, `r` reads the new values.
        place->request =
            market_or_offset(*ctx, r.symbol, r.side, r.quantity, r.reduce_only, true, depth, b.order_throw_steps);
      }
    }
  }
  const HotkeyAction h = action == 0 ? HotkeyAction::TradeClosePosition : HotkeyAction::TradeReversePosition;
  trade_entry_start(ui, t, p->id, trade_control::hotkey(static_cast<uint8_t>(h)), std::move(*a));
}

// True means the key was a trading action, even if it placed nothing; false means it was not one.
// Auto-repeat from a held key is swallowed with true, so holding a key acts once. A context
// without an event counts as a first press.
bool trade_entry_hotkey(UiContext& ui, TradingUi& t, HotkeyAction action, const KeyContext& ctx) {
  const bool repeat = ctx.event && ctx.event->repeat;
  const uint64_t os_id = ctx.window;
  using tr::OrderSide;
  switch (action) {
    case HotkeyAction::TradeBuyMarket:
    case HotkeyAction::TradeSellMarket:
    case HotkeyAction::TradeBuyAtBid:
    case HotkeyAction::TradeSellAtAsk: {
      if (repeat) return true;
      const bool buy = action == HotkeyAction::TradeBuyMarket || action == HotkeyAction::TradeBuyAtBid;
      const bool at_book = action == HotkeyAction::TradeBuyAtBid || action == HotkeyAction::TradeSellAtAsk;
      trading_hotkey_order(ui, t, buy ? OrderSide::Buy : OrderSide::Sell, at_book, os_id);
      return true;
    }
    case HotkeyAction::TradeClosePosition:
    case HotkeyAction::TradeReversePosition:
    case HotkeyAction::TradeCancelAll:
      if (repeat) return true;
      trading_hotkey_action(ui, t,
                            action == HotkeyAction::TradeClosePosition     ? 0
                            : action == HotkeyAction::TradeReversePosition ? 1
                                                                           : 2,
                            os_id);
      return true;
    default: return false;
  }
}

}  // namespace korvid::ui::trade_entry
