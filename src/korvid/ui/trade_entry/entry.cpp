/*
 * Turns gestures in the trading panels into orders. A gesture enters through trade_entry_start,
 * which drops repeats, and goes to trade_confirm_open, which checks it and then either submits it
 * at once or stores it as the pending order behind a confirmation window. Confirming sends the
 * stored action; cancelling or losing the form's panel drops it. TradingUi carries the pending
 * order, the per-panel input and the press times between calls, and most functions need its
 * trading state to be set. Workspace and settings locks are held for short blocks only, and order
 * outcomes return as queued statuses.
 */
#include "korvid/ui/trade_entry/entry.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/util/clock.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"
#include "korvid/trading/trading_state.h"

namespace korvid::ui::trade_entry {

namespace tr = core::trading;
namespace kt = korvid::trading;
using model::PanelKind;

namespace {

spdlog::logger& lg() { return log::get("korvid::ui::render::app::trading"); }
spdlog::logger& confirm_lg() { return log::get("korvid::ui::render::app::trade_confirm"); }

// The kinds an order may start from; trade_confirm_open turns away every other kind.
bool trading_kind(PanelKind k) { return k == PanelKind::Dom || k == PanelKind::BubbleDom || k == PanelKind::Trading; }

kt::TradingPanelRef ref_of(const model::PanelState& p) {
  return kt::TradingPanelRef{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
}

}  // namespace

// The open form: the first kind-19 panel whose window has an OS window.
std::optional<std::pair<uint64_t, uint64_t>> trade_confirm_panel_find(UiContext& ui) {
  // Ids are collected under the lock and looked up after it is released, so the window lookup
  // never runs with the workspace locked.
  std::vector<std::pair<uint64_t, uint64_t>> found;  // (window id, panel id)
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    for (const auto& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == PanelKind::OrderConfirm) found.emplace_back(w.id, id);
  }
  // The first number changes meaning here: the list holds workspace window ids, the result holds
  // an OS window id. A form whose window has no OS window yet is passed over.
  for (const auto& [wid, pid] : found)
    if (auto os = ui.window_lookup().os_window_of(wid)) return std::make_pair(*os, pid);
  return std::nullopt;
}

std::vector<kt::TradingPanelRef> trading_panel_refs(UiContext& ui) {
  std::vector<kt::TradingPanelRef> out;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return out;
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels)
      if (trading_kind(p.kind)) out.push_back(ref_of(p));
  return out;
}

// Any kind of panel is returned; a caller that needs a trading kind checks it itself.
std::optional<kt::TradingPanelRef> trading_panel_ref(UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p) return std::nullopt;
  return ref_of(*p);
}

// Indexing adds a blank entry for a panel not seen before. Code that only wants to look uses find
// on the map instead.
TradingPanelInput& trading_panel_input(TradingUi& t, uint64_t panel_id) { return t.panels[panel_id]; }

void trading_panel_status(TradingUi& t, uint64_t panel_id, std::string text, bool ok, bool warns) {
  TradingPanelInput& in = trading_panel_input(t, panel_id);
  // Text and both flags are replaced together, so a panel shows only its latest status.
  in.status = std::move(text);
  in.status_ok = ok;
  in.status_warns = warns;
}

namespace {
// Without a UiContext the statuses still reach the panels' input, but no bubble DOM notice is
// raised. The result tells whether anything was taken.
bool take_statuses(UiContext* ui, TradingUi& t) {
  auto& list = t.state->statuses;
  if (list.empty()) return false;
  for (auto& st : list) {
    // A bubble DOM has no status line: its notice shows what became of its orders.
    if (ui)
      if (auto p = panel_copy(*ui, st.panel_id); p && p->kind == PanelKind::BubbleDom)
        kit::panel_notice_set_flagged(ui->dock_views(), st.panel_id, st.text, st.ok, ui->time_source());
    // Must follow the notice, since the text is moved away here. With two statuses for one panel
    // the later one stays.
    trading_panel_status(t, st.panel_id, std::move(st.text), st.ok, st.warns);
  }
  // The texts have been moved out, so the entries must not be met again on the next call.
  list.clear();
  return true;
}
}  // namespace

bool trade_entry_take_statuses(TradingUi& t) { return take_statuses(nullptr, t); }
bool trade_entry_take_statuses(UiContext& ui, TradingUi& t) { return take_statuses(&ui, t); }

kt::PanelTradingSnapshot app_panel_trading_snapshot(UiContext& ui, TradingUi& t, uint64_t panel_id) {
  auto ref = trading_panel_ref(ui, panel_id);
  // A panel that has gone gives an empty snapshot, which callers see as one without orders.
  if (!ref) return {};
  return kt::panel_trading_snapshot(*t.state, *ref, ref->symbol);
}

// ---- confirmation form ----

void app_submit_order(UiContext& ui, TradingUi& t, uint64_t panel_id, kt::OrderAction action) {
  kt::trading_submit_order(*t.state, panel_id, trading_panel_ref(ui, panel_id), std::move(action),
                           ui.tick_unix_seconds());
  // Drained at once, so that whatever the submit queued shows on the panel without waiting for the
  // next regular pass.
  trade_entry_take_statuses(ui, t);
}

bool trading_one_click(UiContext& ui) {
  auto s = ui.shared_handles().settings->read();
  // A poisoned lock counts as not one-click, so in doubt the order goes through the form.
  return !s.poisoned() && s->trading.confirm == settings::ConfirmMode::OneClick;
}

namespace {

void refuse(TradingUi& t, uint64_t panel_id, std::string text) {
  // Logged before the text is moved into the panel's status.
  confirm_lg().info("trade confirm: refused (panel {}): {}", panel_id, text);
  trading_panel_status(t, panel_id, std::move(text), false);
}

// The request the book would check for a new order or for the replacement of a modify; none
// for the cancels and for a modify of an order the book does not hold.
std::optional<std::string> pending_stale_text(const kt::TradingState& s, const PendingOrder& p, uint64_t now_s) {
  // trade_confirm_open fills the symbol only when there is a request to check, so a cancel has no
  // stale-market line.
  if (p.symbol.empty()) return std::nullopt;
  return kt::market_stale_warning(s, p.symbol, now_s);
}

std::optional<tr::OrderRequest> checked_request(kt::TradingState& s, const kt::OrderAction& action) {
  if (const auto* p = std::get_if<kt::order_actions::Place>(&action)) return p->request;
  const auto* m = std::get_if<kt::order_actions::Modify>(&action);
  if (!m) return std::nullopt;
  // A modify carries just an id, a price and a quantity; everything else in the request comes from
  // the order the book holds.
  const tr::Order* o = tr::book_find_order(s.book, m->local_id);
  if (!o) return std::nullopt;
  return tr::book_replacement_request(*o, m->price, m->quantity);
}

// A quantity off the instrument's step: an exchange would send it rounded (or refuse it) while
// the form shows it unrounded, and the demo must refuse what a real account refuses. The
// refusal names the step.
std::optional<std::string> quantity_step_refusal(const tr::OrderRequest& r, uint8_t decimals) {
  // Writes the quantity at the instrument's decimals and again at eight or more; equal texts mean
  // that nothing was rounded away. With 2 decimals, 1.255 keeps its third digit only in the longer
  // text.
  if (tr::format_number_fixed(r.quantity, decimals) == tr::format_number_fixed(r.quantity, std::max<uint8_t>(decimals, 8)))
    return std::nullopt;
  // The decimals become an int before the minus, so 3 gives 10 to the power -3 and the text names
  // a step of 0.001.
  return fmt::format("объём не кратен шагу объёма {}", tr::format_number_fixed(std::pow(10.0, -decimals), decimals));
}

// The book's order check and the risk guard before anything is shown or sent. The grid check
// always runs: a venue that rounds a price or a lot count would send something else than the
// form showed. A refusal is journaled as the book journals one.
bool checked_before_shown(UiContext& ui, TradingUi& t, uint64_t panel_id, const kt::OrderAction& action) {
  auto& s = *t.state;
  // Has to come before checked_request, which gives none for an unknown order as well; the modify
  // would then pass below as if it were a cancel.
  if (const auto* m = std::get_if<kt::order_actions::Modify>(&action); m && !tr::book_find_order(s.book, m->local_id)) {
    refuse(t, panel_id, "Заявка не найдена");
    return false;
  }
  auto request = checked_request(s, action);
  // Cancels have no request and pass without limit checks.
  if (!request) return true;
  {
    // Limits are refreshed from the current settings before they are read below. The block
    // releases the settings lock before the checks start, and a poisoned lock leaves the earlier
    // limits in force.
    auto st = ui.shared_handles().settings->read();
    if (!st.poisoned()) kt::trading_refresh_limits(s, st->trading);
  }
  const tr::OrderRequest& r = *request;
  // A copy, so forcing the grid check does not change the book's own limits.
  tr::RiskLimits limits = s.book.limits;
  limits.tick_check = true;
  const kt::DepthSnapshot depth = kt::market_depth_snapshot(s, r.symbol, r.connection_id);
  const double held = tr::book_position_snapshot(s.book, {r.account, r.connection_id, r.symbol}).quantity;
  // One text goes to the journal and the other to the panel. The first check that refuses wins:
  // the book's, then the quantity step, then the risk guard, whose single text serves both.
  std::optional<std::string> english, shown;
  if (auto refused = tr::book_check_order(limits, r, depth, held)) {
    english = std::string(refused->english());
    shown = tr::order_check_text(refused->code);
  } else if (auto step = quantity_step_refusal(r, depth.qty_decimals)) {
    english = std::string(tr::order_check_reason(static_cast<unsigned>(tr::OrderCheckError::VolumeNotWholeLots)));
    shown = std::move(step);
  } else if (auto guard = tr::risk_guard_refusal(s.risk, r)) {
    english = shown = *guard;
  }
  if (!shown) return true;
  // The account's journal is opened before the record is written to it.
  kt::trading_journal_open(s, r.account, r.connection_id, ui.tick_unix_seconds());
  tr::book_journal_write(s.book, tr::journal_events::RiskRecord{ui.tick_unix_seconds(), r.account, r.connection_id,
                                                                  r.symbol, r.side, r.quantity, *english});
  refuse(t, panel_id, *shown);
  return false;
}

}  // namespace

// True means the order was handed to submission or is waiting in the form; false means nothing was
// started. Most refusals leave a reason on the panel, but a missing panel, one of another kind and
// a poisoned workspace lock leave none.
bool trade_confirm_open(UiContext& ui, TradingUi& t, uint64_t panel_id, kt::OrderAction action) {
  auto& s = *t.state;
  auto panel = trading_panel_ref(ui, panel_id);
  if (!panel || !trading_kind(static_cast<PanelKind>(panel->kind))) return false;
  auto ctx = kt::trading_resolve_context(s, panel->account, panel->symbol);
  if (!ctx) {
    refuse(t, panel_id, "Не выбран торговый счёт");
    return false;
  }
  // The general text stands unless the connection is a Binance one with a more exact reason: the
  // spot market first, then missing keys.
  if (!ctx->can_trade) {
    auto c = kt::connection_settings_of(s, ctx->connection_id);
    std::string text = "Не выбран торговый счёт";
    if (c && c->kind == settings::ConnectionKind::Binance) {
      if (c->market == settings::ConnectionMarket::Spot)
        text = "Спот не входит в этот шаг — только фьючерсы USDT-M";
      else if (utf8::trim(c->api_key).empty() || utf8::trim(c->api_secret).empty())
        text = "Введите ключи Binance в настройках подключения";
    }
    refuse(t, panel_id, std::move(text));
    return false;
  }
  // Uses find, so asking about the lock does not create input for the panel.
  if (auto it = t.panels.find(panel_id); it != t.panels.end() && it->second.locked) {
    refuse(t, panel_id, "Замок включён");
    return false;
  }
  // The form shows, and the book keeps, the time in force the venue is sent.
  if (auto* place = std::get_if<kt::order_actions::Place>(&action))
    if (auto c = kt::connection_settings_of(s, place->request.connection_id); c && c->kind == settings::ConnectionKind::Quik)
      place->request.tif = adapters::quik::quik_time_in_force(place->request.kind, place->request.tif);
  // Comes after the time in force is settled, so the checks see the request that will be sent, and
  // before the one-click branch, so that orders without a form are checked too.
  if (!checked_before_shown(ui, t, panel_id, action)) return false;
  if (trading_one_click(ui)) {
    app_submit_order(ui, t, panel_id, std::move(action));
    // The gesture counts as done even if the submission is refused later; that outcome arrives as
    // a status.
    return true;
  }

  PendingOrder p;
  p.title = kt::order_action_title(action);
  if (auto acc = kt::order_action_account(s, action))
    if (auto c = kt::connection_settings_of(s, acc->second)) {
      p.venue_line = kt::order_venue_line(*c, acc->first);
      p.real_account_notice = kt::real_account_notice(*c);
    }
  // Only an order that may open a position shows protection; reduce-only orders, modifies and
  // cancels leave the text empty.
  if (const auto* place = std::get_if<kt::order_actions::Place>(&action); place && !place->request.reduce_only) {
    if (auto spec = kt::protection_spec_for_panel(*panel))
      p.protection_text = kt::order_protection_text(
          *spec, place->request, kt::market_depth_snapshot(s, place->request.symbol, place->request.connection_id));
  }
  // For a cancel the symbol stays empty, which pending_stale_text relies on.
  if (auto request = checked_request(s, action)) {
    p.symbol = request->symbol;
    p.price_decimals = kt::market_depth_snapshot(s, request->symbol, request->connection_id).price_decimals;
  }
  p.stale_text = pending_stale_text(s, p, ui.tick_unix_seconds());
  p.one_click = trading_one_click(ui);
  p.origin_panel = panel_id;
  // Moved only now, since the title, account, protection and request above were all read from the
  // action.
  p.action = std::move(action);
  // Each form gets its own number, so two orders with identical contents can still be told apart.
  p.revision = ++t.revisions;

  // One form exists at a time: a new order takes over the open window, and confirm_panel stays as
  // it was.
  if (t.pending_order) {
    if (auto form = trade_confirm_panel_find(ui)) {
      // The replacement reaches the screen even when it looks like the order it replaces.
      t.raise_window(form->first);
      t.pending_order = std::move(p);
      return true;
    }
    // The order was still pending but its window cannot be found, so it is dropped and a fresh
    // window is built below.
    t.pending_order.reset();
  }
  // Declared outside the block because the id is needed after the write lock is released.
  uint64_t id = 0;
  {
    auto ws = ui.shared_handles().workspace->write();
    if (ws.poisoned()) {
      confirm_lg().warn("trade confirm: workspace lock poisoned");
      return false;
    }
    id = ws->take_panel_id();
    model::WindowState w;
    w.child = true;
    // The map entry and the dock leaf must carry the same id, because leaf lookups go from the
    // dock to the map by it.
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(id, PanelKind::OrderConfirm));
    w.dock = model::DockNode::leaf(id);
    model::window_snapshot_dock(w);
    ws->add_window("Подтверждение заявки", std::move(w));
  }
  // Set only once the window is in the workspace. close_form and trading_panel_gone recognise the
  // form by this id.
  t.confirm_panel = id;
  t.pending_order = std::move(p);
  ui.redraw_all();
  confirm_lg().info("trade confirm: window opened (panel {})", id);
  return true;
}

namespace {
void close_form(UiContext& ui, TradingUi& t) {
  // Callers take the pending order out first, so closing the form's panel has nothing left to
  // drop.
  if (auto form = trade_confirm_panel_find(ui)) ui.close_panel(t.confirm_panel, form->first);
  ui.redraw_all();
}
}  // namespace

bool trade_entry_start(UiContext& ui, TradingUi& t, uint64_t panel_id, uint64_t control, kt::OrderAction action) {
  // A held key's repeats are not new gestures.
  if (t.key_repeat) return false;
  // Press times are kept in milliseconds of the system clock, which can be set back.
  const uint64_t now = unix_millis(ui.time_source().system_now());
  // Keyed by panel and control, so a quick press on another control or panel is not taken for a
  // repeat.
  const auto key = std::make_pair(panel_id, control);
  // The first comparison guards the unsigned subtraction: with a stored 5000 and a clock now at
  // 4000 the difference would wrap to a huge number. A clock that went back counts as a new press.
  if (auto it = t.started_ms.find(key);
      it != t.started_ms.end() && now >= it->second && now - it->second < kRepeatedPressMs) {
    lg().info("trade entry: repeated press ignored (panel {})", panel_id);
    return false;
  }
  // A refused start records no time, so the user may correct the entry and press again at once.
  if (!trade_confirm_open(ui, t, panel_id, std::move(action))) return false;
  t.started_ms[key] = now;
  return true;
}

bool trade_confirm_stale_step(TradingUi& t, uint64_t now_s) {
  if (!t.pending_order || !t.state) return false;
  auto text = pending_stale_text(*t.state, *t.pending_order, now_s);
  // The result is true only when the warning appeared, vanished or changed its wording, so the
  // caller can tell when the form needs drawing again.
  if (text == t.pending_order->stale_text) return false;
  t.pending_order->stale_text = std::move(text);
  return true;
}

void trade_form_confirm(UiContext& ui, TradingUi& t) {
  // Taken out before anything else runs, so a second confirm finds nothing and one form sends at
  // most one order.
  auto p = std::exchange(t.pending_order, std::nullopt);
  if (!p) return;
  t.drawn.reset();
  close_form(ui, t);
  // Goes straight to submission; passing through trade_confirm_open again would put up another
  // form.
  app_submit_order(ui, t, p->origin_panel, std::move(p->action));
}

void trade_form_cancel(UiContext& ui, TradingUi& t) {
  auto p = std::exchange(t.pending_order, std::nullopt);
  if (!p) return;
  t.drawn.reset();
  close_form(ui, t);
}

void trading_panel_gone(TradingUi& t, uint64_t panel_id) {
  t.panels.erase(panel_id);
  t.views.erase(panel_id);
  if (t.active_trading_panel == panel_id) t.active_trading_panel.reset();
  // Losing the form's panel acts as a cancel. Losing the panel the order came from leaves the form
  // and its order in place.
  if (t.pending_order && t.confirm_panel == panel_id) t.pending_order.reset();
}

void trading_settings_save(UiContext& ui) {
  {
    // The guard ends with the block, so the settings are saved with the lock released.
    auto w = ui.shared_handles().settings->write();
    if (w.poisoned()) return;
    auto& c = w->trading.confirm;
    // Despite the name this switches the mode before saving: one-click becomes always, and any
    // other value becomes one-click. A failed save is logged and the switched mode stays in
    // memory.
    c = c == settings::ConfirmMode::OneClick ? settings::ConfirmMode::Always : settings::ConfirmMode::OneClick;
  }
  if (Status st = ui.save_settings(); !st) lg().warn("trading: settings save failed: {}", st.error().message);
}

void trading_settings_set_field(UiContext& ui, const std::string& symbol, double v) {
  // Written as a negated test so that NaN is turned away along with zero, negatives and infinity.
  if (!(std::isfinite(v) && v > 0) || utf8::trim(symbol).empty()) return;
  {
    auto w = ui.shared_handles().settings->write();
    if (w.poisoned()) return;
    // The key is the symbol as given, not trimmed, and trading_default_volume looks it up by the
    // same exact text.
    w->trading.volumes[symbol] = v;
  }
  if (Status st = ui.save_settings(); !st) lg().warn("trading: settings save failed: {}", st.error().message);
}

double trading_default_volume(const settings::TradingSettings& t, const std::string& symbol) {
  double v = t.volume;
  // The symbol's own entry replaces the general volume before the validity test. With a general 5
  // and an entry of 0 the result is 1.0, not 5.
  if (auto it = t.volumes.find(symbol); it != t.volumes.end()) v = it->second;
  return std::isfinite(v) && v > 0 ? v : 1.0;
}

std::optional<uint64_t> window_trading_panel(UiContext& ui, const TradingUi& t, uint64_t os_id) {
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid) return std::nullopt;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  // The active panel wins only if it is a trading panel of this very window; it may belong to
  // another.
  if (auto a = t.active_trading_panel) {
    const model::PanelState* p = model::panel_by_id(w->panels, *a);
    if (p && p->kind == PanelKind::Trading) return *a;
  }
  std::optional<uint64_t> only;
  for (const auto& [id, p] : w->panels) {
    if (p.kind != PanelKind::Trading) continue;
    // Two trading panels leave the choice open, so none is given rather than the first.
    if (only) return std::nullopt;
    only = id;
  }
  return only;
}

namespace {

std::string_view source_name(PanelKind k) {
  // Every kind other than the chart and the bubble DOM gets the plain DOM's name.
  return k == PanelKind::Chart ? "График" : k == PanelKind::BubbleDom ? "Пузырьковый стакан" : "Стакан";
}

std::string context_label(const std::optional<kt::OrderContext>& c) { return c ? c->label : std::string("—"); }

// The trading panel (its account choice and symbol) trades the source's account.
bool trades_account_of(kt::TradingState& s, const model::PanelState& source,
                       const std::optional<settings::AccountRef>& account, const std::string& symbol) {
  // A source without an account of its own accepts any trading panel, and equal choices need no
  // resolving.
  if (!source.account || account == source.account) return true;
  auto from = kt::trading_resolve_context(s, source.account, source.symbol);
  auto to = kt::trading_resolve_context(s, account, symbol);
  // A trading panel without its own account trades the active connection's: the same one counts as equal.
  return from && to && from->connection_id == to->connection_id && from->account == to->account;
}

// The few fields the account comparison needs, copied so that it can run after the workspace lock
// is released.
struct TradingPanelSeen {
  uint64_t id = 0;
  std::optional<settings::AccountRef> account;
  std::string symbol;
};

}  // namespace

bool trade_accounts_differ(UiContext& ui, TradingUi& t, const model::PanelState& source, uint64_t trading_panel_id) {
  auto target = panel_copy(ui, trading_panel_id);
  // A missing target gives false as well: true means only that the accounts differ and the notice
  // has been shown, so the caller must place nothing.
  if (!target || trades_account_of(*t.state, source, target->account, target->symbol)) return false;
  auto& s = *t.state;
  const auto from = kt::trading_resolve_context(s, source.account, source.symbol);
  const auto to = kt::trading_resolve_context(s, target->account, target->symbol);
  ui.show_notice("Заявка не выставлена: у панелей разные счета",
                 {fmt::format("{}: {}", source_name(source.kind), context_label(from)),
                  fmt::format("Трейдер: {}", context_label(to))},
                 6000);
  lg().info("trade entry: panel {} on another account than trading panel {}; nothing placed", source.id,
            trading_panel_id);
  return true;
}

std::optional<uint64_t> source_trading_panel(UiContext& ui, TradingUi& t, const model::PanelState& source,
                                             uint64_t os_id) {
  // The focus trading panel and the window's come first; then every trading panel of the
  // workspace, windows in order, panels in map order.
  std::optional<uint64_t> focus = t.active_trading_panel, own = window_trading_panel(ui, t, os_id);
  // window_trading_panel has already released its own read lock, so the one taken below is not
  // nested in it.
  std::vector<TradingPanelSeen> all;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    for (const auto& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == PanelKind::Trading) all.push_back({id, p.account, p.symbol});
  }
  // Null for an empty id and for a panel that is no longer a trading one. The pointers lead into
  // the list above, which must not grow from here on.
  const auto seen = [&](std::optional<uint64_t> id) -> const TradingPanelSeen* {
    for (const auto& p : all)
      if (id && p.id == *id) return &p;
    return nullptr;
  };
  // The preferred panels appear again further down; that does no harm, because the first match
  // ends the search. If the focus panel trades account B and the window's panel account A, a
  // source on A gets the window's panel.
  std::vector<const TradingPanelSeen*> order{seen(focus), seen(own)};
  for (const auto& p : all) order.push_back(&p);
  for (const TradingPanelSeen* p : order)
    if (p && trades_account_of(*t.state, source, p->account, p->symbol)) return p->id;
  // One on another account: the caller's check says the two accounts differ.
  for (const TradingPanelSeen* p : {order[0], order[1]})
    if (p) return p->id;
  // Reached when neither a focus nor a window panel exists and no other panel trades the source's
  // account.
  return std::nullopt;
}

void no_trading_panel_notice(UiContext& ui, TradingUi& t, const model::PanelState& source, std::string_view gesture) {
  // Resolved from the source, so the notice names the account a trading panel is needed for, or a
  // dash when there is none.
  const auto ctx = kt::trading_resolve_context(*t.state, source.account, source.symbol);
  ui.show_notice(fmt::format("{}: нет торговой панели на этом счёте", gesture),
                 {fmt::format("{}: {}", source_name(source.kind), context_label(ctx)),
                  "Откройте «Трейдер» на этом счёте: «Торговый модуль» в меню панели или «Трейдер» в меню «Window»"},
                 6000);
}

bool dom_move_picked_order(UiContext& ui, TradingUi& t, uint64_t panel_id, const std::string& /*symbol*/, uint32_t local_id,
                           double price, std::optional<uint64_t> control, ModifyRefusal refuse) {
  auto p = panel_copy(ui, panel_id);
  if (!p || !(p->kind == PanelKind::Dom || p->kind == PanelKind::BubbleDom || p->kind == PanelKind::Trading))
    return false;
  const kt::PanelTradingView v = app_panel_trading_snapshot(ui, t, panel_id);
  // The order must be among those this panel shows; otherwise false is returned and the pick
  // stays.
  auto it = std::find_if(v.orders.begin(), v.orders.end(), [&](const auto& o) { return o.local_id == local_id; });
  if (it == v.orders.end()) return false;
  // Cleared before the checks, so a refused move ends the pick too and the user has to pick the
  // order again.
  t.state->pending_modify.reset();
  // The parameter hides the file's own refuse function here; without a callback the text goes to
  // the panel's status line.
  auto say = [&](std::string_view text) {
    if (refuse) return refuse(ui, panel_id, text);
    trading_panel_status(t, panel_id, std::string(text), false);
  };
  if (it->kind != tr::OrderKind::Limit) {
    say("Изменить можно только лимитную заявку");
  } else if (!(std::isfinite(price) && price > 0)) {
    say("Укажите цену");
  } else if (const double remaining = std::max(it->quantity - it->filled, 0.0); !(remaining > 0)) {
    say("Заявка уже не активна");
  } else {
    // The modify asks for what is still open: an order for 10 with 4 filled moves as 6. Without a
    // given control the key comes from the order's id, so repeat detection works per order.
    trade_entry_start(ui, t, panel_id, control.value_or(trade_control::band_move(local_id)),
                      kt::order_actions::Modify{price, remaining, local_id});
  }
  // True means the gesture was used up, even when the move was refused.
  return true;
}

}  // namespace korvid::ui::trade_entry
