#include "korvid/ui/app/roll/trading.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::app {

namespace tr = core::trading;
namespace kt = ui::trading;

namespace {

kt::TradingState& state(App& app) { return *app.trading_ui.state; }

// ---- roll slots ----

void hook_multiplier(App& app, const std::string& symbol, double m) {
  if (std::isfinite(m) && m > 0) tr::book_set_point_value(state(app).book, symbol, m);
}
bool hook_has_orders(App& app) { return !state(app).book.orders.empty(); }
bool hook_has_open_orders(App& app) { return !state(app).book.orders.open_keys().empty(); }

std::optional<BookOrderView> view_of(const tr::Order* o) {
  if (!o) return std::nullopt;
  return BookOrderView{o->local_id, o->filled, o->connection_id, o->account, o->symbol};
}
// The QUIK connections' orders only: exchange numbers are theirs.
std::optional<BookOrderView> hook_by_venue_id(App& app, const std::string& id) {
  auto& s = state(app);
  for (const auto& [conn, venue] : s.quik_venues)
    if (const tr::Order* o = tr::book_find_by_venue_id(s.book, conn, id)) return view_of(o);
  return std::nullopt;
}
std::optional<BookOrderView> hook_by_local_id(App& app, uint32_t id) {
  return view_of(tr::book_find_order(state(app).book, id));
}

RollVenueEvent roll_event(tr::VenueEvent e) {
  RollVenueEvent out;
  std::visit(
      [&](const auto& v) {
        if constexpr (requires { v.local_id; }) out.local_id = v.local_id;
        else out.names_order = false;
      },
      e);
  if (const auto* r = std::get_if<tr::venue_events::Rejected>(&e)) {
    out.rejected = true;
    out.reason = r->reason;
  }
  out.payload = std::move(e);
  return out;
}
std::vector<RollVenueEvent> roll_events(std::vector<tr::VenueEvent> events) {
  std::vector<RollVenueEvent> out;
  out.reserve(events.size());
  for (auto& e : events) out.push_back(roll_event(std::move(e)));
  return out;
}

std::vector<RollVenueEvent> hook_reply_events(App& app, const QuikTransReply& r) {
  auto& s = state(app);
  core::events::TransactionReply reply;
  reply.order_num = r.order_num;
  reply.trans_ref = r.trans_id;
  reply.status = static_cast<uint32_t>(r.status);
  reply.message = r.message;
  reply.status_text = r.status_text;
  reply.adapter_id = r.connection;
  return roll_events(tr::quik_reply_events(
      reply, [&](uint32_t id) { return tr::book_find_order(s.book, id); }, app.now_unix_secs));
}

std::vector<RollVenueEvent> hook_state_events(App& app, const QuikOrderState& r, uint32_t local_id, double) {
  auto& s = state(app);
  const tr::Order* o = tr::book_find_order(s.book, local_id);
  if (!o) return {};
  core::events::OrderState row;
  row.has_price = r.price > 0;
  row.price = r.price;
  row.status_text = r.status;
  row.order_num = r.order_num;
  row.filled = static_cast<uint32_t>(std::max(0.0, r.filled));
  row.remaining = static_cast<uint32_t>(std::max(0.0, r.remaining));
  row.adapter_id = r.connection;
  return roll_events(tr::quik_order_row_events(row, *o, r.time ? r.time : app.now_unix_secs));
}

RollVenueEvent hook_fee(App&, double fee, uint64_t time, uint32_t local_id) {
  return roll_event(tr::venue_events::Fee{local_id, fee, time});
}

void hook_apply(App& app, const RollVenueEvent& e) {
  if (const auto* v = std::any_cast<tr::VenueEvent>(&e.payload)) tr::book_apply_event(state(app).book, *v);
}

std::optional<TradingContext> hook_context(App& app, const model::PanelState& p) {
  auto ctx = kt::trading_resolve_context(state(app), p.account, p.symbol);
  if (!ctx) return std::nullopt;
  return TradingContext{ctx->connection_id, ctx->account};
}

std::vector<RollVenueEvent> hook_sim_step(App& app, const TradingContext& c, const std::string& symbol, uint64_t now) {
  auto& s = state(app);
  kt::OrderContext ctx;
  ctx.account = c.account;
  ctx.connection_id = c.connection;
  return roll_events(kt::venue_poll(s, ctx, kt::market_depth_snapshot(s, symbol, c.connection), now));
}

void hook_journal(App& app, const std::string& account, uint64_t connection, uint64_t now) {
  kt::trading_journal_open(state(app), account, connection, now);
}

bool hook_pump(App& app, uint64_t now) { return app_trading_pump(app, now); }

}  // namespace

void install_trading(App& app) {
  if (!app.handles.trade_accounts) app.handles.trade_accounts = make_shared_value<korvid::app::TradeAccountTable>();
  kt::TradingHandles h;
  h.settings = app.handles.settings;
  h.market_store = app.handles.market_store;
  h.accounts = app.handles.accounts_by_connection;
  h.trade_accounts = app.handles.trade_accounts;
  h.adapter_commands = app.handles.adapter_commands;
  h.journal_dir = journal_dir(app.config_dir);
  app.trading_ui.state = std::make_unique<kt::TradingState>(std::move(h));
  app.trading_ui.state->key_checks = std::make_unique<tr::KeyChecks>();
  RollHooks& r = app.roll_hooks;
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
  r.trading_pump = hook_pump;
  // The form's accessibility buttons; the other dialogs' are not wired yet.
  app.a11y_replay.dialog_click = [](kit::UiContext& ui, trade_entry::TradingUi& t, uint8_t kind, uint64_t os,
                                    const render::Rect&, uint32_t code) {
    return kind == 6 && dialogs::order_confirm::trade_form_a11y_action(ui, t, code, os, nullptr);
  };
}

bool app_trading_pump(App& app, uint64_t now_s) {
  auto& s = state(app);
  bool changed = kt::trading_pump(s, trade_entry::trading_panel_refs(app), now_s);
  if (s.key_check_status) {
    connection_key_check_result(app, s.key_check_status->first, std::move(s.key_check_status->second));
    s.key_check_status.reset();
    changed = true;
  }
  changed |= trade_entry::trade_entry_take_statuses(app.trading_ui);
  if (changed) request_redraw_all_windows(app);
  return changed;
}

}  // namespace korvid::ui::app
