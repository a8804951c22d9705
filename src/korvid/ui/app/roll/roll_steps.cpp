#include "korvid/ui/app/roll/roll_steps.h"

#include "korvid/core/price.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/ui/panels/journal/panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "korvid/core/sections.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/frame/model_dump.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/workspace_queries.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/trading/trading_state.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

#include <fmt/format.h>

namespace korvid::ui::app {

namespace {
// The module completes the logger name: log_of("roll") writes under korvid::ui::render::app::roll.
spdlog::logger& log_of(const char* module) { return log::get(std::string("korvid::ui::render::app::") + module); }

// ---- defaults of the slots the App binds at start (a fixture keeps them) ----
using kit::UiContext;
using trade_entry::TradingUi;
void no_multiplier(UiContext&, TradingUi&, const std::string&, double) {}
// Serves both book_has_orders and book_has_open_orders. The false answer ends demo_fills_step at
// its first check.
bool no_orders(UiContext&, TradingUi&) { return false; }
std::optional<BookOrderView> no_order_by_venue(UiContext&, TradingUi&, const std::string&) { return std::nullopt; }
std::optional<BookOrderView> no_order_by_local(UiContext&, TradingUi&, uint32_t) { return std::nullopt; }
std::vector<RollVenueEvent> no_reply_events(UiContext&, TradingUi&, const QuikTransReply&) { return {}; }
std::vector<RollVenueEvent> no_state_events(UiContext&, TradingUi&, const QuikOrderState&, uint32_t, double) {
  return {};
}
// Keeps only the order's local id. The amount and the time are dropped, which costs nothing while
// apply_nothing is the slot that receives the event.
RollVenueEvent fee_as_is(UiContext&, TradingUi&, double, uint64_t, uint32_t local_id) {
  RollVenueEvent e;
  e.local_id = local_id;
  return e;
}
void apply_nothing(UiContext&, TradingUi&, const RollVenueEvent&) {}
std::optional<TradingContext> no_context(UiContext&, TradingUi&, const model::PanelState&) { return std::nullopt; }
std::vector<RollVenueEvent> no_sim(UiContext&, TradingUi&, const TradingContext&, const std::string&, uint64_t) {
  return {};
}
void no_journal(UiContext&, TradingUi&, const std::string&, uint64_t, uint64_t) {}
bool no_trading_pump(UiContext&, TradingUi&, DialogWindowsState&, uint64_t) { return false; }
bool no_pump(App&, uint64_t) { return false; }
// Takes the panel out of the pending writes although no file is written, so the entry does not
// stay there.
void no_write(App& app, uint64_t panel_id) { app.notes_room.pending.erase(panel_id); }
// An empty map is a success, not an error: load_symbol_price_notes then marks the symbol as loaded
// and logs no warning.
Result<std::map<uint64_t, PriceNoteEntry>> no_price_notes(App&, const std::string&) {
  return std::map<uint64_t, PriceNoteEntry>{};
}
// Zero objects also count as a success, so load_chart_drawings records the panel and does not ask
// again on the next tick.
Result<size_t> no_drawings(App&, uint64_t, const std::string&) { return size_t{0}; }
void no_check(App&) {}
// Scrolling belongs to input; what the roll knows of it is the auto-centre mark.
// Every panel with its id, copied under one read lock; empty on a poisoned lock.
std::vector<model::PanelState> panels_snapshot(App& app) {
  std::vector<model::PanelState> out;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return out;
  for (const auto& w : ws->windows) {
    // Whole panels are copied so that callers can run hooks on them after the workspace lock is
    // gone.
    for (const auto& [id, p] : w.panels) out.push_back(p);
  }
  return out;
}

// Shows a refusal where the order could have been entered: in the input of each panel that has its
// symbol and resolves to the same connection and account. Panels on the same symbol but another
// account stay as they are. The log gets the text even if no panel matches.
void raise_rejection(App& app, const BookOrderView& order, const std::string& reason) {
  const std::string text = quik_rejection_text(order.local_id, reason);
  log_of("trading").warn("trading: {}", text);
  for (const model::PanelState& p : panels_snapshot(app)) {
    if (p.symbol != order.symbol) continue;
    auto ctx = app.roll_hooks.trading_resolve_context(app, app.trading_ui, p);
    if (!ctx || ctx->connection != order.connection || ctx->account != order.account) continue;
    PanelRuntime& r = panel_runtime_new(app.panel_views, p.id, app.clock->system_now());
    // Replaces whatever the input held. The edited mark is cleared with it, because this text was
    // set by the program.
    r.input = text;
    r.input_edited = false;
  }
}
}  // namespace

// The steps call their hooks without a null check, so a slot they use must be filled here. The
// last three slots, for the journal and recentring, get working functions; those before them do
// nothing or answer with an empty result.
RollHooks default_roll_hooks() {
  RollHooks h;
  h.book_set_multiplier = no_multiplier;
  h.book_has_orders = no_orders;
  h.book_has_open_orders = no_orders;
  h.book_order_by_venue_id = no_order_by_venue;
  h.book_order_by_local_id = no_order_by_local;
  h.quik_trans_reply_events = no_reply_events;
  h.quik_order_state_events = no_state_events;
  h.fee_event = fee_as_is;
  h.book_apply_event = apply_nothing;
  h.trading_resolve_context = no_context;
  h.sim_venue_step = no_sim;
  h.trading_journal_open = no_journal;
  h.trading_pump = no_trading_pump;
  h.history_pump = no_pump;
  h.startup_data_check = no_check;
  h.notes_write_notebook = no_write;
  h.price_notes_load = no_price_notes;
  h.drawings_load = no_drawings;
  h.journal_fingerprint_of = journal_fingerprint_at;
  h.journal_load_into_view = journal_load_into_view;
  // The slot passes only the App and a panel id, so the lambda adds the two view collections from
  // that same App.
  h.recenter_panel = [](App& a, uint64_t id) { ui::app::recenter_panel(a, a.dom_views, a.bubble_views, id); };
  return h;
}

// ---- rules ----

std::optional<double> trade_fee(const QuikTradeFees& r) {
  double fee = (r.amounts[0] + r.amounts[1]) + r.amounts[2];
  // Written as !(fee > 0) so that NaN is refused along with zero and negative sums; isfinite then
  // refuses infinity. Amounts of 1.5, 0.25 and 0.25 give 2.0, while three zeros give no fee.
  if (!(fee > 0) || !std::isfinite(fee)) return std::nullopt;
  return fee;
}

std::string quik_rejection_text(uint32_t local_id, std::string_view reason) {
  std::string_view r = utf8::trim(reason);
  // A reason of nothing but blanks leaves out the colon as well. For order 7, the reason " limit "
  // ends the text in "7: limit", and a blank one ends it in "7".
  if (r.empty()) return fmt::format("QUIK отказал заявке {}", local_id);
  return fmt::format("QUIK отказал заявке {}: {}", local_id, r);
}

// Goes from the file's key to a price and back, so that the result has the form core::price_key
// gives. The marks and notes in the market are looked up by that form.
uint64_t price_note_key(uint64_t file_key) {
  return core::price_key(core::key_price(file_key));
}

// Turns the charts' retention in minutes into one depth in seconds, large enough for the longest.
// With {5, 120}, 5 is raised to 10 minutes (600) and 120 gives 7200, so the answer is 7200 or
// kMaxSecondBuckets, whichever is larger. An empty list gives kMaxSecondBuckets.
uint64_t ring_depth_for(const std::vector<uint32_t>& retention_minutes) {
  uint64_t depth = core::kMaxSecondBuckets;
  for (uint32_t r : retention_minutes) {
    // Zero means unlimited, and a single such chart decides for all, so the rest need not be
    // looked at.
    if (r == 0) return std::numeric_limits<uint64_t>::max();
    // Retention is held between 10 minutes and a day: 2000 counts as 1440, which is 86400 seconds.
    depth = std::max<uint64_t>(depth, uint64_t{std::clamp<uint32_t>(r, 10, 1440)} * 60);
  }
  return depth;
}


// ---- trading hand-off ----

bool apply_contract_multipliers(App& app) {
  // Symbols and values are collected first, so the book hook runs with the market store unlocked.
  std::vector<std::pair<std::string, double>> out;
  {
    auto m = app.handles.market_store->read();
    if (m.poisoned()) return false;
    for (const auto& [key, market] : m->markets) out.emplace_back(key.symbol, korvid::trading::market_point_value(market));
  }
  for (const auto& [sym, mult] : out) app.roll_hooks.book_set_multiplier(app, app.trading_ui, sym, mult);
  // Passing on the multipliers does not ask for a redraw by itself.
  return false;
}

// The bridge's replies and order states the core loop took in, as execution reports.
void take_order_feedback(App& app, std::vector<QuikExecReport>& out) {
  if (!app.handles.order_feedback) return;
  std::vector<korvid::core::OrderFeedback> list;
  {
    // The mutex covers only the taking of the list; the conversion below works on the local copy
    // and may move its strings out.
    std::lock_guard lock(app.handles.order_feedback->mutex);
    list = app.handles.order_feedback->list.take();
  }
  for (auto& f : list) {
    if (auto* r = std::get_if<korvid::core::FeedbackReply>(&f)) {
      out.push_back(QuikTransReply{r->order_num, std::move(r->trans_ref), static_cast<int32_t>(r->status),
                                   std::move(r->message), std::move(r->status_text), r->adapter_id, r->received});
    } else if (auto* st = std::get_if<korvid::core::FeedbackState>(&f)) {
      // A state that came without a price is passed on with price 0.
      out.push_back(QuikOrderState{st->order_num, st->has_price ? st->price : 0, static_cast<double>(st->filled),
                                   static_cast<double>(st->remaining), std::move(st->status_text), st->received,
                                   st->adapter_id});
    }
  }
}

bool drain_quik_exec_reports(App& app) {
  if (!app.handles.quik_exec_queue) return false;
  std::vector<QuikExecReport> reports;
  {
    std::lock_guard lock(app.handles.quik_exec_queue->mutex);
    // The swap empties the queue in one short step, so whoever fills it does not wait while the
    // reports are worked through.
    reports.swap(app.handles.quik_exec_queue->items);
  }
  // The feedback is added behind the queue's own reports, and the loop below keeps that order.
  take_order_feedback(app, reports);
  const RollHooks& h = app.roll_hooks;
  bool changed = false;
  // The book looks venue ids up as text, so the number is written out in decimal. The lookup is
  // made anew for each report and sees what earlier reports of the same pass changed.
  auto order_of = [&](uint64_t order_num) {
    return h.book_order_by_venue_id(app, app.trading_ui, std::to_string(order_num));
  };
  for (const QuikExecReport& report : reports) {
    if (const auto* r = std::get_if<QuikTransReply>(&report)) {
      for (const RollVenueEvent& e : h.quik_trans_reply_events(app, app.trading_ui, *r)) {
        std::optional<BookOrderView> rejected;
        // Fetched before the event is applied, so the copy holds the order as it stood until then.
        // raise_rejection needs its symbol, connection and account even if the event changes the
        // book.
        if (e.rejected && h.book_has_orders(app, app.trading_ui))
          rejected = h.book_order_by_local_id(app, app.trading_ui, e.local_id);
        h.book_apply_event(app, app.trading_ui, e);
        changed = true;
        if (rejected) raise_rejection(app, *rejected, e.reason);
      }
    } else if (const auto* s = std::get_if<QuikOrderState>(&report)) {
      auto order = order_of(s->order_num);
      // A state whose order number the book does not know has no local id to act on and is
      // skipped.
      if (!order) continue;
      // The hook gets the filled quantity the book has now beside the reported one, so it can
      // compare the two.
      for (const RollVenueEvent& e :
           h.quik_order_state_events(app, app.trading_ui, *s, order->local_id, order->filled)) {
        h.book_apply_event(app, app.trading_ui, e);
        changed = true;
      }
    } else if (const auto* f = std::get_if<QuikTradeFees>(&report)) {
      auto order = order_of(f->order_num);
      auto fee = trade_fee(*f);
      // A fee is booked only for a known order and a positive, finite sum; otherwise the report
      // changes nothing.
      if (!order || !fee) continue;
      h.book_apply_event(app, app.trading_ui, h.fee_event(app, app.trading_ui, *fee, f->time, order->local_id));
      changed = true;
    }
  }
  return changed;
}

void demo_fills_step(App& app) {
  const RollHooks& h = app.roll_hooks;
  // Without open orders there is nothing to fill, so the panel copy and the context lookups are
  // spared on a data wake.
  if (!h.book_has_open_orders(app, app.trading_ui)) return;
  std::set<std::pair<std::string, uint64_t>> seen;
  for (const model::PanelState& p : panels_snapshot(app)) {
    auto ctx = h.trading_resolve_context(app, app.trading_ui, p);
    // The demo venue is stepped once for a symbol and connection, however many panels show them.
    // Two panels on connection 1 with one symbol cause one step; a third on connection 2 causes
    // its own.
    if (!ctx || !seen.insert({p.symbol, ctx->connection}).second) continue;
    for (const RollVenueEvent& e : h.sim_venue_step(app, app.trading_ui, *ctx, p.symbol, app.now_unix_secs)) {
      if (h.book_has_orders(app, app.trading_ui) && e.names_order) {
        // The journal is opened before the event is applied, for the account and connection of the
        // order itself and not those of the panel's context.
        if (auto order = h.book_order_by_local_id(app, app.trading_ui, e.local_id))
          h.trading_journal_open(app, app.trading_ui, order->account, order->connection, app.now_unix_secs);
      }
      h.book_apply_event(app, app.trading_ui, e);
    }
  }
}

bool trading_pump_step(App& app) { return app.roll_hooks.trading_pump(app, app.trading_ui, app, app.now_unix_secs); }
bool history_pump_step(App& app) { return app.roll_hooks.history_pump(app, app.now_unix_secs); }

// ---- market and view upkeep ----

bool sample_book_rings(App& app) {
  auto m = app.handles.market_store->write();
  if (m.poisoned()) return false;
  bool any = false;
  // The call stands left of || so that each market is sampled; the other way round, the first
  // change would stop the sampling of the rest.
  for (auto& [key, market] : m->markets) any = core::market_sample_book_ring(market, app.now_unix_secs) || any;
  return any;
}

bool tick_timers_and_clocks(App& app) {
  const Instant now = app.clock->now();
  bool candle = false;
  {
    auto s = app.handles.settings->read();
    candle = !s.poisoned() && s->timer.mode == settings::TimerMode::Candle;
  }
  // Compared with != rather than >, so a system clock set back also counts as a new second.
  const bool second_changed = app.now_unix_secs != app.last_tick_second;
  if (second_changed) app.last_tick_second = app.now_unix_secs;
  bool ticking = false, finished = false;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return false;
    for (auto& w : ws->windows) {
      for (auto& [id, p] : w.panels) {
        if (p.kind == model::PanelKind::Clock) ticking = true;
        if (p.kind != model::PanelKind::Timer || !p.timer_run) continue;
        model::TimerRun& t = *p.timer_run;
        if (t.phase == model::TimerRun::Phase::Running && t.started) {
          // A start later than now counts as no time elapsed, which keeps the cast to an unsigned
          // number below from wrapping.
          auto elapsed = now > *t.started ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *t.started)
                                          : std::chrono::milliseconds(0);
          // remaining_ms is measured from started and is not counted down here. With 5000 ms
          // remaining, a timer runs on at 4900 ms elapsed and expires at 5000 or more.
          if (t.remaining_ms <= static_cast<uint64_t>(elapsed.count())) {
            t.phase = model::TimerRun::Phase::Expired;
            t.started.reset();
            finished = true;
          }
        }
        // In candle mode a timer with a run keeps ticking whatever its phase. Otherwise one that
        // has just expired stops here, and finished brings its last redraw.
        ticking = ticking || candle || t.phase == model::TimerRun::Phase::Running;
      }
    }
  }
  // An expiry is drawn at once. Plain ticking is drawn only when the second changes, however often
  // the roll runs.
  return finished || (second_changed && ticking);
}

// Sizes the second buckets of all markets for the chart that needs the longest footprint. An
// unreadable settings or workspace store leaves the depths as they are, since a depth worked out
// without the charts could cut data they show.
bool apply_ring_depth(App& app) {
  std::vector<uint32_t> retention;
  {
    auto s = app.handles.settings->read();
    if (s.poisoned()) return false;
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (p.kind == model::PanelKind::Chart)
          retention.push_back(model::effective_chart_settings(p, *s).chart.footprint.retention_min);
      }
    }
  }
  const uint64_t depth = ring_depth_for(retention);
  bool changed = false;
  auto m = app.handles.market_store->write();
  if (m.poisoned()) return false;
  for (auto& [key, market] : m->markets) {
    core::SecondBucketRing& ring = market.second_buckets;
    // Markets already at this depth are passed over, so the log line and the redraw come only with
    // a change.
    if (ring.max_buckets == depth) continue;
    // A smaller depth drops the oldest buckets from the front. A larger one only raises the limit
    // and does not bring dropped buckets back.
    ring.max_buckets = depth;
    while (ring.buckets.size() > depth) ring.buckets.pop_front();
    if (depth == std::numeric_limits<uint64_t>::max()) {
      log_of("ring_depth").info("chart footprint: {} ring depth unlimited", key.symbol);
    } else {
      log_of("ring_depth").info("chart footprint: {} ring depth {} min", key.symbol, depth / 60);
    }
    changed = true;
  }
  return changed;
}

bool update_mode_indicator(App& app) {
  kit::ToolbarState& mi = app.status_bar.toolbar;
  // One live market is enough for live. A store that cannot be read leaves its flag false.
  bool live = false, demo = false;
  {
    auto m = app.handles.market_store->read();
    if (!m.poisoned()) {
      for (const auto& [key, market] : m->markets) live = live || market.live;
    }
  }
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) demo = settings::connections_demo_mode(s->connection);
  }
  // The label depends on these two flags alone, so it is rebuilt only when one of them changes.
  if (mi.live == live && mi.demo == demo) return false;
  mi.live = live;
  mi.demo = demo;
  mi.status_label = std::string(texts::connection_mode_label(live, demo));
  return true;
}

bool apply_expired_recenter(App& app) {
  // Used only when the settings cannot be read; a configured 0 turns auto-centring off.
  uint64_t delay = 60;
  {
    auto s = app.handles.settings->read();
    if (!s.poisoned()) delay = s->dom.auto_center_delay_sec;
  }
  if (delay == 0) return false;
  const Instant now = app.clock->now();
  // Tells recenter_due_panels which ids belong to bubble panels. The set is built first so that
  // recentring runs without the workspace lock.
  std::unordered_set<uint64_t> bubble;
  {
    auto ws = app.handles.workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows) {
        for (const auto& [id, p] : w.panels) {
          if (p.kind == model::PanelKind::BubbleDom) bubble.insert(id);
        }
      }
    }
  }
  const std::vector<uint64_t> due = panels::dom::recenter_due_panels(app.dom_views, bubble, delay, now);
  if (due.empty()) return false;
  for (uint64_t id : due) app.roll_hooks.recenter_panel(app, id);
  log_of("recenter").info("apply_expired_recenter: {} panel(s)", due.size());
  return true;
}

// ---- pickers and expiry ----

bool refresh_instrument_picker(App& app) { return dialogs::instrument_picker::instrument_picker_tick(app, app.instrument_picker_room); }

bool refresh_connection_accounts(App& app) { return dialogs::connection_settings::connection_settings_tick(app, app.connection_settings_room); }

// Moves panels off expired contracts, then subscribes to the new symbols and saves the workspace.
// It needs both the instrument list and the expiry dates, and does nothing on a tick where either
// is empty.
bool apply_contract_expiry(App& app) {
  if (!app.handles.instrument_rows || !app.handles.instrument_index) return false;
  std::vector<std::string> symbols;
  {
    auto rows = app.handles.instrument_rows->read();
    if (rows.poisoned()) return false;
    symbols = core::instrument_catalog_symbols(*rows);
  }
  core::InstrumentExpiries expiries;
  {
    auto index = app.handles.instrument_index->read();
    if (index.poisoned()) return false;
    expiries = *index;
  }
  if (symbols.empty() || expiries.expiries.empty()) return false;
  std::vector<RollMove> moves;
  {
    auto ws = app.handles.workspace->write();
    if (ws.poisoned()) return false;
    // The panels change under the write lock, which must be released before save_workspace takes
    // its own.
    moves = roll_expired_panel_symbols(*ws, expiries, symbols, app.now_unix_secs);
  }
  if (moves.empty()) return false;
  auto& log = log_of("roll");
  for (const RollMove& m : moves) {
    auto due = expiries.expiries.find(m.from);
    log.info("expiry: panel {} {} -> {}{}", m.panel_id, m.from, m.to,
             due == expiries.expiries.end() ? std::string() : fmt::format(" (was due {})", due->second));
  }
  sync_subscriptions(app, app);
  // A failed save is only logged. The panels have moved in memory all the same, so the step still
  // answers true.
  if (Status st = save_workspace(app); !st) {
    log.warn("expiry: {} panel(s) moved, ui.toml NOT saved: {}", moves.size(), st.error().message);
  } else {
    log.info("expiry: {} panel(s) moved, {} date(s) known, ui.toml saved", moves.size(), expiries.expiries.size());
  }
  return true;
}

// ---- file-backed loads ----

// The rooms' own steps of the roll, in the order of the kinds, at the notes autosave's place
// in the tick order (the notes room's step is that autosave).
bool room_roll_steps(App& app) {
  bool changed = false;
  // The room's step is called before changed is looked at, so one room's change does not keep the
  // later rooms from running.
  for (const RoomBinding& r : room_bindings())
    if (r.roll) changed = r.roll(app) || changed;
  return changed;
}

namespace {

// The DOM panels of every symbol, each list in panel-id order (the panel maps are unordered).
std::map<std::string, std::vector<uint64_t>> dom_panels_by_symbol(App& app) {
  // Only the plain Dom kind counts here; BubbleDom panels are not listed.
  std::map<std::string, std::vector<uint64_t>> out;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return out;
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels)
      if (p.kind == model::PanelKind::Dom) out[p.symbol].push_back(id);
  for (auto& [symbol, ids] : out) std::sort(ids.begin(), ids.end());
  return out;
}

}  // namespace

// Loads a symbol's notes once, and only when a market exists to hold them. The order is to find a
// venue with a market, read the notes with no lock held, then merge them under the write lock.
bool load_symbol_price_notes(App& app, const std::string& symbol, const std::vector<uint64_t>& panels) {
  if (app.price_notes_loaded.count(symbol)) return false;
  // With no venue, any source that holds the symbol; resolve looks in the same order.
  auto market_of = [&](const core::MarketStore& s, uint8_t venue) -> const core::MarketState* {
    if (venue == 255) return core::market_store_resolve(s, symbol);
    return core::market_store_find(s, static_cast<core::MarketSource>(venue), symbol);
  };
  // Any DOM of the symbol whose market exists: one on a connection that is off must not hold
  // back the others.
  std::optional<uint8_t> venue;
  {
    std::vector<uint8_t> venues;
    // The venues are worked out before the market store is locked, so that lock is not held across
    // these calls.
    for (uint64_t id : panels) venues.push_back(panel_venue_locked(app, id));
    if (venues.empty()) venues.push_back(255);
    auto m = app.handles.market_store->read();
    if (m.poisoned()) return false;
    for (uint8_t v : venues)
      if (market_of(*m, v)) {
        venue = v;
        break;
      }
  }
  if (!venue) return false;  // tried again once a market exists
  auto& log = log_of("price_notes");
  auto notes = app.roll_hooks.price_notes_load(app, symbol);
  // Marked before the result is checked, so a failed load is warned about once and not repeated on
  // each tick.
  app.price_notes_loaded.insert(symbol);
  if (!notes) {
    log.warn("price note: load {}: {}", symbol, notes.error().message);
    return false;
  }
  if (notes->empty()) return false;
  {
    auto m = app.handles.market_store->write();
    // The write-locked store's own market.
    auto* market = m.poisoned() ? nullptr : const_cast<core::MarketState*>(market_of(*m, *venue));
    if (market) {
      // What memory already holds for a price stays: it is newer than the file.
      for (const auto& [file_key, note] : *notes) {
        const uint64_t key = price_note_key(file_key);
        // insert answers true only for a price not yet marked, so the revision rises only on a
        // real change. An entry that adds both a mark and a text raises it by two.
        if (note.marked && market->marked_prices.insert(key).second) ++market->revision;
        if (!note.text.empty() && market->price_notes.emplace(key, note.text).second) ++market->revision;
      }
    }
  }
  log.info("price note: {} loaded {} entries", symbol, notes->size());
  return true;
}

bool load_symbol_price_notes(App& app, const std::string& symbol) {
  const auto by_symbol = dom_panels_by_symbol(app);
  auto it = by_symbol.find(symbol);
  // A symbol without a DOM panel gets an empty list, which makes the overload above accept a
  // market from any source.
  return load_symbol_price_notes(app, symbol, it == by_symbol.end() ? std::vector<uint64_t>{} : it->second);
}

bool load_price_notes(App& app) {
  bool redraw = false;
  for (const auto& [symbol, panels] : dom_panels_by_symbol(app))
    redraw = load_symbol_price_notes(app, symbol, panels) || redraw;
  return redraw;
}

bool load_chart_drawings(App& app) {
  std::vector<std::pair<uint64_t, std::string>> charts;
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (p.kind == model::PanelKind::Chart) charts.emplace_back(id, p.symbol);
      }
    }
  }
  auto& log = log_of("chart_drawings");
  bool redraw = false;
  for (const auto& [id, symbol] : charts) {
    // The record holds the symbol loaded for each panel, so a chart switched to another symbol is
    // loaded again.
    if (auto it = app.chart_drawings.find(id); it != app.chart_drawings.end() && it->second == symbol) continue;
    auto loaded = app.roll_hooks.drawings_load(app, id, symbol);
    if (!loaded) {
      // Not recorded as loaded: tried again next tick, warned once per error text.
      std::string& last = app.chart_drawings_errors[id];
      if (last != loaded.error().message) {
        last = loaded.error().message;
        log.warn("chart drawings: load panel {} {}: {}", id, symbol, last);
      }
      continue;
    }
    // Forgetting the last error after a success means that the same error is warned about again if
    // it returns.
    app.chart_drawings_errors.erase(id);
    if (*loaded > 0) {
      log.info("chart drawings: panel {} {} loaded {} object(s)", id, symbol, *loaded);
      redraw = true;
    }
    // Recorded even when no objects were found; otherwise the load would be repeated on every
    // tick.
    app.chart_drawings[id] = symbol;
  }
  return redraw;
}

Result<JournalFingerprint> journal_fingerprint_at(const std::filesystem::path& dir) {
  auto s = core::trading::journal_dir_stamp(dir);
  if (!s) return s.error();
  return JournalFingerprint{s->files, s->bytes, s->newest, true};
}

bool journal_load_into_view(App& app, const std::filesystem::path& dir, const JournalFingerprint& f) {
  const bool changed = panels::journal::journal_load(app, app.journal, dir, {f.files, f.bytes, f.latest});
  app.journal_fingerprint = f;
  // Set even when f came from a failed stamp. The next poll can then compare with it and does not
  // reload while the same failure lasts.
  app.journal_fingerprint.valid = true;
  return changed;
}

// Reloads at once, without the wait or the comparison that poll_journal makes. It notes the time
// too, so the next poll keeps its distance from this read.
bool journal_reload(App& app) {
  const std::filesystem::path dir = journal_dir(app.config_dir);
  auto got = app.roll_hooks.journal_fingerprint_of(dir);
  // A directory that cannot be stamped is treated as an empty journal: no files, no bytes.
  const JournalFingerprint f = got ? *got : JournalFingerprint{0, 0, 0, true};
  app.journal_polled_at = app.clock->now();
  return app.roll_hooks.journal_load_into_view(app, dir, f);
}

// Drops the answer, for callers that need a function returning nothing.
void journal_reload_hook(App& app) { (void)journal_reload(app); }

bool poll_journal(App& app) {
  {
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return false;
    bool open = false;
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) open = open || p.kind == model::PanelKind::Journal;
    }
    // Without an open journal panel the directory is not touched.
    if (!open) return false;
  }
  const Instant now = app.clock->now();
  // The directory is looked at no more than twice a second; the first poll, with no earlier time,
  // goes ahead at once.
  if (app.journal_polled_at && now < *app.journal_polled_at + std::chrono::milliseconds(500)) return false;
  // Noted before the directory is read, so a failing read also waits its 500 ms.
  app.journal_polled_at = now;
  const std::filesystem::path dir = journal_dir(app.config_dir);
  auto got = app.roll_hooks.journal_fingerprint_of(dir);
  JournalFingerprint f = got ? *got : JournalFingerprint{};
  const JournalFingerprint& old = app.journal_fingerprint;
  // Equal counts, sizes and newest stamp mean nothing to load. If the journal grows from 4096 to
  // 4196 bytes, the sizes differ and the view is loaded again.
  if (old.valid && old.files == f.files && old.bytes == f.bytes && old.latest == f.latest) return false;
  return app.roll_hooks.journal_load_into_view(app, dir, f);
}

}  // namespace korvid::ui::app
