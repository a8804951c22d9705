/*
 * Turns presses on a trading panel into order actions and carries them to the order book.
 * trading_panel_press rebuilds the panel's layout, finds the control under the point and passes
 * new or changed orders through trade_entry_start to trade_confirm_open, which checks them and
 * then submits them or parks one as the pending order behind a confirmation window.
 * trade_form_confirm submits the parked order and trade_form_cancel drops it. install_trading must
 * run first: it creates the shared TradingState and fills the roll hooks that read and update the
 * book. Status texts collect in that state until deliver_statuses moves them to their panels.
 */
#include "korvid/ui/app/trading_app.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/persistence.h"
#include "korvid/ui/app/trade_entry_common.h"
#include "korvid/ui/app/trade_form.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/window.h"
#include "korvid/util/utf8.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace tr = core::trading;
namespace kt = ui::trading;
namespace tl = ui::panels::trading;
using model::PanelKind;

namespace {

spdlog::logger& lg() { return log::get("korvid::ui::render::app::trading"); }
spdlog::logger& confirm_lg() { return log::get("korvid::ui::render::app::trade_confirm"); }

bool trading_kind(PanelKind k) { return k == PanelKind::Dom || k == PanelKind::BubbleDom || k == PanelKind::Trading; }

// The kind is narrowed to a byte here; trade_confirm_open casts it back to PanelKind before
// testing it.
kt::TradingPanelRef ref_of(const model::PanelState& p) {
  return kt::TradingPanelRef{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
}

// Dereferences the pointer that install_trading fills, so nothing that reaches this may run
// earlier.
kt::TradingState& state(App& app) { return *app.trading_ui.state; }

// Moves the pump's and submission's status texts to their panels.
bool deliver_statuses(App& app) {
  // Has to follow the calls that can append to the list, or their texts wait for the next
  // delivery. A panel holds one status, so of two texts for the same panel the later one stays
  // visible. Clearing the list makes each text arrive once.
  auto& list = state(app).statuses;
  if (list.empty()) return false;
  for (auto& st : list) trading_panel_status(app, st.panel_id, std::move(st.text), st.ok);
  list.clear();
  return true;
}

// ---- roll slots ----

void hook_multiplier(App& app, const std::string& symbol, double m) {
  // NaN, infinite, zero and negative multipliers are dropped, and the book keeps the point value
  // it had.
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
  // Searches connection by connection and stops at the first match, so if two connections held the
  // same number, the one earlier in the map's order would win.
  for (const auto& [conn, venue] : s.quik_venues)
    if (const tr::Order* o = tr::book_find_by_venue_id(s.book, conn, id)) return view_of(o);
  return std::nullopt;
}
std::optional<BookOrderView> hook_by_local_id(App& app, uint32_t id) {
  return view_of(tr::book_find_order(state(app).book, id));
}

// Wraps a venue event so that the roll code can read the order id and the rejection without
// knowing the variant. The compile-time test picks up local_id from the alternatives that have
// such a field; for the others names_order is cleared, which tells the reader that local_id means
// nothing there.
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
  // The move comes last because r points into e and the visit above reads it too.
  out.payload = std::move(e);
  return out;
}
std::vector<RollVenueEvent> roll_events(std::vector<tr::VenueEvent> events) {
  std::vector<RollVenueEvent> out;
  out.reserve(events.size());
  for (auto& e : events) out.push_back(roll_event(std::move(e)));
  return out;
}

// Translates the reply into the core event type and lets quik_reply_events look orders up in the
// book through the callback. Nothing is applied here: the events go back to the caller, and
// hook_apply is what changes the book.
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

// An order row is translated against the order it belongs to, so an id the book does not hold
// yields no events. The last argument is not used.
std::vector<RollVenueEvent> hook_state_events(App& app, const QuikOrderState& r, uint32_t local_id, double) {
  auto& s = state(app);
  const tr::Order* o = tr::book_find_order(s.book, local_id);
  if (!o) return {};
  core::events::OrderState row;
  // A price of zero or below counts as no price; the raw number is still passed along beside the
  // flag.
  row.has_price = r.price > 0;
  row.price = r.price;
  row.status_text = r.status;
  row.order_num = r.order_num;
  // Converting a negative double to an unsigned type is undefined, hence the clamp to 0. NaN also
  // gives 0, since std::max returns its first argument when the comparison is false. Fractions are
  // cut off: 2.7 becomes 2.
  row.filled = static_cast<uint32_t>(std::max(0.0, r.filled));
  row.remaining = static_cast<uint32_t>(std::max(0.0, r.remaining));
  row.adapter_id = r.connection;
  // A row with time 0 is stamped with the application's current time.
  return roll_events(tr::quik_order_row_events(row, *o, r.time ? r.time : app.now_unix_secs));
}

RollVenueEvent hook_fee(App&, double fee, uint64_t time, uint32_t local_id) {
  return roll_event(tr::venue_events::Fee{local_id, fee, time});
}

void hook_apply(App& app, const RollVenueEvent& e) {
  // The pointer form of any_cast gives null instead of throwing, so an event whose payload is not
  // exactly a tr::VenueEvent is ignored. roll_event stores that very type, and both sides must
  // keep agreeing on it.
  if (const auto* v = std::any_cast<tr::VenueEvent>(&e.payload)) tr::book_apply_event(state(app).book, *v);
}

// Passes on the connection and account only. The can_trade flag of the resolved context is lost
// here, so a result does not mean that orders may be sent.
std::optional<TradingContext> hook_context(App& app, const model::PanelState& p) {
  auto ctx = kt::trading_resolve_context(state(app), p.account, p.symbol);
  if (!ctx) return std::nullopt;
  return TradingContext{ctx->connection_id, ctx->account};
}

std::vector<RollVenueEvent> hook_sim_step(App& app, const TradingContext& c, const std::string& symbol, uint64_t now) {
  auto& s = state(app);
  // Only the account and connection are known to the caller; the other context fields keep their
  // defaults. The depth snapshot is taken for the same connection, so the step runs against that
  // connection's quotes.
  kt::OrderContext ctx;
  ctx.account = c.account;
  ctx.connection_id = c.connection;
  return roll_events(kt::venue_poll(s, ctx, kt::market_depth_snapshot(s, symbol, c.connection), now));
}

void hook_journal(App& app, const std::string& account, uint64_t connection, uint64_t now) {
  kt::trading_journal_open(state(app), account, connection, now);
}

// Goes through app_trading_pump rather than kt::trading_pump, so that a pump started by the roll
// code also delivers statuses and requests redraws.
bool hook_pump(App& app, uint64_t now) { return app_trading_pump(app, now); }

std::optional<uint64_t> os_id_of_window(App& app, uint64_t window_id) {
  return window_registry_os_id(app.windows, window_id);
}

}  // namespace

// The open form: the first kind-19 panel whose window has an OS window.
std::optional<std::pair<uint64_t, uint64_t>> trade_confirm_panel_find(App& app) {
  // Candidates are collected under the read lock and matched with OS windows after it is released,
  // so the window registry is not queried while the workspace is locked. The result is the OS
  // window id followed by the panel id; a form whose window has no OS window is passed over.
  std::vector<std::pair<uint64_t, uint64_t>> found;  // (window id, panel id)
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    for (const auto& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == PanelKind::OrderConfirm) found.emplace_back(w.id, id);
  }
  for (const auto& [wid, pid] : found)
    if (auto os = os_id_of_window(app, wid)) return std::make_pair(*os, pid);
  return std::nullopt;
}

void install_trading(App& app) {
  // An existing table is kept, because others may already share it; one is made only when the
  // handle is empty.
  if (!app.handles.trade_accounts) app.handles.trade_accounts = make_shared_value<korvid::app::TradeAccountTable>();
  kt::TradingHandles h;
  h.settings = app.handles.settings;
  h.market_store = app.handles.market_store;
  h.accounts = app.handles.accounts_by_connection;
  h.trade_accounts = app.handles.trade_accounts;
  h.adapter_commands = app.handles.adapter_commands;
  h.journal_dir = journal_dir(app.config_dir);
  // The handles are moved into the state, so every field of h has to be set before this line.
  app.trading_ui.state = std::make_unique<kt::TradingState>(std::move(h));
  app.trading_ui.state->key_checks = std::make_unique<tr::KeyChecks>();
  // The hooks are plain functions that take the App and look the state up on each call. They hold
  // no pointer to it and stay valid if the state is replaced.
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
  app.a11y_replay.dialog_click = [](App& a, uint8_t kind, uint64_t os, const render::Rect&, uint32_t code) {
    return kind == 6 && trade_form_a11y_action(a, code, os, nullptr);
  };
}

std::vector<kt::TradingPanelRef> trading_panel_refs(App& app) {
  std::vector<kt::TradingPanelRef> out;
  auto ws = app.handles.workspace->read();
  // With a poisoned lock the list is empty, and app_trading_pump then runs that round with no
  // panels.
  if (ws.poisoned()) return out;
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels)
      if (trading_kind(p.kind)) out.push_back(ref_of(p));
  return out;
}

// Returns a panel of whatever kind has this id, unlike trading_panel_refs. A caller that needs a
// trading panel has to test the kind, as trade_confirm_open does.
std::optional<kt::TradingPanelRef> trading_panel_ref(App& app, uint64_t panel_id) {
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p) return std::nullopt;
  return ref_of(*p);
}

// Creates an empty entry on first use. Code that only wants to look, such as the lock check in
// trade_confirm_open, uses find instead. The reference ends when trading_panel_gone erases the
// entry.
TradingPanelInput& trading_panel_input(App& app, uint64_t panel_id) { return app.trading_ui.panels[panel_id]; }

void trading_panel_status(App& app, uint64_t panel_id, std::string text, bool ok) {
  TradingPanelInput& in = trading_panel_input(app, panel_id);
  in.status = std::move(text);
  in.status_ok = ok;
}

kt::PanelTradingSnapshot app_panel_trading_snapshot(App& app, uint64_t panel_id) {
  auto ref = trading_panel_ref(app, panel_id);
  // An unknown panel or a poisoned workspace gives a default snapshot, so callers need no separate
  // error path.
  if (!ref) return {};
  return kt::panel_trading_snapshot(state(app), *ref, ref->symbol);
}

// Runs one round of the trading pump and then brings its results to the UI. The return value says
// whether anything changed, and a redraw is requested only in that case.
bool app_trading_pump(App& app, uint64_t now_s) {
  auto& s = state(app);
  bool changed = kt::trading_pump(s, trading_panel_refs(app), now_s);
  if (s.key_check_status) {
    // The text is moved out before the optional is reset. The reset is what makes a key check
    // result reach the connection once and not again on the next round.
    connection_key_check_result(app, s.key_check_status->first, std::move(s.key_check_status->second));
    s.key_check_status.reset();
    changed = true;
  }
  // With |= the delivery runs even when changed is already true; a short-circuiting || would leave
  // the texts waiting.
  changed |= deliver_statuses(app);
  if (changed) request_redraw_all_windows(app);
  return changed;
}

// ---- confirmation form ----

void app_submit_order(App& app, uint64_t panel_id, kt::OrderAction action) {
  // The panel is looked up again at submission, because with a confirmation form time has passed
  // since the press and the panel may be closed; the lookup is then empty. Statuses are delivered
  // right away instead of waiting for the next pump.
  kt::trading_submit_order(state(app), panel_id, trading_panel_ref(app, panel_id), std::move(action),
                           app.now_unix_secs);
  deliver_statuses(app);
}

namespace {

bool one_click(App& app) {
  auto s = app.handles.settings->read();
  // A poisoned settings lock counts as confirmation required, so orders are not sent on a single
  // click when the mode cannot be read.
  return !s.poisoned() && s->trading.confirm == settings::ConfirmMode::OneClick;
}

}  // namespace

namespace {

void refuse(App& app, uint64_t panel_id, std::string text) {
  // Logged first, because the next line moves the text away.
  confirm_lg().info("trade confirm: refused (panel {}): {}", panel_id, text);
  trading_panel_status(app, panel_id, std::move(text), false);
}

// The request the book would check for a new order or for the replacement of a modify; none
// for the cancels and for a modify of an order the book does not hold.
std::optional<tr::OrderRequest> checked_request(kt::TradingState& s, const kt::OrderAction& action) {
  if (const auto* p = std::get_if<kt::order_actions::Place>(&action)) return p->request;
  const auto* m = std::get_if<kt::order_actions::Modify>(&action);
  if (!m) return std::nullopt;
  // A modify is judged as the order it would leave behind: the held order's data with the new
  // price and quantity.
  const tr::Order* o = tr::book_find_order(s.book, m->local_id);
  if (!o) return std::nullopt;
  return tr::book_replacement_request(*o, m->price, m->quantity);
}

// Binance takes the quantity written with the instrument's decimals: a quantity off that step
// would go out rounded while the form shows it unrounded. The refusal names the step.
std::optional<std::string> quantity_step_refusal(const kt::TradingState& s, const tr::OrderRequest& r, uint8_t decimals) {
  auto c = kt::connection_settings_of(s, r.connection_id);
  // Other venues, and connections with no settings, pass without this check.
  if (!c || c->kind != settings::ConnectionKind::Binance) return std::nullopt;
  if (tr::format_number_fixed(r.quantity, decimals) == tr::format_number_fixed(r.quantity, std::max<uint8_t>(decimals, 8)))
    return std::nullopt;
  // decimals is promoted to int before the minus, so 3 gives 10 to the power -3 and the message
  // names the step 0.001.
  return fmt::format("объём не кратен шагу объёма {}", tr::format_number_fixed(std::pow(10.0, -decimals), decimals));
}

// The book's order check and the risk guard before anything is shown or sent. The grid check
// always runs: a venue that rounds a price or a lot count would send something else than the
// form showed. A refusal is journaled as the book journals one.
bool checked_before_shown(App& app, uint64_t panel_id, const kt::OrderAction& action) {
  auto& s = state(app);
  // Must come before checked_request, which also returns nothing for an unknown order; the early
  // return for actions with nothing to check would then let that modify through.
  if (const auto* m = std::get_if<kt::order_actions::Modify>(&action); m && !tr::book_find_order(s.book, m->local_id)) {
    refuse(app, panel_id, "Заявка не найдена");
    return false;
  }
  auto request = checked_request(s, action);
  if (!request) return true;
  {
    auto st = app.handles.settings->read();
    // Brings the book's limits up to date with the settings, so a limit changed a moment ago
    // applies to this order. With a poisoned lock the limits from the last refresh are used.
    if (!st.poisoned()) kt::trading_refresh_limits(s, st->trading);
  }
  const tr::OrderRequest& r = *request;
  // A copy, so that forcing tick_check for this check does not alter the limits the book itself
  // keeps.
  tr::RiskLimits limits = s.book.limits;
  limits.tick_check = true;
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, r.symbol, r.connection_id);
  const double held = tr::book_position_snapshot(s.book, {r.account, r.connection_id, r.symbol}).quantity;
  std::optional<std::string> english, shown;
  // The first refusal wins, in the order book check, quantity step, risk guard. Each branch sets
  // two texts: english goes to the journal and shown to the panel.
  if (auto refused = tr::book_check_order(limits, r, depth, held)) {
    english = std::string(refused->english());
    shown = tr::order_check_text(refused->code);
  } else if (auto step = quantity_step_refusal(s, r, depth.qty_decimals)) {
    english = std::string(tr::order_check_english(tr::OrderCheckError::VolumeNotWholeLots));
    shown = std::move(step);
  } else if (auto guard = tr::risk_guard_refusal(s.risk, r)) {
    english = shown = *guard;
  }
  if (!shown) return true;
  // The journal for this account and connection is opened before the record is written. english
  // can be dereferenced below because each branch that sets shown sets it as well.
  kt::trading_journal_open(s, r.account, r.connection_id, app.now_unix_secs);
  tr::book_journal_write(s.book, tr::journal_events::RiskRecord{app.now_unix_secs, r.account, r.connection_id,
                                                                  r.symbol, r.side, r.quantity, *english});
  refuse(app, panel_id, *shown);
  return false;
}

}  // namespace

// Decides what happens to a new action: refused, submitted at once, or shown in the form. Returns
// true for the last two. In one-click mode true means only that the action was handed to
// app_submit_order, not that the venue took it; trade_entry_start relies on the result to record
// the press.
bool trade_confirm_open(App& app, uint64_t panel_id, kt::OrderAction action) {
  auto& s = state(app);
  auto panel = trading_panel_ref(app, panel_id);
  if (!panel || !trading_kind(static_cast<PanelKind>(panel->kind))) return false;
  auto ctx = kt::trading_resolve_context(s, panel->account, panel->symbol);
  if (!ctx) {
    refuse(app, panel_id, "Не выбран торговый счёт");
    return false;
  }
  if (!ctx->can_trade) {
    auto c = kt::connection_settings_of(s, ctx->connection_id);
    // The text stays as it is unless a Binance connection gives a more exact reason: a spot market
    // first, then missing keys. Keys are trimmed before the test, so one made of spaces counts as
    // missing.
    std::string text = "Не выбран торговый счёт";
    if (c && c->kind == settings::ConnectionKind::Binance) {
      if (c->market == settings::ConnectionMarket::Spot)
        text = "Спот не входит в этот шаг — только фьючерсы USDT-M";
      else if (utf8::trim(c->api_key).empty() || utf8::trim(c->api_secret).empty())
        text = "Введите ключи Binance в настройках подключения";
    }
    refuse(app, panel_id, std::move(text));
    return false;
  }
  // A panel without an input entry has never been locked, so find suffices and no entry is
  // created.
  if (auto it = app.trading_ui.panels.find(panel_id); it != app.trading_ui.panels.end() && it->second.locked) {
    refuse(app, panel_id, "Замок включён");
    return false;
  }
  // Stands before the one-click branch so that both ways of sending pass the same checks. It takes
  // the action by const reference, which leaves it whole for the moves below.
  if (!checked_before_shown(app, panel_id, action)) return false;
  if (one_click(app)) {
    app_submit_order(app, panel_id, std::move(action));
    return true;
  }

  // Title, account notice and protection text are all read from the action, so they have to be
  // built before it is moved into p.
  PendingOrder p;
  p.title = kt::order_action_title(action);
  if (auto acc = kt::order_action_account(s, action))
    if (auto c = kt::connection_settings_of(s, acc->second)) p.real_account_notice = kt::connection_real_notice(*c);
  // Reduce-only orders get no protection text, and neither do cancels and modifies, which are not
  // Place actions.
  if (const auto* place = std::get_if<kt::order_actions::Place>(&action); place && !place->request.reduce_only) {
    if (auto spec = kt::protection_spec_for_panel(*panel))
      p.protection_text = kt::order_protection_text(
          *spec, place->request, kt::market_depth_snapshot(s, place->request.symbol, place->request.connection_id));
  }
  p.one_click = one_click(app);
  p.origin_panel = panel_id;
  p.action = std::move(action);
  // Each order parked here takes a new revision, so a replacement can be told from the order
  // before it even when their contents are equal.
  p.revision = ++app.trading_ui.revisions;

  // Only one order can be pending. If its form is on screen, that window is raised and its order
  // replaced, with no second window.
  if (app.trading_ui.pending_order) {
    if (auto form = trade_confirm_panel_find(app)) {
      if (auto it = app.windows.os_windows.find(form->first); it != app.windows.os_windows.end()) {
        if (it->second.window) SDL_RaiseWindow(it->second.window.get());
        it->second.repaint_pending = true;
        app.redraw_requests.insert(form->first);
      }
      // The replacement reaches the screen even when it looks like the order it replaces.
      app.force_frames.insert(form->first);
      app.trading_ui.pending_order = std::move(p);
      return true;
    }
    // The old order has no visible form, so it is dropped and a new window is built below. If that
    // fails on a poisoned lock, no order is left pending.
    app.trading_ui.pending_order.reset();
  }
  uint64_t id = 0;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) {
      confirm_lg().warn("trade confirm: workspace lock poisoned");
      return false;
    }
    // The id is taken under the same write lock that inserts the panel, so no other panel can get
    // it in between.
    id = ws->next_panel_id++;
    model::WindowState w;
    w.child = true;
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, PanelKind::OrderConfirm));
    // The single leaf names the panel just inserted. The window must be complete, dock snapshot
    // included, before add_window, which takes it by move.
    w.dock = model::DockNode::leaf(id);
    model::window_snapshot_dock(w);
    ws->add_window("Подтверждение заявки", std::move(w));
  }
  // Remembered because close_form closes the panel with this id and trading_panel_gone uses it to
  // notice that the form was closed.
  app.trading_ui.confirm_panel = id;
  app.trading_ui.pending_order = std::move(p);
  request_redraw_all_windows(app);
  confirm_lg().info("trade confirm: window opened (panel {})", id);
  return true;
}

namespace {
void close_form(App& app) {
  // When the form has no OS window there is nothing to close and only the redraw is requested.
  if (auto form = trade_confirm_panel_find(app)) close_panel(app, app.trading_ui.confirm_panel, form->first);
  request_redraw_all_windows(app);
}
}  // namespace

// The entry point for gestures that start an order. It filters held keys and quick double presses
// before trade_confirm_open sees the action, so one gesture gives one order or one form. Returns
// false when the press was ignored or refused.
bool trade_entry_start(App& app, uint64_t panel_id, uint64_t control, kt::OrderAction action) {
  // A held key's repeats are not new gestures.
  if (app.trading_ui.key_repeat) return false;
  const uint64_t now = unix_millis(app.clock->system_now());
  // The key is the panel together with the control, so quick presses on two different buttons, or
  // on the same button of two panels, both count.
  const auto key = std::make_pair(panel_id, control);
  // Compares wall-clock times. If the clock has moved back since the last press, the press counts
  // as new instead of being blocked.
  if (auto it = app.trading_ui.started_ms.find(key);
      it != app.trading_ui.started_ms.end() && now >= it->second && now - it->second < kRepeatedPressMs) {
    lg().info("trade entry: repeated press ignored (panel {})", panel_id);
    return false;
  }
  if (!trade_confirm_open(app, panel_id, std::move(action))) return false;
  // Recorded only after success: a press that was refused, for example for a missing account, can
  // be repeated at once.
  app.trading_ui.started_ms[key] = now;
  return true;
}

void trade_form_confirm(App& app) {
  // Taking the order out first makes a second confirm find nothing, so it cannot be sent twice. It
  // also means that closing the form below, should it lead to trading_panel_gone, has no pending
  // order to drop.
  auto p = std::exchange(app.trading_ui.pending_order, std::nullopt);
  if (!p) return;
  app.trading_ui.drawn.reset();
  // The form is closed before the submission; p owns the action by now, so closing loses nothing.
  close_form(app);
  app_submit_order(app, p->origin_panel, std::move(p->action));
}

void trade_form_cancel(App& app) {
  // Same order of steps as trade_form_confirm, but the action is destroyed with p and nothing is
  // sent.
  auto p = std::exchange(app.trading_ui.pending_order, std::nullopt);
  if (!p) return;
  app.trading_ui.drawn.reset();
  close_form(app);
}

void trading_panel_gone(App& app, uint64_t panel_id) {
  app.trading_ui.panels.erase(panel_id);
  app.trading_ui.views.erase(panel_id);
  if (app.trading_ui.active_trading_panel == panel_id) app.trading_ui.active_trading_panel.reset();
  // Closing the form's own panel counts as a cancel: the order is dropped unsent. Closing the
  // panel the order came from leaves it pending, and app_submit_order then gets an empty panel
  // reference.
  if (app.trading_ui.pending_order && app.trading_ui.confirm_panel == panel_id) app.trading_ui.pending_order.reset();
}

// ---- trading panel ----

void trading_settings_save(App& app) {
  {
    // Does more than save: it flips the confirmation mode. OneClick becomes Always and any other
    // mode becomes OneClick. The write lock ends with this block, so saving runs without it.
    auto w = app.handles.settings->write();
    if (w.poisoned()) return;
    auto& c = w->trading.confirm;
    c = c == settings::ConfirmMode::OneClick ? settings::ConfirmMode::Always : settings::ConfirmMode::OneClick;
  }
  // A failed save is only logged; the new mode stays in effect in memory.
  if (Status st = save_settings_now(app); !st) lg().warn("trading: settings save failed: {}", st.error().message);
}

bool trading_panel_click(App& app, uint64_t os_id, float x, float y) {
  auto os = app.windows.os_windows.find(os_id);
  // False means that the press was not handled, here because no such OS window exists.
  if (os == app.windows.os_windows.end()) return false;
  return trading_panel_click(app, os_id, os->second, x, y);
}

bool trading_panel_click(App& app, uint64_t os_id, const render::OsWindow& os, float x, float y) {
  auto leaf = panel_leaf_at(app, os, os_id, x, y);
  if (!leaf || leaf->panel.kind != PanelKind::Trading) return false;
  const render::Rect& r = leaf->rect;
  // Layout and hit test in trading_panel_press both start from this rectangle, so it has to be the
  // panel's body without the header.
  const dock::DockRect body = dock::panel_content_rect(leaf->panel, {r.x, r.y, r.w, r.h});
  if (y < body.y) return false;  // its header
  return trading_panel_press(app, leaf->panel.id, dock::to_rect(body), x, y);
}

namespace {

using Hit = tl::TradingPanelHit;

// Reads a number field. Empty, unreadable, zero, negative and infinite input all give nullopt, so
// callers have a single case for "nothing usable entered".
std::optional<double> typed(const std::string& text) {
  auto v = tr::parse_decimal_text(text);
  if (v && std::isfinite(*v) && *v > 0) return v;
  return std::nullopt;
}

}  // namespace

// Remembers a volume for one symbol, which trading_default_volume later prefers to the general
// one. The symbol is trimmed only for the blank test; it is stored as given, and lookups must use
// the same spelling.
void trading_settings_set_field(App& app, const std::string& symbol, double v) {
  if (!(std::isfinite(v) && v > 0) || utf8::trim(symbol).empty()) return;
  {
    auto w = app.handles.settings->write();
    if (w.poisoned()) return;
    w->trading.volumes[symbol] = v;
  }
  if (Status st = save_settings_now(app); !st) lg().warn("trading: settings save failed: {}", st.error().message);
}

// An entry for the symbol replaces the general volume even when it is unusable: with a general
// volume of 5 and a stored 0 for the symbol the result is 1, not 5.
double trading_default_volume(const settings::TradingSettings& t, const std::string& symbol) {
  double v = t.volume;
  if (auto it = t.volumes.find(symbol); it != t.volumes.end()) v = it->second;
  return std::isfinite(v) && v > 0 ? v : 1.0;
}

namespace {

// Searches all windows, since the panel may sit in any of them. If it is not found or the lock is
// poisoned, nothing is changed, but the workspace is still saved. The lock is released before
// saving.
void write_panel_settings(App& app, uint64_t panel_id, const settings::TradingPanelSettings& t) {
  {
    auto ws = app.handles.workspace->write();
    if (!ws.poisoned()) {
      for (auto& w : ws->windows)
        if (auto it = w.panels.find(panel_id); it != w.panels.end()) it->second.trading_settings = t;
    }
  }
  if (Status st = save_workspace(app); !st) lg().warn("trading: workspace save failed: {}", st.error().message);
}

void volume_step(App& app, uint64_t panel_id, const kt::PanelTradingSnapshot& snap, const std::string& symbol, int d) {
  // 0 and 1 are set by presses on the volume and price fields; 2 is neither, so stepping takes the
  // focus off both.
  app.trading_ui.input_focus = 2;
  TradingPanelInput& in = trading_panel_input(app, panel_id);
  // Unreadable text starts from 0, so plus on an empty field gives 1. The next test is written as
  // a negation so that it catches NaN as well as negatives.
  double v = tr::parse_decimal_text(in.volume_text).value_or(0);
  if (!(v >= 0)) v = 0;
  // Steps are whole units and stop at 0: from 0.4 a minus gives -0.6, which becomes 0.
  const double next = std::max(v + d, 0.0);
  in.volume_text = tr::format_number_fixed(next, snap.qty_decimals);
  // The text is parsed again so that the remembered volume is the rounded one on screen. At 0
  // typed returns nothing, and the symbol keeps its last remembered volume.
  if (auto n = typed(in.volume_text)) trading_settings_set_field(app, symbol, *n);
}

void price_step(App& app, uint64_t panel_id, const kt::PanelTradingSnapshot& snap, const kt::DepthSnapshot& depth,
                int d) {
  TradingPanelInput& in = trading_panel_input(app, panel_id);
  // The starting price is the typed one, else the last traded price, else the snapshot's price.
  std::optional<double> ref = typed(in.price_text);
  if (!ref && depth.last_price && *depth.last_price > 0) ref = depth.last_price;
  if (!ref) ref = snap.price;
  const double tick = depth.tick_size;
  const char* fail = "Шаг цены: нет тика или последней цены";
  if (!(std::isfinite(tick) && tick > 0) || !ref || !(std::isfinite(*ref) && *ref > 0))
    return trading_panel_status(app, panel_id, fail, false);
  // The price is put on the tick grid first and then moved by d ticks. With a tick of 0.5 and
  // 100.3 typed, 200.6 rounds to 201; plus gives 202 ticks, 101.0, and minus gives 200 ticks,
  // 100.0.
  const double next = tick * (std::round(*ref / tick) + d);
  // A minus at one tick would reach 0, which is refused, and the field keeps its text.
  if (!(std::isfinite(next) && next > 0)) return trading_panel_status(app, panel_id, fail, false);
  in.price_text = tr::format_decimal_trimmed(next, snap.price_decimals);
  app.trading_ui.input_focus = 2;
}

// An order at a price; the price goes into the panel's price field.
void place_at(App& app, const kt::TradingPanelRef& panel, uint64_t control, const kt::OrderContext& ctx,
              tr::OrderSide side, double price, bool reduce_only) {
  auto& s = state(app);
  auto built = kt::trading_place_at_price(s, panel, typed(trading_panel_input(app, panel.panel_id).volume_text), ctx,
                                          side, price, reduce_only);
  // Delivered before the null test, so that a text left by the builder is seen even when no order
  // was built.
  deliver_statuses(app);
  if (!built) return;
  // Written before the order starts, so the price stays in the field even if the order is refused
  // or cancelled.
  trading_panel_input(app, panel.panel_id).price_text = built->price_text;
  trade_entry_start(app, panel.panel_id, control, std::move(built->action));
}

}  // namespace

uint64_t trading_chip_control(const tl::TradingPanelHit& hit) {
  // Packs kind, row and side into one number. An order button with row 3 and side 1 adds 3 * 2 + 1
  // = 7 to its kind's base. Bases lie 16 apart, so the eight order buttons cannot run into the
  // next kind.
  return 0x100u + static_cast<uint64_t>(hit.kind) * 16 + hit.row * 2u + hit.side;
}

namespace {

void run_order_action(App& app, const kt::TradingPanelRef& panel, const settings::TradingPanelSettings& eff,
                      const kt::PanelTradingSnapshot& snap, const Hit& hit) {
  auto& s = state(app);
  const uint64_t id = panel.panel_id;
  // Resolved before the switch, so every chip handled here needs a trading account, including
  // those that use only the selected order.
  auto ctx = kt::trading_resolve_context(s, panel.account, panel.symbol);
  if (!ctx) return trading_panel_status(app, id, "Не выбран торговый счёт", false);
  TradingPanelInput& in = trading_panel_input(app, id);
  using K = Hit::Kind;
  // Which chip: a double click on it is one gesture.
  const uint64_t control = trading_chip_control(hit);
  switch (hit.kind) {
    case K::OrderButton: {
      const tr::OrderSide side = hit.side == 0 ? tr::OrderSide::Buy : tr::OrderSide::Sell;
      const bool buy = side == tr::OrderSide::Buy;
      // Row 0 is the market order: it needs a volume but no price, and it goes out as Ioc whatever
      // time in force the panel has set.
      if (hit.row == 0) {
        auto volume = typed(in.volume_text);
        if (!volume) return trading_panel_status(app, id, "Укажите объём", false);
        tr::OrderRequest r;
        r.account = ctx->account;
        r.connection_id = ctx->connection_id;
        r.symbol = panel.symbol;
        r.quantity = *volume;
        r.side = side;
        r.reduce_only = eff.reduce_only;
        r.tif = tr::TimeInForce::Ioc;
        r.kind = tr::OrderKind::Market;
        trade_entry_start(app, id, control, kt::order_actions::Place{std::move(r)});
        return;
      }
      // Row 3 uses the typed price, so it works without a depth snapshot. Rows 1 and 2 take theirs
      // from the quotes below.
      if (hit.row == 3) {
        auto price = typed(in.price_text);
        if (!price) return trading_panel_status(app, id, "Укажите цену", false);
        return place_at(app, panel, control, *ctx, side, *price, eff.reduce_only);
      }
      const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, panel.symbol, ctx->connection_id);
      // Row 1 takes the opposite quote, row 2 joins the own side.
      const bool asks = (hit.row == 1) == buy;
      // Traced for both sides: a buy takes asks in row 1 and bids in row 2, a sell takes bids in
      // row 1 and asks in row 2. The first level of the chosen side gives the price, and an empty
      // side is reported instead of being read.
      const auto& levels = asks ? depth.asks : depth.bids;
      if (levels.empty()) return trading_panel_status(app, id, "Нет стакана для этой заявки", false);
      return place_at(app, panel, control, *ctx, side, levels.front().first, eff.reduce_only);
    }
    case K::CancelSide:
      trade_entry_start(app, id, control,
                        kt::order_actions::CancelSide{ctx->account, ctx->connection_id, panel.symbol,
                                                      hit.side == 0 ? tr::OrderSide::Buy : tr::OrderSide::Sell});
      return;
    case K::CancelAll: {
      auto a = kt::trading_cancel_all_action(s, panel);
      // The builder may return no action; its statuses are delivered first so that the panel can
      // show why.
      deliver_statuses(app);
      if (a) trade_entry_start(app, id, control, std::move(*a));
      return;
    }
    case K::ClosePosition:
    case K::ReversePosition: {
      auto a = hit.kind == K::ClosePosition ? kt::trading_close_position_action(s, panel)
                                            : kt::trading_reverse_position_action(s, panel);
      deliver_statuses(app);
      if (a) trade_entry_start(app, id, control, std::move(*a));
      return;
    }
    case K::CancelSelected: {
      const auto pick = s.pending_modify;
      if (!pick) return trading_panel_status(app, id, "Заявка не выбрана", false);
      // Goes straight to app_submit_order, so neither the form, the panel's lock nor the
      // repeated-press filter applies to this chip.
      return app_submit_order(app, id, kt::order_actions::Cancel{*pick});
    }
    case K::ModifySelected: {
      const auto pick = s.pending_modify;
      if (!pick) return trading_panel_status(app, id, "Заявка не выбрана", false);
      auto price = typed(in.price_text);
      if (!price) return trading_panel_status(app, id, "Укажите цену", false);
      auto volume = typed(in.volume_text);
      if (!volume) return trading_panel_status(app, id, "Укажите объём", false);
      // The selection is an id and not a pointer, so the order is looked up at the press; it may
      // have left the book since it was picked.
      const tr::Order* o = tr::book_find_order(s.book, *pick);
      if (!o) return;
      if (o->kind != tr::OrderKind::Limit)
        return trading_panel_status(app, id, "Изменить можно только лимитную заявку", false);
      trade_entry_start(app, id, control, kt::order_actions::Modify{*price, *volume, *pick});
      return;
    }
    default: (void)snap; return;
  }
}

}  // namespace

namespace {

// A trading panel as it is drawn: its effective settings, trading snapshot and layout.
struct ShownTrading {
  settings::TradingPanelSettings eff;
  kt::TradingPanelRef panel;
  kt::PanelTradingSnapshot snap;
  tl::TradingPanelLayout layout;
};

// Gathers what drawing and hit testing need from one panel. Panel and settings are copied under
// two separate short locks and the rest is computed without them. Empty when the panel is not a
// Trading panel, a lock is poisoned or no layout can be made for the content rectangle.
std::optional<ShownTrading> shown_trading(App& app, uint64_t panel_id, const render::Rect& content) {
  auto panel_state = [&]() -> std::optional<model::PanelState> {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || p->kind != PanelKind::Trading) return std::nullopt;
    // Copied, because the pointer is good only while the lock is held.
    return *p;
  }();
  if (!panel_state) return std::nullopt;
  std::optional<settings::Settings> st;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return std::nullopt;
    st = *s;
  }
  const settings::TradingPanelSettings eff = model::effective_trading_settings(*panel_state, *st);
  const kt::TradingPanelRef panel = ref_of(*panel_state);
  kt::PanelTradingSnapshot snap = kt::panel_trading_snapshot(state(app), panel, panel.symbol);
  const auto metrics = tl::trading_panel_metrics(eff.style, content.w);
  // Takes its order count from the snapshot above, so order row i in the layout and snap.orders[i]
  // belong together.
  auto layout = tl::trading_panel_layout(content, metrics, snap.order_count);
  if (!layout) return std::nullopt;
  return ShownTrading{eff, panel, std::move(snap), std::move(*layout)};
}

}  // namespace

std::vector<a11y::LabelItem> trading_panel_a11y_items(App& app, uint64_t panel_id, const render::Rect& content) {
  std::vector<a11y::LabelItem> out;
  const auto shown = shown_trading(app, panel_id, content);
  if (!shown) return out;
  const tl::TradingPanelLayout& l = shown->layout;
  const auto add = [&](std::string label, const render::Rect& r) {
    // Controls that the layout gave no area are left out, so no label points at something that is
    // not there.
    if (r.w > 0 && r.h > 0) out.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  };
  // The names the panel draws beside or on each control.
  add("Поле «Объём»", l.volume_field);
  add("Объём −", l.volume_minus);
  add("Объём +", l.volume_plus);
  add("Поле «Цена»", l.price_field);
  add("Цена −", l.price_minus);
  add("Цена +", l.price_plus);
  add("Только уменьшение", l.reduce_only_button);
  add("Замок", l.lock_button);
  // Row and side index the labels and the rectangles alike, with the same meaning as in
  // run_order_action: four rows, side 0 for buy and 1 for sell.
  for (size_t r = 0; r < 4; ++r)
    for (size_t side = 0; side < 2; ++side) add(tl::kOrderButtonLabels[r][side], l.order_buttons[r][side]);
  add("Отм. покупки", l.cancel_buys);
  add("Отм. продажи", l.cancel_sells);
  add("Отменить всё", l.cancel_all);
  add("Защита", l.protection_button);
  add("Закрыть позицию", l.close_position);
  add("Развернуть", l.reverse_position);
  add("Снять выбранную", l.cancel_selected);
  add("Заменить выбранную", l.modify_selected);
  // Names the mode in force now, not the one a press would switch to.
  add(one_click(app) ? "Торговля в один клик" : "Спрашивать подтверждение", l.confirm_mode_button);
  // Bounded by both lists, as there may be fewer row rectangles than orders or the reverse.
  for (size_t i = 0; i < l.order_rows.size() && i < shown->snap.orders.size(); ++i)
    add(fmt::format("Заявка #{}", shown->snap.orders[i].local_id), l.order_rows[i]);
  add(kt::money_limit_line(shown->snap), l.info_box);
  if (auto it = app.trading_ui.panels.find(panel_id); it != app.trading_ui.panels.end() && !it->second.status.empty())
    add("Состояние: " + it->second.status, l.status_line);
  return out;
}

// Handles a press inside the panel's content. The layout is computed anew from the same rectangle
// instead of being kept from the last drawing. False means that no control was hit and the press
// is free for others; once one is hit the result is true, even if the action is then refused.
bool trading_panel_press(App& app, uint64_t panel_id, const render::Rect& content, float x, float y) {
  auto shown = shown_trading(app, panel_id, content);
  if (!shown) return false;
  const settings::TradingPanelSettings& eff = shown->eff;
  const kt::TradingPanelRef& panel = shown->panel;
  const kt::PanelTradingSnapshot& snap = shown->snap;
  // Only the layout is moved out; the references above point to other members and stay valid.
  const std::optional<tl::TradingPanelLayout> layout = std::move(shown->layout);
  const Hit hit = tl::trading_panel_hit(*layout, x, y);
  if (hit.kind == Hit::Kind::None) return false;
  app.trading_ui.active_trading_panel = panel_id;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) {
      request_redraw_all_windows(app);
      // Without readable settings the control does nothing, but the press still counts as handled
      // and the panel has already become the active one.
      return true;
    }
  }
  using K = Hit::Kind;
  TradingPanelInput& in = trading_panel_input(app, panel_id);
  // Setting buttons edit this copy of the effective settings, and write_panel_settings stores the
  // whole copy on the panel, not just the changed field.
  settings::TradingPanelSettings changed = eff;
  bool write = false;
  switch (hit.kind) {
    case K::VolumeField: app.trading_ui.input_focus = 0; break;
    case K::PriceField: app.trading_ui.input_focus = 1; break;
    case K::VolumeMinus:
    case K::VolumePlus: volume_step(app, panel_id, snap, panel.symbol, hit.kind == K::VolumePlus ? 1 : -1); break;
    case K::PriceMinus:
    case K::PricePlus:
      // With no resolved account the depth is asked for connection 0.
      price_step(app, panel_id, snap, kt::market_depth_snapshot(state(app), panel.symbol, snap.context ? snap.context->connection_id : 0),
                 hit.kind == K::PricePlus ? 1 : -1);
      break;
    case K::TifButton:
      // Cycles Gtc, Ioc, Day and back to Gtc; any other value also goes to Gtc.
      changed.tif = eff.tif == tr::TimeInForce::Gtc   ? tr::TimeInForce::Ioc
                    : eff.tif == tr::TimeInForce::Ioc ? tr::TimeInForce::Day
                                                      : tr::TimeInForce::Gtc;
      write = true;
      break;
    case K::ReduceOnlyButton:
      changed.reduce_only = !eff.reduce_only;
      write = true;
      break;
    case K::ProtectionButton:
      changed.protection.enabled = !eff.protection.enabled;
      write = true;
      break;
    case K::TemplateButton:
      // Steps to the next template and wraps round: with three templates, 2 goes to 0. The test
      // for an empty list prevents a remainder by zero.
      if (!eff.protection.templates.empty())
        changed.protection.active = (eff.protection.active + 1) % eff.protection.templates.size();
      write = true;
      break;
    case K::LockButton:
      // The lock lives in the panel's input state and not in its settings, so write stays false
      // and nothing is saved. trade_confirm_open is where it takes effect.
      in.locked = !in.locked;
      trading_panel_status(app, panel_id, in.locked ? "Замок включён" : "Замок снят", true);
      break;
    case K::ConfirmModeButton: trading_settings_save(app); break;
    case K::OrderRow:
      // The selection is kept in the shared trading state, so all panels have one between them,
      // and the cancel and modify chips read it from there. A row beyond the snapshot's orders
      // clears it.
      if (hit.index < snap.orders.size())
        state(app).pending_modify = snap.orders[hit.index].local_id;
      else
        state(app).pending_modify.reset();
      break;
    default: run_order_action(app, panel, eff, snap, hit); break;
  }
  // Saved once after the switch, and only for buttons that change stored panel settings.
  if (write) write_panel_settings(app, panel_id, changed);
  request_redraw_all_windows(app);
  return true;
}

}  // namespace korvid::ui::app
