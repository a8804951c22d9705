// Index: context and snapshots; venues; limits, journal; QUIK account sync; the pump; submission; action
// builders.
#include "korvid/trading/trading_state.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/binance/venue.h"
#include "korvid/core/sections.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/core/trading/position_market.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/adapters/quik/venue_quik_line.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::trading {

namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;

spdlog::logger& lg() { return log::get("korvid::ui::render::app::trading"); }

// Returns an owned copy, so the result may outlive the text it was cut from, such as a row read
// under a store's guard.
std::string trimmed(std::string_view v) { return std::string(utf8::trim(v)); }

// The one test of whether a Binance connection can trade: futures market and both keys present
// after trimming. Context, binding, polling, dropping and submission all ask it, so a change here
// moves them together.
bool binance_usable(const settings::ConnectionSettings& c) {
  return c.kind == ConnectionKind::Binance && c.market == ConnectionMarket::Futures &&
         !utf8::trim(c.api_key).empty() && !utf8::trim(c.api_secret).empty();
}

// Copies the settings so that no read guard is held while the pump or a submission runs. That
// matters because code they reach reads the settings again, and remember_volume opens them for
// writing.
std::optional<settings::Settings> settings_clone(const TradingState& s) {
  auto r = s.handles.settings->read();
  if (r.poisoned()) return std::nullopt;
  return *r;
}

// Supplies the prefix of a made-up account code, so the words become part of position and journal
// keys ("demo-3"). Changing one would separate a connection from what was recorded under the old
// key.
std::string_view kind_name(ConnectionKind k) {
  switch (k) {
    case ConnectionKind::Quik: return "quik";
    case ConnectionKind::Binance: return "binance";
    case ConnectionKind::Demo: return "demo";
  }
  return "demo";
}

}  // namespace

// Tries the store's own choice of source for the symbol first, where 255 stands for no choice,
// then QUIK, Binance futures and Binance spot in that order. The pointer leads into the store, so
// the caller must keep its read guard while using it.
const core::MarketState* trading_find_market(const core::MarketStore& store, std::string_view symbol) {
  auto src = core::market_store_source_of(store, symbol);
  if (static_cast<uint8_t>(src) != 255) {
    if (const auto* m = core::market_store_find(store, src, symbol)) return m;
  }
  for (auto s : {core::MarketSource::Quik, core::MarketSource::BinanceFutures, core::MarketSource::BinanceSpot}) {
    if (const auto* m = core::market_store_find(store, s, symbol)) return m;
  }
  return nullptr;
}

// Money per one point of price for one lot or contract. A "ФОРТС" instrument with step price 7 and
// tick 10 gives 0.7. Elsewhere, or when either figure is missing, it is the lot size, with an
// unset lot counted as 1 so that results do not vanish.
double market_point_value(const core::MarketState& market) {
  auto section = core::market_section_of_class(market.class_code);
  if (section && *section == "ФОРТС" && market.step_price > 0 && market.tick_size > 0)
    return market.step_price / market.tick_size;
  return static_cast<double>(market.lot == 0 ? 1 : market.lot);
}

namespace {
const core::MarketState* find_market(const core::MarketStore& store, std::string_view symbol) {
  return trading_find_market(store, symbol);
}

// Queues a line for the panel and ends the following of whatever order its last line told of. A
// caller that wants the new line followed must therefore call follow_order or follow_orders after
// this, not before.
void status(TradingState& s, uint64_t panel_id, std::string text, bool ok, bool warns = false) {
  s.status_orders.erase(panel_id);  // the newest text is about something else
  s.statuses.push_back(PanelStatus{panel_id, std::move(text), ok, warns});
}

// The panel's text now tells `told` of this order; later states of it follow, each with `note`.
void follow_order(TradingState& s, uint64_t panel_id, uint32_t local_id, tr::OrderStatus told,
                  std::string note = {}) {
  s.status_orders[panel_id] = {local_id, told, std::move(note), {}};
}

// The panel's text now tells of cancels of these orders; it gives way once all are final.
void follow_orders(TradingState& s, uint64_t panel_id, std::vector<uint32_t> ids) {
  if (!ids.empty()) s.status_orders[panel_id] = {0, tr::OrderStatus::CancelPending, {}, std::move(ids)};
}

// What became of several orders once every one of them is final; none while one may still work.
// An order that filled before its cancel reached the venue is named, and the line warns.
std::optional<std::pair<std::string, bool>> group_outcome(const TradingState& s, const std::vector<uint32_t>& ids) {
  // Orders the book no longer has are skipped, and a rejected one adds to neither count. With 5
  // and 6 cancelled and 7 filled, the text reports two cancelled, names 7 as filled before the
  // cancel, and the returned flag asks for a warning.
  size_t cancelled = 0;
  std::vector<uint32_t> filled;
  for (uint32_t id : ids) {
    const tr::Order* o = tr::book_find_order(s.book, id);
    if (!o) continue;
    // Unknown counts as unfinished although such an order may not be open: its cancel could still
    // succeed or fail, and a total given now could turn out wrong.
    if (tr::order_is_open(*o) || o->status == tr::OrderStatus::Unknown) return std::nullopt;
    if (o->status == tr::OrderStatus::Cancelled) ++cancelled;
    if (o->status == tr::OrderStatus::Filled) filled.push_back(id);
  }
  if (filled.empty()) return std::make_pair(fmt::format("Снято заявок: {}", cancelled), false);
  const bool one = filled.size() == 1;
  const std::string late = fmt::format("{} {} до отмены", tr::order_id_list(filled), one ? "исполнена" : "исполнены");
  // When nothing was cancelled the count is left out, and the sentence starts with the filled
  // orders.
  if (cancelled == 0) return std::make_pair(fmt::format("{} {}", one ? "Заявка" : "Заявки", late), true);
  return std::make_pair(fmt::format("Снято заявок: {}; {} {}", cancelled, one ? "заявка" : "заявки", late), true);
}

// The text of an order's state as a panel's status line follows it; none for states that
// need no new text.
std::optional<std::pair<std::string, bool>> order_state_text(const tr::Order& o) {
  // The flag beside the text is the line's success mark: false for a rejection and for an unknown
  // state, true for the rest. The two pending states give no text because the line written on
  // sending already covers them.
  switch (o.status) {
    case tr::OrderStatus::Active: return std::make_pair(fmt::format("Заявка {} выставлена", o.local_id), true);
    case tr::OrderStatus::PartiallyFilled:
      return std::make_pair(fmt::format("Заявка {} исполнена частично", o.local_id), true);
    case tr::OrderStatus::Filled: return std::make_pair(fmt::format("Заявка {} исполнена", o.local_id), true);
    case tr::OrderStatus::Cancelled:
      // Not held by the exchange: the book's own notice says so, and stays on the line.
      if (o.gone) return std::nullopt;
      return std::make_pair(o.filled > 0 ? fmt::format("Заявка {} снята, часть исполнена", o.local_id)
                                         : fmt::format("Заявка {} снята", o.local_id),
                            true);
    case tr::OrderStatus::Rejected:
      // The venue's reason is what the user can act on (a notional too small, no money).
      return std::make_pair(o.reason.empty() ? fmt::format("Заявка {} отклонена", o.local_id)
                                             : fmt::format("Заявка {} отклонена: {}", o.local_id, o.reason),
                            false);
    case tr::OrderStatus::Unknown:
      return std::make_pair(fmt::format("Заявка {}: ответа нет, состояние неизвестно", o.local_id), false);
    case tr::OrderStatus::PendingNew:
    case tr::OrderStatus::CancelPending: return std::nullopt;
  }
  return std::nullopt;
}

// Once per pump: each followed order whose state moved on since its panel's text gets a new text.
bool follow_order_states(TradingState& s) {
  // Entries are erased while the map is walked, so every branch sets the iterator itself, from
  // erase or by stepping on.
  bool changed = false;
  for (auto it = s.status_orders.begin(); it != s.status_orders.end();) {
    // An entry with a group tells of several cancels and has local id 0, so it is settled here and
    // must not reach the single-order lookup below. It stays until group_outcome has a text.
    if (!it->second.group.empty()) {
      auto text = group_outcome(s, it->second.group);
      if (!text) {
        ++it;
        continue;
      }
      s.statuses.push_back(PanelStatus{it->first, std::move(text->first), true, text->second});
      changed = true;
      it = s.status_orders.erase(it);
      continue;
    }
    const tr::Order* o = tr::book_find_order(s.book, it->second.local_id);
    // A change of price: once the old order is cancelled, the line follows its replacement.
    if (auto r = s.book.replaced_by.find(it->second.local_id);
        o && o->status == tr::OrderStatus::Cancelled && r != s.book.replaced_by.end()) {
      // Following moves to the new id with PendingNew as the state told. If the replacement is
      // already Active in this same pass, the comparison below sees a difference and reports it at
      // once.
      it->second.local_id = r->second;
      it->second.told = tr::OrderStatus::PendingNew;
      s.book.replaced_by.erase(r);
      o = tr::book_find_order(s.book, it->second.local_id);
    }
    // The book no longer holds the order, so no later state can come and the entry is dropped
    // without a text.
    if (!o) {
      it = s.status_orders.erase(it);
      continue;
    }
    // The state told is stored even when it has no text, so each change is handled once and a
    // quiet pump adds no lines. The note given at submission, such as a stale-price remark, is
    // appended to later texts too.
    if (o->status != it->second.told) {
      it->second.told = o->status;
      if (auto text = order_state_text(*o)) {
        s.statuses.push_back(PanelStatus{it->first, std::move(text->first) + it->second.note, text->second,
                                         !it->second.note.empty()});
        changed = true;
      }
    }
    // Unknown is left out of the final states: a late answer can still move the order on, and the
    // panel's line must then follow.
    const bool final = o->status == tr::OrderStatus::Filled || o->status == tr::OrderStatus::Cancelled ||
                       o->status == tr::OrderStatus::Rejected;
    it = final ? s.status_orders.erase(it) : std::next(it);
  }
  return changed;
}

// The result of a venue call: logged and shown.
void venue_result(TradingState& s, uint64_t panel_id, std::string text, bool ok, bool warns = false) {
  // The text is logged before status takes it over by move; after that call it can no longer be
  // read.
  if (ok)
    lg().info("trading: panel={} {}", panel_id, text);
  else
    lg().warn("trading: panel={} {}", panel_id, text);
  status(s, panel_id, std::move(text), ok, warns);
}

// Brings a setting into 0..limit: with limit 500, 700 becomes 500, while -3 or NaN becomes 0. Zero
// then reads as "switched off" in capped_protection.
double capped(double v, double limit) {
  if (!std::isfinite(v) || v < 0) return 0;
  return std::min(v, limit);
}

// Distances in steps may go up to 500 and percentages up to 50. A break-even or a stop throw alone
// is no protection: without a stop, a take or a trailing distance the result is none, and no legs
// are asked for.
std::optional<tr::ProtectionSpec> capped_protection(tr::ProtectionSpec p) {
  const double limit = p.unit == settings::ProtectionUnit::Steps ? 500 : 50;
  p.sl_pct = capped(p.sl_pct, limit);
  p.tp_pct = capped(p.tp_pct, limit);
  p.trailing_pct = capped(p.trailing_pct, limit);
  p.breakeven_pct = capped(p.breakeven_pct, 50);
  p.stop_throw_steps = capped(p.stop_throw_steps, 500);
  if (!(p.sl_pct > 0) && !(p.tp_pct > 0) && !(p.trailing_pct > 0)) return std::nullopt;
  return p;
}


}  // namespace

// The default way to start a Binance venue, kept as a replaceable function in the state. It passes
// the account on, trims the keys and turns the adapter's failure into a plain Error, which
// bind_venue logs and retries at a later call.
BinanceStarter binance_venue_starter() {
  return [](const settings::ConnectionSettings& c, const std::string& account) -> Result<std::unique_ptr<tr::Venue>> {
    auto market = c.market == ConnectionMarket::Spot ? adapters::BinanceMarket::Spot : adapters::BinanceMarket::Futures;
    auto v = adapters::binance::binance_venue_new(market, trimmed(c.api_key), trimmed(c.api_secret),
                                                  tr::AccountRef{account, c.id});
    if (!v) return Error(ErrorKind::Network, adapters::binance::binance_error_fmt(v.error()));
    return std::unique_ptr<tr::Venue>(std::move(v.value()));
  };
}

// The callbacks stored here capture this, so the object must stay at its address for as long as
// they can be called. The journal is shared with the book, which means that selecting an account
// through the state also changes where the book writes.
TradingState::TradingState(TradingHandles h) : handles(std::move(h)), start_binance(binance_venue_starter()) {
  journal = std::make_shared<tr::TradeJournal>(handles.journal_dir, *handles.file_ops);
  book.journal = journal;
  quik_sink = [this](uint64_t connection_id) -> adapters::quik::OrderLineSink {
    // Without a command channel the sink reports false for each line, so a venue can still be
    // built and learns that nothing was sent.
    if (!handles.adapter_commands) return [](std::string) { return false; };
    return adapters::quik::order_line_sink(adapters::quik::OrderLineSender{*handles.adapter_commands, connection_id});
  };
  // The demo venue counts a demo connection's money from its virtual balance.
  demo.set_balance_source([this](uint64_t connection_id) -> std::optional<tr::SimBalance> {
    // Read from the settings at each call, so an edited balance reaches the demo venue without
    // restarting it. A connection that is gone or of another kind has no balance.
    auto c = connection_settings_of(*this, connection_id);
    if (!c || c->kind != ConnectionKind::Demo) return std::nullopt;
    return tr::SimBalance{c->demo_balance, c->accounts.empty() ? std::string() : c->accounts.front().currency};
  });
}

// ---- context and snapshots ----------------------------------------------------------------

std::optional<settings::ConnectionSettings> connection_settings_of(const TradingState& s, uint64_t connection_id) {
  // Gives back a copy, so the caller may keep it after the guard is released. None stands both for
  // unreadable settings and for an unknown id.
  auto r = s.handles.settings->read();
  if (r.poisoned()) return std::nullopt;
  for (const auto& c : r->connection.items)
    if (c.id == connection_id) return c;
  return std::nullopt;
}

// Turns a panel's account choice into the account, connection and rights an order is sent with.
// The code can differ from the chosen account's: on a connection that reported accounts, one that
// trades the instrument's class is preferred. Since the result is also the key of positions and
// protection, callers must resolve with the same panel and symbol to arrive at the same key.
std::optional<OrderContext> trading_resolve_context(const TradingState& s,
                                                    const std::optional<settings::AccountRef>& ref,
                                                    std::string_view symbol) {
  // This guard stays until the end of the function because conn and acc point into the settings it
  // protects.
  auto st = s.handles.settings->read();
  if (st.poisoned()) return std::nullopt;
  const auto& items = st->connection.items;
  auto find = [&](const settings::AccountRef& r) -> std::pair<const settings::ConnectionSettings*, const settings::Account*> {
    const settings::Account* a = settings::find_account(st->connection, r);
    for (const auto& c : items)
      if (a && c.id == r.connection) return {&c, a};
    return {nullptr, nullptr};
  };
  auto [conn, acc] = ref ? find(*ref) : std::pair<const settings::ConnectionSettings*, const settings::Account*>{};
  // No choice, or a choice that no longer exists, falls back to the default account; without a
  // default there is no context at all.
  if (!conn) {
    const auto fallback = settings::default_account_ref(st->connection);
    if (!fallback) return std::nullopt;
    std::tie(conn, acc) = find(*fallback);
    if (!conn) return std::nullopt;
  }
  // An instrument missing from the store leaves the class empty, which skips the matching by class
  // and keeps the panel's account.
  std::string class_code;
  const std::string sym = trimmed(symbol);
  if (!sym.empty() && s.handles.market_store) {
    auto m = s.handles.market_store->read();
    if (!m.poisoned()) {
      if (const auto* market = find_market(*m, sym)) class_code = trimmed(market->class_code);
    }
  }
  std::string candidate;
  bool table_ok = false;
  std::vector<core::events::AccountInfo> rows;
  if (s.handles.trade_accounts) {
    auto t = s.handles.trade_accounts->read();
    if (!t.poisoned()) {
      table_ok = true;
      if (auto it = t->find(conn->id); it != t->end()) rows = it->second;
    }
  }
  if (!class_code.empty() && table_ok) {
    auto trades_class = [&](const core::events::AccountInfo& row) {
      return std::find(row.classes.begin(), row.classes.end(), class_code) != row.classes.end();
    };
    // The panel's own account stays when it trades the class; otherwise the first that does.
    const std::string own = trimmed(acc->code);
    // Two passes are needed: a single one would stop at an earlier row that trades the class and
    // move the panel off its own account.
    for (const auto& row : rows) {
      if (!own.empty() && trimmed(row.code) == own && trades_class(row)) {
        candidate = own;
        break;
      }
    }
    // A matching row with an empty code leaves the candidate empty, so the search goes on to the
    // next row.
    for (const auto& row : rows) {
      if (!candidate.empty()) break;
      if (trades_class(row)) candidate = row.code;
    }
  }
  if (candidate.empty()) candidate = acc->code;
  OrderContext ctx;
  ctx.account = trimmed(candidate);
  // Still no code: a QUIK connection borrows the first non-empty one it reported, whatever classes
  // that account trades.
  if (ctx.account.empty() && conn->kind == ConnectionKind::Quik) {
    for (const auto& row : rows) {
      if (!utf8::trim(row.code).empty()) {
        ctx.account = trimmed(row.code);
        break;
      }
    }
  }
  // The last resort keeps the key non-empty and distinct per connection: a demo connection with id
  // 3 becomes "demo-3". It must come out the same at each call, since positions are looked up by
  // it.
  if (ctx.account.empty()) ctx.account = fmt::format("{}-{}", kind_name(conn->kind), conn->id);
  ctx.connection_id = conn->id;
  ctx.label = fmt::format("{} · {}", conn->name, acc->name);
  ctx.demo = conn->kind == ConnectionKind::Demo;
  // Only a Binance connection can lack the right to trade here; a QUIK or demo one has it even if
  // its venue turns out to be unreachable.
  ctx.can_trade = conn->kind != ConnectionKind::Binance || binance_usable(*conn);
  return ctx;
}

// Copies the market under its guard, so venues and the book work on a fixed picture. When the
// store or the instrument is missing the ladders are empty and the tick size stays 0, which
// callers read as "not known".
DepthSnapshot market_depth_snapshot(const TradingState& s, const std::string& symbol, uint64_t connection_id) {
  DepthSnapshot d;
  d.symbol = symbol;
  d.connection_id = connection_id;
  d.tick_size = 0;
  if (!s.handles.market_store) return d;
  auto m = s.handles.market_store->read();
  if (m.poisoned()) return d;
  const auto* market = find_market(*m, symbol);
  if (!market) return d;
  auto q = core::market_quote_summary(*market, 20);
  if (q.has_last) d.last_price = q.last_price;
  for (const auto& l : q.bids) d.bids.emplace_back(l.price, l.qty);
  for (const auto& l : q.asks) d.asks.emplace_back(l.price, l.qty);
  d.tick_size = q.tick_size;
  // A lot of 0 becomes 1, the same rule as in market_point_value.
  d.lot_size = q.lot == 0 ? 1 : q.lot;
  d.price_decimals = q.price_precision;
  d.qty_decimals = q.qty_decimals;
  // Comparing addresses tells which source the found market came from, since a symbol may be
  // present in several: fractional lots apply unless it is the QUIK entry, and the futures mark is
  // set only for the Binance futures one.
  d.fractional_lots = core::market_store_find(*m, core::MarketSource::Quik, symbol) != market;
  d.point_value = market_point_value(*market);
  d.usd_m_futures = core::market_store_find(*m, core::MarketSource::BinanceFutures, symbol) == market;
  return d;
}

// None means that no delay is known, which includes an unknown instrument and an unreadable store;
// it is not proof that the price is fresh. The text feeds stale_note, which adds it to an order's
// line.
std::optional<std::string> market_stale_warning(const TradingState& s, std::string_view symbol, uint64_t now_s) {
  if (!s.handles.market_store) return std::nullopt;
  auto m = s.handles.market_store->read();
  if (m.poisoned()) return std::nullopt;
  const core::MarketState* market = find_market(*m, trimmed(symbol));
  if (!market) return std::nullopt;
  auto secs = core::market_stale_secs(*market, now_s);
  if (!secs) return std::nullopt;
  return fmt::format("нет данных с биржи {} с — цена могла уйти", *secs);
}

// ---- venues -------------------------------------------------------------------------------

std::optional<BoundVenue> bind_venue(TradingState& s, const OrderContext& ctx) {
  // Finds or creates the venue of a connection and tags it 2 for QUIK, 1 for Binance and 0 for
  // demo. The state owns the venue, so the pointer must not be kept: a later call may replace a
  // Binance venue whose settings changed.
  auto c = connection_settings_of(s, ctx.connection_id);
  if (!c) return std::nullopt;
  switch (c->kind) {
    case ConnectionKind::Quik: {
      auto it = s.quik_venues.find(c->id);
      if (it == s.quik_venues.end()) {
        // Made once per connection and kept for later calls. The callback asks for the bridge's
        // state at the time of use, and a missing check counts as live. It holds a reference to
        // the state, which must outlive the venue.
        it = s.quik_venues
                 .emplace(c->id, std::make_unique<adapters::quik::QuikVenue>(
                                     s.quik_sink(c->id), s.handles.trade_accounts, s.handles.market_store,
                                     [&s, id = c->id] {
                                       return !s.handles.quik_bridge_live || s.handles.quik_bridge_live(id);
                                     }))
                 .first;
        lg().info("trading: QUIK venue of connection {} up", c->id);
      }
      return BoundVenue{2, it->second.get()};
    }
    case ConnectionKind::Binance: {
      if (!binance_usable(*c)) {
        // Removing the keys or switching to spot has to stop a venue that is already running, not
        // just refuse a new one.
        s.binance_venues.erase(c->id);
        return std::nullopt;
      }
      const std::string key = trimmed(c->api_key), secret = trimmed(c->api_secret);
      auto it = s.binance_venues.find(c->id);
      if (it != s.binance_venues.end()) {
        // The keys are compared after trimming, so a stray space added in the settings does not
        // restart the venue and lose its stream.
        if (it->second.market == c->market && it->second.api_key == key && it->second.api_secret == secret)
          return BoundVenue{1, it->second.venue.get()};
        // New keys or market: the old venue's thread and stream go with it.
        lg().info("trading: Binance venue of connection {} restarted: its settings changed", c->id);
        s.binance_venues.erase(it);
      }
      // Position reports must land on the key the book keeps this connection's orders under.
      auto started = s.start_binance(*c, ctx.account);
      if (!started) {
        // Binding is tried at each pump, so a repeated failure is logged again only when its
        // message changes. A successful start clears the stored text, and the same failure later
        // is logged anew.
        auto& last = s.binance_start_errors[c->id];
        if (last != started.error().message) {
          lg().warn("trading: Binance venue of connection {} is not up: {}", c->id, started.error().message);
          last = started.error().message;
        }
        return std::nullopt;
      }
      s.binance_start_errors.erase(c->id);
      auto& b = s.binance_venues[c->id];
      b.venue = std::move(started.value());
      b.market = c->market;
      b.api_key = key;
      b.api_secret = secret;
      lg().info("trading: Binance venue of connection {} up", c->id);
      return BoundVenue{1, b.venue.get()};
    }
    case ConnectionKind::Demo: return BoundVenue{0, &s.demo};
  }
  return std::nullopt;
}

// Fetches events without creating anything: a Binance connection that is not bound yet gives none.
// QUIK gives none here because its orders, trades and positions arrive through quik_account_sync.
std::vector<tr::VenueEvent> venue_poll(TradingState& s, const OrderContext& ctx, const DepthSnapshot& depth,
                                       uint64_t now_s) {
  auto c = connection_settings_of(s, ctx.connection_id);
  if (!c) return {};
  switch (c->kind) {
    case ConnectionKind::Quik: return {};
    case ConnectionKind::Binance: {
      auto it = s.binance_venues.find(c->id);
      if (!binance_usable(*c) || it == s.binance_venues.end()) return {};
      return it->second.venue->poll(depth, now_s);
    }
    case ConnectionKind::Demo: return s.demo.poll(depth, now_s);
  }
  return {};
}

// Covers what bind_venue cannot: a connection deleted from the settings is not bound again, so its
// venue would otherwise keep running. Called from the pump before anything is polled.
void drop_stale_binance_venues(TradingState& s, const settings::Settings& st) {
  for (auto it = s.binance_venues.begin(); it != s.binance_venues.end();) {
    bool keep = false;
    for (const auto& c : st.connection.items)
      if (c.id == it->first && binance_usable(c)) keep = true;
    if (keep) {
      ++it;
      continue;
    }
    lg().info("trading: Binance venue of connection {} dropped", it->first);
    it = s.binance_venues.erase(it);
  }
}

// ---- limits, journal ----------------------------------------------------------------------

void trading_refresh_limits(TradingState& s, const settings::TradingSettings& t) {
  // Zero, negative and non-finite settings all mean "no limit", so clearing a field in the
  // settings cannot block every order.
  auto positive = [](const std::optional<double>& v) -> std::optional<double> {
    if (v && std::isfinite(*v) && *v > 0) return v;
    return std::nullopt;
  };
  auto& l = s.book.limits;
  l.max_lots = positive(t.max_lots);
  l.max_value = positive(t.max_value);
  l.max_position = positive(t.max_position);
  const double dev = t.price_deviation_pct;
  // The price check cannot be switched off by a zero: 0 or NaN gives 10 percent, 250 is cut to
  // 100, and 3 stays 3.
  l.price_deviation_pct = std::isfinite(dev) && dev > 0 ? std::min(dev, 100.0) : 10.0;
  l.locked = false;
  l.tick_check = true;
  l.reduce_only_exempt = true;
  const double slip = capped(t.slippage_pct, 100);
  const double fee = capped(t.fee_rate, 0.1);
  s.demo.refresh_settings(slip, fee);
  // A limit that crosses the book trades at once at the best opposite price, as on an exchange.
  s.demo.set_marketable_limits(true);
  // The demo venue and the book get the same capped fee, so the fills and the result shown are
  // counted at one rate.
  s.book.fee_rate = fee;
}

// Selects the journal the book writes to next. Call it before a book call that may record
// something, or the entry goes to the account selected last.
void trading_journal_open(TradingState& s, const std::string& account, uint64_t connection_id, uint64_t now_s) {
  s.journal->select(account, connection_id, now_s);
}

namespace {

// Once, before the first order: the day's journal keeps an earlier run's ids, and a QUIK reply
// or a journal line names an order by its id, so the book's ids go on past them.
void ids_past_journal(TradingState& s, uint64_t now_s) {
  // The flag is set before the work, so a second call returns here even if the first found no
  // journal. Both the pump and submission call this, as either may come first.
  if (std::exchange(s.ids_past_journal, true)) return;
  const auto& dir = s.journal ? s.journal->directory() : s.handles.journal_dir;
  // The earlier run's orders are kept in the book as well as counted, with the reduce-only ones
  // listed apart.
  s.book.earlier_orders = tr::journal_day_orders(dir, tr::journal_day_text(now_s), &s.book.earlier_reduce_only);
  uint32_t highest = 0;
  for (const auto& [conn, id] : s.book.earlier_orders) highest = std::max(highest, id);
  // With 41 as the highest id found, the next order gets 42, unless the book is already further
  // on. An id at the upper bound leaves the counter as it was, since adding to it would leave the
  // allowed range.
  if (highest == 0 || highest >= tr::kLargestLocalId) return;
  s.book.next_id = std::max(s.book.next_id, highest + 1);
  lg().info("trading: order ids go on from {} (the day's journal)", s.book.next_id);
}

}  // namespace

// ---- QUIK account sync --------------------------------------------------------------------

namespace {
// Strict reading of a number: " +42 " gives 42, while an empty text, "4a" or a value beyond 64
// bits gives 0. So 0 stands for "no usable number" and cannot be told from a real zero.
uint64_t field_number(std::string_view text) {
  std::string_view t = utf8::trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  uint64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return 0;
    const uint64_t d = static_cast<uint64_t>(ch - '0');
    // Tested before multiplying: unsigned arithmetic wraps silently, and an overlong field could
    // then match some other order's id.
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

// Writes the position in two places, the market store and the book, and reports whether either
// changed. The book gets an event only when quantity or price differs, so a repeated table
// produces no repeated snapshots.
bool apply_position_row(TradingState& s, uint64_t connection_id, const std::string& account, const std::string& symbol,
                        double qty, double price, uint64_t now_s) {
  bool changed = tr::market_set_position(*s.handles.market_store, 0, symbol, qty, price);
  const tr::PositionKey key{account, connection_id, symbol};
  const tr::Position* p = tr::book_position(s.book, key);
  // A position the book does not have compares as 0 at price 0, so an empty row for an instrument
  // not held creates nothing.
  const double bq = p ? p->quantity : 0, bp = p ? p->avg_price : 0;
  if (bq == qty && bp == price) return changed;
  tr::book_apply_event(s.book, tr::venue_events::PositionSnapshot{{account, connection_id}, symbol, qty, price, now_s});
  return true;
}
}  // namespace

// Brings the book in line with the tables QUIK sent, one connection at a time: trades first, then
// orders, then positions. The result tells the pump whether the panels need redrawing.
bool quik_account_sync(TradingState& s, const settings::Settings& st, uint64_t now_s) {
  bool changed = false;
  for (const auto& c : st.connection.items) {
    if (c.kind != ConnectionKind::Quik || !s.handles.accounts) continue;
    core::AccountState acc;
    {
      // The guard lives only in this block. The work below runs on the copy, so the bridge is not
      // held up while the book is brought up to date.
      auto r = s.handles.accounts->read();
      if (r.poisoned()) continue;
      auto it = r->accounts.find(c.id);
      if (it == r->accounts.end() || it->second.version == 0) continue;
      // The tables are copied only when they changed since the last sync.
      if (auto seen = s.quik_revisions.find(c.id); seen != s.quik_revisions.end() && seen->second == it->second.version)
        continue;
      acc = it->second;
    }
    // The book is synced by account, so rows are grouped by trimmed code, and a row without one
    // has no owner and is left out.
    std::map<std::string, std::vector<tr::QuikOrderRow>> groups;
    for (const auto& row : acc.orders) {
      const std::string code = trimmed(row.account);
      if (code.empty()) continue;
      // Field 7 carries the order's flags, field 12 the transaction id it was sent with.
      groups[code].push_back(tr::QuikOrderRow{row.sec, row.order_num, row.field7, row.price, row.qty, row.balance,
                                              field_number(row.field12), row.unix_ts});
    }
    std::string items;
    for (const auto& [code, rows] : groups) {
      if (!items.empty()) items += ", ";
      items += fmt::format("{}={}", code, rows.size());
    }
    const std::string text = fmt::format("orders [{}]; depo rows {}", items, acc.depo.size());
    // The summary is logged only when it differs from the last one for this connection; the tables
    // may change many times with the same counts.
    if (auto it = s.quik_state_texts.find(c.id); it == s.quik_state_texts.end() || it->second != text) {
      lg().info("trading: QUIK state (connection {}): {}", c.id, text);
      s.quik_state_texts[c.id] = text;
    }
    std::set<std::string> trade_accounts;
    std::vector<tr::QuikTradeRow> trades;
    for (const auto& row : acc.trades) {
      const std::string code = trimmed(row.account);
      if (!code.empty()) trade_accounts.insert(code);
      trades.push_back(tr::QuikTradeRow{code, row.order_num, row.qty, row.price});
    }
    // The operator |= calls its right side even when changed is already true; a || here would skip
    // the remaining syncs. Each account gets the full list of trades, whose rows carry their
    // codes.
    for (const auto& code : trade_accounts) changed |= tr::book_sync_venue_trades(s.book, code, c.id, trades, now_s);
    for (const auto& [code, rows] : groups) changed |= tr::book_sync_venue_orders(s.book, code, c.id, rows, now_s);
    for (const auto& row : acc.depo) {
      const std::string sym = trimmed(row.sec), code = trimmed(row.trdaccid);
      // One limit kind is taken, because the same holding may be listed under several and the rows
      // would overwrite each other.
      if (row.limit_kind != 1 || sym.empty() || code.empty()) continue;
      uint64_t lot = 0;
      if (s.handles.market_store) {
        auto m = s.handles.market_store->read();
        if (!m.poisoned())
          if (const auto* market = find_market(*m, row.sec)) lot = market->lot;
      }
      // The table counts shares while the book counts lots: 250 shares with a lot of 10 become 25.
      // Without a known lot the quantity cannot be converted, so the row is passed over.
      if (lot == 0) continue;
      const double qty = std::round(row.currentbal / static_cast<double>(lot));
      changed |= apply_position_row(s, c.id, code, row.sec, qty, row.wa_price, now_s);
    }
    // These quantities go in as they are, with no division by the lot, unlike the depo rows above.
    for (const auto& row : acc.holdings) {
      const std::string sym = trimmed(row.sec), code = trimmed(row.trdaccid);
      if (row.type != 0 || sym.empty() || code.empty()) continue;
      changed |= apply_position_row(s, c.id, code, row.sec, row.currentbal, row.wa_price, now_s);
    }
    // The version stored is that of the copy, not the current one: tables that changed during the
    // sync have another version and are read at the next pump.
    s.quik_revisions[c.id] = acc.version;
  }
  return changed;
}

// ---- the pump -----------------------------------------------------------------------------

namespace {

// Collects key checks that have finished, without waiting for the rest. The status holds a single
// pair, so when several finish together the last text stays.
bool take_key_checks(TradingState& s) {
  if (!s.key_checks) return false;
  bool changed = false;
  for (auto& [id, result] : s.key_checks->take_finished()) {
    std::string text;
    if (!result) {
      const std::string e = adapters::binance::binance_error_fmt(result.error());
      lg().warn("trading: key check of {}: {}", id, e);
      text = fmt::format("Ключи не приняты: {}", e);
    } else {
      lg().info("trading: key check of {}: ok", id);
      text = fmt::format("Ключи верны (Binance USDT-M) · баланс {:.2f} USDT", result.value().wallet_balance);
      // A result under id 0 is shown but not stored, as there is no connection with that id to
      // attach it to.
      if (id != 0) s.key_check_results.insert_or_assign(id, result);
    }
    s.key_check_status = std::make_pair(id, std::move(text));
    changed = true;
  }
  return changed;
}

// The protection of the first panel that trades the key; none when no panel does.
std::optional<tr::ProtectionSpec> key_protection(const TradingState& s, const std::vector<TradingPanelRef>& panels,
                                                 const tr::PositionKey& key) {
  // The first panel that matches decides, even when its protection is switched off: the search
  // does not go on to another panel with the same key.
  for (const auto& p : panels) {
    if (p.symbol != key.symbol) continue;
    auto pc = trading_resolve_context(s, p.account, p.symbol);
    if (pc && key == tr::PositionKey{pc->account, pc->connection_id, p.symbol}) return protection_spec_for_panel(p);
  }
  return std::nullopt;
}

// What a venue could not read, said once on every panel of its connection: a few lines, then
// how many more.
void say_venue_lines(TradingState& s, uint64_t connection_id, const std::vector<TradingPanelRef>& panels,
                     const std::vector<std::string>& lines) {
  // Five lines become the first three followed by "; … ещё 2", which keeps a long failure list
  // readable in one status line.
  std::string text;
  for (size_t i = 0; i < lines.size() && i < 3; ++i) text += (i ? "; " : "") + lines[i];
  if (lines.size() > 3) text += fmt::format("; … ещё {}", lines.size() - 3);
  lg().warn("trading: {}", text);
  for (const auto& p : panels) {
    auto pc = trading_resolve_context(s, p.account, p.symbol);
    if (pc && pc->connection_id == connection_id) status(s, p.panel_id, text, false);
  }
}

// One (account, connection, symbol): poll, protection, risk, notices, prices and the mark.
bool serve_key(TradingState& s, const OrderContext& ctx, const std::string& symbol,
               const std::vector<TradingPanelRef>& panels, const settings::Settings& st, uint64_t now_s) {
  // The order below matters: venue events update the book first, so that protection, risk and
  // notices work on the position as it is after the latest fills.
  bool changed = false;
  const DepthSnapshot depth = market_depth_snapshot(s, symbol, ctx.connection_id);
  for (const tr::VenueEvent& e : venue_poll(s, ctx, depth, now_s)) {
    // Kinds of events without an order id give 0, which skips the lookup below; the generic lambda
    // lets a new kind compile without a change here.
    const uint32_t id = std::visit(
        [](const auto& v) -> uint32_t {
          if constexpr (requires { v.local_id; }) return v.local_id;
          return 0;
        },
        e);
    // The journal follows the order's own account, which may differ from the one being served: a
    // venue reports for its whole connection.
    if (const tr::Order* o = id ? tr::book_find_order(s.book, id) : nullptr)
      trading_journal_open(s, o->account, o->connection_id, now_s);
    tr::book_apply_event(s.book, e);
    changed = true;
  }
  // The venue compared its tables after a reconnect: a leg lost without a fill is placed again.
  if (auto it = s.binance_venues.find(ctx.connection_id); it != s.binance_venues.end()) {
    // take_resynced and take_said hand their news over once, so both results must be used here;
    // the second lines are told to all panels of the connection.
    if (it->second.venue->take_resynced()) changed |= tr::book_relink_lost_legs(s.book, ctx.connection_id);
    if (auto said = it->second.venue->take_said(); !said.empty()) {
      say_venue_lines(s, ctx.connection_id, panels, said);
      changed = true;
    }
  }
  // Legs an earlier run left: the position's protection again, by the panel's protection.
  const tr::PositionKey pos_key{ctx.account, ctx.connection_id, symbol};
  // A QUIK stop is the program's own, kept in memory: an earlier run's went with it.
  auto conn = connection_settings_of(s, ctx.connection_id);
  const bool quik = conn && conn->kind == ConnectionKind::Quik;
  // Runs before the protection step below, so legs taken back are already managed when that step
  // decides what is missing. Placing first could put a second stop beside one still at the
  // exchange.
  changed |= tr::book_take_back_protection(s.book, pos_key, key_protection(s, panels, pos_key), quik);
  // The calls below return nothing that is read here, so a moved revision is how their changes are
  // noticed.
  const uint64_t revision = s.book.protection_revision;
  // Polling comes before binding, so a Binance venue first started here delivers its events at the
  // next pump. When no venue can be bound, the rest of this function still runs.
  if (auto bound = bind_venue(s, ctx)) {
    trading_journal_open(s, ctx.account, ctx.connection_id, now_s);
    tr::book_place_deferred(s.book, ctx.connection_id, *bound->venue, now_s);
    tr::book_protection_step(s.book, ctx.account, ctx.connection_id, symbol, *bound->venue, depth, now_s);
    // For a venue that cannot hold stop orders the program watches the price itself, so such stops
    // act only while the pump runs.
    if (!bound->venue->supports_stop_orders())
      changed |= tr::book_local_stop_check(s.book, ctx.account, ctx.connection_id, symbol, *bound->venue, depth, now_s);
  }
  if (s.book.protection_revision != revision) changed = true;

  const auto limits = tr::risk_guard_limits(st.trading);
  // The risk sum is built only when at least one limit is set. On QUIK it comes from the broker's
  // trade rows, elsewhere from the book; risk_guard_refusal later uses the state kept in s.risk.
  if (tr::risk_guard_limits_any(limits)) {
    const tr::RiskAccountKey key{ctx.account, ctx.connection_id};
    auto sum = quik && s.handles.accounts
                   ? tr::risk_sum_from_trade_rows(s.risk, *s.handles.accounts, *s.handles.market_store, key)
                   : tr::risk_sum_from_book(s.book, key);
    const double q = tr::book_position_snapshot(s.book, {ctx.account, ctx.connection_id, symbol}).quantity;
    tr::risk_guard_step(s.risk, key, symbol, sum, q, limits, now_s, tr::risk_currency(quik));
  }

  // Swapping empties the book's list first, so a notice added later waits for the next call
  // instead of being lost. The list covers the whole book, hence the matching of panels by the
  // line's key and not by the one served.
  std::vector<tr::BookNotice> notices;
  notices.swap(s.book.notices);
  // Refusals that came back together are said together: one line would hide the others.
  const auto lines = tr::book_notice_lines(notices, [&](const tr::PositionKey& key) {
    // Prices in notices get at least two decimals, even for an instrument that is unknown or
    // quoted in whole numbers.
    return std::max<uint8_t>(2, market_depth_snapshot(s, key.symbol, key.connection_id).price_decimals);
  });
  // Lines of one panel that came together are said together: a later one would hide the first.
  std::vector<std::pair<uint64_t, tr::NoticeLine>> said;
  for (const auto& line : lines) {
    const auto& key = line.key;
    lg().info("trading: {}", line.text);
    // The first panel showing the key gets the line, and the break keeps it from appearing on the
    // others.
    for (const auto& p : panels) {
      if (p.symbol != key.symbol) continue;
      auto pc = trading_resolve_context(s, p.account, p.symbol);
      if (!pc || key != tr::PositionKey{pc->account, pc->connection_id, p.symbol}) continue;
      auto it = std::find_if(said.begin(), said.end(), [&](const auto& e) { return e.first == p.panel_id; });
      if (it == said.end()) {
        said.emplace_back(p.panel_id, line);
      } else {
        it->second.text += "; " + line.text;
        // One failure makes the joined line a failure, so a refusal is not hidden behind a success
        // reported with it.
        it->second.ok = it->second.ok && line.ok;
        it->second.refused.insert(it->second.refused.end(), line.refused.begin(), line.refused.end());
      }
      break;
    }
    changed = true;
  }
  for (auto& [panel_id, line] : said) {
    // status clears what the panel was following, so follow_orders has to come second.
    status(s, panel_id, std::move(line.text), line.ok);
    // Refused cancels the book tries again: the line gives way once they are through.
    follow_orders(s, panel_id, line.refused);
  }

  if (depth.last_price && std::isfinite(*depth.last_price) && *depth.last_price > 0)
    tr::book_set_mark_price(s.book, ctx.connection_id, symbol, *depth.last_price);
  // QUIK positions reached the market store in apply_position_row; for the other venues the book
  // is the source, and its position is copied across here.
  if (!quik && s.handles.market_store) {
    if (const tr::Position* p = tr::book_position(s.book, {ctx.account, ctx.connection_id, symbol}))
      changed |= tr::market_set_position(*s.handles.market_store, 255, symbol, p->quantity, p->avg_price);
  }
  return changed;
}

}  // namespace

// One tick of trading, to be called regularly with the panels now open. Settings and account
// tables go first, then each instrument is served, and the status lines come last so that they
// tell the outcome of this same tick.
bool trading_pump(TradingState& s, const std::vector<TradingPanelRef>& panels, uint64_t now_s) {
  ids_past_journal(s, now_s);
  bool changed = take_key_checks(s);
  auto st = settings_clone(s);
  if (st) {
    drop_stale_binance_venues(s, *st);
    changed |= quik_account_sync(s, *st, now_s);
  }
  // A change being prepared is dropped once its order is gone or no longer listed, since there is
  // nothing left to replace.
  if (s.pending_modify) {
    const tr::Order* o = tr::book_find_order(s.book, *s.pending_modify);
    if (!o || !tr::order_is_listed(*o)) {
      s.pending_modify.reset();
      changed = true;
    }
  }
  // Without readable settings neither limits nor connections are known, so no venue is polled and
  // no order goes out in this tick.
  if (!st) return changed;
  trading_refresh_limits(s, st->trading);

  // Every (symbol, connection) a panel shows, then every one the book still has business
  // with (open orders, protection, a position), each served once.
  std::set<std::pair<std::string, uint64_t>> seen;
  for (const auto& p : panels) {
    auto ctx = trading_resolve_context(s, p.account, p.symbol);
    if (!ctx || !seen.insert({p.symbol, ctx->connection_id}).second) continue;
    changed |= serve_key(s, *ctx, p.symbol, panels, *st, now_s);
  }
  // Closing a panel must not leave a position without care: orders, protection and positions in
  // the book are served even with no panel showing them. Such a context has just the account and
  // the connection.
  for (const tr::PositionKey& k : tr::book_active_keys(s.book)) {
    if (!seen.insert({k.symbol, k.connection_id}).second) continue;
    OrderContext ctx;
    ctx.account = k.account;
    ctx.connection_id = k.connection_id;
    changed |= serve_key(s, ctx, k.symbol, panels, *st, now_s);
  }

  // Runs before follow_order_states, so an order given up as unanswered gets its new text in the
  // same tick.
  auto lost = tr::book_expire_pending(s.book, now_s, 5000);
  if (!lost.empty()) {
    lg().warn("trading: {} order(s) lost their venue reply", lost.size());
    changed = true;
  }
  changed |= follow_order_states(s);
  return changed;
}

// ---- submission ---------------------------------------------------------------------------

std::optional<tr::ProtectionSpec> protection_spec_for_panel(const TradingPanelRef& panel) {
  // None when the panel has no trading settings, protection is switched off, no template exists or
  // the chosen one holds no distance. The position then gets no legs from this panel.
  if (!panel.trading) return std::nullopt;
  const auto& pc = panel.trading->protection;
  if (!pc.enabled || pc.templates.empty()) return std::nullopt;
  // A stored choice may point past the list after templates were deleted: 5 of 3 becomes index 2.
  // The check for an empty list above keeps the subtraction from wrapping.
  const size_t i = std::min<uint64_t>(pc.active, pc.templates.size() - 1);
  return capped_protection(pc.templates[i].spec);
}

namespace {

}  // namespace

// New orders and group cancels name their account; a change or a cancel knows only an order id, so
// the account comes from the book. None means that the order is not there.
std::optional<std::pair<std::string, uint64_t>> order_action_account(const TradingState& s, const OrderAction& a) {
  using namespace order_actions;
  if (const auto* p = std::get_if<Place>(&a)) return std::make_pair(p->request.account, p->request.connection_id);
  if (const auto* p = std::get_if<CancelSide>(&a)) return std::make_pair(p->account, p->connection_id);
  if (const auto* p = std::get_if<CancelAll>(&a)) return std::make_pair(p->account, p->connection_id);
  uint32_t id = 0;
  if (const auto* p = std::get_if<Modify>(&a)) id = p->local_id;
  if (const auto* p = std::get_if<Cancel>(&a)) id = p->local_id;
  if (const tr::Order* o = tr::book_find_order(s.book, id)) return std::make_pair(o->account, o->connection_id);
  return std::nullopt;
}

namespace {

// The venue of an account, or the status text and none.
tr::Venue* venue_for(TradingState& s, uint64_t panel_id, const std::string& account, uint64_t connection_id,
                     uint8_t* kind = nullptr) {
  // Binding needs nothing more than the account and the connection, so the other fields keep their
  // defaults. The kind is written only on success; on failure the status line is already set, and
  // the caller just returns.
  OrderContext ctx;
  ctx.account = account;
  ctx.connection_id = connection_id;
  auto b = bind_venue(s, ctx);
  if (!b) {
    status(s, panel_id, "Не выбран торговый счёт", false);
    return nullptr;
  }
  if (kind) *kind = b->kind;
  return b->venue;
}

// The symbol's last volume seeds the trading panels' volume field. A bubble DOM (kind 4)
// sends its own lot buttons' quantities, which never replace that volume.
void remember_volume(TradingState& s, const std::optional<TradingPanelRef>& panel, const std::string& symbol,
                     double qty) {
  if (panel && panel->kind == 4) return;
  if (!(std::isfinite(qty) && qty > 0) || utf8::trim(symbol).empty()) return;
  // Opens the settings for writing, so a caller must not hold a read guard at this point;
  // submission works on a copy for that reason.
  auto w = s.handles.settings->write();
  if (w.poisoned()) return;
  w->trading.volumes[symbol] = qty;
}

// " · " and the stale book's warning, or nothing.
std::string stale_note(const TradingState& s, std::string_view symbol, uint64_t now_s) {
  auto w = market_stale_warning(s, symbol, now_s);
  return w ? " · " + *w : std::string();
}

// The notice of a cancel the venue refused at once, taken from the book's notices so the pump
// does not tell it again.
std::optional<tr::book_notices::CancelRefused> take_cancel_refusal(TradingState& s, uint32_t local_id) {
  // Removes at most one notice, the first for this order. It must run before the next pump empties
  // the list, or the refusal would be told a second time there.
  auto& notices = s.book.notices;
  for (auto it = notices.begin(); it != notices.end(); ++it) {
    auto* n = std::get_if<tr::book_notices::CancelRefused>(&*it);
    if (!n || n->local_id != local_id) continue;
    auto taken = std::move(*n);
    notices.erase(it);
    return taken;
  }
  return std::nullopt;
}

// What the venue made of a cancel it was handed, as the book holds it now: still waiting for
// the venue's answer (sent), answered at once as cancelled or as some other final state, or
// refused at once, the order back in its state.
enum class CancelFate : uint8_t { Sent, Cancelled, Final, Refused };

CancelFate cancel_fate(const TradingState& s, uint32_t local_id) {
  const tr::Order* o = tr::book_find_order(s.book, local_id);
  // An order the book no longer has cannot be waiting for anything, so it counts as final.
  if (!o) return CancelFate::Final;
  if (o->status == tr::OrderStatus::CancelPending) return CancelFate::Sent;
  if (o->status == tr::OrderStatus::Cancelled) return CancelFate::Cancelled;
  // An order of unknown fate is back in it: its cancel was refused, or waits for its number.
  return tr::order_is_open(*o) || o->status == tr::OrderStatus::Unknown ? CancelFate::Refused : CancelFate::Final;
}

// "отправлена" only for a cancel handed to the venue and not answered yet; a QUIK one says where.
void cancel_result(TradingState& s, uint64_t panel_id, uint32_t local_id, uint8_t venue_kind) {
  // Call right after the cancel, while the book still shows how the venue answered; the fate picks
  // the text and whether the line follows the order.
  switch (cancel_fate(s, local_id)) {
    case CancelFate::Sent:
      venue_result(s, panel_id,
                   venue_kind == 2 ? fmt::format("Отмена заявки {} отправлена в QUIK", local_id)
                                   : fmt::format("Отмена заявки {} отправлена", local_id),
                   true);
      return follow_order(s, panel_id, local_id, tr::OrderStatus::CancelPending);
    case CancelFate::Refused: {
      auto n = take_cancel_refusal(s, local_id);
      if (!n) n = tr::book_notices::CancelRefused{{}, local_id, "отмена не принята"};
      // Such a cancel is held until the venue gives the order its number, so the line is shown as
      // a success. Unknown is recorded as already told, which keeps the follower from repeating a
      // state the trader has just read about.
      const bool waits = s.book.cancel_when_numbered.count(local_id) != 0;
      venue_result(s, panel_id, tr::book_notice_text(tr::BookNotice{std::move(*n)}, 2), waits);
      // The cancel goes with the venue's late answer: the line follows the order from there.
      if (waits) follow_order(s, panel_id, local_id, tr::OrderStatus::Unknown);
      return;
    }
    case CancelFate::Cancelled:
    case CancelFate::Final:
      // An order with no state text, such as one the exchange did not hold, leaves the line alone:
      // the book's own notice tells of it.
      if (const tr::Order* o = tr::book_find_order(s.book, local_id))
        if (auto text = order_state_text(*o)) return venue_result(s, panel_id, text->first, text->second);
      return;
  }
}

// "заявки" after 1, 21, 31 ..., "заявок" otherwise: the count in the genitive.
std::string_view orders_genitive(size_t n) { return n % 10 == 1 && n % 100 != 11 ? "заявки" : "заявок"; }

// A cancel of several orders: how many the venue cancelled, how many cancels went and wait for
// its answer, and which it refused at once, named by reason; nothing is counted twice.
void cancels_result(TradingState& s, uint64_t panel_id, const std::vector<uint32_t>& ids, uint8_t venue_kind) {
  size_t sent = 0, cancelled = 0;
  std::vector<uint32_t> pending;  // sent or cancelled: what the line's outcome counts
  std::vector<std::pair<std::string, std::vector<uint32_t>>> refused;  // by reason, in the order met
  for (uint32_t id : ids) {
    switch (cancel_fate(s, id)) {
      case CancelFate::Sent:
        ++sent;
        pending.push_back(id);
        break;
      case CancelFate::Cancelled:
        ++cancelled;
        pending.push_back(id);
        break;
      // An order that ended another way, for example filled, enters no count, because the cancel
      // achieved nothing there.
      case CancelFate::Final: break;
      case CancelFate::Refused: {
        auto n = take_cancel_refusal(s, id);
        std::string why = n ? std::move(n->reason) : std::string("отмена не принята");
        // Orders refused for the same reason share one entry, so the reason is said once with all
        // their ids.
        auto it = std::find_if(refused.begin(), refused.end(), [&](const auto& r) { return r.first == why; });
        if (it == refused.end()) it = refused.insert(refused.end(), {std::move(why), {}});
        it->second.push_back(id);
        break;
      }
    }
  }
  std::vector<std::string> parts;
  // With nothing sent, cancelled or refused the text is "Снято заявок: 0". That keeps at least one
  // part in the list, which the call to front below relies on.
  if (cancelled > 0 || (sent == 0 && refused.empty())) parts.push_back(fmt::format("Снято заявок: {}", cancelled));
  if (sent > 0)
    parts.push_back(fmt::format("Отмена {} {} отправлена{}", sent, orders_genitive(sent), venue_kind == 2 ? " в QUIK" : ""));
  for (const auto& [why, refused_ids] : refused) parts.push_back(tr::cancel_refusals_text(refused_ids, why));
  std::string text = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
  // A cancel that waits for the venue's number is not refused: it goes once the number comes.
  bool waiting_only = true;
  // A real refusal clears the flag, and then the line is shown as a failure and is not followed,
  // so the reason stays readable.
  for (const auto& [why, refused_ids] : refused) {
    if (why != tr::book_notices::kCancelWaitsNumberText) waiting_only = false;
    if (waiting_only) pending.insert(pending.end(), refused_ids.begin(), refused_ids.end());
  }
  venue_result(s, panel_id, std::move(text), waiting_only);
  // "отправлена" gives way once the venue has answered every cancel that went.
  if (!pending.empty() && (sent > 0 || !refused.empty()) && waiting_only) follow_orders(s, panel_id, std::move(pending));
}

}  // namespace

void trading_submit_order(TradingState& s, uint64_t panel_id, const std::optional<TradingPanelRef>& panel,
                          OrderAction action, uint64_t now_s) {
  using namespace order_actions;
  // Must come before an order is placed: the first one of a run would otherwise reuse an id that
  // the day's journal already holds.
  ids_past_journal(s, now_s);
  auto st = settings_clone(s);
  if (!st) return;
  // Applied again here, not just in the pump, so a limit edited a moment ago already binds this
  // order.
  trading_refresh_limits(s, st->trading);

  // An action whose order is not in the book skips these checks and is dealt with in its own
  // branch below.
  if (auto key = order_action_account(s, action)) {
    const settings::ConnectionSettings* conn = nullptr;
    for (const auto& c : st->connection.items)
      if (c.id == key->second) conn = &c;
    if (!conn) return status(s, panel_id, "Не выбран торговый счёт", false);
    if (conn->kind == ConnectionKind::Binance && conn->market == ConnectionMarket::Spot)
      return status(s, panel_id, "Спот не входит в этот шаг — только фьючерсы USDT-M", false);
    if (conn->kind == ConnectionKind::Binance && !binance_usable(*conn))
      return status(s, panel_id, "Введите ключи Binance в настройках подключения", false);
    trading_journal_open(s, key->first, key->second, now_s);
  }

  if (auto* p = std::get_if<Place>(&action)) {
    const tr::OrderRequest& r = p->request;
    const DepthSnapshot depth = market_depth_snapshot(s, r.symbol, r.connection_id);
    // Money is checked for a buy that opens or adds, and only with a panel at hand, since the free
    // funds come from its snapshot. A venue's own check still applies afterwards.
    if (panel && r.side == tr::OrderSide::Buy && !r.reduce_only) {
      const PanelTradingSnapshot snap = panel_trading_snapshot(s, *panel, r.symbol);
      if (auto text = funds_check(snap, r.side, r.quantity, r.price, r.reduce_only))
        return status(s, panel_id, *text, false);
    }
    // The risk guard refuses before a venue is bound, so a blocked order neither starts a
    // connection nor enters the book.
    if (auto refusal = tr::risk_guard_refusal(s.risk, r)) return status(s, panel_id, *refusal, false);
    tr::Venue* venue = venue_for(s, panel_id, r.account, r.connection_id);
    if (!venue) return;
    std::optional<tr::ProtectionSpec> protection;
    // A reduce-only order gets no protection of its own: it shrinks a position that may already
    // have legs.
    if (!r.reduce_only && panel) protection = protection_spec_for_panel(*panel);
    auto placed = tr::book_place_order(s.book, r, protection, *venue, depth, now_s);
    if (const auto* id = std::get_if<uint32_t>(&placed)) {
      // A venue that refuses at once (the demo's funds check) is answered now, with its reason.
      if (const tr::Order* o = tr::book_find_order(s.book, *id); o && o->status == tr::OrderStatus::Rejected)
        return venue_result(s, panel_id, order_state_text(*o)->first, false);
      // Reached once the order was taken and not rejected at once, so a refused quantity does not
      // become the next default volume.
      remember_volume(s, panel, r.symbol, r.quantity);
      // Sent at a price the book may no longer show: the line and what follows it say so.
      const std::string note = stale_note(s, r.symbol, now_s);
      venue_result(s, panel_id, fmt::format("Заявка {} отправлена{}", *id, note), true, !note.empty());
      // Follows after the line is written, because writing it clears the entry. PendingNew is the
      // state told, so the venue's first answer brings a new text.
      return follow_order(s, panel_id, *id, tr::OrderStatus::PendingNew, note);
    }
    return venue_result(s, panel_id, tr::order_check_text(std::get<tr::OrderRefusal>(placed).code), false);
  }
  if (auto* m = std::get_if<Modify>(&action)) {
    const tr::Order* found = tr::book_find_order(s.book, m->local_id);
    if (!found) return status(s, panel_id, "Заявка не найдена", false);
    // Its cancel is on the way: a replacement would bring back an order the trader ended.
    if (found->status == tr::OrderStatus::CancelPending)
      return status(s, panel_id, fmt::format("Заявка {} уже снимается: не изменена", m->local_id), false);
    // A copy, because the symbol is needed after the change and the book may have altered or moved
    // the stored order by then.
    const tr::Order o = tr::book_order_clone(*found);
    const DepthSnapshot depth = market_depth_snapshot(s, o.symbol, o.connection_id);
    tr::Venue* venue = venue_for(s, panel_id, o.account, o.connection_id);
    if (!venue) return;
    auto changed = tr::book_modify_order(s.book, m->local_id, m->price, m->quantity, *venue, depth, now_s);
    if (const auto* id = std::get_if<uint32_t>(&changed)) {
      remember_volume(s, panel, o.symbol, m->quantity);
      // A returned id has three meanings: a new id is a replacement already sent; the same id with
      // a deferred replacement waits for the cancel; the same id without one means that nothing
      // was sent.
      if (*id != m->local_id) {
        const std::string note = stale_note(s, o.symbol, now_s);
        venue_result(s, panel_id, fmt::format("Заявка {} отправлена{}", *id, note), true, !note.empty());
        return follow_order(s, panel_id, *id, tr::OrderStatus::PendingNew, note);
      }
      if (s.book.deferred_replacements.count(m->local_id)) {
        venue_result(s, panel_id, fmt::format("Заявка {} снимается, новая уйдёт после отмены", m->local_id), true);
        // Following the old order is enough: once it is cancelled, follow_order_states switches
        // the line to the replacement.
        return follow_order(s, panel_id, m->local_id, tr::OrderStatus::CancelPending);
      }
      // Nothing went out: the book's notice says why, here instead of at the next tick.
      auto& notices = s.book.notices;
      // The notice is taken out of the list here, or the pump would say the same thing again at
      // its next tick.
      for (auto it = notices.begin(); it != notices.end(); ++it) {
        const auto* n = std::get_if<tr::book_notices::NotReplaced>(&*it);
        if (!n || n->local_id != m->local_id) continue;
        std::string text = tr::book_notice_text(*it, 2);
        notices.erase(it);
        return venue_result(s, panel_id, std::move(text), false);
      }
      return venue_result(s, panel_id, fmt::format("Заявка {} не заменена", m->local_id), false);
    }
    return venue_result(s, panel_id, tr::order_check_text(std::get<tr::OrderRefusal>(changed).code), false);
  }
  if (auto* c = std::get_if<Cancel>(&action)) {
    const tr::Order* o = tr::book_find_order(s.book, c->local_id);
    // An id the book does not know ends without a text.
    if (!o) return;
    uint8_t kind = 0;
    tr::Venue* venue = venue_for(s, panel_id, o->account, o->connection_id, &kind);
    if (!venue) return;
    // A refusal here comes from the book's own check; what the venue made of the cancel is read
    // from the order's state in cancel_result.
    if (auto refused = tr::book_cancel_order(s.book, c->local_id, *venue, now_s))
      return venue_result(s, panel_id, tr::order_check_text(refused->code), false);
    return cancel_result(s, panel_id, c->local_id, kind);
  }
  if (auto* c = std::get_if<CancelSide>(&action)) {
    uint8_t kind = 0;
    tr::Venue* venue = venue_for(s, panel_id, c->account, c->connection_id, &kind);
    if (!venue) return;
    // Gives the ids of the orders it tried to cancel; their fates are read from the book
    // afterwards, one by one.
    const auto ids = tr::book_cancel_side_orders(s.book, c->account, c->connection_id, c->symbol, c->side, *venue, now_s);
    return cancels_result(s, panel_id, ids, kind);
  }
  if (auto* c = std::get_if<CancelAll>(&action)) {
    uint8_t kind = 0;
    tr::Venue* venue = venue_for(s, panel_id, c->account, c->connection_id, &kind);
    if (!venue) return;
    return cancels_result(s, panel_id, tr::book_cancel_account_orders(s.book, c->account, c->connection_id, *venue, now_s),
                          kind);
  }
}

// ---- action builders ----------------------------------------------------------------------

namespace {
// The panel kinds that may cancel a whole account or close a position; another kind gets none
// back, without a status line.
bool trading_kind(uint8_t kind) { return kind == 0 || kind == 4 || kind == 5; }
}  // namespace

// Prepares a limit order and its price text but sends nothing: the caller passes the action on to
// trading_submit_order. Without a positive volume the panel is asked for one, and no quantity is
// assumed in its place.
std::optional<PlaceAtPrice> trading_place_at_price(TradingState& s, const TradingPanelRef& panel,
                                                   std::optional<double> typed_volume, const OrderContext& ctx,
                                                   tr::OrderSide side, double price, bool reduce_only) {
  if (!typed_volume || !(std::isfinite(*typed_volume) && *typed_volume > 0)) {
    status(s, panel.panel_id, "Укажите объём", false);
    return std::nullopt;
  }
  tr::OrderRequest r;
  r.price = price;
  r.account = ctx.account;
  r.connection_id = ctx.connection_id;
  r.symbol = panel.symbol;
  r.quantity = *typed_volume;
  r.side = side;
  r.reduce_only = reduce_only;
  r.tif = panel.trading ? panel.trading->tif : tr::TimeInForce::Gtc;
  r.kind = tr::OrderKind::Limit;
  // The text is rounded to the instrument's decimals for display, while the request keeps the
  // price as given.
  const auto decimals = market_depth_snapshot(s, panel.symbol, ctx.connection_id).price_decimals;
  return PlaceAtPrice{order_actions::Place{std::move(r)}, tr::format_decimal_trimmed(price, decimals)};
}

// Names the account the panel resolves to at this moment, so an action kept for confirmation still
// points there if the panel's choice changes meanwhile.
std::optional<OrderAction> trading_cancel_all_action(TradingState& s, const TradingPanelRef& panel) {
  if (!trading_kind(panel.kind)) return std::nullopt;
  auto ctx = trading_resolve_context(s, panel.account, panel.symbol);
  if (!ctx) {
    status(s, panel.panel_id, "Не выбран торговый счёт", false);
    return std::nullopt;
  }
  return order_actions::CancelAll{ctx->account, ctx->connection_id, panel.symbol};
}

namespace {
// The market order against the panel's position: `times` its size, reduce-only when it only closes.
std::optional<OrderAction> position_market_action(TradingState& s, const TradingPanelRef& panel, double times) {
  if (!trading_kind(panel.kind)) return std::nullopt;
  auto ctx = trading_resolve_context(s, panel.account, panel.symbol);
  if (!ctx) {
    status(s, panel.panel_id, "Не выбран торговый счёт", false);
    return std::nullopt;
  }
  const double q = tr::book_position_snapshot(s.book, {ctx->account, ctx->connection_id, panel.symbol}).quantity;
  // Reads the book's position, not the snapshot shown; a flat or non-finite one would give an
  // order without a usable quantity.
  if (q == 0 || !std::isfinite(q)) {
    status(s, panel.panel_id, "Позиции нет", false);
    return std::nullopt;
  }
  tr::OrderRequest r;
  r.account = ctx->account;
  r.connection_id = ctx->connection_id;
  r.symbol = panel.symbol;
  // For a short of 3, closing buys 3 and reversing buys 6, which ends at a long of 3. The reversal
  // cannot be reduce-only, because its second half opens a new position.
  r.quantity = std::fabs(q) * times;
  r.side = q > 0 ? tr::OrderSide::Sell : tr::OrderSide::Buy;
  r.reduce_only = times == 1;
  // Whatever cannot be filled at once is cancelled and does not stay in the book, so a close may
  // end partly filled.
  r.tif = tr::TimeInForce::Ioc;
  r.kind = tr::OrderKind::Market;
  return order_actions::Place{std::move(r)};
}
}  // namespace

// Reduce-only, so it cannot open the opposite side if the position has shrunk by the time it
// reaches the venue.
std::optional<OrderAction> trading_close_position_action(TradingState& s, const TradingPanelRef& panel) {
  return position_market_action(s, panel, 1);
}

// A single order of double size. Its quantity is fixed when the action is built, so a fill before
// it is sent shifts the position it ends with.
std::optional<OrderAction> trading_reverse_position_action(TradingState& s, const TradingPanelRef& panel) {
  return position_market_action(s, panel, 2);
}

}  // namespace korvid::trading
