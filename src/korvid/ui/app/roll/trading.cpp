/*
 * Connects the roll to the trading core: install_trading builds the trading state over the shared
 * handles and puts the hooks below into the roll's slots. The hooks turn bridge reports, fees and
 * demo venue polls into core events, each wrapped in a RollVenueEvent that carries the event
 * itself as payload. The roll reads the plain fields and hands the wrapper back to hook_apply,
 * which unwraps it for the book. The pump runs beside this once per tick and passes on results
 * that the core has gathered.
 */
#include "korvid/ui/app/roll/trading.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::app {

using kit::UiContext;
namespace tr = core::trading;
namespace kt = korvid::trading;

namespace {

// Every hook that reaches the core goes through here, and the pointer is not checked:
// install_trading must have run first.
kt::TradingState& state(TradingUi& t) { return *t.state; }

// ---- roll slots ----

void hook_multiplier(UiContext&, TradingUi& t, const std::string& symbol, double m) {
  // Zero, a negative number, NaN or infinity is ignored, and the book keeps the value it had.
  if (std::isfinite(m) && m > 0) tr::book_set_point_value(state(t).book, symbol, m);
}
bool hook_has_orders(UiContext&, TradingUi& t) { return !state(t).book.orders.empty(); }
bool hook_has_open_orders(UiContext&, TradingUi& t) { return !state(t).book.orders.open_keys().empty(); }

std::optional<BookOrderView> view_of(const tr::Order* o) {
  // The fields are copied, so the roll never holds a pointer into the book that a later event
  // could leave dangling.
  if (!o) return std::nullopt;
  return BookOrderView{o->local_id, o->filled, o->connection_id, o->account, o->symbol};
}
// The QUIK connections' orders only: exchange numbers are theirs.
std::optional<BookOrderView> hook_by_venue_id(UiContext&, TradingUi& t, const std::string& id) {
  auto& s = state(t);
  // The lookup needs a connection as well as the number, so the connections are tried in turn and
  // the first match wins.
  for (const auto& [conn, venue] : s.quik_venues)
    if (const tr::Order* o = tr::book_find_by_venue_id(s.book, conn, id)) return view_of(o);
  return std::nullopt;
}
std::optional<BookOrderView> hook_by_local_id(UiContext&, TradingUi& t, uint32_t id) {
  return view_of(tr::book_find_order(state(t).book, id));
}

RollVenueEvent roll_event(tr::VenueEvent e) {
  RollVenueEvent out;
  std::visit(
      [&](const auto& v) {
        // The test is made at compile time for each event type. One without a local_id field
        // leaves the id at 0 and clears names_order.
        if constexpr (requires { v.local_id; }) out.local_id = v.local_id;
        else out.names_order = false;
      },
      e);
  if (const auto* r = std::get_if<tr::venue_events::Rejected>(&e)) {
    out.rejected = true;
    out.reason = r->reason;
  }
  // Moved last, because r above points into e and its reason has to be copied out first.
  out.payload = std::move(e);
  return out;
}
std::vector<RollVenueEvent> roll_events(std::vector<tr::VenueEvent> events) {
  std::vector<RollVenueEvent> out;
  out.reserve(events.size());
  for (auto& e : events) out.push_back(roll_event(std::move(e)));
  return out;
}

std::vector<RollVenueEvent> hook_reply_events(UiContext& ui, TradingUi& t, const QuikTransReply& r) {
  auto& s = state(t);
  core::events::TransactionReply reply;
  reply.order_num = r.order_num;
  reply.trans_ref = r.trans_id;
  reply.status = static_cast<uint32_t>(r.status);
  reply.message = r.message;
  reply.status_text = r.status_text;
  reply.adapter_id = r.connection;
  // Stamped when the core loop took it in, as the order states after it are: stamped at this
  // tick instead, a reply and a fill drained together would be journalled out of order.
  return roll_events(adapters::quik::quik_reply_events(
      reply, [&](uint32_t id) { return tr::book_find_order(s.book, id); }, r.time ? r.time : ui.tick_unix_seconds()));
}

std::vector<RollVenueEvent> hook_state_events(UiContext& ui, TradingUi& t, const QuikOrderState& r, uint32_t local_id,
                                              double) {
  auto& s = state(t);
  const tr::Order* o = tr::book_find_order(s.book, local_id);
  // A row for an order the book does not hold gives no events. The core's order, not the caller's
  // filled amount, is what the row is compared with.
  if (!o) return {};
  core::events::OrderState row;
  // A price of 0 or below is passed on as no price.
  row.has_price = r.price > 0;
  row.price = r.price;
  row.status_text = r.status;
  row.order_num = r.order_num;
  // Clamped first, because converting a negative double to an unsigned integer is undefined. The
  // fraction is cut off: 2.7 becomes 2.
  row.filled = static_cast<uint32_t>(std::max(0.0, r.filled));
  row.remaining = static_cast<uint32_t>(std::max(0.0, r.remaining));
  row.adapter_id = r.connection;
  return roll_events(adapters::quik::quik_order_row_events(row, *o, r.time ? r.time : ui.tick_unix_seconds()));
}

RollVenueEvent hook_fee(UiContext&, TradingUi&, double fee, uint64_t time, uint32_t local_id) {
  return roll_event(tr::venue_events::Fee{local_id, fee, time});
}

void hook_apply(UiContext&, TradingUi& t, const RollVenueEvent& e) {
  // The pointer form of any_cast gives null for an empty or foreign payload instead of throwing,
  // so such an event changes nothing.
  if (const auto* v = std::any_cast<tr::VenueEvent>(&e.payload)) tr::book_apply_event(state(t).book, *v);
}

std::optional<TradingContext> hook_context(UiContext&, TradingUi& t, const model::PanelState& p) {
  auto ctx = kt::trading_resolve_context(state(t), p.account, p.symbol);
  if (!ctx) return std::nullopt;
  return TradingContext{ctx->connection_id, ctx->account};
}

std::vector<RollVenueEvent> hook_sim_step(UiContext&, TradingUi& t, const TradingContext& c, const std::string& symbol,
                                          uint64_t now) {
  auto& s = state(t);
  // Only the account and the connection are filled in; the other fields keep their defaults. The
  // depth is taken for the same connection, so the demo orders meet that connection's book.
  kt::OrderContext ctx;
  ctx.account = c.account;
  ctx.connection_id = c.connection;
  return roll_events(kt::venue_poll(s, ctx, kt::market_depth_snapshot(s, symbol, c.connection), now));
}

void hook_journal(UiContext&, TradingUi& t, const std::string& account, uint64_t connection, uint64_t now) {
  kt::trading_journal_open(state(t), account, connection, now);
}

}  // namespace

void install_trading(kit::UiContext& ui, TradingUi& t, RollHooks& r) {
  kit::UiHandles& handles = ui.shared_handles();
  // Has to come before the handles are copied into h, or the trading state would receive an empty
  // pointer. A table that already exists is kept and shared.
  if (!handles.trade_accounts) handles.trade_accounts = make_shared_value<korvid::core::TradeAccountTable>();
  kt::TradingHandles h;
  h.settings = handles.settings;
  h.market_store = handles.market_store;
  h.accounts = handles.accounts_by_connection;
  h.trade_accounts = handles.trade_accounts;
  h.adapter_commands = handles.adapter_commands;
  h.quik_bridge_live = handles.quik_bridge_live;
  h.journal_dir = journal_dir(ui.config_directory());
  // Replaces any earlier state together with its book, so a second call would drop the orders held
  // there.
  t.state = std::make_unique<kt::TradingState>(std::move(h));
  t.state->key_checks = std::make_unique<adapters::binance::KeyChecks>();
  r.book_set_multiplier = hook_multiplier;
  r.book_has_orders = hook_has_orders;
  r.book_has_open_orders = hook_has_open_orders;
  r.book_order_by_venue_id = hook_by_venue_id;
  r.book_order_by_local_id = hook_by_local_id;
  r.quik_trans_reply_events = hook_reply_events;
  r.quik_order_state_events = hook_state_events;
  r.fee_event = hook_fee;
  r.book_apply_event = hook_apply;
  r.trading_resolve_context = hook_context;
  r.sim_venue_step = hook_sim_step;
  r.trading_journal_open = hook_journal;
  r.trading_pump = app_trading_pump;
}

bool app_trading_pump(UiContext& ui, TradingUi& t, DialogWindowsState& dialogs, uint64_t now_s) {
  auto& s = state(t);
  bool changed = kt::trading_pump(s, trade_entry::trading_panel_refs(ui), now_s);
  if (s.key_check_status) {
    connection_key_check_result(dialogs, s.key_check_status->first, std::move(s.key_check_status->second));
    // The move above leaves the optional engaged; without the reset the same result would be
    // delivered again on the next tick.
    s.key_check_status.reset();
    changed = true;
  }
  // The compound assignments do not short-circuit, so both steps run even when something has
  // changed already.
  changed |= trade_entry::trade_entry_take_statuses(ui, t);
  changed |= trade_entry::trade_confirm_stale_step(t, now_s);
  if (changed) ui.redraw_all();
  return changed;
}

}  // namespace korvid::ui::app
